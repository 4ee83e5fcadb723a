/*
 * Runs the web page's HTTP or HTTPS server on the engine's event loop. Apply reads the [Web]
 * settings and closes any listener. It then reports why it cannot serve, or calls Serve, which
 * checks the address, port and TLS files, builds a forward-secret TLS configuration and binds a
 * WebListener with the chosen limits. Follow applies again only when the settings differ from
 * applied_. handleRequest turns each request into a WebRequest for WebApi; a sign-in's slow
 * password hash runs on signInPool_, at most kMaxSignInsInFlight at once, and its answer is posted
 * back to the application's thread.
 */
#include "WebServer.h"

#include "Engine.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "WebListener.h"
#include "WebPassword.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslKey>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The notice topic that every warning or clearance here is filed under, so each Apply replaces or
// clears the same notice.
const QString kTopic = QStringLiteral("web");

// The method as the word stored in WebRequest::method; any method not listed becomes UNKNOWN.
QString MethodWord(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

// The whole file, or an empty array when it cannot be opened; callers see that as unreadable,
// since no certificate parses from it and the key comes out null.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the key is the certificate's own (else every handshake fails).
bool KeyMatchesCertificate(const QString& certFile, const QString& keyFile)
{
    // Both files are parsed from memory with OpenSSL; an unreadable file leaves its PEM read null,
    // and then matches is false.
    const QByteArray certPem = ReadFile(certFile), keyPem = ReadFile(keyFile);
    BIO* certBio = BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size()));
    X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    // X509_check_private_key gives 1 only when the key belongs to the certificate; any other
    // result, errors included, counts as no match.
    const bool matches = cert && key && X509_check_private_key(cert, key) == 1;
    // Freed in reverse order of making; OpenSSL's free functions accept null, so a failed read
    // needs no branch of its own.
    EVP_PKEY_free(key);
    X509_free(cert);
    BIO_free(keyBio);
    BIO_free(certBio);
    return matches;
}

// TLS 1.3's suites and, for TLS 1.2, those with an ephemeral key exchange:
// a key stolen later opens no recorded session.
QList<QSslCipher> ForwardSecretCiphers()
{
    QList<QSslCipher> kept;
    // Filters Qt's supported list: every TLS 1.3 suite stays, and other suites stay only when
    // their key exchange name starts with ECDH or DH.
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        const QString exchange = cipher.keyExchangeMethod();
        if (cipher.protocol() == QSsl::TlsV1_3 || exchange.startsWith(QLatin1String("ECDH")) || exchange.startsWith(QLatin1String("DH")))
            kept << cipher;
    }
    return kept;
}

