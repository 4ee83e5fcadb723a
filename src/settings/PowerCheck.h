#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

class Clock;
class CommandRunner;
class FailureNotices;
class IniHelper;
class MessageBoxes;

// The shutdown and restart slots as the settings file holds them; the times
// stay text and are compared with the clock's "HH:mm:ss".
struct PowerSettings {
    std::array<bool, 3> shutdown{};
    std::array<QString, 3> shutTime{QStringLiteral("00:00:00"), QStringLiteral("00:00:00"), QStringLiteral("00:00:00")};
    std::array<bool, 3> restart{};
    std::array<QString, 3> restTime{QStringLiteral("00:00:00"), QStringLiteral("00:00:00"), QStringLiteral("00:00:00")};
};

PowerSettings LoadPowerSettings(const IniHelper& ini);

// The minutes ("HH:mm") in which a set restart slot meets a set shutdown
// slot: the shutdown alone goes ahead there, as both share one command.
QStringList SameMinuteRestarts(const PowerSettings& settings);
QString SameMinuteNotice(const QStringList& minutes);

// Once a second: at a set time, starts the shutdown or restart first; when
// the command has taken it, asks whether to let it go ahead (after the tick,
// never inside it) and cancels it on No. A command that is missing or fails
// is reported instead of the question.
class PowerCheck {
public:
    PowerCheck(const Clock& clock, MessageBoxes& boxes, CommandRunner& commands, FailureNotices& notices);

    void SetSettings(const PowerSettings& settings) { settings_ = settings; }
    const PowerSettings& Settings() const { return settings_; }
    void Tick();

    // A tick this many seconds late still runs a slot it passed.
    static constexpr qint64 kCatchUpSeconds = 5;
    static QString ShutdownQuestion();
    static QString RestartQuestion();

private:
    void Start(const QStringList& arguments, const QString& question, const QString& failure);

    const Clock& clock_;
    FailureNotices& notices_;
    MessageBoxes& boxes_;
    CommandRunner& commands_;
    PowerSettings settings_;
    QDateTime lastTick_;
};
