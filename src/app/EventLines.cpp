/*
 * Turns engine signals into timestamped lines: a bell started, a run ended, a central scheme
 * taken, a status change. Each line goes through WriteAt, which puts the text on one line and
 * flushes it.
 */
#include "EventLines.h"

#include "Following.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "Engine.h"
#include "FailureNotices.h"
#include "HeadlessBoxes.h"
#include "RunRecorder.h"

#include <cstdlib>

namespace {

QString PlanText(const PlanRow& plan)
{
    return QStringLiteral("计划“%1”（%2，ID %3）").arg(plan.PlanName, plan.PlanType, plan.ID);
}

}  // namespace

EventLines::EventLines(Engine& engine, const Clock& clock, std::FILE* out) : QObject(&engine), clock_(clock), out_(out)
{
    connect(&engine, &Engine::BellStarted, this, [this](const PlanRow& plan, std::optional<qint64> delayMs) {
        QString line = QStringLiteral("开始播放：") + PlanText(plan);
        if (delayMs) line += QStringLiteral("，比计划时间晚 %1 毫秒").arg(*delayMs);
        // Stamped with the plan's second (the one of its begin time nearest
        // to now), not the pre-roll's moment ahead of it; a plan rung by hand
        // far from its second, with now.
        const QDateTime now = clock_.Now();
        // With BeginTime 08:00:00 and a pre-roll at 07:59:58, the line is stamped 08:00:00. A plan
        // rung by hand at 10:00 is two hours away, beyond kSecondNearMs, so it keeps `now`.
        QDateTime at = now;
        if (const auto begin = DateTimeText::ParseTime(plan.BeginTime)) {
            QDateTime second(now.date(), *begin);
            // Yesterday's and tomorrow's candidates are tried too, so a begin time of 23:59:50
            // seen at 00:00:30 picks yesterday, 40 s away.
            for (const int days : {-1, 1}) {
                const QDateTime other(now.date().addDays(days), *begin);
                if (std::llabs(other.msecsTo(now)) < std::llabs(second.msecsTo(now))) second = other;
            }
            if (std::llabs(second.msecsTo(now)) <= kSecondNearMs) at = second;
        }
        WriteAt(at, line);
    });
    connect(&engine, &Engine::RunLogged, this, [this](const RunOutcome& run, qint64) {
        if (run.statusOnly) return;  // a one-off plan's 等待播放, not an event of its own
        QString line = QStringLiteral("结束：") + PlanText(run.plan) + QStringLiteral("，") + run.outcome;
        if (!run.note.isEmpty()) line += QStringLiteral("（") + run.note + QStringLiteral("）");
        Write(line);
    });
    connect(&engine.Follow(), &Following::Taken, this, [this, &engine](int version) {
        // The version comes from the signal, and its published text comes from the following
        // state.
        Write(QStringLiteral("已采用中心方案：版本 %1（%2）").arg(version).arg(engine.Follow().State().value(QStringLiteral("published")).toString()));
    });
    // Only changes are written, so a repeated status is skipped. An empty text names the problem
    // that was cleared.
    connect(&engine.Notices(), &FailureNotices::StatusChanged, this, [this](const QString& text) {
        if (text == lastProblem_) return;
        if (text.isEmpty())
            Write(QStringLiteral("问题已消除：") + lastProblem_);
        else
            Write(QStringLiteral("状态：") + text);
        lastProblem_ = text;
    });
}

void EventLines::Write(const QString& text) { WriteAt(clock_.Now(), text); }

// Flushing after each line hands it to the stream's reader at once, even when the stream is
// buffered.
void EventLines::WriteAt(const QDateTime& moment, const QString& text)
{
    const QString line = DateTimeText::MomentText(moment) + QLatin1Char(' ') + HeadlessBoxes::OneLine(text);
    std::fprintf(out_, "%s\n", line.toUtf8().constData());
    std::fflush(out_);
}
