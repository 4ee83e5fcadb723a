/*
 * Keeps today's silence. Silence sets the muted date on the trigger and on the next-bell finder
 * together, and [Main] MutedDate lets Restore bring the silence back after a restart on the same
 * day. Mute and Unmute record the change, show or clear the notice and write the file. Mirror only
 * shows another engine's state, and EverySecond lifts the silence once the date has passed. Muted
 * compares the trigger's date with today, so the silence lapses at midnight even before
 * EverySecond clears it.
 */
#include "TodayMute.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "PlanTrigger.h"
#include "WeekSchedule.h"

namespace {
// The settings file's mark of a silenced day.
const QString kMutedDateKey = QStringLiteral("MutedDate");
// Told in the status line while today is silenced.
const QString kTopic = QStringLiteral("mute");
const QString kNotice = QStringLiteral("今日静音：今天余下的每天、每周、每月定时播放不播放");
}  // namespace

TodayMute::TodayMute(const Clock& clock, IniHelper& ini, FailureNotices& notices, PlanTrigger& trigger, NextBellFinder& nextBell,
                     ChangeRecorder& changes, QObject* parent)
    : QObject(parent), clock_(clock), ini_(ini), notices_(notices), trigger_(trigger), nextBell_(nextBell), changes_(changes)
{
}

void TodayMute::Restore()
{
    const QString muted = ini_.IniReadString(QStringLiteral("Main"), kMutedDateKey, QString()).trimmed();
    // A mark left from another day is ignored and left in the file.
    if (muted.isEmpty() || muted != DateTimeText::DateText(clock_.Now().date())) return;
    Silence(clock_.Now().date());
    notices_.Tell(kTopic, kNotice);
}

void TodayMute::Silence(const QDate& date)
{
    // What fires and what is told as next both leave that date's bells out.
    trigger_.SetMutedDate(date);
    nextBell_.SetMutedDate(date);
    emit Silenced();
}

bool TodayMute::Mute(const ChangeActor& by)
{
    const QDate today = clock_.Now().date();
    changes_.Note(by, {QStringLiteral("今日静音"), QString(), DateTimeText::DateText(today)});
    Silence(today);
    notices_.Tell(kTopic, kNotice);
    emit Changed(true);
    // The silence already holds before the write, so false means only that it will not survive a
    // restart.
    return ini_.IniWriteString(QStringLiteral("Main"), kMutedDateKey, DateTimeText::DateText(today));
}

bool TodayMute::Unmute(const ChangeActor& by)
{
    changes_.Note(by, {QStringLiteral("恢复今日铃声"), DateTimeText::DateText(clock_.Now().date()), QString()});
    Silence({});
    notices_.Clear(kTopic);
    emit Changed(false);
    return ini_.IniWriteString(QStringLiteral("Main"), kMutedDateKey, QString());
}

void TodayMute::Mirror(bool muted)
{
    // Already in that state: nothing is emitted.
    if (muted == Muted()) return;
    Silence(muted ? clock_.Now().date() : QDate());
    emit Changed(muted);
}

bool TodayMute::Muted() const { return trigger_.MutedDate() == clock_.Now().date(); }

QDateTime TodayMute::MutedFrom() const { return Muted() ? clock_.Now() : QDateTime(); }

void TodayMute::EverySecond()
{
    // The status line says so no more after midnight.
    if (!trigger_.MutedDate().isValid() || Muted()) return;
    Silence({});
    notices_.Clear(kTopic);
    emit Changed(false);
}
