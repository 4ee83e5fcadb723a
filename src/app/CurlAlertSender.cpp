/*
 * Sends an alert as SMTP mail and as a webhook POST through libcurl, on a one-thread pool so that
 * messages go out one after another. Send queues a job that runs each configured transfer with a
 * fresh Easy handle set up by Common, using MailText and WebhookJson for the payloads. The job
 * gathers the non-empty failure texts and posts their joined form back to the sender's thread.
 * Every transfer polls the shared ending_ flag through Progress, so the destructor can set the
 * flag, drop queued jobs and wait only for the job under way to abort.
 */
#include "CurlAlertSender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace {

// The mail being uploaded and how much of it libcurl has already read; `at` only grows, from 0 up
// to data.size().
struct Upload {
    QByteArray data;
    qsizetype at = 0;
};

// libcurl's read callback copies at most size*count bytes starting at `at`. With 1000 bytes of
// mail and a 640-byte buffer it gives 640, then 360, then 0, and libcurl takes the 0 as the end of
// the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, upload->data.size() - upload->at);
    if (n <= 0) return 0;
    memcpy(buffer, upload->data.constData() + upload->at, static_cast<size_t>(n));
    upload->at += n;
    return static_cast<size_t>(n);
}

// Accepts and drops the webhook's response body; returning the full count keeps libcurl from
// treating the write as failed.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Non-zero ends the transfer: the program is ending.
int Progress(void* ending, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(ending)->load() ? 1 : 0;
}

// Owns one handle and its slist and frees both on every return path of the function that holds it.
// `error` stays empty until libcurl writes a detailed message there.
struct Easy {
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    ~Easy()
    {
        curl_slist_free_all(list);
        if (curl) curl_easy_cleanup(curl);
    }
};