// A sign-in's hash runs at a lower share of the CPU than the engine's
// thread (nice 10 for this thread alone), so that a storm of sign-ins never
// holds up a bell; unlike an idle priority, it still runs under load.
void YieldToTheEngine()
{
    // Pool threads are reused, so each thread lowers itself once; the flag skips the call on its
    // later sign-ins.
    static thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // On Linux, PRIO_PROCESS with a thread id changes that thread only; the result is not checked,
    // so a refused change leaves normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace

// The poll timer is only made here; Apply starts it when no password hash is set, and StopServing
// stops it.
WebServer::WebServer(Engine& engine, const IniHelper& ini, QString dataFolder, std::function<void(const QString&)> told,
                     QObject* parent)
    : QAbstractHttpServer(parent),
      engine_(engine),
      ini_(ini),
      api_(engine, ini, std::move(dataFolder)),
      told_(std::move(told)),
      waitForPassword_(new QTimer(this))
{
    waitForPassword_->setInterval(kPasswordPollMs);
    // At most two hashes are computed at once; the other admitted sign-ins, up to
    // kMaxSignInsInFlight, wait in the pool's queue.
    signInPool_.setMaxThreadCount(2);
    // Each tick reads the settings again; once a hash appears, Apply starts serving, and its
    // StopServing ends this polling.
    connect(waitForPassword_, &QTimer::timeout, this, [this] {
        if (!WebSettings::Read(ini_).passwordHash.isEmpty()) Apply();
    });
}

WebServer::~WebServer() = default;

// Compares the whole WebSettings with the last applied ones; before the first Apply, applied_ is
// empty, so the first Follow always applies.
QString WebServer::Follow()
{
    if (applied_ && *applied_ == WebSettings::Read(ini_)) return {};
    return Apply();
}

QString WebServer::Apply()
{
    // Any listener is closed first, so after a failed Serve nothing listens and Serving() is
    // false.
    StopServing();
    const WebSettings settings = WebSettings::Read(ini_);
    // Recorded before serving, so Follow does not retry failing settings until the file changes.
    applied_ = settings;
    QString problem;
    // Disabled and with no problem to report: nothing to serve and no notice to show.
    if (!settings.enabled && settings.problem.isEmpty()) {
        engine_.Notices().Clear(kTopic);
        return {};
    }
    // Causes are taken in this order: a settings problem, then a missing password (which starts
    // the poll), then whatever Serve reports.
    if (!settings.problem.isEmpty()) {
        problem = settings.problem;
    } else if (settings.passwordHash.isEmpty()) {
        waitForPassword_->start();
        problem = kNoPassword;
    } else {
        problem = Serve(settings);
    }
    WebSettings shown = settings;
    // The port actually bound, so Port=0 shows the one the system picked; port_ stays 0 when Serve
    // fails, and then the address line is not used.
    shown.port = port_;
    QString line = problem.isEmpty() ? kStarted + shown.PageAddress() : problem;
    // Served beyond this computer without TLS: passwords and pages cross
    // the LAN readable by anyone on it.
    const QHostAddress address(settings.address);
    const bool plainOnLan = problem.isEmpty() && !settings.Https() && !address.isLoopback();
    if (plainOnLan) line += QLatin1Char(' ') + kPlainOnLan;
    // A single notice outcome: a failure wins over the plain-text warning, and a start with
    // neither clears the topic.
    if (!problem.isEmpty())
        engine_.Notices().Warn(kTopic, problem);
    else if (plainOnLan)
        engine_.Notices().Warn(kTopic, kPlainOnLan);
    else
        engine_.Notices().Clear(kTopic);
    // told_ may be empty; the same line is also returned to the caller.
    if (told_) told_(line);
    return line;
}

// Each failed check returns its message before anything is bound; an empty return means a listener
// is bound.
QString WebServer::Serve(const WebSettings& settings)
{
    const QHostAddress address(settings.address);
    if (address.isNull()) return QStringLiteral("网页管理未启动：地址“%1”无效（[Web] Address）。").arg(settings.address);
    // Only a negative port is refused here; 0 passes, and listen then picks a free port.
    if (settings.port < 0) return QStringLiteral("网页管理未启动：端口无效（[Web] Port 应为 1 到 65535）。");
    // Certificate and key must be set together; the message names whichever of the two is set.
    if (settings.certFile.isEmpty() != settings.keyFile.isEmpty())
        return QStringLiteral("网页管理未启动：HTTPS 需要同时设置 [Web] CertFile 和 KeyFile（现在只设置了 %1）。")
            .arg(settings.certFile.isEmpty() ? QStringLiteral("KeyFile") : QStringLiteral("CertFile"));
    https_ = settings.Https();
    // One listening socket of our own, so it can be closed again when the
    // settings change; with a certificate, one that speaks TLS only. It
    // counts, times and measures every connection before the HTTP server
    // reads it.
    std::optional<QSslConfiguration> tls;
    if (https_) {
        // The key is read both as RSA and as EC because QSslKey takes the algorithm up front;
        // whichever parses is used, RSA first.
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(ReadFile(settings.certFile), QSsl::Pem);
        const QSslKey key(ReadFile(settings.keyFile), QSsl::Rsa, QSsl::Pem);
        const QSslKey ecKey(ReadFile(settings.keyFile), QSsl::Ec, QSsl::Pem);
        if (certificates.isEmpty()) return QStringLiteral("网页管理未启动：无法读取证书文件 %1。").arg(settings.certFile);
        if (key.isNull() && ecKey.isNull()) return QStringLiteral("网页管理未启动：无法读取私钥文件 %1。").arg(settings.keyFile);
        // Both files can parse and still not be a pair; this catches that before listening rather
        // than at every handshake.
        if (!KeyMatchesCertificate(settings.certFile, settings.keyFile))
            return QStringLiteral("网页管理未启动：私钥 %1 与证书 %2 不配对。").arg(settings.keyFile, settings.certFile);
        tls = QSslConfiguration::defaultConfiguration();
        tls->setLocalCertificate(certificates.first());
        tls->setPrivateKey(key.isNull() ? ecKey : key);
        // Clients present no certificate; they sign in with the password instead.
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Protocols below TLS 1.2 are refused, and only the forward-secret suites are offered.
        tls->setProtocol(QSsl::TlsV1_2OrLater);
        tls->setCiphers(ForwardSecretCiphers());
    }
    // Imports bring files: their addresses take larger bodies.
    WebLimits limits = limits_;
    // Limits set for a test stand; else the settings' counts.
    if (!limitsSet_) {
        // Without SetLimits, the connection counts come from the [Web] settings on each Apply.
        limits.maxConnections = settings.maxConnections;
        limits.maxPerAddress = settings.maxPerAddress;
    }
    // Unless a bodyLimit was given, each path gets maxBody, or WebApi's own limit for that path
    // where it is above kMaxBody; an import path with a larger MaxBodyOf gets that value.
    if (!limits.bodyLimit)
        limits.bodyLimit = [small = limits.maxBody](const QString& path) {
            return WebApi::MaxBodyOf(path) > WebApi::kMaxBody ? WebApi::MaxBodyOf(path) : small;
        };
    // The listener's parent is this server; on a failed listen it is deleted at once.
    auto* listener = new WebListener(limits, tls, this);
    if (!listener->listen(address, static_cast<quint16>(settings.port))) {
        const QString why = listener->errorString();
        delete listener;
        return QStringLiteral("网页管理未启动：无法在 %1:%2 上监听：%3").arg(settings.address).arg(settings.port).arg(why);
    }
    // bind hands the listener to QAbstractHttpServer, which then reads its connections; servers()
    // in StopServing lists it.
    bind(listener);
    port_ = listener->serverPort();
    // WebApi learns the scheme and the allowed hosts only after listening has succeeded.
    api_.SetHttps(https_);
    api_.SetHosts(settings.hosts);
    return {};
}

void WebServer::StopServing()
{
    waitForPassword_->stop();
    // Every bound listener stops accepting and is freed later on the event loop; port_ 0 then
    // makes Serving() false.
    for (QTcpServer* listener : servers()) {
        listener->close();
        listener->deleteLater();
    }
    port_ = 0;
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Copies the request into WebRequest: the path fully decoded and header names lower-cased, so
    // lookups are case-blind.
    WebRequest in;
    in.method = MethodWord(request.method());
    in.path = request.url().path(QUrl::FullyDecoded);
    in.query = request.query();
    for (const auto& [name, value] : request.headers()) in.headers.insert(name.toLower(), value);
    in.body = request.body();
    in.remote = request.remoteAddress().toString();
    const bool head = in.method == QLatin1String("HEAD");
    // HEAD is routed as GET, so every GET route answers it; Send then leaves out the body.
    if (head) in.method = QStringLiteral("GET");  // answered as GET, without its body

    // Shared because the reply may come after this call returns, from the posted sign-in lambda or
    // from Handle's callback.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // Only a sign-in that WebApi would not refuse, with a body within its path's limit, takes this
    // path; all other requests fall through to Handle.
    if (WebApi::IsLogin(in) && !api_.Refusal(in) && in.body.size() <= WebApi::MaxBodyOf(in.path)) {
        WebApi::SignIn check;
        // A reply from BeginLogin ends the sign-in without hashing; otherwise check holds the
        // password and the hash to compare.
        if (auto answer = api_.BeginLogin(in, &check)) {
            Send(*responder, *answer, head);
            return true;
        }
        // The password's hash is slow by design: it is computed off the
        // engine's thread, a few at a time; beyond that a sign-in is refused
        // at once rather than queued behind the others.
        if (signInsInFlight_ >= kMaxSignInsInFlight) {
            Send(*responder, WebApi::Error(429, QStringLiteral("登录请求过多，请稍后再试。")), head);
            return true;
        }
        // Raised here and lowered only in the posted lambda, so the count is only touched on this
        // thread.
        ++signInsInFlight_;
        // Guarded pointers, because the socket may close and the server may be destroyed while the
        // hash runs.
        QPointer<QTcpSocket> alive(socket);
        QPointer<WebServer> self(this);
        signInPool_.start([self, alive, responder, check, head] {
            YieldToTheEngine();
            const bool matched = WebPassword::Matches(check.password, check.hash);
            // Posted to the application object, so EndLogin and Send run on its thread, not on the
            // pool's.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, alive, responder, check, head, matched] {
                    // With the server gone nothing runs; with only the socket gone, EndLogin still
                    // runs and just the reply is dropped.
                    if (!self) return;
                    --self->signInsInFlight_;
                    const WebReply answer = self->api_.EndLogin(check, matched);
                    if (alive) self->Send(*responder, answer, head);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    // Answered now, or once a change or read off the engine's thread is
    // done, if the connection is still there.
    QPointer<QTcpSocket> alive(socket);
    // Handle may call this at once or later; the guarded socket drops replies whose connection has
    // gone.
    api_.Handle(in, [this, alive, responder, head](const WebReply& answer) {
        if (alive) Send(*responder, answer, head);
    });
    // Always true, since each request is answered here, at once or later.
    return true;
}

void WebServer::Send(QHttpServerResponder& responder, const WebReply& out, bool headOnly)
{
    if (headOnly) {
        // HEAD: the headers a GET would have, no body.
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(out.status));
        responder.writeHeader(QByteArrayLiteral("Content-Type"), out.contentType);
        // Content-Length is the size of the body a GET would send, though no body follows.
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(out.body.size()));
        responder.writeHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
        for (const auto& [name, value] : out.headers) responder.writeHeader(name, value);
        // An empty body completes the response.
        responder.writeBody(QByteArray());
        return;
    }
    QHttpServerResponse response(out.contentType, out.body, static_cast<QHttpServerResponse::StatusCode>(out.status));
    for (const auto& [name, value] : out.headers) response.addHeader(name, value);
    // nosniff goes on every reply, HEAD and GET alike.
    response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    // The responder is moved into the write, so each responder answers once.
    response.write(std::move(responder));
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Requests that reach this handler get the API's 404 body and content type, without the extra
    // headers Send adds.
    const WebReply out = WebApi::Error(404, QStringLiteral("没有这个地址。"));
    makeResponder(request, socket).write(out.body, out.contentType, QHttpServerResponder::StatusCode::NotFound);
}
