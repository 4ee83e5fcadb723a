// The desktop services the program speaks to over D-Bus, each played by
// python3-dbusmock on a private bus: logind's sleep lock and the
// notification server. The bus serves as both the system and the session
// bus of this process.
#include "AudioTestKit.h"
#include "DesktopNotifier.h"
#include "LogindInhibitor.h"
#include "TimedateState.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Each mock runs as this interpreter with -m dbusmock plus the template arguments.
constexpr const char* kPython = "/usr/bin/python3";  // Debian's, which has dbusmock

// Runs one private dbus-daemon and points both the system and session bus addresses of this
// process at it, so any mock started with or without --system lands on the same bus.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        // On a timeout the failure is recorded and the environment is left as it was, so address_
        // stays empty.
        if (!daemon_.waitForReadyRead(10000)) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return;
        }
        // --print-address=1 writes the bus address to standard output, and its first line is read
        // as that address.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // Before this process first uses either bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    // The mocks are stopped before the daemon, each given up to 5 seconds to exit.
    ~PrivateBus()
    {
        for (QProcess* mock : mocks_) {
            mock->terminate();
            mock->waitForFinished(5000);
            delete mock;
        }
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    // Starts a dbusmock template owning `name`; the process, to stop it early.
    QProcess* Mock(const QString& name, const QStringList& arguments)
    {
        auto* mock = new QProcess;
        // Each mock gets its own copy of the environment with both bus addresses set, so it
        // reaches the private bus whichever bus its template uses.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        mock->setProcessEnvironment(env);
        // Mock errors go to this process's stderr so a failed start can be seen.
        mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock->start(QLatin1String(kPython), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        mocks_.push_back(mock);
        // Since one daemon serves both buses, asking the session bus also finds names owned with
        // --system; the wait allows up to 15 seconds.
        EXPECT_TRUE(WaitFor([&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value(); }, 15000))
            << name.toStdString() << " did not appear";
        return mock;
    }

private:
    QProcess daemon_;
    QString address_;
    // Owned raw pointers; each one is deleted only in the destructor.
    std::vector<QProcess*> mocks_;
};

// logind's ListInhibitors: "what|who|why|mode" of each lock.
QStringList Inhibitors()
{
    // Queries the logind mock on the system bus and turns each lock into what|who|why|mode.
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    QStringList locks;
    // A failed call returns one "error: " entry, so a comparison with the expected list fails with
    // the reason shown.
    if (reply.type() != QDBusMessage::ReplyMessage) return {QStringLiteral("error: ") + reply.errorMessage()};
    const QDBusArgument array = reply.arguments().value(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        array.beginStructure();
        // Each entry is read field by field in the order (ssssuu); uid and pid are read only to
        // step past them.
        array >> what >> who >> why >> mode >> uid >> pid;
        array.endStructure();
        locks << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
    }
    array.endArray();
    return locks;
}

// The texts (body) of the Notify calls the mock notification server got.
QStringList NotificationBodies()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("GetMethodCalls"));
    // dbusmock's GetMethodCalls, filtered to Notify, returns an array of (timestamp, argument
    // list) pairs.
    ask << QStringLiteral("Notify");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask);
    QStringList bodies;
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        qulonglong when = 0;
        calls.beginStructure();
        calls >> when;
        QVariantList args;
        calls >> args;
        calls.endStructure();
        // In the Notify argument order (app name, replaces id, icon, summary, body), index 4 is
        // the body.
        bodies << args.value(4).toString();
    }
    calls.endArray();
    return bodies;
}

class DesktopServices : public ::testing::Test {
protected:
    // One bus serves the whole suite, so a mock started in one test keeps running into later tests
    // until teardown.
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    static PrivateBus* bus;
};
PrivateBus* DesktopServices::bus = nullptr;

