#pragma once

#include "BellControl.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

class Engine;
class QDBusInterface;
class QDBusServiceWatcher;
class QTimer;

// A window's tie to the engine that rings its Data folder's bells in
// another process (jiyind): the local engine, loaded for view only, shows
// that engine's queue, play controls and status, and its lists and log as
// they are stored; the window's commands and changes go to it, which writes
// them and says which list to read again. Every call is asynchronous: a
// slow or absent engine never holds up the window.
class EngineLink : public QObject, public BellControl {
    Q_OBJECT
public:
    EngineLink(Engine& local, QString dataFolder, QDBusConnection bus, QObject* parent = nullptr);
    ~EngineLink() override;

    // Whether the folder's engine is on the bus now (asks the bus, waiting
    // at most kAskMs).
    static bool EngineRunsOn(const QString& dataFolder, const QDBusConnection& bus);
    // Follows the engine: its signals, its state; watches for it to leave.
    void Attach();
    bool Attached() const { return attached_; }
    // Lets the engine go (the window takes the bells over).
    void Detach();

    // The window's commands, sent to the engine; a refusal reaches the
    // status line.
    void Play() override;
    void Pause() override;
    void Stop() override;
    void StopEntry(const QString& planId, const QDateTime& firedFor) override;
    void TestListen(const QString& planId) override;
    void Ring(const QString& planId) override;
    // A file is sent by its absolute path: the engine runs elsewhere.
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

    // "已连接后台服务", as the status line says it.
    static inline const QString kConnected = QStringLiteral("已连接后台服务");
    static inline const QString kLost = QStringLiteral("后台服务已停止，本窗口目前不打铃");
    static constexpr int kAskMs = 2000;

signals:
    // The engine left the bus (it stopped or was killed).
    void Lost();
    // It is on the bus again; the window follows it again.
    void Back();

private slots:
    // The engine's signals.
    void FetchStatusSlot();
    void ProblemsSlot(const QString& text);
    void PlanStatusSlot(qlonglong planId, const QString& status);
    void RunLoggedSlot(qlonglong logId, const QString& kind, const QString& name, const QString& outcome);
    void ListReloadedSlot(const QString& list);

private:
    void Call(const QString& method, const QList<QVariant>& arguments = {});
    // A change of the lists: `done` gets the engine's answer, or why there
    // was none.
    void Change(const QString& method, const QList<QVariant>& arguments, Done done);
    // Asks for the status; one request at a time, one more if asked meanwhile.
    void FetchStatus();
    void ApplyStatus(const QJsonObject& status);
    // The play controls' state from a status.
    void ApplyControls(const QJsonObject& status);
    void ShowConnected();

    Engine& local_;
    QString service_;
    QDBusConnection bus_;
    QDBusInterface* remote_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
    bool attached_ = false;
    bool fetching_ = false, fetchAgain_ = false;
    QString problems_;
    QJsonArray shownQueue_;  // the queue last shown
};
