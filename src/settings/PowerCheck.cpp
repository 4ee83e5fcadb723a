#include "PowerCheck.h"

#include "Clock.h"
#include "CommandRunner.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "MessageBoxes.h"

#include <QTimer>

namespace {
const QString kMain = QStringLiteral("Main");
const QString kShutdown = QStringLiteral("shutdown");

// A slot whose second is `now`, or lies in (after, now): a tick that came a
// few seconds late (the program stalled) still runs it, once. `after` empty:
// its own second only.
bool Due(const std::array<bool, 3>& flags, const std::array<QString, 3>& times, const QString& after, const QString& now)
{
    for (std::size_t n = 0; n < 3; ++n) {
        if (!flags[n]) continue;
        if (times[n] == now) return true;
        if (!after.isEmpty() && times[n] > after && times[n] < now) return true;
    }
    return false;
}
}  // namespace

PowerSettings LoadPowerSettings(const IniHelper& ini)
{
    PowerSettings p;
    const QString midnight = QStringLiteral("00:00:00");
    const auto key = [](const char* name, std::size_t n) { return QLatin1String(name) + QString::number(n + 1); };
    for (std::size_t n = 0; n < 3; ++n) p.shutdown[n] = ini.IniReadBool(kMain, key("Shutdown", n), false);
    for (std::size_t n = 0; n < 3; ++n) p.shutTime[n] = ini.IniReadString(kMain, key("ShutTime", n), midnight);
    for (std::size_t n = 0; n < 3; ++n) p.restart[n] = ini.IniReadBool(kMain, key("Restart", n), false);
    for (std::size_t n = 0; n < 3; ++n) p.restTime[n] = ini.IniReadString(kMain, key("RestTime", n), midnight);
    return p;
}

QStringList SameMinuteRestarts(const PowerSettings& p)
{
    QStringList minutes;
    for (std::size_t r = 0; r < 3; ++r) {
        if (!p.restart[r]) continue;
        for (std::size_t s = 0; s < 3; ++s) {
            const QString minute = p.restTime[r].left(5);
            if (p.shutdown[s] && p.shutTime[s].left(5) == minute && !minutes.contains(minute)) minutes << minute;
        }
    }
    return minutes;
}

QString SameMinuteNotice(const QStringList& minutes)
{
    return QStringLiteral("%1 同一分钟内设置了关机和重启，届时只关机").arg(minutes.join(QStringLiteral("、")));
}

PowerCheck::PowerCheck(const Clock& clock, MessageBoxes& boxes, CommandRunner& commands, FailureNotices& notices)
    : clock_(clock), notices_(notices), boxes_(boxes), commands_(commands)
{
}

QString PowerCheck::ShutdownQuestion()
{
    return QStringLiteral("您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】\r\r如须取消这次关机操作，请选择【否】 ");
}

QString PowerCheck::RestartQuestion()
{
    return QStringLiteral("您设置了【定时重启】功能\r\r电脑将在【一分钟内重启】\r\r如须取消这次重启操作，请选择【否】 ");
}

void PowerCheck::Tick()
{
    const QDateTime moment = clock_.Now();
    const QString now = DateTimeText::TimeText(moment.time());
    // The seconds since the last tick, when it was a moment ago on the same
    // day; after a longer gap (the program was off, the clock was set) a
    // slot counts on its own second only.
    QString after;
    if (lastTick_.isValid() && lastTick_.date() == moment.date() && lastTick_ < moment &&
        lastTick_.secsTo(moment) <= kCatchUpSeconds)
        after = DateTimeText::TimeText(lastTick_.time());
    lastTick_ = moment;
    // Copies: a reload of the settings while a question waits must not
    // change what this tick goes on with.
    const PowerSettings settings = settings_;
    if (Due(settings.shutdown, settings.shutTime, after, now))
        Start({QStringLiteral("-P"), QStringLiteral("+1")}, ShutdownQuestion(), QStringLiteral("定时关机失败："));
    // A restart in a shutdown's minute gives way: "shutdown -c" after a No
    // to one question would cancel the other too.
    if (Due(settings.restart, settings.restTime, after, now) && !SameMinuteRestarts(settings).contains(now.left(5)))
        Start({QStringLiteral("-r"), QStringLiteral("+1")}, RestartQuestion(), QStringLiteral("定时重启失败："));
}

void PowerCheck::Start(const QStringList& arguments, const QString& question, const QString& failure)
{
    commands_.Run(kShutdown, arguments, [this, question, failure](const QString& error) {
        if (!error.isEmpty()) {
            notices_.Report(failure + error);
            return;
        }
        QTimer::singleShot(0, &notices_, [this, question] {
            // Only the user's 否 cancels; a box closed by the program's exit
            // leaves the planned command standing.
            if (boxes_.Ask(question) == MessageBoxes::Answer::No) commands_.Run(kShutdown, {QStringLiteral("-c")});
        });
    });
}
