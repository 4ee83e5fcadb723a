// The engine's answers on the session bus, as jiyinctl and the window get
// them: jiyind on a file with 10,000 plans and 1,000,000 run-log rows, on a
// private dbus-daemon; the round trip of each call from a client, as
// min / median / p99 / max over many calls (Status 10,000 times, Today and
// Queue 1,000 times each, Log of today 200 times).
// Run: build/bin/bench_bus [status calls, default 10000]
#include "AudioTestKit.h"
#include "BenchSupport.h"
#include "EngineBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times in milliseconds, filled only by Summarize from one batch of call timings.
struct Summary {
    double min, median, p99, max;
};
// Takes the vector by value, so sorting leaves the caller's samples alone. The vector must not be
// empty because front and back are read; every batch here has at least 200 calls. A quantile is
// the sample at index floor(q × size), capped at size − 1. For example, with 200 calls the median
// is index 100 and p99 is index 198.
Summary Summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]; };
    return {v.front(), at(0.5), at(0.99), v.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The count is never below 200, and a non-numeric argument, which atoi reads as 0, also gives
    // 200.
    const int statusCalls = argc > 1 ? std::max(200, std::atoi(argv[1])) : 10000;
    PulseTestServer server;
    if (!server.Running()) return 1;

    QTemporaryDir busDir;
    const QString socket = busDir.path() + QStringLiteral("/bus");
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                 QStringLiteral("--address=unix:path=") + socket});
    // waitForStarted only says the process launched, so the socket file appearing within 5 s is
    // what shows the daemon is ready to accept connections.
    if (!daemon.waitForStarted(5000) || !WaitFor([&] { return QFile::exists(socket); }, 5000)) return 1;
    const QString address = QStringLiteral("unix:path=") + socket;

    BenchDatabase db;
    FillRunLog(db.store, 1000000);
    FillIdlePlans(db.store, 10000, QDate::currentDate());
    const QString dataDir = db.dir.path() + QStringLiteral("/Data");

    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + server.Socket());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // The child gets no display platform or display from the calling session.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(JIYIN_SERVICE), {});
    QByteArray said;
    // Standard error is gathered across polls because the line may arrive in pieces. Calling the
    // engine before this line appears would fail, so the run gives up after 60 s.
    const bool published = WaitFor([&] {
        said += service.readAllStandardError();
        return said.contains("已在会话总线上提供服务");
    }, 60000);
    if (!published) {
        std::fprintf(stderr, "jiyind did not publish: %s\n", said.constData());
        return 2;
    }
    // A named connection to the private daemon, not the user's own session bus.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bench"));
    // The service name is derived from the same data directory passed to jiyind as JIYIN_DATA_DIR,
    // so both must match.
    QDBusInterface engine(EngineBus::ServiceName(dataDir), EngineBus::kPath, EngineBus::kInterface, bus);
    // With this timeout, a call that hangs is counted as failed and does not block the run
    // forever.
    engine.setTimeout(5000);

    // Each call blocks until its reply arrives, so a timing covers the whole round trip. `bytes`
    // holds the UTF-8 size of the first argument of the last good reply. A batch passes only with
    // no failures and a p99 of at most 50 ms.
    const auto measure = [&](const char* what, int calls, const QString& method, const QList<QVariant>& args) {
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(calls));
        int failed = 0;
        std::size_t bytes = 0;
        for (int i = 0; i < calls; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = engine.callWithArgumentList(QDBus::Block, method, args);
            ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (reply.type() != QDBusMessage::ReplyMessage) ++failed;
            else bytes = reply.arguments().value(0).toString().toUtf8().size();
        }
        const Summary s = Summarize(ms);
        std::printf("  %-28s %6d calls: min %.3f / median %.3f / p99 %.3f / max %.3f ms (%zu bytes, %d failed)\n", what, calls,
                    s.min, s.median, s.p99, s.max, bytes, failed);
        return failed == 0 && s.p99 <= 50.0;
    };
    std::printf("jiyind, 10,000 plans, 1,000,000 run-log rows, calls from a client on a private session bus:\n");
    bool ok = measure("Status", statusCalls, QStringLiteral("Status"), {});
    // `&& ok` comes after the call so every batch still runs after an earlier one failed;
    // short-circuiting would skip it.
    ok = measure("Today", 1000, QStringLiteral("Today"), {}) && ok;
    ok = measure("Queue", 1000, QStringLiteral("Queue"), {}) && ok;
    ok = measure("Log (today)", 200, QStringLiteral("Log"), {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))}) && ok;
    service.terminate();
    service.waitForFinished(15000);
    daemon.terminate();
    daemon.waitForFinished(5000);
    // Exit 3 means some batch had a failed call or a p99 over 50 ms.
    return ok ? 0 : 3;
}
