#pragma once

#include <QString>
#include <array>

class Clock;
class CommandRunner;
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

// Once a second: at a set time, starts the shutdown or restart first, then
// asks whether to let it go ahead, and cancels it on No.
class PowerCheck {
public:
    PowerCheck(const Clock& clock, MessageBoxes& boxes, CommandRunner& commands);

    void SetSettings(const PowerSettings& settings) { settings_ = settings; }
    const PowerSettings& Settings() const { return settings_; }
    void Tick();

    static QString ShutdownQuestion();
    static QString RestartQuestion();

private:
    const Clock& clock_;
    MessageBoxes& boxes_;
    CommandRunner& commands_;
    PowerSettings settings_;
};
