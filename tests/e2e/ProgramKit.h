#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class PulseTestServer;

// libfaketime's preload library (a test failure when it is not installed).
QString FaketimeLibrary();

// A program directory holding copies of the built programs (the window,
// jiyind, jiyinctl) and a database made from the schema.
class Installed {
public:
    Installed();
    QString Program() const { return dir_.path() + QStringLiteral("/jiyin"); }
    // The service, jiyind, beside the window program.
    QString Service() const { return dir_.path() + QStringLiteral("/jiyind"); }
    QString Ctl() const { return dir_.path() + QStringLiteral("/jiyinctl"); }
    QString DataDir() const { return dir_.path() + QStringLiteral("/Data"); }
    QString DataFile() const { return dir_.path() + QStringLiteral("/Data/Data.dll"); }
    const QTemporaryDir& Dir() const { return dir_; }

    // Starts the program with the clock set to `moment` and running on.
    void Start(QProcess& process, const QString& moment, const PulseTestServer& server) const;
    // No display; the sound to `server`.
    static QProcessEnvironment Headless(const PulseTestServer& server);
    // The environment without any display.
    static QProcessEnvironment NoDisplay(const PulseTestServer& server);
    // jiyind with no display at all, the sound to `server`.
    void StartService(QProcess& process, const QString& moment, const PulseTestServer& server) const;
    // With JIYIN_FSYNC_MS in `env`, every fsync waits that many ms.
    void Start(QProcess& process, const QString& moment, QProcessEnvironment env, const QString& program = {}) const;

private:
    QTemporaryDir dir_;
};

// A private D-Bus session bus for one test: its own dbus-daemon, ended
// with the object.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    bool Running() const { return !address_.isEmpty(); }
    QString Address() const { return address_; }
    // `env` with DBUS_SESSION_BUS_ADDRESS pointing here (and the system
    // bus's address too, once it serves as that).
    QProcessEnvironment On(QProcessEnvironment env) const;
    // This bus serves as the system bus too, for the programs started after.
    void ServeAsSystemBus() { systemToo_ = true; }
    // A python3-dbusmock template on this bus (as the system bus with
    // `system`), until the object ends; false when it did not appear.
    bool Mock(const QString& name, const QStringList& templateArguments, bool system);
    // This bus as the system bus too, with dbusmock's timedated on it: the
    // clock in `timeZone`, synchronised or not.
    bool MockTimedated(const QString& timeZone, bool ntp);

private:
    bool systemToo_ = false;
    std::vector<std::unique_ptr<QProcess>> mocks_;
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// A stand-in for `shutdown` in the folder `bin` of `app` (searched before
// PATH): each run's arguments become a line of its log.
class FakeShutdown {
public:
    explicit FakeShutdown(const QTemporaryDir& app);
    const QString& Bin() const { return bin_; }
    // Every run's arguments so far, a line each.
    QString Logged() const;

private:
    QString bin_, log_;
};

// What a run of a command-line program gave.
struct Ran {
    int exitCode = -1;
    QString out, err;
};
// `input` is its standard input, closed after it.
Ran RunProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int timeoutMs = 15000,
               const QByteArray& input = {});

// jiyind on `app`'s folder with a private bus, the clock from `moment`;
// started once jiyinctl finds it there.
class RunningService {
public:
    // `pathFirst`: a folder searched for commands before PATH (fakes of shutdown and the like).
    RunningService(const Installed& app, const SessionBus& bus, const PulseTestServer& server, const QString& moment,
                   const QString& pathFirst = {});
    ~RunningService();
    bool Started() const { return started_; }
    Ran Ctl(const QStringList& arguments, const QByteArray& input = {}) const
    {
        return RunProgram(app_.Ctl(), arguments, env_, 15000, input);
    }
    QString Said() { return QString::fromUtf8(process_.readAll()); }
    const QProcessEnvironment& Env() const { return env_; }
    QProcess& Process() { return process_; }

private:
    const Installed& app_;
    QProcessEnvironment env_;
    QProcess process_;
    bool started_ = false;
};

// An insert into tb_Plan of one plan with no date range.
QString Insert(const QString& kind, const QString& status, const QString& name, const QString& date, const QString& begin,
               const QString& end, const QString& music);
// Statements run on `app`'s file through the stock sqlcipher shell.
QString Shell(const Installed& app, const QString& sql);
