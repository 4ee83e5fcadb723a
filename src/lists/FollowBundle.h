#pragma once

#include "SqliteHelper.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <functional>
#include <vector>

// What a central jiyind gives the followers of one group: the rows of the
// tables the bells are made of (plans with their outputs, speech and
// timetables; holidays; make-up days; timetables and their calendar), the
// settings that belong to bells, and the music they name, by SHA-256. A
// plan kept from a group (tb_PlanGroup) is left out with its side rows.
//
// As JSON: {"format": 1, "tables": {name: {"columns": [...], "rows": [[text
// or null, ...]]}}, "settings": {"PreRollMs", "OutputDelay": {sink: ms}},
// "files": {sha256: {"name", "size"}}, "folders": {key: [sha256, ...]}}.
// A plan's music or chime that is a file reads "music:<sha256>"; a folder
// "folder:<key>". The centre wraps it with its identity, the group, the
// version and when it was published.
namespace FollowBundle {

inline constexpr int kFormat = 1;
// The table keeping which groups a plan is for: PlanID, Groups ("教学楼,宿舍楼";
// no row or empty: every group).
inline const QString kPlanGroupTable = QStringLiteral("tb_PlanGroup");
inline const QString kMusicPrefix = QStringLiteral("music:");
inline const QString kFolderPrefix = QStringLiteral("folder:");

// The tables of a bundle, each with the only columns it may carry, in the
// order they are written (a bundle naming any other is refused).
struct Table {
    QString name;
    QStringList columns;
    QString planKey;  // the column naming a plan's ID ("" for none)
};
const std::vector<Table>& Tables();

// A file's SHA-256 (hex), kept by path, size and time of change so that
// each file is read once while it stays the same. Safe across threads.
class HashCache {
public:
    // Empty when the file cannot be read.
    QString Of(const QString& path);

private:
    struct Entry {
        qint64 size;
        qint64 modified;
        QString hash;
    };
    QMutex lock_;
    QHash<QString, Entry> entries_;
};

struct Built {
    QJsonObject content;
    QByteArray hash;  // SHA-256 of the content, hex: the version's identity
    QHash<QString, QString> files;  // SHA-256 -> the file on this computer
    QStringList problems;  // music that could not be read (the plan keeps its text)
};

// The bundle of `group` from the store. Throws what the store throws.
Built Build(SqliteHelper& store, const QString& group, const QJsonObject& settings, HashCache& hashes);

// A bundle as a follower takes it: its content checked.
struct Parsed {
    QJsonObject tables;
    QJsonObject settings;
    QHash<QString, QString> fileNames;   // SHA-256 -> the name it had
    QHash<QString, qint64> fileSizes;
    QHash<QString, QStringList> folders;  // key -> SHA-256s
};
// Checks what `content` holds; `problem` says why it is refused.
bool Parse(const QJsonObject& content, Parsed* out, QString* problem);

// The statements that make the tables as the bundle has them (every row of
// them replaced), with music named by hash read as the file `musicPath`
// gives and a folder as `folderPath` gives.
std::vector<SqlStatement> ApplyStatements(const Parsed& bundle, const std::function<QString(const QString& sha)>& musicPath,
                                          const std::function<QString(const QString& key)>& folderPath);

// The hash of a JSON object as it is written compactly.
QByteArray HashOf(const QJsonObject& object);

}  // namespace FollowBundle
