/*
 * Packs the plans, holidays, workdays and timetable schemes into one JSON bundle and unpacks such
 * a bundle again. Build reads every table listed by Tables and leaves out plans whose groups
 * exclude the target group. It replaces each music or chime path with a content hash, or with a
 * folder key that lists member hashes, and hashes the whole result. Parse checks a received bundle
 * against the same table list and file index before anything is written. ApplyStatements turns a
 * parsed bundle into delete-then-insert statements, mapping hashes back to local paths through the
 * caller's callbacks, and HashCache avoids rehashing unchanged files between builds.
 */
#include "FollowBundle.h"

#include "FolderPlaylist.h"
#include "SqliteError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

namespace FollowBundle {

namespace {

// These are the columns that hold a music reference; Build, Parse and ApplyStatements rewrite or
// check only these.
const QString kMusicColumn = QStringLiteral("MusicUrl");
const QString kChimeColumn = QStringLiteral("Chime");
constexpr qint64 kMaxFileSize = qint64(1) << 31;  // 2 GiB: no bell's music is larger

// A key must be exactly 64 lowercase hex digits, the form Build writes for SHA-256; uppercase is
// refused.
bool IsHash(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

// The plans kept from `group`: those whose groups are named and do not name it.
QSet<QString> PlansKeptFrom(SqliteHelper& store, const QString& group)
{
    QSet<QString> kept;
    ResultTable rows;
    try {
        rows = store.QueryTable(QStringLiteral("SELECT PlanID, Groups FROM ") + kPlanGroupTable, kDatabasePath);
    } catch (const SqliteError&) {
        return kept;  // a file without the table: every plan is for every group
    }
    while (!rows.Eof()) {
        // Groups is a comma list, and an empty one means every group. Example: "A, B" for group
        // "B" splits into "A" and " B", the trimmed " B" matches and the plan stays in; "A" alone
        // puts the plan ID in the set.
        const QStringList groups = rows.FieldAsString(QStringLiteral("Groups")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        bool named = groups.isEmpty();
        for (const QString& name : groups) named = named || name.trimmed() == group;
        if (!named) kept.insert(rows.FieldAsString(QStringLiteral("PlanID")));
        rows.Next();
    }
    return kept;
}

}  // namespace

// Lists the tables a bundle may carry, each with its columns in bundle order and, for plan side
// tables, the plan ID column used to leave rows out. Build, Parse and ApplyStatements all walk
// this list, so a table or column added here is sent, accepted and replaced everywhere.
const std::vector<Table>& Tables()
{
    static const std::vector<Table> tables{
        {QStringLiteral("tb_Plan"),
         {QStringLiteral("ID"), QStringLiteral("PlanType"), QStringLiteral("Status"), QStringLiteral("PlanName"),
          QStringLiteral("PlayDate"), QStringLiteral("BeginTime"), QStringLiteral("EndTime"), QStringLiteral("MusicUrl"),
          QStringLiteral("LimitBeginDate"), QStringLiteral("LimitEndDate")},
         QStringLiteral("ID")},
        {QStringLiteral("tb_PlanOutput"),
         {QStringLiteral("PlanID"), QStringLiteral("Output"), QStringLiteral("Channel"), QStringLiteral("FadeOutSeconds"),
          QStringLiteral("Chime")},
         QStringLiteral("PlanID")},
        {QStringLiteral("tb_PlanSpeech"), {QStringLiteral("PlanID"), QStringLiteral("Text"), QStringLiteral("Repeat")},
         QStringLiteral("PlanID")},
        {QStringLiteral("tb_PlanScheme"),
         {QStringLiteral("PlanID"), QStringLiteral("SchemeName"), QStringLiteral("Rotation"), QStringLiteral("AnchorDate")},
         QStringLiteral("PlanID")},
        {QStringLiteral("tb_Holiday"),
         {QStringLiteral("ID"), QStringLiteral("HolidayName"), QStringLiteral("Status"), QStringLiteral("BeginDate"),
          QStringLiteral("EndDate")},
         {}},
        {QStringLiteral("tb_Workday"),
         {QStringLiteral("ID"), QStringLiteral("WorkdayName"), QStringLiteral("Status"), QStringLiteral("WorkDate"),
          QStringLiteral("FollowWeekday")},
         {}},
        {QStringLiteral("tb_WorkdayWeek"), {QStringLiteral("WorkdayID"), QStringLiteral("TermWeek")}, {}},
        {QStringLiteral("tb_Scheme"),
         {QStringLiteral("ID"), QStringLiteral("SchemeName"), QStringLiteral("Note"), QStringLiteral("IsDefault")}, {}},
        {QStringLiteral("tb_SchemeRange"),
         {QStringLiteral("ID"), QStringLiteral("SchemeName"), QStringLiteral("BeginDate"), QStringLiteral("EndDate")}, {}},
        {QStringLiteral("tb_SchemeDay"), {QStringLiteral("SwitchDate"), QStringLiteral("SchemeName")}, {}},
        {QStringLiteral("tb_SchemeSetting"), {QStringLiteral("Name"), QStringLiteral("Value")}, {}},
    };
    return tables;
}

// Returns the file's SHA-256 as lowercase hex, reusing the cached hash while the path's size and
// modification time are unchanged. The result is empty when the path is not a file or cannot be
// read.
QString HashCache::Of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    const qint64 size = info.size(), modified = info.lastModified().toMSecsSinceEpoch();
    {
        // The lock is held only for the lookup and the insert, not while hashing, so two threads
        // may hash the same file at once; the later insert replaces the earlier entry.
        QMutexLocker locked(&lock_);
        const auto found = entries_.constFind(path);
        if (found != entries_.cend() && found->size == size && found->modified == modified) return found->hash;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // A read failure returns empty, and nothing is cached for the path.
    if (!sha.addData(&file)) return {};
    const QString hash = QString::fromLatin1(sha.result().toHex());
    QMutexLocker locked(&lock_);
    entries_.insert(path, Entry{size, modified, hash});
    return hash;
}

// Hashes the compact JSON text. QJsonObject keeps its keys sorted, so equal content gives the same
// hash.
QByteArray HashOf(const QJsonObject& object)
{
    return QCryptographicHash::hash(QJsonDocument(object).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex();
}

// Collects every table, with music references rewritten, into built.content. The files to serve by
// hash go into built.files and unreadable files into built.problems. Throws only when tb_Plan
// itself cannot be selected.
Built Build(SqliteHelper& store, const QString& group, const QJsonObject& settings, HashCache& hashes)
{
    Built built;
    const QSet<QString> keptFrom = PlansKeptFrom(store, group);
    QJsonObject tables, files, folders;
    // A file the plans name: by its hash, when it can be read.
    const auto musicOf = [&](const QString& path) -> QString {
        // Blank references pass through unchanged, so plans without music keep their empty text.
        if (path.trimmed().isEmpty()) return path;
        // A folder is sent as the hashes of its MP3s; members that cannot be read are left out
        // without a problem entry. Its key is the SHA-256 of the cleaned path, so "a/b/" and "a/b"
        // get the same key.
        if (FolderPlaylist::IsFolder(path)) {
            QJsonArray members;
            for (const QString& name : FolderPlaylist::Mp3sIn(path)) {
                const QString file = QDir(path).filePath(name);
                const QString hash = hashes.Of(file);
                if (hash.isEmpty()) continue;
                built.files.insert(hash, file);
                files.insert(hash, QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), QFileInfo(file).size()}});
                members.append(hash);
            }
            const QString key = QString::fromLatin1(
                QCryptographicHash::hash(QDir::cleanPath(path).toUtf8(), QCryptographicHash::Sha256).toHex());
            folders.insert(key, members);
            return kFolderPrefix + key;
        }
        // A single file that cannot be hashed keeps its raw path and is listed as a problem, and
        // the build goes on.
        const QString hash = hashes.Of(path);
        if (hash.isEmpty()) {
            built.problems << QStringLiteral("无法读取音乐文件：") + path;
            return path;
        }
        built.files.insert(hash, path);
        files.insert(hash, QJsonObject{{QStringLiteral("name"), QFileInfo(path).fileName()},
                                       {QStringLiteral("size"), QFileInfo(path).size()}});
        return kMusicPrefix + hash;
    };
    for (const Table& table : Tables()) {
        ResultTable rows;
        try {
            // ORDER BY 1 fixes the row order, so an unchanged database builds the same content and
            // hash.
            rows = store.QueryTable(QStringLiteral("SELECT ") + table.columns.join(QStringLiteral(", ")) +
                                        QStringLiteral(" FROM ") + table.name + QStringLiteral(" ORDER BY 1"),
                                    kDatabasePath);
        } catch (const SqliteError&) {
            if (table.name == QLatin1String("tb_Plan")) throw;
            continue;  // a side table an older file lacks: none of its rows
        }
        // -1 for tables without a plan key, whose rows are never left out.
        const int planColumn = table.planKey.isEmpty() ? -1 : static_cast<int>(table.columns.indexOf(table.planKey));
        // indexOf gives -1 for tables without these columns, so the rewrite below never applies
        // there.
        const int musicColumn = table.columns.indexOf(kMusicColumn), chimeColumn = table.columns.indexOf(kChimeColumn);
        QJsonArray out;
        while (!rows.Eof()) {
            // Rows of plans kept from this group are dropped from every table that has a plan key,
            // not only from tb_Plan.
            if (planColumn >= 0 && keptFrom.contains(rows.FieldAsString(planColumn))) {
                rows.Next();
                continue;
            }
            QJsonArray row;
            for (int column = 0; column < table.columns.size(); ++column) {
                QString text = rows.FieldAsString(column);
                if (column == musicColumn || column == chimeColumn) text = musicOf(text);
                row.append(text);
            }
            out.append(row);
            rows.Next();
        }
        tables.insert(table.name, QJsonObject{{QStringLiteral("columns"), QJsonArray::fromStringList(table.columns)},
                                              {QStringLiteral("rows"), out}});
    }
    // The hash covers the settings and the file and folder indexes as well as the tables, so a
    // change to any of them gives a new bundle hash.
    built.content = QJsonObject{{QStringLiteral("format"), kFormat},
                                {QStringLiteral("tables"), tables},
                                {QStringLiteral("settings"), settings},
                                {QStringLiteral("files"), files},
                                {QStringLiteral("folders"), folders}};
    built.hash = HashOf(built.content);
    return built;
}

// Checks a received bundle and fills *out only when every check passes; otherwise it sets
// *problem, returns false and leaves *out untouched. The files index is read first because folder
// members and table references are checked against it.
bool Parse(const QJsonObject& content, Parsed* out, QString* problem)
{
    const auto refuse = [problem](const QString& why) {
        *problem = QStringLiteral("中心的方案无法使用：") + why;
        return false;
    };
    // Any format other than kFormat is refused before anything else is read.
    if (content.value(QStringLiteral("format")).toInt() != kFormat) return refuse(QStringLiteral("格式版本不符"));
    Parsed parsed;
    const QJsonObject files = content.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject file = it.value().toObject();
        // Only the last path part of a sent name is kept, so a name cannot point into another
        // folder.
        const QString name = QFileInfo(file.value(QStringLiteral("name")).toString()).fileName();
        // A missing or non-numeric size reads as -1 and is refused, and so is a size above
        // kMaxFileSize.
        const qint64 size = file.value(QStringLiteral("size")).toInteger(-1);
        if (!IsHash(it.key()) || name.isEmpty() || size < 0 || size > kMaxFileSize)
            return refuse(QStringLiteral("音乐文件条目无效"));
        parsed.fileNames.insert(it.key(), name);
        parsed.fileSizes.insert(it.key(), size);
    }
    const QJsonObject folders = content.value(QStringLiteral("folders")).toObject();
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (!IsHash(it.key())) return refuse(QStringLiteral("文件夹条目无效"));
        QStringList members;
        for (const QJsonValue& member : it.value().toArray()) {
            // Every member of a folder must appear in the files index.
            if (!parsed.fileNames.contains(member.toString())) return refuse(QStringLiteral("文件夹中的音乐未列出"));
            members << member.toString();
        }
        parsed.folders.insert(it.key(), members);
    }
    const QJsonObject tables = content.value(QStringLiteral("tables")).toObject();
    // tb_Plan is required; the other known tables may be absent.
    if (!tables.contains(QStringLiteral("tb_Plan"))) return refuse(QStringLiteral("没有计划表"));
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        const auto known = std::find_if(Tables().begin(), Tables().end(), [&](const Table& t) { return t.name == it.key(); });
        if (known == Tables().end()) return refuse(QStringLiteral("未知的表 ") + it.key().left(40));
        const QJsonObject table = it.value().toObject();
        const QJsonArray columns = table.value(QStringLiteral("columns")).toArray();
        QSet<QString> seen;
        for (const QJsonValue& column : columns) {
            // A table may send fewer columns than Tables lists, in any order, but no unknown or
            // repeated column.
            if (!known->columns.contains(column.toString()) || seen.contains(column.toString()))
                return refuse(QStringLiteral("表 %1 的列无效").arg(it.key()));
            seen.insert(column.toString());
        }
        // music only acts as a flag: it is non-negative for tables with a music or chime column,
        // and other tables skip the per-value reference checks.
        const int music = known->columns.contains(kMusicColumn) || known->columns.contains(kChimeColumn)
                              ? static_cast<int>(columns.size())
                              : -1;
        for (const QJsonValue& value : table.value(QStringLiteral("rows")).toArray()) {
            const QJsonArray row = value.toArray();
            // Every row must be an array as long as the sent column list; ApplyStatements relies
            // on this when it pairs values with columns.
            if (!value.isArray() || row.size() != columns.size()) return refuse(QStringLiteral("表 %1 的行无效").arg(it.key()));
            for (int n = 0; n < row.size(); ++n) {
                // Values must be strings or null; numbers, booleans, arrays and objects are
                // refused.
                if (!row[n].isString() && !row[n].isNull()) return refuse(QStringLiteral("表 %1 的值无效").arg(it.key()));
                if (music < 0) continue;
                const QString text = row[n].toString(), column = columns[n].toString();
                if (column != kMusicColumn && column != kChimeColumn) continue;
                // A reference with either prefix must name a listed file or folder; text without a
                // prefix, such as a plain path, passes unchecked.
                if (text.startsWith(kMusicPrefix) && !parsed.fileNames.contains(text.mid(kMusicPrefix.size())))
                    return refuse(QStringLiteral("计划的音乐未列出"));
                if (text.startsWith(kFolderPrefix) && !parsed.folders.contains(text.mid(kFolderPrefix.size())))
                    return refuse(QStringLiteral("计划的文件夹未列出"));
            }
        }
    }
    parsed.tables = tables;
    parsed.settings = content.value(QStringLiteral("settings")).toObject();
    *out = parsed;
    return true;
}

