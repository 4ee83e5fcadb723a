// Two ways to serve the page, under the same flood, each in a process of its
// own that answers the same two calls as the page's (a status built on the
// main thread, the way the engine builds it, and a sign-in that checks the
// real PBKDF2 hash off that thread, four at most in flight, 429 beyond):
//   qt   Qt HttpServer behind jiyin's own listener (WebListener: caps of 128
//        connections and 16 an address, a 10 s deadline for a whole request,
//        30 s idle, 64 KiB bodies cut off as they arrive);
//   mhd  libmicrohttpd with the same caps from its own options (connection
//        limit, per-address limit, 10 s connection timeout, a memory limit
//        per connection), a 64 KiB body limit in the handler, sign-ins
//        suspended while their hash runs.
// For each, three phases, a prober beside each (a new connection every
// 100 ms asking for the status, from its own address): quiet; flooded, with
// 1,100 idle connections and 40 addresses signing in wrongly at full speed;
// abused, with the 40 guessers, 4 endless bodies (two chunked, two with a
// 512 MB Content-Length) and 20 requests whose head trickles in a byte
// every 2 s. Measured: the
// prober's answer times, how late a 100 ms timer on the server's main thread
// fires (the thread that would start the bells), the server's memory (peak
// RSS), CPU time and open descriptors, how long the trickled heads were held.
// Run: build/bin/bench_webservers [seconds a phase, default 25]
#include "BellRuns.h"
#include "WebFlood.h"
#include "WebListener.h"
#include "WebPassword.h"

#include <QAbstractHttpServer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTime>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMaxBody = 64 * 1024;
constexpr int kMaxSignInsInFlight = 4;
const QString kPassword = QStringLiteral("bench-password");

// ---- the server side -------------------------------------------------------

// The status as the engine would give it: built on the main thread.
QByteArray StatusBody()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("now"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))},
                                     {QStringLiteral("next"), QStringLiteral("08:00:00 上课铃")}})
        .toJson(QJsonDocument::Compact);
}

QByteArray ErrorBody(const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

bool SignInMatches(const QByteArray& body, const QString& hash)
{
    return WebPassword::Matches(QJsonDocument::fromJson(body).object().value(QStringLiteral("password")).toString(), hash);
}

// How late a 100 ms timer on the main thread fires, and what the process
// holds; told on "mark" (and reset), the process ends on "quit".
class ServerWatch : public QObject {
public:
    ServerWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            late_.push_back(now - next_);
            next_ = (static_cast<qint64>(now) / kTickMs + 1) * kTickMs;
        });
        clock_.start();
        next_ = kTickMs;
        timer_.start(kTickMs);
        connect(&input_, &QSocketNotifier::activated, this, [this] { Command(); });
    }

private:
    static constexpr qint64 kTickMs = 100;
    void Command()
    {
        char line[64] = {};
        const ssize_t n = ::read(0, line, sizeof line - 1);
        if (n <= 0 || std::strncmp(line, "quit", 4) == 0) {
            QCoreApplication::quit();
            return;
        }
        std::vector<double> late = std::move(late_);
        late_.clear();
        std::sort(late.begin(), late.end());
        const auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))]; };
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        const double cpuMs = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000 +
                             static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000;
        std::printf("stats %.2f %.2f %.2f %.2f %zu %ld %.0f %lld\n", at(0), at(0.5), at(0.99), at(1), late.size(), use.ru_maxrss,
                    cpuMs, static_cast<long long>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()));
        std::fflush(stdout);
    }
    QElapsedTimer clock_;
    double next_ = 0;
    QTimer timer_;
    std::vector<double> late_;
    QSocketNotifier input_{0, QSocketNotifier::Read};
};

