#pragma once

#include "ChangeRecorder.h"
#include "PlanRow.h"
#include "PlanRule.h"
#include "PlanValues.h"
#include "SqliteHelper.h"

#include <QSet>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

class PlanLists;

// Checks a plan's common fields and writes plans to tb_Plan: add with the
// duplicate-name check, change by ID. The caller reads the lists again.
class PlanWriter {
public:
    PlanWriter(SqliteHelper& store, PlanLists& lists);

    // The name check, common to every kind: the trimmed name, or a failure.
    static std::variant<QString, CheckFailure> CheckName(const QString& text);
    // Music, times and date range; fills the five common values.
    static std::optional<CheckFailure> ValidateCommonFields(const PlanInput& input, PlanValues& values);
    // A broken plan rule as the status line says it: "提示: …！".
    static QString StatusText(const PlanRule::Broken& broken);

    // Whether a listed plan of the kind and timetable has that name.
    bool PlanNameExists(const QString& kind, const QString& planName, const QString& scheme = QString());
    // NameKey of every listed plan.
    QSet<QString> ListedNames();
    static QString NameKey(const QString& kind, const QString& name, const QString& scheme);
    // Whether the plan has a speech row; false in a file without the table.
    bool HasSideRow(const QString& table, qint64 planId);
    // Gives the status line: "提示: 添加成功！", "提示: 添加失败！" or the
    // duplicate-name message; `added` tells whether the plan was stored.
    // `id` (when given) gets the new plan's ID.
    QString AddPlan(const QString& kind, const PlanValues& values, bool* added, QString* id = nullptr);
    // 批量添加: every plan in one transaction, or none. Gives, for each plan,
    // why it cannot be added (empty when it can); nothing is written unless
    // all can. `added` tells whether they were stored.
    QStringList AddPlans(const QString& kind, const std::vector<PlanValues>& plans, bool* added);
    // Plans read from a file, each with its own kind and status, in one
    // transaction; gives each plan's problem as AddPlans does.
    // `first` runs before them in the same transaction (a timetable the
    // plans belong to, made with them); `what` names the change.
    QStringList ImportPlans(const std::vector<PlanRow>& plans, bool* added, const std::vector<SqlStatement>& first = {},
                            const QString& what = QStringLiteral("导入计划"));
    // False when no plan has that ID or the write failed.
    bool UpdatePlan(const QString& kind, const QString& id, const PlanValues& values);

    // The statements that add the plan (and its output, speech and timetable rows).
    static std::vector<SqlStatement> AddStatements(const QString& kind, const PlanValues& v,
                                                   const QString& status = QStringLiteral("已启用"));

private:
    // The statements and the change's record in one transaction.
    bool Write(const std::vector<SqlStatement>& statements, const Change& change, std::vector<qint64>* ids = nullptr);

    SqliteHelper& store_;
    PlanLists& lists_;
};
