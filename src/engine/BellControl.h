#pragma once

#include "ListCommands.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

// What a client asks of the engine that rings the bells: the one way a
// command reaches them, whether that engine runs in this process
// (EngineControl) or in the service (EngineLink, over the bus). A view
// holds only this; it never asks where the bells ring.
//
// Each command either acts at once or tells its failure where the engine
// tells failures (the status line); the local engine's failures are thrown
// to the caller, as its commands throw.
class BellControl {
public:
    virtual ~BellControl() = default;

    // The play controls: 播放, 暂停, 停止.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Ends that queued entry (the plan of that ID, fired for that second;
    // any second when invalid) as stopped by the user.
    virtual void StopEntry(const QString& planId, const QDateTime& firedFor) = 0;
    // 试听: the plan's music (or its words) now.
    virtual void TestListen(const QString& planId) = 0;
    // 立即播放: the plan rings now through the queue.
    virtual void Ring(const QString& planId) = 0;
    // 紧急广播. Gives why it cannot start when that is known at once (empty
    // otherwise; a remote refusal reaches the status line).
    virtual QString Emergency(const QString& text, const QString& file, int times) = 0;
    // 今日静音 (true) or 恢复 (false).
    virtual void MuteToday(bool muted) = 0;
    // The settings file changed (the settings dialog saved it): `change`
    // recorded (when it says what), and the power slots, pre-roll, output
    // delays and web settings read again.
    virtual void SettingsSaved(const Change& change) = 0;
    // 发送测试消息 to the people the alerts go to; `sent` gets the outcome
    // (empty: sent), also shown in the status line.
    virtual void SendTestAlert(std::function<void(const QString& error)> sent) = 0;

    // The changes of the lists. Each is checked, stored with its record and
    // read again by the engine, which shows it in every view; `done` gets
    // the outcome (at once from this process's engine, on the answer from
    // the service's). IDs name rows; an empty ID means every row of the list.
    using Done = std::function<void(const EditResult&)>;
    virtual void SavePlan(const QString& kind, const QString& id, const PlanValues& values, Done done) = 0;
    virtual void AddPlans(const QString& kind, const std::vector<PlanValues>& plans, Done done) = 0;
    virtual void ImportPlans(const std::vector<PlanRow>& plans, Done done) = 0;
    virtual void DeletePlans(const QString& kind, const QString& id, Done done) = 0;
    virtual void SetPlanStatus(const QString& kind, const QString& id, const QString& status, Done done) = 0;
    virtual void SaveHoliday(const QString& id, const HolidayValues& values, Done done) = 0;
    virtual void SaveWorkday(const QString& id, const WorkdayValues& values, Done done) = 0;
    // `list`: "节假日" or "调休上班日".
    virtual void DeleteSide(const QString& list, const QString& id, Done done) = 0;
    virtual void SetSideStatus(const QString& list, const QString& id, bool enable, Done done) = 0;
    virtual void ImportCalendar(const CalendarImportPlan& plan, Done done) = 0;
    virtual void ClearLog(Done done) = 0;
    // A change of the timetables (作息方案) or their calendar.
    virtual void EditScheme(const SchemeEdit& edit, Done done) = 0;
    // A classroom timetable's bells into a timetable (made when missing).
    virtual void ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, Done done) = 0;
};

// Where a view finds the face its commands go to now (it changes when the
// window takes the bells over from the service).
using ControlSource = std::function<BellControl&()>;
