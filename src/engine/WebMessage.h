#pragma once

#include "ChangeRecorder.h"
#include "EditResult.h"
#include "WebAccounts.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <optional>

class QJsonArray;
class QJsonDocument;

// One request as the web server got it: the method word, the path (decoded,
// as the server's URL gives it), the query, the headers (names in lower
// case), the body and the peer's address.
struct WebRequest {
    QString method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    QString remote;
};

struct WebReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A request on its way to its handler, signed in: the number its path
// names (a row's ID), and the account.
struct WebCall {
    const WebRequest& request;
    QString id;
    WebAccount account;
    // Who the record of changes names: the account, from the browser's address.
    ChangeActor Actor() const { return ChangeActor::Web(request.remote, account.name); }
    // The query's value of `key`, decoded.
    QString Query(const QString& key) const;
};

// Where a handler's answer goes; called once, now or later (on the thread
// that handles the requests).
using WebRespond = std::function<void(const WebReply&)>;

// One address of the API: "<ID>" in a path stands for 1 to 18 digits.
struct WebRoute {
    QString path;
    QStringList methods;
    int rank;  // the least role's WebAccounts::Rank; 0: answered without a sign-in
    std::function<void(const WebCall& call, const WebRespond& respond)> handle;
};

namespace WebAnswer {

// A route's handler that answers at once.
template <typename Handler>
std::function<void(const WebCall&, const WebRespond&)> Now(Handler handler)
{
    return [handler](const WebCall& call, const WebRespond& respond) { respond(handler(call)); };
}


inline const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");

WebReply Json(const QJsonDocument& document, int status = 200);
WebReply Json(const QJsonObject& object, int status = 200);
WebReply Error(int status, const QString& message);
// A file to save: its bytes, type and the name the browser offers.
WebReply Download(const QByteArray& bytes, const QByteArray& type, const QString& fileName);
// A change's outcome: {"done", "text", "problems"}; refused, 400 with its
// "error"; refused by the store, 503.
WebReply Edited(const EditResult& result);
// 403 for an account whose role may not do what it asked.
WebReply Forbidden(const WebAccount& account);
// The body as a JSON object; none when it is not one.
std::optional<QJsonObject> BodyObject(const WebRequest& request);

}  // namespace WebAnswer
