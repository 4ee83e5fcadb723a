// jiyind as a school runs it, measured from outside the process: for 10,000
// and 50,000 plans with a run log of 1,000,000 rows,
//  1. start to first plan check: from the spawn of the process to its line
//     "jiyind 已启动" (written once the plans are loaded and checked), over
//     several starts on a file that has its run-log index, and the first
//     start on an older file without it (the index is then built beside the
//     bells);
//  2. start to the first answer over the session bus (a private bus here):
//     from the spawn to the first Status call that is answered, asked every
//     few ms from the spawn on;
//  3. resident memory (VmRSS) a few seconds after the start, and at its peak
//     (VmHWM) by then;
//  4. idle CPU (utime + stime from /proc) over a stretch of idle time.
// Run: build/bin/bench_service [starts, default 20] [idle seconds, default 60]
#include "AudioTestKit.h"
#include "BellRuns.h"
#include "BenchSupport.h"
#include "EngineBus.h"
#include "SchemaUpgrade.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <tuple>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray ProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A memory figure of /proc/<pid>/status ("VmRSS:", "VmHWM:") in MB.
double MemoryMb(qint64 pid, const QByteArray& field)
{
    for (const QByteArray& line : ProcFile(pid, "status").split('\n')) {
        if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// User + system CPU seconds of the process.
double CpuSecondsOf(qint64 pid)
{
    const QByteArray stat = ProcFile(pid, "stat");
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields from the state on: utime is the 12th, stime the 13th.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Service {
public:
    Service(const QString& dataDir, const PulseTestServer& server, const QString& busAddress)
        : dataDir_(dataDir), busAddress_(busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JIYIN_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
        process_.setProcessEnvironment(env);
    }
    ~Service()
    {
        process_.terminate();
        process_.waitForFinished(15000);
    }
    // Ms from the spawn to the "已启动" line and to the first answer over
    // the bus; -1 for what did not come.
    std::pair<qint64, qint64> Start()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, QStringLiteral("bench"));
        QDBusMessage ask = QDBusMessage::createMethodCall(EngineBus::ServiceName(dataDir_), EngineBus::kPath,
                                                          EngineBus::kInterface, QStringLiteral("Status"));
        QElapsedTimer since;
        since.start();
        process_.start(QStringLiteral(JIYIN_SERVICE), {});
        QByteArray said;
        qint64 started = -1, answered = -1;
        while (since.elapsed() < 30000 && (started < 0 || answered < 0)) {
            process_.waitForReadyRead(2);
            said += process_.readAllStandardError();
            if (started < 0 && said.contains("jiyind 已启动")) started = since.elapsed();
            if (answered < 0 && bus.call(ask, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage) answered = since.elapsed();
            if (process_.state() == QProcess::NotRunning) break;
        }
        if (started < 0 || answered < 0) std::fprintf(stderr, "jiyind did not start or answer: %s\n", said.constData());
        return {started, answered};
    }
    qint64 Pid() const { return process_.processId(); }

private:
    QString dataDir_, busAddress_;
    QProcess process_;
};

struct Summary {
    double min, median, p99, max;
};
Summary Summarize(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t p99 = std::min(v.size() - 1, (v.size() * 99) / 100);
    return {static_cast<double>(v.front()), static_cast<double>(v[v.size() / 2]), static_cast<double>(v[p99]),
            static_cast<double>(v.back())};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    PulseTestServer server;
    if (!server.Running()) return 1;
    QTemporaryDir busDir;
    PrivateBus bus(busDir);
    if (!bus.running) return 1;
    bool ok = true;
    for (const int plans : {10000, 50000}) {
        BenchDatabase db;  // the file as a version before the run-log index made it
        FillRunLog(db.store, 1000000);
        FillIdlePlans(db.store, plans, QDate::currentDate());
        const QString dataDir = db.dir.path() + QStringLiteral("/Data");

        // The first start on the older file: its index is built beside the bells.
        qint64 firstStart = -1, firstAnswer = -1;
        {
            Service service(dataDir, server, bus.Address());
            std::tie(firstStart, firstAnswer) = service.Start();
        }
        std::vector<qint64> startMs, answerMs;
        double residentMb = -1, peakMb = -1, idlePercent = -1;
        for (int i = 0; i < starts; ++i) {
            Service service(dataDir, server, bus.Address());
            const auto [started, answered] = service.Start();
            if (started < 0 || answered < 0) return 2;
            startMs.push_back(started);
            answerMs.push_back(answered);
            if (i + 1 < starts) continue;
            RunFor(5000);
            residentMb = MemoryMb(service.Pid(), "VmRSS:");
            peakMb = MemoryMb(service.Pid(), "VmHWM:");
            const double before = CpuSecondsOf(service.Pid());
            QElapsedTimer wall;
            wall.start();
            RunFor(idleSeconds * 1000);
            idlePercent = 100.0 * (CpuSecondsOf(service.Pid()) - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
        }
        const Summary s = Summarize(startMs);
        const Summary a = Summarize(answerMs);
        std::printf("%d plans, 1,000,000 run-log rows:\n", plans);
        std::printf("  start to first plan check, first start on a file without the run-log index: %lld ms\n",
                    static_cast<long long>(firstStart));
        std::printf("  start to first plan check over %d starts: min %.0f / median %.0f / p99 %.0f / max %.0f ms\n", starts,
                    s.min, s.median, s.p99, s.max);
        std::printf("  first answer over the bus, first start on that file: %lld ms\n", static_cast<long long>(firstAnswer));
        std::printf("  first answer over the bus over %d starts: min %.0f / median %.0f / p99 %.0f / max %.0f ms\n", starts,
                    a.min, a.median, a.p99, a.max);
        std::printf("  resident memory 5 s after start: %.1f MB, at its peak: %.1f MB\n", residentMb, peakMb);
        std::printf("  idle CPU over %d s: %.3f %% of a core\n", idleSeconds, idlePercent);
        ok = ok && firstStart >= 0;
    }
    return ok ? 0 : 2;
}