// Builds the statements that replace the local tables with the bundle's. Every known table is
// emptied first, so a table the bundle lacks ends up empty, and then each sent row is inserted.
// Expects a bundle that passed Parse; the caller runs the statements.
std::vector<SqlStatement> ApplyStatements(const Parsed& bundle, const std::function<QString(const QString& sha)>& musicPath,
                                          const std::function<QString(const QString& key)>& folderPath)
{
    std::vector<SqlStatement> statements;
    for (const Table& table : Tables()) {
        statements.push_back({QStringLiteral("DELETE FROM ") + table.name, {}});
        const QJsonObject rows = bundle.tables.value(table.name).toObject();
        QStringList columns;
        for (const QJsonValue& column : rows.value(QStringLiteral("columns")).toArray()) columns << column.toString();
        if (columns.isEmpty()) continue;
        QStringList marks;
        // One placeholder per sent column, so values are bound rather than written into the SQL
        // text.
        for (qsizetype n = 0; n < columns.size(); ++n) marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        for (const QJsonValue& value : rows.value(QStringLiteral("rows")).toArray()) {
            SqlParams params;
            const QJsonArray row = value.toArray();
            for (qsizetype n = 0; n < row.size(); ++n) {
                // A JSON null is bound as a null QVariant instead of as text.
                if (row[n].isNull()) {
                    params << QVariant();
                    continue;
                }
                QString text = row[n].toString();
                // Music and chime references go through the caller's callbacks to local paths;
                // other columns, and references without a prefix, are inserted as sent.
                if (columns[n] == kMusicColumn || columns[n] == kChimeColumn) {
                    if (text.startsWith(kMusicPrefix)) text = musicPath(text.mid(kMusicPrefix.size()));
                    else if (text.startsWith(kFolderPrefix)) text = folderPath(text.mid(kFolderPrefix.size()));
                }
                params << text;
            }
            statements.push_back({insert, params});
        }
    }
    return statements;
}

}  // namespace FollowBundle