// Progress reporting must be switched on (NOPROGRESS 0) or the abort callback never runs. NOSIGNAL
// keeps libcurl from using signals for its timeouts, as it must when it runs off the main thread.
// The 10-second connect limit falls within the whole-transfer limit.
void Common(Easy& easy, const AlertSettings& settings, std::atomic<bool>& ending)
{
    curl_easy_setopt(easy.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy.curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(easy.curl, CURLOPT_XFERINFODATA, &ending);
    curl_easy_setopt(easy.curl, CURLOPT_ERRORBUFFER, easy.error);
    curl_easy_setopt(easy.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.curl, CURLOPT_TIMEOUT, CurlAlertSender::kTimeoutSeconds);
    curl_easy_setopt(easy.curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // A CA file is set only when one is configured; otherwise libcurl's default store is used.
    if (!settings.caFile.isEmpty()) curl_easy_setopt(easy.curl, CURLOPT_CAINFO, settings.caFile.toLocal8Bit().constData());
}

// Prefers libcurl's detailed error buffer and falls back to the generic text for the code when the
// buffer is empty.
QString Failure(const Easy& easy, CURLcode code)
{
    const QString detail = QString::fromUtf8(easy.error).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

// Returns an empty text on success, else the prefixed reason.
QString SendMail(const AlertSettings& settings, const AlertSender::Message& message, std::atomic<bool>& ending)
{
    Easy easy;
    if (!easy.curl) return QStringLiteral("libcurl 无法初始化");
    Common(easy, settings, ending);
    Upload upload{CurlAlertSender::MailText(settings, message)};
    curl_easy_setopt(easy.curl, CURLOPT_URL, settings.smtpUrl.toUtf8().constData());
    // Never in the clear: the server must take STARTTLS (or the link is TLS from the start).
    curl_easy_setopt(easy.curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings.smtpUser.isEmpty()) {
        curl_easy_setopt(easy.curl, CURLOPT_USERNAME, settings.smtpUser.toUtf8().constData());
        curl_easy_setopt(easy.curl, CURLOPT_PASSWORD, settings.smtpPassword.toUtf8().constData());
    }
    // The sender and each recipient are wrapped in angle brackets, as the SMTP MAIL FROM and RCPT
    // TO commands take them.
    curl_easy_setopt(easy.curl, CURLOPT_MAIL_FROM, QStringLiteral("<%1>").arg(settings.mailFrom).toUtf8().constData());
    for (const QString& to : settings.mailTo) easy.list = curl_slist_append(easy.list, QStringLiteral("<%1>").arg(to).toUtf8().constData());
    curl_easy_setopt(easy.curl, CURLOPT_MAIL_RCPT, easy.list);
    curl_easy_setopt(easy.curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(easy.curl, CURLOPT_READDATA, &upload);
    // UPLOAD makes libcurl send what ReadUpload supplies as the mail's data.
    curl_easy_setopt(easy.curl, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl_easy_perform(easy.curl);
    if (code == CURLE_OK) return {};
    return QStringLiteral("邮件发送失败：") + Failure(easy, code);
}

// A transport error and a status outside 200–299 both count as failure: 204 passes, while 500
// fails as "HTTP 500".
QString PostWebhook(const AlertSettings& settings, const AlertSender::Message& message, std::atomic<bool>& ending)
{
    Easy easy;
    if (!easy.curl) return QStringLiteral("libcurl 无法初始化");
    Common(easy, settings, ending);
    const QByteArray json = CurlAlertSender::WebhookJson(settings, message);
    curl_easy_setopt(easy.curl, CURLOPT_URL, settings.webhook.toUtf8().constData());
    easy.list = curl_slist_append(easy.list, "Content-Type: application/json; charset=utf-8");
    curl_easy_setopt(easy.curl, CURLOPT_HTTPHEADER, easy.list);
    // POSTFIELDS does not copy the data, so `json` must live until perform returns; the size is
    // given explicitly.
    curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDS, json.constData());
    curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
    curl_easy_setopt(easy.curl, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode code = curl_easy_perform(easy.curl);
    if (code != CURLE_OK) return QStringLiteral("网络回调失败：") + Failure(easy, code);
    long status = 0;
    curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return QStringLiteral("网络回调失败：HTTP %1").arg(status);
    return {};
}

// Wraps a text as an RFC 2047 encoded word so that Chinese names and subjects fit in ASCII
// headers. For example, "铃" becomes =?UTF-8?B?6ZOD?=.
QByteArray Encoded(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

}  // namespace

// Capping the pool at one thread makes the queued messages send in order.
CurlAlertSender::CurlAlertSender()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pool_.setMaxThreadCount(1);
}

// The order matters. Setting the flag first makes a running transfer abort at its next progress
// call, clear() then drops jobs that have not started, and waitForDone() returns once the running
// job ends, after which no job can touch `this`.
CurlAlertSender::~CurlAlertSender()
{
    ending_ = true;
    pool_.clear();
    pool_.waitForDone();
}

// Headers, each ended by CRLF, then a blank line, then the body in base64 cut into lines of at
// most 76 characters. A 100-character base64 body gives one line of 76 and one of 24.
QByteArray CurlAlertSender::MailText(const AlertSettings& settings, const Message& message)
{
    QByteArray mail;
    mail += "Date: " + message.at.toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    mail += "From: " + Encoded(settings.name) + " <" + settings.mailFrom.toUtf8() + ">\r\n";
    mail += "To: " + settings.mailTo.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    mail += "Subject: " + Encoded(message.subject) + "\r\n";
    // A new random Message-ID is made on each call, so the same message yields different text each
    // time.
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@jiyin>\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n";
    mail += "X-Jiyin-Topic: " + message.topic.toUtf8() + "\r\n";
    mail += "X-Jiyin-State: " + message.state.toUtf8() + "\r\n\r\n";
    const QByteArray body = message.body.toUtf8().toBase64();
    for (qsizetype i = 0; i < body.size(); i += 76) mail += body.mid(i, 76) + "\r\n";
    return mail;
}

// One compact JSON line in which the subject travels as "title", the body as "text" and the moment
// as ISO "time".
QByteArray CurlAlertSender::WebhookJson(const AlertSettings& settings, const Message& message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("from"), settings.name},
                                     {QStringLiteral("topic"), message.topic},
                                     {QStringLiteral("state"), message.state},
                                     {QStringLiteral("title"), message.subject},
                                     {QStringLiteral("text"), message.body},
                                     {QStringLiteral("time"), message.at.toString(Qt::ISODate)}})
        .toJson(QJsonDocument::Compact);
}

// The settings and message are captured by value, so the caller may change its copies as soon as
// Send returns.
void CurlAlertSender::Send(const AlertSettings& settings, const Message& message, Done done)
{
    // The destructor waits for the pool: `this` outlives every job.
    pool_.start([this, settings, message, done = std::move(done)] {
        QStringList failures;
        if (settings.Mail()) failures << SendMail(settings, message, ending_);
        if (!settings.webhook.isEmpty()) failures << PostWebhook(settings, message, ending_);
        // Dropping the empty texts leaves only the failures. When settings.Any() is false, a fixed
        // text saying that no recipient or webhook is set replaces the otherwise empty result.
        failures.removeAll(QString());
        const QString error = settings.Any() ? failures.join(QStringLiteral("；")) : QStringLiteral("未设置收件人或网络回调地址");
        // Back on the thread the sender lives on.
        if (done) QMetaObject::invokeMethod(this, [done, error] { done(error); }, Qt::QueuedConnection);
    });
}
