#pragma once

#include "CipherKey.h"
#include "ResultTable.h"

#include <QString>
#include <QVariant>
#include <initializer_list>
#include <vector>

class MessageBoxes;

// Values bound to the statement's "?" placeholders, in order: a QString is
// bound as text, an integer as an integer, a null QVariant as NULL.
using SqlParams = QList<QVariant>;

// One statement with its values.
struct SqlStatement {
    QString sql;
    SqlParams params;
};

// Joins statement lines, each followed by CR LF (the last one too).
QString SqlLines(std::initializer_list<QString> lines);

// The only road to the database. Every call opens the file, applies the key,
// runs exactly one statement and closes the file again.
class SqliteHelper {
public:
    // `programDir` is the directory relative paths are resolved against;
    // those under "Data" resolve under `dataDir` when it is given.
    SqliteHelper(QString programDir, QByteArray passphrase, MessageBoxes& boxes, QString dataDir = {});

    // The program directory joined with `relativePath` ("\" is accepted);
    // a path under "Data" lies in the Data folder.
    QString AppRelativePath(const QString& relativePath) const;

    // Runs a select; throws SqliteError on any failure.
    ResultTable QueryTable(const QString& sql, const QString& relativeDbPath, const SqlParams& params = {});
    // True when the select gives at least one row; throws like QueryTable.
    bool QueryHasRows(const QString& sql, const QString& relativeDbPath, const SqlParams& params = {});
    // Runs an insert, update or delete. A failure to open throws; a failure of
    // the statement is shown in a plain message window and gives false.
    // `changedRows`, when given, receives the number of rows the statement changed.
    bool ExecuteSql(const QString& sql, const QString& relativeDbPath, const SqlParams& params = {},
                    int* changedRows = nullptr);

    // Runs the statements in one transaction: all of them land or none does.
    // Throws SqliteError on any failure and shows nothing, for callers that
    // must not wait for someone to answer a box. Gives, for each statement,
    // the last inserted row ID after it; with `changed`, also how many rows
    // each statement changed.
    std::vector<qint64> ExecuteTransaction(const QString& relativeDbPath, const std::vector<SqlStatement>& statements,
                                           std::vector<int>* changed = nullptr);

    // How long a call waits for another program's lock on the file.
    static constexpr int kBusyTimeoutMs = 200;

    // The description of an SQLite result code.
    static QString CodeDescription(int code);

private:
    class Connection;

    QString programDir_;
    QString dataDir_;
    CipherKey key_;
    MessageBoxes& boxes_;
};

// The relative path of the plan database, as every caller names it.
inline const QString kDatabasePath = QStringLiteral("Data\\Data.dll");
// The last second the scheduler checked, kept beside the database.
inline const QString kHeartbeatPath = QStringLiteral("Data\\jiyin.alive");
// Runs the store could not take before the program ended, for the next start.
inline const QString kKeptRunsPath = QStringLiteral("Data\\pending-runs.json");
// The shuffled orders of the plans whose music is a folder.
inline const QString kFolderPlaylistsPath = QStringLiteral("Data\\folder-playlists.json");
