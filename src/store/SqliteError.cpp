/*
 * Turns a store failure into the user's one-line text: a Chinese cause chosen from the primary
 * result code, then the detail with its line breaks flattened. The static helpers take any
 * std::exception, so callers can tell transient, missing-table and other failures apart without
 * knowing whether the store threw it.
 */
#include "SqliteError.h"

#include <sqlite3.h>

QString SqliteError::OneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.simplified();
}

QString SqliteError::Cause(int code)
{
    // Masking keeps only the primary code, so an extended code such as SQLITE_IOERR_READ (266)
    // reads as SQLITE_IOERR (266 & 0xff = 10).
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("数据库被其他程序锁定");
    case SQLITE_READONLY:
    case SQLITE_PERM: return QStringLiteral("数据目录只读");
    case SQLITE_FULL: return QStringLiteral("磁盘已满");
    case SQLITE_IOERR: return QStringLiteral("磁盘读写出错");
    case SQLITE_CANTOPEN: return QStringLiteral("无法打开数据库文件");
    case SQLITE_NOTADB: return QStringLiteral("数据库文件无法读取（文件损坏或密钥不对）");
    case SQLITE_CORRUPT: return QStringLiteral("数据库文件已损坏");
    case SQLITE_CONSTRAINT: return QStringLiteral("数据库记录冲突");
    case SQLITE_ERROR: return QStringLiteral("数据库语句出错（可能缺少数据表）");
    default: return QStringLiteral("数据库操作失败");
    }
}

QString SqliteError::Text() const
{
    // A failure of the program's own (a field not in a result) has no cause to add.
    if (code_ == 0) return OneLine(detail_);
    return Cause(code_) + QStringLiteral("：") + OneLine(detail_);
}

bool SqliteError::Transient() const
{
    switch (code_) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
        return true;
    default:
        return false;
    }
}

QString SqliteError::TextOf(const std::exception& error)
{
    if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error)) return sqlite->Text();
    return OneLine(QString::fromUtf8(error.what()));
}

bool SqliteError::IsTransient(const std::exception& error)
{
    if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error)) return sqlite->Transient();
    // A failure from outside the store, such as a failed allocation, counts as worth retrying.
    return true;
}

bool SqliteError::IsMissingTable(const std::exception& error, const QString& table)
{
    const auto* sqlite = dynamic_cast<const SqliteError*>(&error);
    // This relies on SQLite's own message, which the store's detail text carries after the
    // statement.
    return sqlite && sqlite->Detail().contains(QStringLiteral("no such table: ") + table);
}
