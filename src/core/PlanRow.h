#pragma once

#include <QString>

// One plan row as the ten texts of tb_Plan. The main window keeps exactly
// one of these, CurrentPlan, through which a plan passes from the scheduler
// to playback and the run log.
struct PlanRow {
    QString ID;
    QString PlanType;
    QString Status;
    QString PlanName;
    QString PlayDate;
    QString BeginTime;
    QString EndTime;
    QString MusicUrl;
    QString LimitBeginDate;
    QString LimitEndDate;
};
