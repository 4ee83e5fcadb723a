/*
 * Sets up what the end-to-end tests need to run the built programs. It makes a temporary program
 * folder holding copies of the three executables and a provisioned database, and a private
 * dbus-daemon that can also act as the system bus and host python3-dbusmock services. It also
 * provides a logging fake of shutdown and a one-shot runner for command-line programs. Each
 * program starts with libfaketime preloaded and a fixed start moment, after which its clock runs
 * on. RunningService combines these, and Insert and Shell write SQL straight into the folder's
 * database file.
 */
#include "ProgramKit.h"

#include "AudioTestKit.h"
#include "Provision.h"
#include "TestDatabase.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Tries the x86-64 and arm64 multiarch paths, then a plain lib path, and the first that exists
// wins. If none exists, the test fails without stopping and an empty string is returned.
QString FaketimeLibrary()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QLatin1String(path))) return QLatin1String(path);
    }
    ADD_FAILURE() << "libfaketime is not installed";
    return {};
}

namespace {
// The copy gets the original's permission bits, so the executable bit carries over.
void CopyProgram(const char* from, const QString& to)
{
    QFile::copy(QLatin1String(from), to);
    QFile::setPermissions(to, QFile::permissions(QLatin1String(from)));
}
}  // namespace

Installed::Installed()
{
    QDir(dir_.path()).mkpath(QStringLiteral("Data"));
    CopyProgram(JIYIN_PROGRAM, Program());
    CopyProgram(JIYIN_SERVICE, Service());
    CopyProgram(JIYIN_CTL, Ctl());
    // The database is keyed with the same string the tests later give SqliteHelper. A non-empty
    // error marks the test failed, but construction carries on.
    const QString error = ProvisionDatabase(DataFile(), SchemaText(), "mpo&tkw");
    if (!error.isEmpty()) ADD_FAILURE() << error.toStdString();
}

void Installed::Start(QProcess& process, const QString& moment, const PulseTestServer& server) const
{
    Start(process, moment, Headless(server));
}

QProcessEnvironment Installed::Headless(const PulseTestServer& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The unix: prefix makes PULSE_SERVER name the test server's socket path.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    return env;
}

QProcessEnvironment Installed::NoDisplay(const PulseTestServer& server)
{
    QProcessEnvironment env = Headless(server);
    // With the platform and both display variables gone, the process has no way to open a window.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    return env;
}

void Installed::StartService(QProcess& process, const QString& moment, const PulseTestServer& server) const
{
    Start(process, moment, NoDisplay(server), Service());
}

void Installed::Start(QProcess& process, const QString& moment, QProcessEnvironment env, const QString& program) const
{
    // Monotonic clocks stay real, so timers in the program run at real pace while wall time is
    // faked.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // LD_PRELOAD puts libfaketime ahead of the sanitizer runtime, so AddressSanitizer's link-order
    // check is turned off. Leak reports are turned off too.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    // libfaketime preloaded into the program itself (not the faketime
    // wrapper, which would leave the program running when it is stopped).
    // With JIYIN_FSYNC_MS set, every fsync of the program waits that long (a
    // slow disk).
    env.insert(QStringLiteral("LD_PRELOAD"), FaketimeLibrary() + (env.contains(QStringLiteral("JIYIN_FSYNC_MS"))
                                                                      ? QStringLiteral(":" JIYIN_SLOW_FSYNC)
                                                                      : QString()));
    // The @ makes libfaketime start the clock at the moment given and let it run on. For example,
    // "@2026-12-14 07:59:48" reaches 08:00:00 twelve seconds later.
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@") + moment);
    process.setProcessEnvironment(env);
    // An empty program means the window program. StartService and RunningService pass the service
    // instead.
    process.start(program.isEmpty() ? Program() : program, {});
}

SessionBus::SessionBus()
{
    const QString socket = dir_.path() + QStringLiteral("/bus");
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                  QStringLiteral("--address=unix:path=") + socket});
    if (!daemon_.waitForStarted(5000)) {
        ADD_FAILURE() << "dbus-daemon did not start";
        return;
    }
    // waitForStarted only shows the launch; the socket file shows the daemon is listening. On
    // either failure address_ stays empty, so Running() is false.
    if (!WaitFor([&] { return QFile::exists(socket); }, 5000)) {
        ADD_FAILURE() << "dbus-daemon made no socket";
        return;
    }
    address_ = QStringLiteral("unix:path=") + socket;
}