// Qt HttpServer behind the page's listener.
class QtPage : public QAbstractHttpServer {
public:
    explicit QtPage(QString hash) : hash_(std::move(hash)) { pool_.setMaxThreadCount(2); }
    ~QtPage() override { pool_.waitForDone(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        const QString path = request.url().path();
        if (path == QLatin1String("/api/status")) {
            makeResponder(request, socket).write(StatusBody(), "application/json");
            return true;
        }
        if (path != QLatin1String("/api/login")) return false;
        if (inFlight_ >= kMaxSignInsInFlight) {
            makeResponder(request, socket).write(ErrorBody(QStringLiteral("登录请求过多，请稍后再试。")), "application/json",
                                                 QHttpServerResponder::StatusCode::TooManyRequests);
            return true;
        }
        ++inFlight_;
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        const QByteArray body = request.body();
        pool_.start([this, alive, responder, body] {
            const bool matched = SignInMatches(body, hash_);
            QMetaObject::invokeMethod(
                this,
                [this, alive, responder, matched] {
                    --inFlight_;
                    if (alive)
                        responder->write(ErrorBody(matched ? QStringLiteral("ok") : QStringLiteral("密码错误。")), "application/json",
                                         matched ? QHttpServerResponder::StatusCode::Ok : QHttpServerResponder::StatusCode::Unauthorized);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(ErrorBody(QStringLiteral("没有这个地址。")), "application/json",
                                             QHttpServerResponder::StatusCode::NotFound);
    }

private:
    QString hash_;
    QThreadPool pool_;
    int inFlight_ = 0;
};

int ServeQt(quint16 port, const QString& hash)
{
    ServerWatch watch;
    QtPage page(hash);
    auto* listener = new WebListener(WebLimits{}, std::nullopt, &page);
    if (!listener->listen(QHostAddress::LocalHost, port)) return 1;
    page.bind(listener);
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// libmicrohttpd, with its own limits.
struct MhdPage {
    QString hash;
    QThreadPool pool;
    std::atomic<int> inFlight{0};
    std::atomic<bool> stopping{false};
};

struct MhdRequest {
    QByteArray body;
    std::atomic<bool> checked{false};
    bool matched = false;
    bool started = false;
};

MHD_Result Answer(MHD_Connection* connection, unsigned int status, const QByteArray& body)
{
    MHD_Response* response =
        MHD_create_response_from_buffer(static_cast<size_t>(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, "Content-Type", "application/json");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result MhdHandle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*, const char* data,
                     size_t* size, void** state)
{
    auto* page = static_cast<MhdPage*>(cls);
    auto* request = static_cast<MhdRequest*>(*state);
    if (!request) {
        *state = request = new MhdRequest;
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoll(length, nullptr, 10) > kMaxBody) return Answer(connection, 413, ErrorBody(QStringLiteral("请求过大。")));
        return MHD_YES;
    }
    if (*size > 0) {
        if (request->body.size() + static_cast<qint64>(*size) > kMaxBody) return MHD_NO;  // cut off
        request->body.append(data, static_cast<qsizetype>(*size));
        *size = 0;
        return MHD_YES;
    }
    if (std::strcmp(url, "/api/status") == 0) {
        if (page->stopping) return MHD_NO;
        QByteArray body;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&body] { body = StatusBody(); }, Qt::BlockingQueuedConnection);
        return Answer(connection, 200, body);
    }
    if (std::strcmp(url, "/api/login") != 0 || std::strcmp(method, "POST") != 0)
        return Answer(connection, 404, ErrorBody(QStringLiteral("没有这个地址。")));
    if (request->checked)
        return Answer(connection, request->matched ? 200 : 401, ErrorBody(request->matched ? QStringLiteral("ok") : QStringLiteral("密码错误。")));
    if (request->started) return MHD_YES;
    if (page->stopping) return MHD_NO;
    if (page->inFlight >= kMaxSignInsInFlight) return Answer(connection, 429, ErrorBody(QStringLiteral("登录请求过多，请稍后再试。")));
    ++page->inFlight;
    request->started = true;
    MHD_suspend_connection(connection);
    page->pool.start([page, connection, request] {
        request->matched = SignInMatches(request->body, page->hash);
        request->checked = true;
        --page->inFlight;
        MHD_resume_connection(connection);
    });
    return MHD_YES;
}

void MhdCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    delete static_cast<MhdRequest*>(*state);
    *state = nullptr;
}

int ServeMhd(quint16 port, const QString& hash)
{
    ServerWatch watch;
    MhdPage page;
    page.hash = hash;
    page.pool.setMaxThreadCount(2);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, port, nullptr, nullptr, &MhdHandle, &page,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT, 128U,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, 16U, MHD_OPTION_CONNECTION_TIMEOUT, 10U, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(32 * 1024), MHD_OPTION_NOTIFY_COMPLETED, &MhdCompleted, nullptr, MHD_OPTION_END);
    if (!daemon) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    // No new work; the sign-ins in flight resume their connections (the
    // daemon must not stop with one suspended). The daemon's thread may wait
    // on this one for a status: it is stopped from another thread while
    // this one still answers.
    page.stopping = true;
    page.pool.waitForDone();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        MHD_stop_daemon(daemon);
        stopped = true;
    });
    while (!stopped) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stopper.join();
    return result;
}

// ---- the client side -------------------------------------------------------

// A status request on a new connection every 100 ms; each answer's time.
class Prober {
public:
    explicit Prober(quint16 port) : port_(port)
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] { Ask(); });
    }
    void Start() { tick_.start(100); }
    void Stop() { tick_.stop(); }
    // The answer times since the last call, and how many got none (closed
    // unanswered, or nothing in 5 s).
    std::vector<double> Take(int& failed)
    {
        failed = failed_;
        failed_ = 0;
        return std::exchange(ms_, {});
    }

