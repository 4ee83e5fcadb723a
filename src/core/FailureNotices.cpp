#include "FailureNotices.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "MessageBoxes.h"

#include <QTimer>

FailureNotices::FailureNotices(const Clock& clock, MessageBoxes& boxes) : clock_(clock), boxes_(boxes) {}

void FailureNotices::Report(const QString& message)
{
    status_ = QStringLiteral("⚠ ") + DateTimeText::TimeText(clock_.Now().time()) + QLatin1Char(' ') + message;
    emit StatusChanged(status_);

    const qint64 now = clock_.MonotonicMs();
    if (waiting_.contains(message)) return;
    if (const auto last = lastBox_.constFind(message); last != lastBox_.cend() && now - *last < kRepeatAfterMs) return;
    lastBox_.insert(message, now);
    waiting_.insert(message);
    QTimer::singleShot(0, this, [this, message] {
        boxes_.ShowError(message);
        waiting_.remove(message);
    });
}

void FailureNotices::Clear()
{
    if (status_.isEmpty()) return;
    status_.clear();
    emit StatusChanged(status_);
}