SessionBus::~SessionBus()
{
    // Mocks are ended before the daemon, and each gets five seconds after terminate before it is
    // killed.
    for (auto& mock : mocks_) {
        mock->terminate();
        if (!mock->waitForFinished(5000)) mock->kill();
    }
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

QProcessEnvironment SessionBus::On(QProcessEnvironment env) const
{
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    if (systemToo_) env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    return env;
}

bool SessionBus::MockTimedated(const QString& timeZone, bool ntp)
{
    ServeAsSystemBus();
    return Mock(QStringLiteral("org.freedesktop.timedate1"),
                {QStringLiteral("--template"), QStringLiteral("timedated"), QStringLiteral("--parameters"),
                 QStringLiteral("{\"Timezone\": \"%1\", \"NTP\": %2}").arg(timeZone, ntp ? QStringLiteral("true") : QStringLiteral("false"))},
                true);
}

bool SessionBus::Mock(const QString& name, const QStringList& templateArguments, bool system)
{
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both addresses point at the private bus, so the mock registers here with or without
    // --system.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    mock->setProcessEnvironment(env);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (system) arguments << QStringLiteral("--system");
    mock->start(QStringLiteral("/usr/bin/python3"), arguments + templateArguments);
    QDBusConnection connection = QDBusConnection::connectToBus(address_, QStringLiteral("mock-watch-") + name);
    // A separately named connection polls for the mock's bus name for up to 15 s.
    const bool up = WaitFor([&] { return connection.interface() && connection.interface()->isServiceRegistered(name).value(); }, 15000);
    // The process is kept even if its name never appeared, so the destructor still ends it.
    mocks_.push_back(std::move(mock));
    return up;
}

FakeShutdown::FakeShutdown(const QTemporaryDir& app)
    : bin_(app.filePath(QStringLiteral("bin"))), log_(app.filePath(QStringLiteral("commands.txt")))
{
    QDir().mkpath(bin_);
    QFile fake(bin_ + QStringLiteral("/shutdown"));
    if (!fake.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << fake.fileName().toStdString();
    // Each run appends its argument list as one line to the log. For example, "shutdown -P +1"
    // logs "-P +1".
    fake.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log_).toUtf8());
    fake.setPermissions(fake.permissions() | QFile::ExeOwner);
}

QString FakeShutdown::Logged() const
{
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Ran RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int timeoutMs,
               const QByteArray& input)
{
    QProcess process;
    QProcessEnvironment withAsan = env;
    // Any ASAN_OPTIONS in env is replaced here, and only leak detection is turned off.
    withAsan.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(withAsan);
    process.start(program, arguments);
    // The channel is closed after the input, so a program reading stdin sees end of file once it
    // has read the input.
    process.write(input);
    process.closeWriteChannel();
    Ran ran;
    // On timeout the process is killed, exitCode stays -1, err is "(did not end)", and no output
    // is collected.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        ran.err = QStringLiteral("(did not end)");
        return ran;
    }
    // A crash also gives -1, so only err tells a crash apart from a timeout.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err += QString::fromUtf8(process.readAllStandardError());
    return ran;
}

RunningService::RunningService(const Installed& app, const SessionBus& bus, const PulseTestServer& server, const QString& moment,
                               const QString& pathFirst)
    : app_(app), env_(bus.On(Installed::NoDisplay(server)))
{
    // For example, pathFirst "/t/bin" with PATH "/usr/bin" gives "/t/bin:/usr/bin", so a fake in
    // /t/bin is found first.
    if (!pathFirst.isEmpty())
        env_.insert(QStringLiteral("PATH"), pathFirst + QLatin1Char(':') + env_.value(QStringLiteral("PATH")));
    app.Start(process_, moment, env_, app.Service());
    // jiyinctl runs with the same environment, and so on the same bus. The service counts as
    // started only when its status call exits 0 within 15 s.
    started_ = process_.waitForStarted(10000) && WaitFor([&] { return Ctl({QStringLiteral("status")}).exitCode == 0; }, 15000);
}

RunningService::~RunningService()
{
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
}

QString Insert(const QString& kind, const QString& status, const QString& name, const QString& date, const QString& begin,
               const QString& end, const QString& music)
{
    // The values are spliced into the SQL as they are, so they must not contain single quotes.
    // Both date-limit columns get the same literal.
    return QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                          "LimitBeginDate, LimitEndDate) values ('%1', '%2', '%3', '%4', '%5', '%6', '%7', '不限制', '不限制');")
        .arg(kind, status, name, date, begin, end, music);
}

QString Shell(const Installed& app, const QString& sql)
{
    // .timeout makes the shell wait up to five seconds on a database locked by the running service
    // instead of failing at once.
    return TestDatabase::SqlcipherShell(app.DataFile(), QStringLiteral(".timeout 5000\n") + sql);
}

