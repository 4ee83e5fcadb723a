#include "EngineControl.h"

#include "Engine.h"
#include "FailureNotices.h"

void EngineControl::Play() { engine_.PlayButton(); }
void EngineControl::Pause() { engine_.PauseMusic(); }
void EngineControl::Stop() { engine_.StopButton(); }
void EngineControl::StopEntry(const QString& planId, const QDateTime& firedFor) { engine_.StopEntry(planId, firedFor); }
void EngineControl::TestListen(const QString& planId) { engine_.TestListenPlan(planId); }
void EngineControl::Ring(const QString& planId) { engine_.RingPlan(planId); }

QString EngineControl::Emergency(const QString& text, const QString& file, int times)
{
    return engine_.Emergency(text, file, times);
}

void EngineControl::MuteToday(bool muted)
{
    const bool kept = muted ? engine_.MuteToday() : engine_.UnmuteToday();
    if (!kept) engine_.Notices().Report(QStringLiteral("设置文件无法写入：今日静音只在本次运行中有效"));
}

void EngineControl::ReloadSettings() { engine_.ReloadSettings(); }

void EngineControl::ListWritten(const QString& list) { engine_.ReloadList(list); }
