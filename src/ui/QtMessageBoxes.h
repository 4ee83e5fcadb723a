#pragma once

#include "MessageBoxes.h"

// The message boxes as modal QMessageBoxes. Their nested event loop keeps
// the timers running while a box waits for its answer.
class QtMessageBoxes final : public MessageBoxes {
public:
    void ShowInfo(const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    Answer Ask(const QString& text) override;
    void ShowPlain(const QString& text) override;
};
