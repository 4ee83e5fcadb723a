#pragma once

#include "ChangeRecorder.h"
#include "PreRoll.h"

#include <QString>
#include <QTime>
#include <array>
#include <functional>

class Clock;
class AutostartEntry;
class IniHelper;
class MessageBoxes;

// What the settings dialog shows and saves.
struct SettingsValues {
    bool autorun = false;
    std::array<bool, 3> shutdown{};
    std::array<QTime, 3> shutTime{QTime(0, 0), QTime(0, 0), QTime(0, 0)};
    std::array<bool, 3> restart{};
    std::array<QTime, 3> restTime{QTime(0, 0), QTime(0, 0), QTime(0, 0)};
    // 网页管理 ([Web]): served at all, to the LAN too, on which port; whether
    // a password is set (the password itself is never read back).
    bool webEnabled = false;
    bool webLan = false;
    int webPort = 0;
    bool webPasswordSet = false;
    // How long before a bell its output is woken with silence ([Main] PreRollMs).
    int preRollMs = static_cast<int>(kDefaultPreRollMs);
};

// The settings file section "Main" and the start-with-the-session entry.
class SettingsStore {
public:
    // `saved` runs after each write that worked, with what it changed as the
    // record of changes shows it (`what` empty when nothing shown changed;
    // a new password as set, never its value): the engine that rings reads
    // the settings again and records the change.
    SettingsStore(IniHelper& ini, AutostartEntry& autostart, MessageBoxes& boxes, const Clock& clock,
                  QString programPath, std::function<void(const Change& change)> saved);

    SettingsValues LoadSettings() const;
    // Writes the autostart entry and all thirteen keys. `values.autorun` is
    // unticked when the entry cannot be written. Gives the status line;
    // `saved` runs only when the file was written.
    QString Save(SettingsValues& values);

    // Keeps a new web password (as its hash); false when it was refused or
    // could not be written. `status`: the status line.
    bool SetWebPassword(const QString& password, QString& status);

    static QString AutorunFailedText();
    // The values as the record of changes shows them: only the parts set.
    static QString Describe(const SettingsValues& values);

private:
    IniHelper& ini_;
    AutostartEntry& autostart_;
    MessageBoxes& boxes_;
    const Clock& clock_;
    QString programPath_;
    std::function<void(const Change&)> saved_;
};
