#pragma once

#include "WebApi.h"
#include "WebListener.h"
#include "WebSettings.h"

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QThreadPool>
#include <QString>
#include <functional>
#include <optional>

class Engine;
class IniHelper;
class MusicCheck;
class QTimer;

// The web page and its API, served on the engine's event loop as the
// settings file's [Web] section says (off unless Enabled=1). It serves only
// once a password is set: until then it says why, and starts by itself when
// one is set (a password set with `jiyinctl web-password` is taken within
// kPasswordPollMs). Why it does not serve stays in the engine's problems
// line until it does.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    // `told` gets each line worth telling: where it serves, or why not.
    WebServer(Engine& engine, const IniHelper& ini, QString dataFolder, std::function<void(const QString&)> told,
              QObject* parent = nullptr);
    ~WebServer() override;

    // Reads the settings and serves (again) as they say; the line told.
    QString Apply();
    // Applies the settings when they differ from those last applied (the
    // settings file changed, perhaps elsewhere in it); the line told, or
    // empty when nothing changed.
    QString Follow();
    bool Serving() const { return port_ != 0; }
    // The port served (useful with Port=0 in tests); 0 when not serving.
    quint16 Port() const { return port_; }
    WebApi& Api() { return api_; }
    // What plans' music and uploads are checked with.
    void SetMusicCheck(MusicCheck* check) { api_.SetMusicCheck(check); }
    // The limits on connections, for the next Apply (shorter ones in tests).
    void SetLimits(const WebLimits& limits)
    {
        limits_ = limits;
        limitsSet_ = true;
    }

    static constexpr int kPasswordPollMs = 2000;
    static inline const QString kStarted = QStringLiteral("网页管理已启动：");
    static inline const QString kPlainOnLan =
        QStringLiteral("⚠ 网页管理未加密：局域网内他人可截获密码，请设置 [Web] CertFile 和 KeyFile 使用 HTTPS。");
    // Sign-ins whose password is being checked at once, at most.
    static constexpr int kMaxSignInsInFlight = 4;
    static inline const QString kNoPassword =
        QStringLiteral("网页管理未启动：尚未设置密码（在“系统设置 → 网页管理”中设置，或运行 jiyinctl web-password）。");

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void StopServing();
    void Send(QHttpServerResponder& responder, const WebReply& out, bool headOnly);
    // Serves; why not, when it cannot.
    QString Serve(const WebSettings& settings);

    Engine& engine_;
    const IniHelper& ini_;
    WebApi api_;
    std::function<void(const QString&)> told_;
    QTimer* waitForPassword_;
    quint16 port_ = 0;
    bool https_ = false;
    std::optional<WebSettings> applied_;  // as last applied
    WebLimits limits_;
    bool limitsSet_ = false;
    QThreadPool signInPool_;
    int signInsInFlight_ = 0;
};
