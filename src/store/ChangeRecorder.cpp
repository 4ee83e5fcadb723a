/*
 * Writes and reads the tb_Change record. Execute puts a change's insert in the same transaction as
 * the rows it describes. Note queues an insert on a one-thread pool and reports failures through
 * Failed, and OfDay reads one day back. Execute and Flush wait for that pool first, so rows get
 * IDs in the order the changes were made. A database without tb_Change makes every method pass the
 * record by instead of failing.
 */
#include "ChangeRecorder.h"

#include "Clock.h"
#include "ResultTable.h"
#include "SqliteError.h"

#include <QMetaObject>
#include <QPointer>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kBus = QStringLiteral("D-Bus");

}  // namespace

QString ChangeActor::LocalUser()
{
    // Without a passwd entry for the user ID, the numeric ID itself serves as the name.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(getuid());
}

ChangeActor ChangeActor::Window() { return {LocalUser(), QStringLiteral("窗口")}; }
ChangeActor ChangeActor::Bus() { return {LocalUser(), kBus}; }
ChangeActor ChangeActor::Web(const QString& address, const QString& account)
{
    return {account.isEmpty() ? QStringLiteral("网页管理") : account, QStringLiteral("网页 ") + address};
}

ChangeRecorder::ChangeRecorder(SqliteHelper& store, const Clock& clock, QObject* parent)
    : QObject(parent), store_(store), clock_(clock)
{
    // One thread runs the queued inserts one after another, in the order Note queued them.
    writer_.setMaxThreadCount(1);  // in the order they came
}

// Waits so that no queued insert still runs against store_ after this object is gone.
ChangeRecorder::~ChangeRecorder() { writer_.waitForDone(); }

SqlStatement ChangeRecorder::Insert(const ChangeActor& actor, const Change& change) const
{
    return {QStringLiteral("insert into tb_Change (ChangeTime, Who, Origin, What, ValueBefore, ValueAfter) values (?, ?, ?, ?, ?, ?)"),
            {clock_.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), actor.who, actor.origin, change.what, change.before,
             change.after}};
}

std::vector<qint64> ChangeRecorder::Execute(std::vector<SqlStatement> statements, const ChangeActor& actor,
                                            const Change& change, std::vector<int>* changed)
{
    // The events noted before it are recorded before it: the record keeps
    // the order things happened in.
    writer_.waitForDone();
    // Appended last, so the record is written only when every statement before it succeeds in the
    // same transaction.
    statements.push_back(Insert(actor, change));
    try {
        return store_.ExecuteTransaction(kDatabasePath, statements, changed);
    } catch (const std::exception& error) {
        // Any error other than a missing tb_Change is passed to the caller. For that one error,
        // the statements run again without the record.
        if (!SqliteError::IsMissingTable(error, kTable)) throw;
    }
    statements.pop_back();
    return store_.ExecuteTransaction(kDatabasePath, statements, changed);
}

void ChangeRecorder::Note(const ChangeActor& actor, const Change& change)
{
    // Built on the caller's thread, so ChangeTime is when the event was noted, not when the pool
    // writes it.
    const SqlStatement insert = Insert(actor, change);
    QPointer<ChangeRecorder> self(this);
    writer_.start([this, self, insert] {
        QString failure;
        try {
            store_.ExecuteTransaction(kDatabasePath, {insert});
        } catch (const std::exception& error) {
            if (!SqliteError::IsMissingTable(error, kTable)) failure = SqliteError::TextOf(error);
        }
        if (failure.isEmpty()) return;
        // Failed is emitted on this object's thread. self is checked in case the recorder was
        // destroyed before the queued call runs.
        QMetaObject::invokeMethod(
            this, [self, failure] { if (self) emit self->Failed(QStringLiteral("变更记录无法写入：") + failure); },
            Qt::QueuedConnection);
    });
}

void ChangeRecorder::Flush() { writer_.waitForDone(); }

std::vector<ChangeRow> ChangeRecorder::OfDay(const QDate& day)
{
    std::vector<ChangeRow> rows;
    const QString from = day.toString(QStringLiteral("yyyy-MM-dd"));
    // Comparing text over the half-open range [day, next day) works because yyyy-MM-dd HH:mm:ss
    // sorts in time order.
    const QString to = day.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    try {
        ResultTable result = store_.QueryTable(
            QStringLiteral("select ID, ChangeTime, Who, Origin, What, ValueBefore, ValueAfter from tb_Change "
                           "where ChangeTime >= ? and ChangeTime < ? order by ID"),
            kDatabasePath, {from, to});
        for (; !result.Eof(); result.Next()) {
            const auto field = [&](const char* name) { return result.FieldAsString(QLatin1String(name)); };
            rows.push_back({field("ID").toLongLong(), field("ChangeTime"), field("Who"), field("Origin"), field("What"),
                            field("ValueBefore"), field("ValueAfter")});
        }
    } catch (const std::exception& error) {
        if (!SqliteError::IsMissingTable(error, kTable)) throw;
    }
    return rows;
}
