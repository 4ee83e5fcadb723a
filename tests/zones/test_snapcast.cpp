// A campus through Snapcast, on the loopback interface only: the program's
// plan plays on a PulseAudio pipe sink that feeds snapserver; a snapclient
// plays the stream into the "room" (another pipe sink, read here with the
// wall time of every sample). With the output delay set to the server's
// buffer, the bell is heard in the room on its second.
#include "AudioTestKit.h"
#include "Clock.h"
#include "FakeCommandRunner.h"
#include "IniHelper.h"
#include "Mpg123PulsePlayer.h"
#include "PulseConnection.h"
#include "PulseVolume.h"
#include "TestDatabase.h"
#include "Engine.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sample rate shared by both pipe sinks, the bell MP3 and the room listener; one second of s16le
// stereo at this rate is 48000 × 4 = 192000 bytes.
constexpr int kRate = 48000;
constexpr int kBufferMs = 1000;  // snapserver's buffer: the output delay to set
// What the room's own chain adds after snapclient (its PulseAudio stream and
// the room's sink), told to snapclient as its device latency, as the recipe
// in README does for a room's speakers. Measured here once: 264 ms.
constexpr int kRoomLatencyMs = 264;

// Binds port 0 on loopback so the OS picks an unused port, then returns that number; the probe
// closes on return, so the port is free but not reserved for snapserver.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs a local event loop for the given time so Qt timers and the engine keep working; a negative
// time is clamped to zero, so the loop ends at once.
void RunFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(std::max<qint64>(0, ms)), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a child process whose merged stdout and stderr go to a log file; the destructor calls
// terminate, waits up to 5 s, then kills the process.
class Process {
public:
    Process(const QString& program, const QStringList& arguments, const QString& log)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(log);
        process_.start(program, arguments);
        // A failed start is only an expectation, so the test goes on and the later waits fail with
        // the logs attached.
        EXPECT_TRUE(process_.waitForStarted(10000)) << program.toStdString();
    }
    ~Process()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool Running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

// Returns the last 1500 bytes of a log for failure messages; if the file cannot be opened, readAll
// gives nothing and the result is empty.
QString Tail(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll().right(1500));
}

