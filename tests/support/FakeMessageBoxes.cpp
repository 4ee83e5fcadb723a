/*
 * Every box is added to `shown`. When answerAfterMs is positive, each box waits in a nested event
 * loop for that long, so timers fire meanwhile and `open` counts the boxes waiting.
 */
#include "FakeMessageBoxes.h"

#include <QEventLoop>
#include <QTimer>

void FakeMessageBoxes::Open(const QString& kind, const QString& text)
{
    shown.push_back({kind, text});
    if (answerAfterMs <= 0) return;
    ++open;
    if (whileOpen) whileOpen();
    QEventLoop loop;
    QTimer::singleShot(answerAfterMs, &loop, &QEventLoop::quit);
    loop.exec();
    --open;
}

MessageBoxes::Answer FakeMessageBoxes::Ask(const QString& text)
{
    // Outside leaving, Ask pops the queue like AskYesNo. While leaving, it takes no answer and
    // returns None.
    if (!leaving) return AskYesNo(text) ? Answer::Yes : Answer::No;
    Open(QStringLiteral("ask"), text);
    return Answer::None;
}

bool FakeMessageBoxes::AskYesNo(const QString& text)
{
    Open(QStringLiteral("ask"), text);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}
