#pragma once

#include "BellControl.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class Engine;
class QDBusInterface;
class QDBusServiceWatcher;
class QTimer;

// A window's tie to the engine that rings its Data folder's bells in
// another process (jiyind): the local engine, loaded for view only, shows
// that engine's queue, play controls and status, and its lists and log as
// they are stored; the window's commands go to it, and an edit the window
// wrote is read again there. Every call is asynchronous: a slow or absent
// engine never holds up the window.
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
    void ReloadSettings() override;
    void ListWritten(const QString& list) override;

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
    // Asks for the status; one request at a time, one more if asked meanwhile.
    void FetchStatus();
    void ApplyStatus(const QJsonObject& status);
    // The play controls' state from a status.
    void ApplyControls(const QJsonObject& status);
    void ShowConnected();
    // Runs an update of the local views that came from the engine: it is
    // not sent back as an edit.
    void Applying(const std::function<void()>& update);
    void LocalListChanged(const QString& list);

    Engine& local_;
    QString service_;
    QDBusConnection bus_;
    QDBusInterface* remote_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    QTimer* poll_ = nullptr;
    bool attached_ = false;
    bool fetching_ = false, fetchAgain_ = false;
    bool applying_ = false;
    QString problems_;
    QJsonArray shownQueue_;  // the queue last shown
    QSet<QString> changedLists_;  // edits of this window, to be read again there
};
