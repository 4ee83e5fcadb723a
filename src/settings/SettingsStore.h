#pragma once

#include <QString>
#include <QTime>
#include <array>
#include <functional>

class Clock;
class CURegHelper;
class IniHelper;
class MessageBoxes;

// What the settings dialog shows and saves.
struct SettingsValues {
    bool autorun = false;
    std::array<bool, 3> shutdown{};
    std::array<QTime, 3> shutTime{QTime(0, 0), QTime(0, 0), QTime(0, 0)};
    std::array<bool, 3> restart{};
    std::array<QTime, 3> restTime{QTime(0, 0), QTime(0, 0), QTime(0, 0)};
};

// The settings file section "Main" and the start-with-the-session entry.
class SettingsStore {
public:
    SettingsStore(IniHelper& ini, CURegHelper& registry, MessageBoxes& boxes, const Clock& clock,
                  QString programPath, std::function<void()> reloadPowerSettings);

    SettingsValues LoadSettings() const;
    // Writes the autostart entry and all thirteen keys. `values.autorun` is
    // unticked when the entry cannot be written. Gives the status line; the
    // power settings are reloaded only when the file was written.
    QString Save(SettingsValues& values);

    static QString AutorunFailedText();

private:
    IniHelper& ini_;
    CURegHelper& registry_;
    MessageBoxes& boxes_;
    const Clock& clock_;
    QString programPath_;
    std::function<void()> reloadPowerSettings_;
};
