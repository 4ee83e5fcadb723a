/*
 * Each second, finds the first bell of today and of tomorrow. Once the clock enters the window
 * from MinutesBefore that bell up to the bell, it sends one magic packet per listed card and
 * remembers the day, so the day is not woken twice.
 */
#include "ClassroomWake.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "WeekSchedule.h"

#include <QHostAddress>
#include <QUdpSocket>

ClassroomWake::ClassroomWake(const Clock& clock, NextBellFinder& bells, FailureNotices& notices)
    : clock_(clock), bells_(bells), notices_(notices), socket_(new QUdpSocket(this))
{
}

ClassroomWake::~ClassroomWake() = default;

void ClassroomWake::Tick()
{
    if (settings_.macs.empty()) return;
    const QDateTime now = clock_.Now();
    // Today's and tomorrow's first bells, from the next-bell list.
    for (int day = 0; day < 2; ++day) {
        const QDate date = now.date().addDays(day);
        if (sentFor_.contains(date)) continue;
        const std::vector<NextBellFinder::Bell> bells =
            bells_.Between(now, QDateTime(date, QTime(0, 0)).addSecs(-1), QDateTime(date, QTime(23, 59, 59)));
        if (bells.empty()) continue;
        const NextBellFinder::Bell& first = bells.front();
        const QDateTime wakeAt = first.at.addSecs(-60LL * settings_.minutesBefore);
        // The window ends at the bell, so a start after the first bell sends nothing for that day.
        if (now >= wakeAt && now < first.at) {
            sentFor_.insert(date);
            Send(first.at, first.name);
        }
    }
    // Days long gone are forgotten.
    for (auto it = sentFor_.begin(); it != sentFor_.end();) it = *it < now.date().addDays(-1) ? sentFor_.erase(it) : std::next(it);
}

void ClassroomWake::Send(const QDateTime& first, const QString& name)
{
    int sent = 0;
    QString failure;
    for (const QByteArray& mac : settings_.macs) {
        // A card counts as sent only when the datagram write returns exactly 102. Otherwise the
        // socket's error is kept, and only the last one reaches the warning.
        if (socket_->writeDatagram(WakeSettings::MagicPacket(mac), QHostAddress(settings_.address), settings_.port) == 102) ++sent;
        else failure = socket_->errorString();
    }
    const QString bell = DateTimeText::TimeText(first.time()) + QLatin1Char(' ') + name;
    if (!failure.isEmpty())
        notices_.Warn(QStringLiteral("wake"), QStringLiteral("网络唤醒只发出了 %1/%2 个：%3（第一个计划 %4）")
                                                  .arg(sent)
                                                  .arg(settings_.macs.size())
                                                  .arg(failure, bell));
    else
        notices_.Tell(QStringLiteral("wake"), QStringLiteral("已向 %1 台电脑发送网络唤醒（第一个计划 %2）").arg(sent).arg(bell));
    emit Sent(sent, first);
}
