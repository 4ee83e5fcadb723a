/*
 * Sets up the header columns of the list views for plans, holidays, make-up workdays and the run
 * log, and reads a plan back out of a plan-layout row. Each Define call clears and rebuilds every
 * column through one shared helper. The column order written here is what the index enums in the
 * header must match, and PlanRowAt depends on that match to read cells by PlanColumn index.
 */
#include "ColumnLayouts.h"

#include "PlanRow.h"
#include "uVirtualTreeHelper.h"

#include <initializer_list>

namespace {

// Replaces all columns of the table with the given ones, in list order, each with its caption,
// width and visibility.
void Define(TVirtualTreeAdapter& table, std::initializer_list<TableColumn> columns)
{
    // The clear and the additions sit between BeginUpdate and EndUpdate so the table takes them as
    // one change.
    table.BeginUpdate();
    table.ClearColumns();
    for (const TableColumn& column : columns) table.AddColumn(column.caption, column.width, column.visible);
    table.EndUpdate();
}

}  // namespace

void DefinePlanColumns(TVirtualTreeAdapter& table)
{
    // The order must follow PlanColumn: the ID and plan type columns are added hidden, but they
    // still take cells 1 and 2.
    Define(table, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 80, false},
                      {QStringLiteral("计划类型"), 120, false},
                      {QStringLiteral("计划状态"), 80, true},
                      {QStringLiteral("计划名称"), 150, true},
                      {QStringLiteral("播放日期"), 100, true},
                      {QStringLiteral("开始时间"), 100, true},
                      {QStringLiteral("结束时间"), 100, true},
                      {QStringLiteral("播放内容"), 270, true},
                      {QStringLiteral("开始限制日期"), 125, true},
                      {QStringLiteral("结束限制日期 "), 125, true},
                  });
}

void DefineHolidayColumns(TVirtualTreeAdapter& table)
{
    // The order follows HolidayColumn; only the ID column is hidden.
    Define(table, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 70, false},
                      {QStringLiteral("状态"), 70, true},
                      {QStringLiteral("节假日名称"), 150, true},
                      {QStringLiteral("开始日期"), 160, true},
                      {QStringLiteral("结束日期"), 160, true},
                  });
}

void DefineWorkdayColumns(TVirtualTreeAdapter& table)
{
    Define(table, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 70, false},
                      {QStringLiteral("状态"), 70, true},
                      {QStringLiteral("名称"), 150, true},
                      {QStringLiteral("日期"), 160, true},
                      {QStringLiteral("按…上课"), 160, true},
                  });
}

void DefineLogColumns(TVirtualTreeAdapter& table)
{
    // This is the plan layout with the creation moment inserted at cell 2, which is why LogColumn
    // shifts every plan field one place to the right.
    Define(table, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 80, false},
                      {QStringLiteral("消息生成时间"), 135, true},
                      {QStringLiteral("计划类型"), 120, false},
                      {QStringLiteral("计划状态"), 110, true},
                      {QStringLiteral("计划名称"), 150, true},
                      {QStringLiteral("播放日期"), 100, true},
                      {QStringLiteral("开始时间"), 100, true},
                      {QStringLiteral("结束时间"), 100, true},
                      {QStringLiteral("播放内容"), 100, true},
                      {QStringLiteral("开始限制日期"), 125, true},
                      {QStringLiteral("结束限制日期 "), 125, true},
                  });
}

PlanRow PlanRowAt(const TVirtualTreeAdapter& table, int row)
{
    // Braced initialisation fills PlanRow's fields in declaration order, so this list must keep
    // that order; cell 0, the serial, is not part of a plan.
    const auto cell = [&](int column) { return table.GetCell(column, row); };
    return {cell(PlanColumn::ID),        cell(PlanColumn::PlanType), cell(PlanColumn::Status),
            cell(PlanColumn::PlanName),  cell(PlanColumn::PlayDate), cell(PlanColumn::BeginTime),
            cell(PlanColumn::EndTime),   cell(PlanColumn::MusicUrl), cell(PlanColumn::LimitBeginDate),
            cell(PlanColumn::LimitEndDate)};
}
