#pragma once

class Clock;
class CommandRunner;
class IniHelper;
class MessageBoxes;
class MusicPlayer;
class Notifier;
class ReadinessProbe;
class SqliteHelper;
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
    // Optional edges; without them the readiness check and the desktop
    // notifications are off.
    ReadinessProbe* readiness = nullptr;
    Notifier* notifier = nullptr;
};
