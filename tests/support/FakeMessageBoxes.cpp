#include "FakeMessageBoxes.h"

bool FakeMessageBoxes::AskYesNo(const QString& text)
{
    shown.push_back({QStringLiteral("ask"), text});
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}
