#pragma once

#include "ChangeRecorder.h"
#include "ListCommands.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class Engine;

// The engine on the session bus, for its clients (the window, jiyinctl):
// reports as JSON, commands, and a signal for every change the window
// shows. Its interface is kept in org.jiyin.Engine1.xml beside this file.
// Every call answers from what the engine holds, without waiting for a
// disk or a bus (only Log reads the run log); bad arguments get a D-Bus
// error with a Chinese message.
//
// One engine per Data folder: the bus name carries the folder
// (ServiceName), so each folder's engine has a name of its own.
class EngineBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.jiyin.Engine1")
public:
    EngineBus(Engine& engine, QString dataFolder, QObject* parent = nullptr);

    // "org.jiyin.Engine.f" and 16 hex digits of the SHA-256 of FolderKey.
    static QString ServiceName(const QString& dataFolder);
    // The folder's path as the name is made from: without links where it exists.
    static QString FolderKey(const QString& dataFolder);
    static inline const QString kPath = QStringLiteral("/org/jiyin/Engine");
    static inline const QString kInterface = QStringLiteral("org.jiyin.Engine1");
    // The errors' names.
    static inline const QString kNoSuchPlan = QStringLiteral("org.jiyin.Error.NoSuchPlan");
    static inline const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    static inline const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
    static constexpr int kSendTestAlertTimeoutMs = 60000;

    // Puts the engine on the session bus, on a thread of its own so that a
    // bus that does not answer never holds up the bells; `done` gets an
    // empty text when the name is held, else why not.
    void Publish(std::function<void(const QString& problem)> done);

public slots:
    Q_SCRIPTABLE QString DataFolder() const;
    Q_SCRIPTABLE QString Status();
    Q_SCRIPTABLE QString Today();
    Q_SCRIPTABLE QString Queue();
    Q_SCRIPTABLE QString Log(const QString& date);
    // The record of changes of a date (yyyy-MM-dd), as JSON.
    Q_SCRIPTABLE QString Changes(const QString& date);
    Q_SCRIPTABLE void Ring(qlonglong planId);
    Q_SCRIPTABLE void Stop();
    // 今日静音 (true) or 恢复 (false); false when the settings file could not
    // keep it (the silence holds until the service ends).
    Q_SCRIPTABLE bool MuteToday(bool muted);
    // 紧急广播: `text` spoken or the sound `file` (an absolute path) played,
    // `repeat` times; exactly one of text and file. Stop ends it.
    Q_SCRIPTABLE void Emergency(const QString& text, const QString& file, int repeat);
    Q_SCRIPTABLE void StopEntry(qlonglong planId, const QString& firedFor);
    Q_SCRIPTABLE void Play();
    Q_SCRIPTABLE void Pause();
    Q_SCRIPTABLE void TestListen(qlonglong planId);
    Q_SCRIPTABLE void Reload(const QString& list);
    // The settings file was changed by a client: power slots, pre-roll,
    // output delays and the web page's settings are read again.
    Q_SCRIPTABLE void ReloadSettings();
    // The settings dialog of a client saved the file: the change it made
    // (`what` empty: nothing to record) is recorded as the caller's, then
    // the settings are read again.
    Q_SCRIPTABLE void SettingsSaved(const QString& what, const QString& before, const QString& after);
    // 发送测试消息: answers, once it was sent or failed, with why it failed
    // (empty: sent); within kSendTestAlertTimeoutMs.
    Q_SCRIPTABLE QString SendTestAlert();
    // The mail server's password for the alerts (empty: none), kept in
    // the database; answers why it was not kept (empty: kept).
    Q_SCRIPTABLE QString SetAlertPassword(const QString& password);
    // The changes of the lists, one method each. Values travel as JSON
    // (EditJson); each answers {"done", "text", "failure", "problems"}. An
    // empty ID means every row of the list.
    Q_SCRIPTABLE QString SavePlan(const QString& kind, const QString& id, const QString& plan);
    Q_SCRIPTABLE QString AddPlans(const QString& kind, const QString& plans);
    Q_SCRIPTABLE QString ImportPlans(const QString& plans);
    Q_SCRIPTABLE QString DeletePlans(const QString& kind, const QString& id);
    Q_SCRIPTABLE QString SetPlanStatus(const QString& kind, const QString& id, const QString& status);
    Q_SCRIPTABLE QString SaveHoliday(const QString& id, const QString& holiday);
    Q_SCRIPTABLE QString SaveWorkday(const QString& id, const QString& workday);
    Q_SCRIPTABLE QString DeleteSide(const QString& list, const QString& id);
    Q_SCRIPTABLE QString SetSideStatus(const QString& list, const QString& id, bool enable);
    Q_SCRIPTABLE QString ImportCalendar(const QString& entries);
    Q_SCRIPTABLE QString ClearLog();
    // The timetables and their calendar, and today's (EngineReport::Schemes).
    Q_SCRIPTABLE QString Schemes();
    // A change of the timetables or their calendar, as EditJson's
    // {"do": …} object; a shift's preview ("apply": false) lists each
    // plan's move in "problems".
    Q_SCRIPTABLE QString EditScheme(const QString& edit);
    // The groups of followers a plan is for ("教学楼,宿舍楼"; empty: all).
    Q_SCRIPTABLE QString SetPlanGroups(const QString& id, const QString& groups);
    // A classroom timetable's bells (plans as ImportPlans takes them) into
    // the timetable `scheme`, made with them when there is none.
    Q_SCRIPTABLE QString ImportTimetable(const QString& scheme, const QString& plans);
    // Every plan as 导出计划 writes them (the CSV as the answer's "text"),
    // read on the writer's thread between changes.
    Q_SCRIPTABLE QString ExportPlans();
    // A calendar file's entries (as ImportCalendar takes them) marked as an
    // import would take them: those already there, or repeated, skipped with
    // the reason; the marked entries as the answer's "text".
    Q_SCRIPTABLE QString PreviewCalendar(const QString& entries);
    Q_SCRIPTABLE QList<uint> Volume();
    Q_SCRIPTABLE void SetVolume(uint left, uint right);

signals:
    Q_SCRIPTABLE void QueueChanged();
    Q_SCRIPTABLE void PlanStatusChanged(qlonglong planId, const QString& status);
    Q_SCRIPTABLE void NextBellChanged();
    Q_SCRIPTABLE void ProblemsChanged(const QString& text);
    Q_SCRIPTABLE void PlaybackChanged();
    Q_SCRIPTABLE void BellStarted(qlonglong planId, qlonglong delayMs);
    Q_SCRIPTABLE void RunLogged(qlonglong logId, const QString& kind, const QString& name, const QString& outcome);
    Q_SCRIPTABLE void ListReloaded(const QString& list);
    Q_SCRIPTABLE void VolumeChanged();
    Q_SCRIPTABLE void MuteChanged(bool muted);

private:
    // Who sent the call being answered, for the record of changes.
    ChangeActor Caller() const;
    static constexpr int kCallerAskMs = 250;
    // Runs a command; a failure becomes the call's error reply.
    void Guarded(const std::function<void()>& command);
    void Refuse(const QString& name, const QString& message);
    // Runs a change of the lists; its outcome as the answer's JSON. Asked
    // over the bus, it is written off the engine's thread and answered when
    // done (the answer given here is then not sent).
    QString Edit(std::function<EditResult(ListCommands& edits, const ChangeActor& by)> change);

    Engine& engine_;
    QString dataFolder_;
};
