/*
 * Chooses the Data folder and readies it. Resolve tries JIYIN_DATA_DIR first, then the installed
 * layout, then the folder beside the program. Prepare then creates the folder and, only when the
 * database file is absent, a new database from the schema.
 */
#include "DataLocation.h"

#include "Provision.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DataLocation DataLocation::Resolve(const QString& programDir, const QProcessEnvironment& env)
{
    DataLocation location;
    const QString installedSchema =
        QDir::cleanPath(programDir + QStringLiteral("/../share/jiyin/schema.sql"));
    // The program counts as installed only when its folder is named bin and
    // ../share/jiyin/schema.sql exists, as with /usr/bin and /usr/share/jiyin. The schema is
    // recorded even when the environment variable picks the folder.
    const bool installed = QDir(programDir).dirName() == QLatin1String("bin") && QFileInfo::exists(installedSchema);
    if (installed) location.schemaFile = installedSchema;

    const QString fromEnv = env.value(QStringLiteral("JIYIN_DATA_DIR"));
    if (!fromEnv.isEmpty()) {
        location.kind = Kind::FromEnvironment;
        // A relative value is resolved against the program's folder, not the working directory:
        // "../d" from /opt/x/bin gives /opt/x/d.
        location.dataDir = QDir::cleanPath(QDir(programDir).absoluteFilePath(fromEnv));
        return location;
    }
    if (installed) {
        // XDG base directories: a relative XDG_DATA_HOME is invalid and ignored.
        QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
        if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
            dataHome = env.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.local/share");
        location.kind = Kind::Installed;
        location.dataDir = QDir::cleanPath(dataHome + QStringLiteral("/jiyin/Data"));
        return location;
    }
    location.kind = Kind::BesideProgram;
    location.dataDir = QDir::cleanPath(programDir + QStringLiteral("/Data"));
    return location;
}

// Permissions are set only on a folder made here. An existing database returns at once, without
// being opened.
QString DataLocation::Prepare(const QByteArray& passphrase, bool* made) const
{
    if (made) *made = false;
    if (!QFileInfo::exists(dataDir)) {
        if (!QDir().mkpath(dataDir)) return QStringLiteral("无法创建数据目录：") + dataDir;
        QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (QFileInfo::exists(DatabaseFile())) return {};
    // An empty schemaFile means the schema is read from the Qt resource built into the program.
    const QString source = schemaFile.isEmpty() ? QString::fromLatin1(kBuiltInSchema) : schemaFile;
    QFile schema(source);
    if (!schema.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取数据库结构文件：") + source;
    const QString error = ProvisionDatabase(DatabaseFile(), schema.readAll(), passphrase);
    if (!error.isEmpty()) return QStringLiteral("无法在数据目录中新建数据库：") + error;
    if (made) *made = true;
    return {};
}
