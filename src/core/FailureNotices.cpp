/*
 * Keeps the status line and error boxes for failures by topic. Report, Warn and Tell store a
 * topic's text in active_, make it the shown topic and pass it to Show, which emits StatusChanged
 * only when the text differs. Report also queues an error box for later. Clear drops a topic and,
 * if it was shown, falls back to another active topic or to an empty line.
 */
#include "FailureNotices.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "MessageBoxes.h"

#include <QTimer>

FailureNotices::FailureNotices(const Clock& clock, MessageBoxes& boxes) : clock_(clock), boxes_(boxes) {}

void FailureNotices::Show(const QString& text)
{
    if (text == status_) return;
    status_ = text;
    emit StatusChanged(status_);
}

void FailureNotices::Report(const QString& topic, const QString& message)
{
    const QString text = QStringLiteral("⚠ ") + DateTimeText::TimeText(clock_.Now().time()) + QLatin1Char(' ') + message;
    active_.insert(topic, text);
    latest_ = topic;
    Show(text);

    const qint64 now = clock_.MonotonicMs();
    // Boxes are keyed by message, not topic: two topics with the same message share one box.
    if (waiting_.contains(message)) return;
    if (const auto last = lastBox_.constFind(message); last != lastBox_.cend() && now - *last < kRepeatAfterMs) return;
    lastBox_.insert(message, now);
    waiting_.insert(message);
    // A zero timer opens the box only after the current handler returns; the message stays in
    // waiting_ until ShowError returns, so repeats while it is open are dropped.
    QTimer::singleShot(0, this, [this, message] {
        boxes_.ShowError(message);
        waiting_.remove(message);
    });
}

void FailureNotices::Warn(const QString& topic, const QString& text)
{
    const QString shown = QStringLiteral("⚠ ") + text;
    active_.insert(topic, shown);
    latest_ = topic;
    Show(shown);
}

void FailureNotices::Tell(const QString& topic, const QString& text)
{
    active_.insert(topic, text);
    latest_ = topic;
    Show(text);
}

void FailureNotices::Clear(const QString& topic)
{
    if (!active_.remove(topic)) return;
    if (latest_ != topic) return;
    if (active_.isEmpty()) {
        latest_.clear();
        Show(QString());
        return;
    }
    // QHash has no set order, so which remaining topic is shown is not fixed.
    latest_ = active_.constBegin().key();
    Show(active_.constBegin().value());
}
