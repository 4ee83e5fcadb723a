/*
 * Runs each command of the window directly on the Engine in this process, on the calling thread,
 * and records every change as the window's (ChangeActor::Window()). The bell and playback commands
 * pass straight to the engine's own buttons and plan actions. Every list change goes through the
 * engine's ListCommands and hands its EditResult to `done` before the method returns, so the
 * caller gets its answer synchronously. EngineLink offers the same commands for an engine running
 * as a separate service and answers them later, from the bus reply.
 */
#include "EngineControl.h"

#include "Engine.h"
#include "FailureNotices.h"
#include "ListCommands.h"

void EngineControl::Play() { engine_.PlayButton(); }
void EngineControl::Pause() { engine_.PauseMusic(); }
void EngineControl::Stop() { engine_.StopButton(); }
void EngineControl::StopEntry(const QString& planId, const QDateTime& firedFor) { engine_.StopEntry(planId, firedFor); }
void EngineControl::TestListen(const QString& planId) { engine_.TestListenPlan(planId); }
void EngineControl::Ring(const QString& planId) { engine_.RingPlan(planId); }

QString EngineControl::Emergency(const QString& text, const QString& file, int times)
{
    // The engine's answer text is passed back as it is; EngineLink's Emergency, by contrast,
    // always returns an empty text.
    return engine_.Emergency(text, file, times);
}

void EngineControl::MuteToday(bool muted)
{
    // MuteToday and UnmuteToday report whether the settings file kept the choice; when it did not,
    // the choice holds only for this run, and a notice says so instead of the call failing.
    const bool kept = muted ? engine_.MuteToday() : engine_.UnmuteToday();
    if (!kept) engine_.Notices().Report(QStringLiteral("设置文件无法写入：今日静音只在本次运行中有效"));
}

// The change is recorded as the window's, like every other command here.
void EngineControl::SettingsSaved(const Change& change) { engine_.SettingsSaved(change, ChangeActor::Window()); }
// The `sent` callback moves on to the engine, which calls it once the alert was sent or failed.
void EngineControl::SendTestAlert(std::function<void(const QString&)> sent) { engine_.SendTestAlert(ChangeActor::Window(), std::move(sent)); }

void EngineControl::SavePlan(const QString& kind, const QString& id, const PlanValues& values, Done done)
{
    // Nothing is posted or queued here: the edit runs now, and its result is handed to `done`
    // immediately.
    done(engine_.Edits().SavePlan(kind, id, values, ChangeActor::Window()));
}

void EngineControl::AddPlans(const QString& kind, const std::vector<PlanValues>& plans, Done done)
{
    done(engine_.Edits().AddPlans(kind, plans, ChangeActor::Window()));
}

void EngineControl::ImportPlans(const std::vector<PlanRow>& plans, Done done)
{
    done(engine_.Edits().ImportPlans(plans, ChangeActor::Window()));
}

void EngineControl::DeletePlans(const QString& kind, const QString& id, Done done)
{
    done(engine_.Edits().DeletePlans(kind, id, ChangeActor::Window()));
}

void EngineControl::SetPlanStatus(const QString& kind, const QString& id, const QString& status, Done done)
{
    done(engine_.Edits().SetPlanStatus(kind, id, status, ChangeActor::Window()));
}

void EngineControl::SaveHoliday(const QString& id, const HolidayValues& values, Done done)
{
    done(engine_.Edits().SaveHoliday(id, values, ChangeActor::Window()));
}

void EngineControl::SaveWorkday(const QString& id, const WorkdayValues& values, Done done)
{
    done(engine_.Edits().SaveWorkday(id, values, ChangeActor::Window()));
}

void EngineControl::DeleteSide(const QString& list, const QString& id, Done done)
{
    done(engine_.Edits().DeleteSide(list, id, ChangeActor::Window()));
}

void EngineControl::SetSideStatus(const QString& list, const QString& id, bool enable, Done done)
{
    done(engine_.Edits().SetSideStatus(list, id, enable, ChangeActor::Window()));
}

void EngineControl::ImportCalendar(const CalendarImportPlan& plan, Done done)
{
    done(engine_.Edits().ImportCalendar(plan, ChangeActor::Window()));
}

// Clearing the run log is a list change too, so it is recorded as the window's and answered
// through `done`.
void EngineControl::ClearLog(Done done) { done(engine_.Edits().ClearLog(ChangeActor::Window())); }

void EngineControl::ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, Done done)
{
    done(engine_.Edits().ImportTimetable(scheme, plans, ChangeActor::Window()));
}

void EngineControl::EditScheme(const SchemeEdit& edit, Done done)
{
    // Only this in-process path runs the edit through engine_.Dated before ListCommands sees it;
    // EngineLink sends the edit as it stands.
    done(engine_.Edits().EditScheme(engine_.Dated(edit), ChangeActor::Window()));
}
