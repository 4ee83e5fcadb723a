/*
 * Every store call goes through here. It resolves the file path, opens the file without creating
 * it, applies the key, compiles one statement with its bound values, steps it and closes again,
 * with each resource released by a scope guard. Selects come back as a ResultTable of typed
 * values. Plain changes report their failure in a message box, while a transaction throws instead.
 * A failure's detail text holds the stage, the code, its description, the statement and SQLite's
 * message, separated by carriage returns that SqliteError::Text later flattens.
 */
#include "SqliteHelper.h"

#include "MessageBoxes.h"
#include "SqliteError.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

QString FromUtf16(const void* text)
{
    // A null pointer gives an empty QString; otherwise the text is read up to its terminating
    // zero.
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

// The detailed error for a stage, as the store reports it.
QString DetailedError(sqlite3* db, const QString& stage, const QString& sql)
{
    const int code = db ? sqlite3_errcode(db) : 0;
    // With no connection, or no error recorded on it, the stage alone is the detail.
    if (code == 0) return stage;
    // Concatenated, not QString::arg: the statement text may hold '%'.
    return stage + QStringLiteral(".\rError [") + QString::number(code) + QStringLiteral("]: ") +
           SqliteHelper::CodeDescription(code) + QStringLiteral(".\r\"") + sql + QStringLiteral("\": ") +
           QString::fromUtf8(sqlite3_errmsg(db));
}

// The failure of a stage, with the connection's result code.
SqliteError Failure(sqlite3* db, const QString& stage, const QString& sql)
{
    return SqliteError(DetailedError(db, stage, sql), db ? sqlite3_errcode(db) : 0);
}

// Finalises a compiled statement when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, const SqlParams& params)
    {
        // No tail pointer is asked for, so only the first statement in the text is compiled and
        // anything after it is ignored.
        const int rc = sqlite3_prepare16_v2(db, sql.utf16(), -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) throw Failure(db, QStringLiteral("Error executing SQL"), sql);
        // SQLite reports success but gives no statement when the text is empty or only a comment;
        // that case is a failure here too.
        if (!stmt_) throw Failure(db, QStringLiteral("Could not prepare SQL statement"), sql);
        for (int i = 0; i < params.size(); ++i) {
            // SQLite counts placeholders from 1, so params[0] fills the first "?".
            if (Bind(i + 1, params[i]) != SQLITE_OK)
                throw Failure(db, QStringLiteral("Error executing SQL"), sql);
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }

private:
    int Bind(int index, const QVariant& value)
    {
        if (value.isNull()) return sqlite3_bind_null(stmt_, index);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            // Every integer width is bound as a 64-bit integer.
            return sqlite3_bind_int64(stmt_, index, value.toLongLong());
        default: {
            // Any other type, doubles and booleans included, is bound as its toString() text.
            const QString text = value.toString();
            // The length is in bytes, two per UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
            // text before the local QString is destroyed.
            return sqlite3_bind_text16(stmt_, index, text.utf16(), static_cast<int>(text.size() * 2),
                                       SQLITE_TRANSIENT);
        }
        }
    }

    sqlite3_stmt* stmt_ = nullptr;
};

ResultTable::Value ColumnValue(sqlite3_stmt* stmt, int column)
{
    // Each value keeps its storage class: integers as qint64, reals as double, text as QString,
    // blobs as QByteArray and NULL as std::monostate.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return FromUtf16(sqlite3_column_text16(stmt, column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        // An empty blob may give a null pointer with a count of 0, which still yields an empty
        // array.
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return std::monostate{};
    }
}

}  // namespace

