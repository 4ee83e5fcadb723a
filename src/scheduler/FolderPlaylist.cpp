/*
 * Chooses each plan's next MP3 from a folder by walking a stored shuffled order, which is matched
 * against the folder's files on every call. All plans' orders are kept as one JSON object, and
 * each choice writes it out whole on a single background thread.
 */
#include "FolderPlaylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace {

void Shuffle(QStringList& names)
{
    // Fisher–Yates with the system's generator.
    for (qsizetype i = names.size() - 1; i > 0; --i)
        names.swapItemsAt(i, static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(i + 1))));
}

}  // namespace

FolderPlaylist::FolderPlaylist(QString stateFile) : stateFile_(std::move(stateFile))
{
    writer_.setMaxThreadCount(1);  // one write at a time, in order
    QFile file(stateFile_);
    // A missing or unparsable file leaves the state empty, so every plan starts a new order.
    if (file.open(QIODevice::ReadOnly)) state_ = QJsonDocument::fromJson(file.readAll()).object();
}

FolderPlaylist::~FolderPlaylist() { WaitForWrites(); }

bool FolderPlaylist::IsFolder(const QString& music) { return !music.isEmpty() && QFileInfo(music).isDir(); }

QStringList FolderPlaylist::Mp3sIn(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
        if (info.suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0 && info.size() > 0) names << info.fileName();
    return names;
}

QString FolderPlaylist::FolderProblem(const QString& folder, const std::function<QString(const QString& file)>& problemOf)
{
    for (const QString& file : Mp3sIn(folder))
        if (problemOf(QDir(folder).filePath(file)).isEmpty()) return {};
    return kEmptyFolder + folder;
}

QString FolderPlaylist::Next(const QString& planId, const QString& folder)
{
    const QStringList present = Mp3sIn(folder);
    if (present.isEmpty()) return {};
    const QSet<QString> there(present.begin(), present.end());

    QJsonObject plan = state_.value(planId).toObject();
    QStringList order;
    for (const QJsonValue& name : plan.value(QStringLiteral("order")).toArray()) order << name.toString();
    qsizetype next = plan.value(QStringLiteral("next")).toInteger();
    if (plan.value(QStringLiteral("folder")).toString() != folder) {
        order.clear();  // another folder: a new order
        next = 0;
    }
    // A stored place outside the order is pulled into the range 0 to the order's size.
    next = std::clamp<qsizetype>(next, 0, order.size());
    // Files gone are dropped (the place moves with them); new ones join
    // what is still to come, each at a random place.
    QStringList played = order.mid(0, next), toCome = order.mid(next);
    // Example: order a b c d with next 2, and files a c d e now present. Played becomes a, still
    // to come becomes c d, and e lands at a random place among c d. The first still to come plays,
    // and next is stored as 2.
    played.removeIf([&](const QString& name) { return !there.contains(name); });
    toCome.removeIf([&](const QString& name) { return !there.contains(name); });
    const QSet<QString> known = QSet<QString>(played.begin(), played.end()) + QSet<QString>(toCome.begin(), toCome.end());
    for (const QString& name : present)
        if (!known.contains(name))
            toCome.insert(static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(toCome.size() + 1))), name);
    if (toCome.isEmpty()) {
        // Every file has played: a new order, which does not start with the
        // file that just played.
        const QString last = played.isEmpty() ? QString() : played.last();
        toCome = present;
        Shuffle(toCome);
        // Swapping the first file with the last keeps a file from playing twice in a row across
        // orders; a folder of one file still repeats.
        if (toCome.size() > 1 && toCome.first() == last) toCome.swapItemsAt(0, toCome.size() - 1);
        played.clear();
    }
    const QString chosen = toCome.first();
    order = played + toCome;
    plan = QJsonObject{{QStringLiteral("folder"), folder},
                       {QStringLiteral("order"), QJsonArray::fromStringList(order)},
                       {QStringLiteral("next"), played.size() + 1}};
    state_.insert(planId, plan);
    Keep();
    return QDir(folder).filePath(chosen);
}

void FolderPlaylist::Keep()
{
    const QByteArray text = QJsonDocument(state_).toJson();
    const QString path = stateFile_;
    // The lambda holds its own copies of the text and path, so later Next calls change neither;
    // with one writer thread, the last queued write lands last.
    writer_.start([text, path] {
        // Written whole or not at all: a cut-off write never loses the orders.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
    });
}

void FolderPlaylist::WaitForWrites() { writer_.waitForDone(); }
