#include "Provision.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

QString ProvisionDatabase(const QString& target, const QByteArray& schema, const QByteArray& passphrase)
{
    if (QFileInfo::exists(target)) return {};
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("无法创建文件夹：%1").arg(QFileInfo(target).absolutePath());

    // Built beside the target and renamed into place, so a failed run leaves no half-made file.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    {
        // Its user's alone from the first byte: the file holds what the key protects.
        QFile made(partial);
        if (made.open(QIODevice::WriteOnly)) made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    sqlite3* db = nullptr;
    const QByteArray partialPath = partial.toUtf8();
    int rc = sqlite3_open_v2(partialPath.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_key(db, passphrase.constData(), static_cast<int>(passphrase.size()));
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, schema.constData(), nullptr, nullptr, &message);
    QString error;
    if (rc != SQLITE_OK)
        error = message ? QString::fromUtf8(message) : QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(message);
    sqlite3_close(db);

    if (error.isEmpty() && !QFile::rename(partial, target))
        error = QStringLiteral("无法写入 %1").arg(target);
    if (!error.isEmpty()) QFile::remove(partial);
    return error;
}