// One open, keyed database file; closed when it goes out of scope.
class SqliteHelper::Connection {
public:
    Connection(const QString& fullPath, const QByteArray& key)
    {
        const QByteArray path = fullPath.toUtf8();
        // No SQLITE_OPEN_CREATE: a missing file is an open failure, never a new empty file.
        const int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const QString text = db_ ? QStringLiteral("Failed to open database \"%1\" : %2")
                                           .arg(fullPath, QString::fromUtf8(sqlite3_errmsg(db_)))
                                     : QStringLiteral("Failed to open database \"%1\" : unknown error").arg(fullPath);
            // The handle is closed even on failure, since SQLite may have allocated one; closing a
            // null handle does nothing.
            sqlite3_close(db_);
            throw SqliteError(text, rc);
        }
        // The key is applied before any statement runs, so every later read and write on this
        // handle goes through it.
        if (sqlite3_key(db_, key.constData(), static_cast<int>(key.size())) != SQLITE_OK) {
            // The failure is built before the close, while the handle still holds its error.
            SqliteError failure = Failure(db_, QStringLiteral("Cannot encrypt database"), QString());
            sqlite3_close(db_);
            throw failure;
        }
        // A brief lock by another program (a backup, a virus scanner) is
        // waited out, not reported at once.
        sqlite3_busy_timeout(db_, SqliteHelper::kBusyTimeoutMs);
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

QString SqlLines(std::initializer_list<QString> lines)
{
    QString text;
    // The last line gets its CR LF too, so {"a", "b"} becomes "a\r\nb\r\n".
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

SqliteHelper::SqliteHelper(QString programDir, QByteArray passphrase, MessageBoxes& boxes, QString dataDir)
    : programDir_(std::move(programDir)), dataDir_(std::move(dataDir)), key_(std::move(passphrase)), boxes_(boxes)
{
}

QString SqliteHelper::AppRelativePath(const QString& relativePath) const
{
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString dir = programDir_;
    // Only the exact prefix "Data/" is redirected. With dataDir "D", "Data\Data.dll" becomes
    // "D/Data.dll". With no dataDir and programDir "P", it becomes "P/Data/Data.dll".
    if (!dataDir_.isEmpty() && relative.startsWith(QLatin1String("Data/"))) {
        dir = dataDir_;
        relative = relative.mid(5);
    }
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir + relative;
}

ResultTable SqliteHelper::QueryTable(const QString& sql, const QString& relativeDbPath, const SqlParams& params)
{
    const QString fullPath = AppRelativePath(relativeDbPath);
    // The key is looked up by the resolved full path, not the relative one.
    Connection db(fullPath, key_.KeyFor(fullPath));
    Statement stmt(db.get(), sql, params);

    QStringList columns;
    std::vector<ResultTable::Row> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        // A lock still held after the busy timeout ends the query with SQLITE_BUSY, which
        // SqliteError treats as transient.
        if (rc == SQLITE_BUSY) throw SqliteError(QStringLiteral("Could not prepare SQL statement"), SQLITE_BUSY);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(stmt.get());
            throw Failure(db.get(), QStringLiteral("Could not retrieve data"), sql);
        }
        const int count = sqlite3_column_count(stmt.get());
        // Column names are taken from the first row only. A select that returns no rows therefore
        // gives a table with no columns as well as no rows.
        if (columns.isEmpty()) {
            for (int c = 0; c < count; ++c) columns << FromUtf16(sqlite3_column_name16(stmt.get(), c));
        }
        ResultTable::Row row;
        row.reserve(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) row.push_back(ColumnValue(stmt.get(), c));
        rows.push_back(std::move(row));
    }
    return ResultTable(std::move(columns), std::move(rows));
}

bool SqliteHelper::QueryHasRows(const QString& sql, const QString& relativeDbPath, const SqlParams& params)
{
    // Every row is read and kept before the count is taken.
    return QueryTable(sql, relativeDbPath, params).RowCount() > 0;
}

bool SqliteHelper::ExecuteSql(const QString& sql, const QString& relativeDbPath, const SqlParams& params,
                              int* changedRows)
{
    // This is zeroed first, so a failed statement leaves 0 rather than an old count.
    if (changedRows) *changedRows = 0;
    const QString fullPath = AppRelativePath(relativeDbPath);
    Connection db(fullPath, key_.KeyFor(fullPath));  // open failures propagate
    try {
        Statement stmt(db.get(), sql, params);
        // Only one step is taken. A statement that returns a row gives SQLITE_ROW rather than
        // SQLITE_DONE, and so counts as a failure.
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            sqlite3_reset(stmt.get());
            throw Failure(db.get(), QStringLiteral("Error executing SQL statement"), sql);
        }
        if (changedRows) *changedRows = sqlite3_changes(db.get());
        return true;
    } catch (const SqliteError& error) {
        boxes_.ShowPlain(error.Text());
        return false;
    }
}

