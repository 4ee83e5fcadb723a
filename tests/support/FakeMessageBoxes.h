#pragma once

#include "MessageBoxes.h"
#include "QtPrinters.h"

#include <QStringList>
#include <deque>

// Records every box and answers questions from a queue (No when empty).
class FakeMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        QString kind;  // "info", "error", "ask", "plain"
        QString text;
    };

    void ShowInfo(const QString& text) override { shown.push_back({QStringLiteral("info"), text}); }
    void ShowError(const QString& text) override { shown.push_back({QStringLiteral("error"), text}); }
    void ShowPlain(const QString& text) override { shown.push_back({QStringLiteral("plain"), text}); }
    bool AskYesNo(const QString& text) override;

    std::deque<bool> answers;
    std::vector<Shown> shown;
};
