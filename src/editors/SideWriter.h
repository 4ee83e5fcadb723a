#pragma once

#include <QString>
#include <QStringList>

class PlanLists;
class SqliteHelper;

// The one writer shape of the side lists (holidays, make-up workdays): a row
// is added enabled, or changed by its ID; the caller reads the list again.
// The texts are the lists' own: "添加成功！", "添加失败！", "修改失败！".
class SideWriter {
public:
    struct Table {
        QString name;         // "tb_Holiday"
        QString noun;         // "节假日", as the record of changes names it
        QString nameField;    // the row's name, written before the status
        QStringList fields;   // the others, in the values' order after the name
    };
    // Writes through `lists`, which records each change.
    SideWriter(SqliteHelper& store, PlanLists& lists, Table table);

    // `values`: the name, then the other fields. "添加成功！" (and `added`)
    // or "添加失败！".
    QString Add(const QStringList& values, bool* added);
    // Empty when the row was changed; else "修改失败！" (the ID is not a
    // row's, the row is gone, the write failed).
    QString Update(const QString& id, const QStringList& values);

private:
    SqliteHelper& store_;
    PlanLists& lists_;
    Table table_;
};
