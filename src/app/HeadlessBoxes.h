#pragma once

#include "MessageBoxes.h"

#include <cstdio>

// The message boxes of a program without a screen: each text becomes one
// line on stderr. A question nobody can answer is taken as "是", so what was
// planned goes ahead (a planned shutdown is not cancelled); the service asks
// no other question.
class HeadlessBoxes final : public MessageBoxes {
public:
    explicit HeadlessBoxes(std::FILE* out = stderr) : out_(out) {}

    void ShowInfo(const QString& text) override;
    void ShowError(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    void ShowPlain(const QString& text) override;

    // The text on one line: the boxes' line breaks become spaces.
    static QString OneLine(const QString& text);

private:
    void Write(const QString& prefix, const QString& text);
    std::FILE* out_;
};
