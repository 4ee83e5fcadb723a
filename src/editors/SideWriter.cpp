/*
 * Builds insert and update statements for one side list from its Table description and hands each
 * to PlanLists::Write with a record of the change: the action word plus the list's noun, the old
 * values (empty for an add) and the new ones, joined by spaces.
 */
#include "SideWriter.h"

#include "PlanLists.h"
#include "ResultTable.h"
#include "RowId.h"
#include "SqliteHelper.h"
#include "Words.h"

SideWriter::SideWriter(SqliteHelper& store, PlanLists& lists, Table table)
    : store_(store), lists_(lists), table_(std::move(table))
{
}

QString SideWriter::Add(const QStringList& values, bool* added)
{
    *added = false;
    // Table and field names are the program's own; the values are bound.
    SqlParams params{values.value(0), Status::Enabled};
    for (qsizetype i = 1; i < values.size(); ++i) params << values[i];
    const QString fields = QStringList{table_.nameField, QStringLiteral("Status")}.join(QStringLiteral(", ")) +
                           QStringLiteral(", ") + table_.fields.join(QStringLiteral(", "));
    QStringList marks;
    // One mark per bound value; for tb_Workday this gives insert into tb_Workday(WorkdayName,
    // Status, WorkDate, FollowWeekday ) values(?,?,?,?).
    for (qsizetype i = 0; i < params.size(); ++i) marks << QStringLiteral("?");
    const bool ok = lists_.Write({{SqlLines({QStringLiteral(" insert into ") + table_.name,
                                             QStringLiteral("(") + fields + QStringLiteral(" )"),
                                             QStringLiteral(" values(") + marks.join(QLatin1Char(',')) + QStringLiteral(")")}),
                                   params}},
                                 {QStringLiteral("添加") + table_.noun, QString(), values.join(QLatin1Char(' '))});
    if (!ok) return QStringLiteral("添加失败！");
    *added = true;
    return QStringLiteral("添加成功！");
}

QString SideWriter::Update(const QString& id, const QStringList& values)
{
    const auto number = RowId(id);
    QStringList sets{QStringLiteral(" ") + table_.nameField + QStringLiteral(" = ?")};
    for (const QString& field : table_.fields) sets << QStringLiteral(",") + field + QStringLiteral(" = ?");
    SqlParams params;
    for (const QString& value : values) params << value;
    // The ID goes last for the where clause; the -1 never reaches the store, since a bad ID stops
    // the write below.
    params << number.value_or(-1);
    // The row as it was, for the record of changes.
    QStringList before;
    if (number) {
        ResultTable stored = store_.QueryTable(QStringLiteral("select %1, %2 from %3 where ID = ?")
                                                   .arg(table_.nameField, table_.fields.join(QStringLiteral(", ")), table_.name),
                                               kDatabasePath, {*number});
        // Reads the name plus each field, fields.size() + 1 columns, from the row found; a row
        // that is gone leaves `before` empty, which refuses the update.
        for (int column = 0; !stored.Eof() && column <= table_.fields.size(); ++column) before << stored.FieldAsString(column);
    }
    std::vector<int> changed;
    const bool ok = number && !before.isEmpty() &&
                    lists_.Write({{SqlLines({QStringLiteral(" update ") + table_.name + QStringLiteral(" set "),
                                             sets.join(QString()), QStringLiteral(" where ID = ?")}),
                                   params}},
                                 {QStringLiteral("修改") + table_.noun, before.join(QLatin1Char(' ')), values.join(QLatin1Char(' '))},
                                 &changed);
    // An empty `changed` or a zero at its front is also reported as failure.
    if (!ok || changed.empty() || changed.front() == 0) return QStringLiteral("修改失败！");
    return QString();
}
