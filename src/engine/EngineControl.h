/*
 * Declares the commands on an Engine in the same process, each one a BellControl override that
 * forwards to that engine. The class holds only a reference to the engine, so the engine must
 * outlive it.
 */
#pragma once

#include "BellControl.h"

class Engine;

// The commands on an engine in this process, made as the window's user.
class EngineControl : public BellControl {
public:
    // No ownership is taken: the engine is created and destroyed elsewhere, and every call goes
    // through this reference.
    explicit EngineControl(Engine& engine) : engine_(engine) {}

    void Play() override;
    void Pause() override;
    void Stop() override;
    void StopEntry(const QString& planId, const QDateTime& firedFor) override;
    void TestListen(const QString& planId) override;
    void Ring(const QString& planId) override;
    QString Emergency(const QString& text, const QString& file, int times) override;
    void MuteToday(bool muted) override;
    void SettingsSaved(const Change& change) override;
    void SendTestAlert(std::function<void(const QString& error)> sent) override;
    void SavePlan(const QString& kind, const QString& id, const PlanValues& values, Done done) override;
    void AddPlans(const QString& kind, const std::vector<PlanValues>& plans, Done done) override;
    void ImportPlans(const std::vector<PlanRow>& plans, Done done) override;
    void DeletePlans(const QString& kind, const QString& id, Done done) override;
    void SetPlanStatus(const QString& kind, const QString& id, const QString& status, Done done) override;
    void SaveHoliday(const QString& id, const HolidayValues& values, Done done) override;
    void SaveWorkday(const QString& id, const WorkdayValues& values, Done done) override;
    void DeleteSide(const QString& list, const QString& id, Done done) override;
    void SetSideStatus(const QString& list, const QString& id, bool enable, Done done) override;
    void ImportCalendar(const CalendarImportPlan& plan, Done done) override;
    void ClearLog(Done done) override;
    void EditScheme(const SchemeEdit& edit, Done done) override;
    void ImportTimetable(const QString& scheme, const std::vector<PlanRow>& plans, Done done) override;

private:
    // A reference, so the control can never be pointed at another engine and cannot be
    // default-constructed.
    Engine& engine_;
};