std::vector<qint64> SqliteHelper::ExecuteTransaction(const QString& relativeDbPath,
                                                    const std::vector<SqlStatement>& statements, std::vector<int>* changed)
{
    const QString fullPath = AppRelativePath(relativeDbPath);
    Connection db(fullPath, key_.KeyFor(fullPath));
    // Runs one statement to completion; any result other than SQLITE_DONE throws with the
    // connection's error.
    const auto run = [&db](const QString& sql, const SqlParams& params) {
        Statement stmt(db.get(), sql, params);
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            sqlite3_reset(stmt.get());
            throw Failure(db.get(), QStringLiteral("Error executing SQL statement"), sql);
        }
    };
    std::vector<qint64> ids;
    if (changed) changed->clear();
    // begin immediate takes the write lock at the start, so a competing writer makes the call fail
    // before any statement runs. Because it sits outside the try, a failed begin needs no
    // rollback.
    run(QStringLiteral("begin immediate"), {});
    try {
        for (const SqlStatement& statement : statements) {
            run(statement.sql, statement.params);
            // After a statement that inserts nothing, this repeats the ID of the last insert on
            // this connection, or 0 when there has been none.
            ids.push_back(sqlite3_last_insert_rowid(db.get()));
            if (changed) changed->push_back(sqlite3_changes(db.get()));
        }
        // A failing commit is caught below and rolled back like any statement's failure.
        run(QStringLiteral("commit"), {});
    } catch (...) {
        // The rollback's own result is ignored, so the first failure is the one rethrown.
        sqlite3_exec(db.get(), "rollback", nullptr, nullptr, nullptr);
        throw;
    }
    // With no statements, an empty transaction is committed and the list comes back empty.
    return ids;
}

QString SqliteHelper::CodeDescription(int code)
{
    // The code is matched exactly as given, so an extended code not listed here falls to the
    // unknown text.
    switch (code) {
    case 0: return QStringLiteral("Successful result");
    case 1: return QStringLiteral("SQL error or missing database");
    case 2: return QStringLiteral("An internal logic error in SQLite");
    case 3: return QStringLiteral("Access permission denied");
    case 4: return QStringLiteral("Callback routine requested an abort");
    case 5: return QStringLiteral("The database file is locked");
    case 6: return QStringLiteral("A table in the database is locked");
    case 7: return QStringLiteral("A malloc() failed");
    case 8: return QStringLiteral("Attempt to write a readonly database");
    case 9: return QStringLiteral("Operation terminated by sqlite3_interrupt()");
    case 10: return QStringLiteral("Some kind of disk I/O error occurred");
    case 11: return QStringLiteral("The database disk image is malformed");
    case 12: return QStringLiteral("(Internal Only) Table or record not found");
    case 13: return QStringLiteral("Insertion failed because database is full");
    case 14: return QStringLiteral("Unable to open the database file");
    case 15: return QStringLiteral("Database lock protocol error");
    case 16: return QStringLiteral("Database is empty");
    case 17: return QStringLiteral("The database schema changed");
    case 18: return QStringLiteral("Too much data for one row of a table");
    case 19: return QStringLiteral("Abort due to contraint violation");
    case 20: return QStringLiteral("Data type mismatch");
    case 21: return QStringLiteral("Library used incorrectly");
    case 22: return QStringLiteral("Uses OS features not supported on host");
    case 23: return QStringLiteral("Authorization denied");
    case 24: return QStringLiteral("Auxiliary database format error");
    case 25: return QStringLiteral("2nd parameter to sqlite3_bind out of range");
    case 26: return QStringLiteral("File opened that is not a database file");
    case 100: return QStringLiteral("sqlite3_step() has another row ready");
    case 101: return QStringLiteral("sqlite3_step() has finished executing");
    default: return QStringLiteral("Unknown SQLite Error Code \"%1\"").arg(code);
    }
}