TEST(Snapcast, ABellOnThePipeSinkIsHeardInTheRoomOnItsSecond)
{
    QTemporaryDir dir;
    const QString serverFifo = dir.filePath(QStringLiteral("snapfifo"));
    const QString roomFifo = dir.filePath(QStringLiteral("roomfifo"));
    // Pipe sink template: %1 is the sink name, %2 the FIFO path, %3 the rate; using the system
    // clock paces the sink in wall time, like a real device.
    const QString pipe = QStringLiteral("module-pipe-sink sink_name=%1 file=%2 format=s16le rate=%3 channels=2 "
                                        "use_system_clock_for_timing=yes");
    // The "snapcast" sink feeds snapserver's pipe source, and "room" is where snapclient plays.
    PulseTestServer server({pipe.arg(QStringLiteral("snapcast"), serverFifo).arg(kRate),
                            pipe.arg(QStringLiteral("room"), roomFifo).arg(kRate)});
    ASSERT_TRUE(server.Running());

    const int port = FreePort();
    const QString config = dir.filePath(QStringLiteral("snapserver.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The HTTP and TCP control interfaces are off, so only the stream port is opened; buffer
        // takes kBufferMs, the same value written below as the output delay.
        file.write(QStringLiteral("[server]\ndatadir = %1\n[http]\nenabled = false\n[tcp]\nenabled = false\n"
                                  "[stream]\nbind_to_address = 127.0.0.1\nport = %2\n"
                                  "source = pipe://%3?name=bells&mode=read\ncodec = pcm\nbuffer = %4\n"
                                  "[logging]\nsink = stderr\n")
                       .arg(dir.path())
                       .arg(port)
                       .arg(serverFifo)
                       .arg(kBufferMs)
                       .toUtf8());
    }
    const QString serverLog = dir.filePath(QStringLiteral("snapserver.log"));
    const QString clientLog = dir.filePath(QStringLiteral("snapclient.log"));
    Process snapserver(QStringLiteral("snapserver"), {QStringLiteral("-c"), config}, serverLog);
    Process snapclient(QStringLiteral("snapclient"),
                       {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                        QStringLiteral("--player"), QStringLiteral("pulse:server=unix:") + server.Socket(),
                        QStringLiteral("-s"), QStringLiteral("room"), QStringLiteral("--latency"), QString::number(kRoomLatencyMs),
                        QStringLiteral("--hostID"), QStringLiteral("jiyin-test"),
                        QStringLiteral("--logsink=stderr")},
                       clientLog);
    PipeSinkListener room(roomFifo, kRate, 2);
    // Waits up to 20 s until more than one second of audio (kRate × 4 bytes) has reached the room,
    // so the whole chain is known to play before the plan exists.
    ASSERT_TRUE(WaitFor([&] { return room.BytesRead() > kRate * 4; }, 20000))
        << "the room hears nothing from snapclient\n" << Tail(serverLog).toStdString() << Tail(clientLog).toStdString();

    // The program, with a plan on the pipe sink that feeds snapserver.
    SystemClock clock;
    PulseConnection pulse;
    Mpg123PulsePlayer player(pulse);
    PulseVolume volume(pulse);
    TestDatabase db;
    IniHelper ini(db.ProgramDir());
    // Output "snapcast" gets a delay equal to the server buffer, so the engine starts that much
    // early.
    ini.IniWriteString(QStringLiteral("OutputDelay"), QStringLiteral("snapcast"), QString::number(kBufferMs));
    FakeCommandRunner commands;
    const QString bell = MakeMp3(dir, QStringLiteral("bell.mp3"), 1.0, kRate, 2, false);
    // The plan starts about six seconds ahead, cut down to a whole second: 10:00:05.730 becomes
    // 10:00:05.
    const QDateTime at = QDateTime::currentDateTime().addSecs(6);
    const QDateTime second(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second()));
    // Adds a daily plan from that second to 20 s later that plays the one-second bell.
    ASSERT_TRUE(db.store.ExecuteSql(
        QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
                       "LimitBeginDate, LimitEndDate) values ('每天定时播放', '已启用', '操场', '每天', ?, ?, ?, '不限制', '不限制')"),
        kDatabasePath,
        {second.toString(QStringLiteral("HH:mm:ss")), second.addSecs(20).toString(QStringLiteral("HH:mm:ss")), bell}));
    // Routes every plan, here just the one, to output "snapcast" in stereo with no fade.
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("insert into tb_PlanOutput (PlanID, Output, Channel, FadeOutSeconds, Chime) "
                                                   "select ID, 'snapcast', '双声道', '0', '' from tb_Plan"),
                                    kDatabasePath));
    Engine engine(Services{clock, db.boxes, db.store, player, volume, ini, commands, nullptr, nullptr, nullptr,
                           [&pulse] { return std::unique_ptr<MusicPlayer>(std::make_unique<Mpg123PulsePlayer>(pulse)); }});
    engine.Start();
    // Runs until 3 s after the due second, leaving time for the delayed audio to arrive.
    RunFor(QDateTime::currentDateTime().msecsTo(second) + 3000);

    const auto due = std::chrono::system_clock::time_point(std::chrono::milliseconds(second.toMSecsSinceEpoch()));
    std::optional<double> delay;
    for (const auto& onset : room.Onsets()) {
        const double ms = std::chrono::duration<double, std::milli>(onset - due).count();
        // Keeps the onset nearest the due second within ±2.5 s: onsets at −1800 ms and +12 ms give
        // +12.
        if (ms > -2500 && ms < 2500 && (!delay || std::abs(ms) < std::abs(*delay))) delay = ms;
    }
    ASSERT_TRUE(delay.has_value()) << "the bell was not heard in the room\n" << Tail(clientLog).toStdString();
    std::printf("snapcast: begin second -> first sound in the room: %.1f ms\n", *delay);
    // With the delay matched to the buffer, the bell must start within 50 ms of its second.
    EXPECT_LE(std::abs(*delay), 50.0);
    EXPECT_TRUE(snapserver.Running() && snapclient.Running());
}

}  // namespace
