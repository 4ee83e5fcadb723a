#include "WebServer.h"

#include "Engine.h"
#include "FailureNotices.h"
#include "IniHelper.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>

namespace {

const QString kTopic = QStringLiteral("web");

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

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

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
    connect(waitForPassword_, &QTimer::timeout, this, [this] {
        if (!WebSettings::Read(ini_).passwordHash.isEmpty()) Apply();
    });
}

WebServer::~WebServer() = default;

QString WebServer::Apply()
{
    StopServing();
    const WebSettings settings = WebSettings::Read(ini_);
    QString problem;
    if (!settings.enabled) {
        engine_.Notices().Clear(kTopic);
        return {};
    }
    if (settings.passwordHash.isEmpty()) {
        waitForPassword_->start();
        problem = kNoPassword;
    } else {
        problem = Serve(settings);
    }
    WebSettings shown = settings;
    shown.port = port_;
    const QString line = problem.isEmpty() ? kStarted + shown.PageAddress() : problem;
    if (problem.isEmpty())
        engine_.Notices().Clear(kTopic);
    else
        engine_.Notices().Warn(kTopic, problem);
    if (told_) told_(line);
    return line;
}

QString WebServer::Serve(const WebSettings& settings)
{
    const QHostAddress address(settings.address);
    if (address.isNull()) return QStringLiteral("网页管理未启动：地址“%1”无效（[Web] Address）。").arg(settings.address);
    if (settings.port < 0) return QStringLiteral("网页管理未启动：端口无效（[Web] Port 应为 1 到 65535）。");
    https_ = settings.Https();
    // One listening socket of our own, so it can be closed again when the
    // settings change; with a certificate, one that speaks TLS only.
    QTcpServer* listener = nullptr;
    if (https_) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(ReadFile(settings.certFile), QSsl::Pem);
        const QSslKey key(ReadFile(settings.keyFile), QSsl::Rsa, QSsl::Pem);
        const QSslKey ecKey(ReadFile(settings.keyFile), QSsl::Ec, QSsl::Pem);
        if (certificates.isEmpty()) return QStringLiteral("网页管理未启动：无法读取证书文件 %1。").arg(settings.certFile);
        if (key.isNull() && ecKey.isNull()) return QStringLiteral("网页管理未启动：无法读取私钥文件 %1。").arg(settings.keyFile);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificates.first());
        tls.setPrivateKey(key.isNull() ? ecKey : key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* secure = new QSslServer(this);
        secure->setSslConfiguration(tls);
        listener = secure;
    } else {
        listener = new QTcpServer(this);
    }
    if (!listener->listen(address, static_cast<quint16>(settings.port))) {
        const QString why = listener->errorString();
        delete listener;
        return QStringLiteral("网页管理未启动：无法在 %1:%2 上监听：%3").arg(settings.address).arg(settings.port).arg(why);
    }
    bind(listener);
    port_ = listener->serverPort();
    api_.SetHttps(https_);
    return {};
}

void WebServer::StopServing()
{
    waitForPassword_->stop();
    for (QTcpServer* listener : servers()) {
        listener->close();
        listener->deleteLater();
    }
    port_ = 0;
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    WebRequest in;
    in.method = MethodWord(request.method());
    in.path = request.url().path(QUrl::FullyDecoded);
    in.query = request.query();
    for (const auto& [name, value] : request.headers()) in.headers.insert(name.toLower(), value);
    in.body = request.body();
    in.remote = request.remoteAddress().toString();
    const WebReply out = api_.Handle(in);

    QHttpServerResponse response(out.contentType, out.body, static_cast<QHttpServerResponse::StatusCode>(out.status));
    for (const auto& [name, value] : out.headers) response.addHeader(name, value);
    response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    response.write(makeResponder(request, socket));
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const WebReply out = WebApi::Error(404, QStringLiteral("没有这个地址。"));
    makeResponder(request, socket).write(out.body, out.contentType, QHttpServerResponder::StatusCode::NotFound);
}
