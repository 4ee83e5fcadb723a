#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

class Clock;
class AlertSender;
class CommandRunner;
class IniHelper;
class MessageBoxes;
class MusicPlayer;
class Notifier;
class ReadinessProbe;
class SleepInhibitor;
class SpeechSynth;
class SqliteHelper;
class TimeStateSource;
class VolumeControl;

// The edges of the system that the main window and the subsystems are given.
// Created once, in main(), or by a test with fakes.
struct Services {
    Clock& clock;
    MessageBoxes& boxes;
    SqliteHelper& store;
    MusicPlayer& player;
    VolumeControl& volume;
    IniHelper& ini;
    CommandRunner& commands;
    // Optional edges; without them the readiness check, the desktop
    // notifications and the sleep lock are off.
    ReadinessProbe* readiness = nullptr;
    Notifier* notifier = nullptr;
    SleepInhibitor* inhibitor = nullptr;
    // Makes a player for a plan on another output than the default one, so
    // that outputs play at the same time; without it plans take turns.
    std::function<std::unique_ptr<MusicPlayer>()> makePlayer = {};
    // When the process started; without it, when the window is first shown.
    // The first plan check covers every second since.
    QDateTime startedAt = {};
    // Speaks the texts of spoken plans and broadcasts; without it they fail.
    SpeechSynth* speech = nullptr;
    // The system's clock state (NTP, time zone); without it nobody asks.
    TimeStateSource* timeState = nullptr;
    // Sends the alerts by mail and webhook; without it none are sent.
    AlertSender* alerts = nullptr;
};
