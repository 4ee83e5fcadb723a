#pragma once

#include "BusWorker.h"
#include "CommandRunner.h"
#include "CurlAlertSender.h"
#include "EspeakSynth.h"
#include "ProgramStart.h"
#include "IniHelper.h"
#include "LogindInhibitor.h"
#include "TimedateState.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseReadinessProbe.h"
#include "PulseVolume.h"
#include "Services.h"
#include "SqliteHelper.h"

class Clock;
class Engine;
class MessageBoxes;
class Notifier;

// The edges the engine runs against, the same for the window and the
// service, made in one place: the store and settings of the Data folder, the
// system commands, the sound (player, volume, readiness), the session bus
// and the sleep lock.
class EngineEdges {
public:
    EngineEdges(const ProgramStart& start, MessageBoxes& boxes);

    // The engine's services; `notifier` may be null (no desktop).
    Services For(Clock& clock, MessageBoxes& boxes, Notifier* notifier, const QDateTime& startedAt);
    // What the engine's status tells at start (a database just made) and
    // while the bus does not answer.
    void Tell(Engine& engine) const;

    SqliteHelper store;
    IniHelper ini;
    ProcessCommandRunner commands;
    PulseConnection pulse;
    Mpg123PulsePlayer player{pulse};
    PulseVolume volume{pulse};
    PulseReadinessProbe readiness;
    BusWorker bus;
    LogindInhibitor inhibitor{bus};
    TimedateState timeState{bus};
    EspeakSynth speech;
    CurlAlertSender alerts;

private:
    QString madeDatabase_;  // the database file made at this start; empty when none was
};