private:
    void Ask()
    {
        auto* socket = new QTcpSocket(&sockets_);  // gone with the prober, whatever it waits for
        auto timer = std::make_shared<QElapsedTimer>();
        auto got = std::make_shared<QByteArray>();
        timer->start();
        socket->bind(QHostAddress(QStringLiteral("127.0.0.250")));
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket] {
            socket->write("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer, got] {
            *got += socket->readAll();
            const qsizetype end = got->indexOf("\r\n\r\n");
            if (end < 0 || !got->startsWith("HTTP/1.1 200")) return;
            const QByteArray head = got->left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            if (got->size() < end + 4 + length) return;
            ms_.push_back(static_cast<double>(timer->nsecsElapsed()) / 1e6);
            got->clear();
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            ++failed_;  // closed before its answer was in
            socket->disconnect();
            socket->deleteLater();
        });
        socket->connectToHost(QHostAddress::LocalHost, port_);
        QTimer::singleShot(5000, socket, [this, socket] {
            ++failed_;
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        });
    }
    quint16 port_;
    QTimer tick_;
    std::vector<double> ms_;
    int failed_ = 0;
    QObject sockets_;  // last: its sockets go first
};

// A body that never ends: chunked, or a 512 MB Content-Length; sent as fast
// as the server takes it, again a second after the server closes.
class Stuffer {
public:
    Stuffer(quint16 port, const QHostAddress& from, bool chunked) : port_(port), from_(from), chunked_(chunked)
    {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] {
            socket_.write(QByteArray("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n") +
                          (chunked_ ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 536870912\r\n\r\n"));
            More();
        });
        QObject::connect(&socket_, &QTcpSocket::bytesWritten, [this] { More(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { QTimer::singleShot(1000, &socket_, [this] { Open(); }); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (socket_.state() == QAbstractSocket::UnconnectedState) QTimer::singleShot(1000, &socket_, [this] { Open(); });
        });
        Open();
    }
    // Quiet before it goes: a socket closing on its way out tells no one.
    ~Stuffer() { socket_.disconnect(); }
    qint64 sent = 0;

private:
    void Open()
    {
        if (socket_.state() != QAbstractSocket::UnconnectedState) return;
        socket_.bind(from_);
        socket_.connectToHost(QHostAddress::LocalHost, port_);
    }
    void More()
    {
        static const QByteArray block(64 * 1024, 'x');
        while (socket_.state() == QAbstractSocket::ConnectedState && socket_.bytesToWrite() < 256 * 1024) {
            if (chunked_) socket_.write(QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n");
            else socket_.write(block);
            sent += block.size();
        }
    }
    quint16 port_;
    QHostAddress from_;
    bool chunked_;
    QTcpSocket socket_;
};

// A request whose head comes a byte every 2 s; how long the server held it.
class Trickler {
public:
    Trickler(quint16 port, const QHostAddress& from) : port_(port), from_(from)
    {
        QObject::connect(&socket_, &QTcpSocket::connected, [this] {
            held_.start();
            socket_.write("GET /api/status HTTP/1.1\r\n");
        });
        QObject::connect(&drip_, &QTimer::timeout, [this] {
            if (socket_.state() == QAbstractSocket::ConnectedState) socket_.write("X");
        });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] {
            longestMs = std::max(longestMs, held_.elapsed());
            QTimer::singleShot(1000, &socket_, [this] { Open(); });
        });
        drip_.start(2000);
        Open();
    }
    ~Trickler()
    {
        if (socket_.state() == QAbstractSocket::ConnectedState) longestMs = std::max(longestMs, held_.elapsed());
        socket_.disconnect();
    }
    qint64 longestMs = 0;
    qint64 HeldNow() const { return socket_.state() == QAbstractSocket::ConnectedState ? held_.elapsed() : 0; }

private:
    void Open()
    {
        if (socket_.state() != QAbstractSocket::UnconnectedState) return;
        socket_.bind(from_);
        socket_.connectToHost(QHostAddress::LocalHost, port_);
    }
    quint16 port_;
    QHostAddress from_;
    QTcpSocket socket_;
    QTimer drip_;
    QElapsedTimer held_;
};

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The server's "stats" line after a mark.
QList<QByteArray> Mark(QProcess& server)
{
    server.write("mark\n");
    QElapsedTimer waited;
    waited.start();
    QByteArray line;
    while (waited.elapsed() < 10000) {
        if (server.canReadLine()) {
            line = server.readLine();
            if (line.startsWith("stats ")) return line.trimmed().split(' ');
            continue;
        }
        server.waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
    return {};
}

void PrintServer(const char* phase, const QList<QByteArray>& stats)
{
    if (stats.size() < 9) {
        std::printf("  %s: the server said nothing\n", phase);
        return;
    }
    std::printf("  %s: main-thread 100 ms timer late min %s / median %s / p99 %s / max %s ms (n=%s); peak RSS %.1f MB; CPU %.1f s in all; "
                "%s descriptors open\n",
                phase, stats[1].constData(), stats[2].constData(), stats[3].constData(), stats[4].constData(), stats[5].constData(),
                stats[6].toDouble() / 1024, stats[7].toDouble() / 1000, stats[8].constData());
}

int Compare(const QString& kind, int seconds, const QString& hash)
{
    QTcpServer free;
    free.listen(QHostAddress::LocalHost);
    const quint16 port = free.serverPort();
    free.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JIYIN_BENCH_HASH"), hash);
    server.setProcessEnvironment(env);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve-") + kind, QString::number(port)});
    if (!server.waitForReadyRead(10000) || !server.readLine().startsWith("ready")) {
        std::fprintf(stderr, "the %s server did not start\n", qPrintable(kind));
        return 1;
    }
    std::printf("%s (127.0.0.1:%u):\n", qPrintable(kind), port);
    Prober prober(port);
    Mark(server);
    prober.Start();
    Wait(seconds * 1000);
    int failed = 0;
    const std::vector<double> quiet = prober.Take(failed);
    PrintSpread("  quiet:   status answered in", quiet, failed, "unanswered");
    PrintServer("quiet  ", Mark(server));

    // 1,100 idle connections and 40 addresses guessing.
    std::map<int, int> answers;
    {
        std::vector<std::unique_ptr<Idler>> idlers;
        std::vector<std::unique_ptr<Guesser>> guessers;
        for (int i = 0; i < 1100; ++i)
            idlers.push_back(std::make_unique<Idler>(port, QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(2 + i % 250))));
        for (int i = 0; i < 40; ++i)
            guessers.push_back(std::make_unique<Guesser>(port, QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)), answers));
        Wait(seconds * 1000);
        const std::vector<double> flooded = prober.Take(failed);
        PrintSpread("  flooded: status answered in", flooded, failed, "unanswered");
        PrintServer("flooded", Mark(server));
        int opened = 0;
        for (const auto& idler : idlers) opened += idler->opened;
        std::printf("  %d idle connects; wrong sign-ins answered:", opened);
        for (const auto& [status, n] : answers) std::printf(" %d x %d", n, status);
        std::printf("\n");
    }
    Wait(2000);
    prober.Take(failed);  // the answers while the flood went
    Mark(server);

    // 4 endless bodies and 20 trickled heads, with 40 addresses guessing.
    answers.clear();
    {
        std::vector<std::unique_ptr<Guesser>> guessers;
        std::vector<std::unique_ptr<Stuffer>> stuffers;
        std::vector<std::unique_ptr<Trickler>> tricklers;
        for (int i = 0; i < 40; ++i)
            guessers.push_back(std::make_unique<Guesser>(port, QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)), answers));
        for (int i = 0; i < 4; ++i)
            stuffers.push_back(std::make_unique<Stuffer>(port, QHostAddress(QStringLiteral("127.0.6.%1").arg(1 + i)), i < 2));
        for (int i = 0; i < 20; ++i)
            tricklers.push_back(std::make_unique<Trickler>(port, QHostAddress(QStringLiteral("127.0.7.%1").arg(1 + i))));
        Wait(seconds * 1000);
        const std::vector<double> abused = prober.Take(failed);
        PrintSpread("  abused:  status answered in", abused, failed, "unanswered");
        PrintServer("abused ", Mark(server));
        qint64 held = 0, sent = 0;
        for (const auto& t : tricklers) held = std::max({held, t->longestMs, t->HeldNow()});
        for (const auto& stuffer : stuffers) sent += stuffer->sent;
        std::printf("  a trickled head held at most %.1f s; %.1f MB of endless bodies pushed; wrong sign-ins answered:", held / 1000.0,
                    sent / 1048576.0);
        for (const auto& [status, n] : answers) std::printf(" %d x %d", n, status);
        std::printf("\n");
    }
    prober.Stop();
    std::fflush(stdout);
    server.write("quit\n");
    if (!server.waitForFinished(20000)) server.kill();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1].startsWith(QLatin1String("serve-"))) {
        const QString hash = qEnvironmentVariable("JIYIN_BENCH_HASH");
        const auto port = static_cast<quint16>(args[2].toUInt());
        return args[1] == QLatin1String("serve-qt") ? ServeQt(port, hash) : ServeMhd(port, hash);
    }
    struct rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);  // the clients' own 1,200 sockets; the servers inherit it, as the unit gives jiyind
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 25;
    const QString hash = WebPassword::Hash(kPassword);
    std::printf("the same flood against two servers, %d s a phase; a status request every 100 ms\n", seconds);
    int result = 0;
    for (const QString& kind : {QStringLiteral("qt"), QStringLiteral("mhd")}) result |= Compare(kind, seconds, hash);
    return result;
}
