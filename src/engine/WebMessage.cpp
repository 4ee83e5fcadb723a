/*
 * Builds the replies the web handlers send and reads their JSON bodies. Every JSON answer goes
 * through Json, which writes the document compactly and forbids caching; Error, Edited and
 * Forbidden build on it with fixed statuses. Edited answers 200 for a done change, 400 for a
 * refusal without failure text and 503 for one with it. Download sends raw bytes as an attachment
 * instead.
 */
#include "WebMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

// A key missing from the query gives an empty string.
QString WebCall::Query(const QString& key) const { return request.query.queryItemValue(key, QUrl::FullyDecoded); }

namespace WebAnswer {

WebReply Json(const QJsonDocument& document, int status)
{
    WebReply reply;
    reply.status = status;
    reply.contentType = kJsonType;
    reply.body = document.toJson(QJsonDocument::Compact);
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return reply;
}

WebReply Json(const QJsonObject& object, int status) { return Json(QJsonDocument(object), status); }

WebReply Error(int status, const QString& message) { return Json(QJsonObject{{QStringLiteral("error"), message}}, status); }

WebReply Edited(const EditResult& result)
{
    QJsonObject body{{QStringLiteral("done"), result.done}, {QStringLiteral("text"), result.text}};
    if (!result.problems.isEmpty()) body.insert(QStringLiteral("problems"), QJsonArray::fromStringList(result.problems));
    if (result.done) return Json(body);
    // The failure text is preferred over the general text; either way the "提示: " prefix is
    // removed, so "提示: X" becomes "X".
    QString why = result.failure.isEmpty() ? result.text : result.failure;
    why.remove(QStringLiteral("提示: "));
    body.insert(QStringLiteral("error"), why.isEmpty() ? QStringLiteral("未能保存。") : why);
    return Json(body, result.failure.isEmpty() ? 400 : 503);
}

WebReply Forbidden(const WebAccount& account)
{
    return Error(403, QStringLiteral("账户“%1”（%2）无权进行此操作。").arg(account.name, account.role));
}

WebReply Download(const QByteArray& bytes, const QByteArray& type, const QString& fileName)
{
    WebReply reply;
    reply.contentType = type;
    reply.body = bytes;
    // RFC 6266: an ASCII fallback, and the real name in UTF-8.
    reply.headers.append({QByteArrayLiteral("Content-Disposition"),
                          QByteArrayLiteral("attachment; filename=\"download\"; filename*=UTF-8''") +
                              QUrl::toPercentEncoding(fileName)});
    reply.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    return reply;
}

std::optional<QJsonObject> BodyObject(const WebRequest& request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // An empty body, invalid JSON or a top-level array all give nullopt.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace WebAnswer