// The time state asked of systemd-timedated: not there at first (no
// warning, why in the error), then unsynchronised in another time zone,
// then synchronised after SetNTP.
TEST_F(DesktopServices, TheClocksStateIsAskedOfTimedated)
{
    BusWorker worker;
    TimedateState timedate(worker);
    // Waits up to 5 seconds for the callback, and returns a default TimeState if none came.
    const auto ask = [&] {
        std::optional<TimeState> got;
        timedate.Ask([&got](const TimeState& state) { got = state; });
        EXPECT_TRUE(WaitFor([&] { return got.has_value(); }, 5000));
        return got.value_or(TimeState{});
    };
    // No timedated mock exists yet, so the state is unknown and the error carries the reason.
    const TimeState absent = ask();
    EXPECT_FALSE(absent.known);
    EXPECT_FALSE(absent.error.isEmpty());

    bus->Mock(QStringLiteral("org.freedesktop.timedate1"),
              {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("timedated"), QStringLiteral("--parameters"),
               QStringLiteral("{\"Timezone\": \"Europe/Berlin\", \"NTP\": false}")});
    const TimeState off = ask();
    EXPECT_TRUE(off.known) << off.error.toStdString();
    EXPECT_FALSE(off.synchronized);
    EXPECT_EQ(off.timeZone, QStringLiteral("Europe/Berlin"));

    QDBusMessage setNtp = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                                                         QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetNTP"));
    // SetNTP takes the NTP flag and then the interactive flag; the test expects the state to read
    // as synchronised afterwards.
    setNtp << true << false;
    ASSERT_EQ(QDBusConnection::systemBus().call(setNtp).type(), QDBusMessage::ReplyMessage);
    QDBusMessage setZone = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                                                          QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTimezone"));
    setZone << QStringLiteral("Asia/Shanghai") << false;
    ASSERT_EQ(QDBusConnection::systemBus().call(setZone).type(), QDBusMessage::ReplyMessage);
    const TimeState on = ask();
    EXPECT_TRUE(on.synchronized);
    EXPECT_EQ(on.timeZone, QStringLiteral("Asia/Shanghai"));
}

TEST_F(DesktopServices, TheSleepLockIsTakenFromLogindAndGivenBack)
{
    QProcess* logind = bus->Mock(QStringLiteral("org.freedesktop.login1"),
                                 {QStringLiteral("--system"), QStringLiteral("--template"), QStringLiteral("logind")});
    // A freshly started logind mock holds no locks.
    ASSERT_EQ(Inhibitors(), QStringList());

    BusWorker worker;
    LogindInhibitor inhibitor(worker);
    // Held is true as soon as Hold returns, but the lock reaches logind asynchronously, hence the
    // wait.
    inhibitor.Hold(QStringLiteral("计划“早操”将在 08:00:00 播放"));
    EXPECT_TRUE(inhibitor.Held());
    const QString expected = QStringLiteral("sleep|霁音定时播放|计划“早操”将在 08:00:00 播放|block");
    EXPECT_TRUE(WaitFor([&] { return Inhibitors() == QStringList{expected}; }, 5000)) << Inhibitors().join(QLatin1Char(',')).toStdString();
    inhibitor.Hold(QStringLiteral("again"));  // already held: no second lock
    // Always waits the full 300 ms, only to let the event loop run so a second lock would have
    // time to show.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Inhibitors().size(), 1);

    // Held turns false at once, while logind drops the lock within the wait below.
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(WaitFor([&] { return Inhibitors().isEmpty(); }, 5000)) << "logind still holds the lock";

    // No logind: the request is refused, nothing hangs, and it may be asked again.
    logind->terminate();
    logind->waitForFinished(5000);
    // Once logind is gone, Hold must end by emitting Refused exactly once and leave Held false, so
    // a later Hold can try again.
    QSignalSpy refused(&inhibitor, &LogindInhibitor::Refused);
    inhibitor.Hold(QStringLiteral("计划“午休”将在 12:00:00 播放"));
    EXPECT_TRUE(WaitFor([&] { return refused.count() == 1; }, 30000));
    EXPECT_FALSE(inhibitor.Held());
}

TEST_F(DesktopServices, AWarningReachesTheNotificationServer)
{
    // The notification mock is started without --system, as it belongs on the session bus.
    bus->Mock(QStringLiteral("org.freedesktop.Notifications"), {QStringLiteral("--template"), QStringLiteral("notification_daemon")});
    BusWorker worker;
    DesktopNotifier notifier(worker);
    // The second argument is the text that must reach the server as the notification body.
    notifier.Notify(QStringLiteral("霁音定时播放音乐软件 V2.0"), QStringLiteral("⚠ 08:00:00 第一节上课：音乐文件不存在"));
    EXPECT_TRUE(WaitFor([&] { return NotificationBodies() == QStringList{QStringLiteral("⚠ 08:00:00 第一节上课：音乐文件不存在")}; }, 5000))
        << NotificationBodies().join(QLatin1Char(',')).toStdString();
}

}  // namespace
