#pragma once

#include "AlertSender.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>

// Mail through SMTP with STARTTLS (or smtps://) and the webhook's JSON POST,
// both by libcurl, on a thread of their own, one message after another.
// Each transfer gives up after kTimeoutSeconds; one under way when the
// program ends is cut off at once, so an end never waits for a mail server.
class CurlAlertSender final : public QObject, public AlertSender {
public:
    CurlAlertSender();
    ~CurlAlertSender() override;
    void Send(const AlertSettings& settings, const Message& message, Done done) override;

    static constexpr long kTimeoutSeconds = 20;
    // The mail as sent: headers, then the body in base64.
    static QByteArray MailText(const AlertSettings& settings, const Message& message);
    // The webhook's body.
    static QByteArray WebhookJson(const AlertSettings& settings, const Message& message);

private:
    std::atomic<bool> ending_{false};
    QThreadPool pool_;
};
