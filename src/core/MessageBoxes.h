#pragma once

#include <QString>

// The program's message boxes. Every question and notice goes through one
// instance of this interface, so tests can answer them without a screen.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Caption "完成", information icon, OK.
    virtual void ShowInfo(const QString& text) = 0;
    // Caption "错误", error icon, OK.
    virtual void ShowError(const QString& text) = 0;
    // Caption "确认", question icon, Yes and No; true only for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // The same question, telling a box that closed without an answer (the
    // program leaving while it waits) from a No.
    enum class Answer { Yes, No, None };
    virtual Answer Ask(const QString& text) { return AskYesNo(text) ? Answer::Yes : Answer::No; }
    // A plain window with the text and an OK button (failed statements).
    virtual void ShowPlain(const QString& text) = 0;
};
