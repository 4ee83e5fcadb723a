#pragma once

#include "MessageBoxes.h"
#include "QtPrinters.h"

#include <QStringList>
#include <deque>
#include <functional>

// Records every box and answers questions from a queue (No when empty).
// With `answerAfterMs` set, each box behaves as a real modal box that someone
// answers after that long: it runs its own event loop meanwhile, so timers
// keep firing while it waits.
class FakeMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        QString kind;  // "info", "error", "ask", "plain"
        QString text;
    };

    void ShowInfo(const QString& text) override { Open(QStringLiteral("info"), text); }
    void ShowError(const QString& text) override { Open(QStringLiteral("error"), text); }
    void ShowPlain(const QString& text) override { Open(QStringLiteral("plain"), text); }
    bool AskYesNo(const QString& text) override;

    Answer Ask(const QString& text) override;

    std::deque<bool> answers;
    bool leaving = false;  // questions close unanswered, as when the program exits
    std::vector<Shown> shown;
    int answerAfterMs = 0;
    int open = 0;                      // boxes waiting for an answer now
    std::function<void()> whileOpen;   // called when a box opens, before it waits

private:
    void Open(const QString& kind, const QString& text);
};
