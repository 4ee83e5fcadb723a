#include "ColumnLayouts.h"

#include "PlanRow.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <initializer_list>

namespace {

void Define(TVirtualTreeAdapter& table, std::initializer_list<TableColumn> columns)
{
    table.BeginUpdate();
    table.ClearColumns();
    for (const TableColumn& column : columns) table.AddColumn(column.caption, column.width, column.visible);
    table.EndUpdate();
}

}  // namespace

void DefinePlanColumns(TVirtualTreeAdapter& table)
{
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
                      {QStringLiteral("输出"), 150, true},
                      {QStringLiteral("开始限制日期"), 125, true},
                      {QStringLiteral("结束限制日期 "), 125, true},
                      {QStringLiteral("Output"), 0, false},
                      {QStringLiteral("Channel"), 0, false},
                      {QStringLiteral("FadeOutSeconds"), 0, false},
                      {QStringLiteral("Chime"), 0, false},
                  });
}

void DefineHolidayColumns(TVirtualTreeAdapter& table)
{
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

ResultTable QueryPlans(SqliteHelper& store, const QString& whereAndOrder, const SqlParams& params)
{
    try {
        return store.QueryTable(SqlLines({QStringLiteral(" select p.*, '' as OutputText, o.Output as Output, o.Channel as Channel, "),
                                          QStringLiteral(" o.FadeOutSeconds as FadeOutSeconds, o.Chime as Chime "),
                                          QStringLiteral(" from tb_Plan p left join tb_PlanOutput o on o.PlanID = p.ID ")}) +
                                    whereAndOrder,
                                kDatabasePath, params);
    } catch (const std::exception& error) {
        if (!SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanOutput"))) throw;
    }
    // A file without the outputs table (delivered so, and in a folder that
    // cannot take it): every plan rings the default output.
    return store.QueryTable(SqlLines({QStringLiteral(" select p.*, '' as OutputText, '' as Output, '' as Channel, "),
                                      QStringLiteral(" '' as FadeOutSeconds, '' as Chime "), QStringLiteral(" from tb_Plan p ")}) +
                                whereAndOrder,
                            kDatabasePath, params);
}

const std::vector<const char*>& PlanFields()
{
    static const std::vector<const char*> fields = {
        "ID",           "PlanType",       "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl",
        "OutputText",   "LimitBeginDate", "LimitEndDate", "Output",   "Channel",  "FadeOutSeconds", "Chime"};
    return fields;
}

QString OutputText(const QString& output, const QString& channel)
{
    QString text = output.isEmpty() ? kDefaultOutput : output;
    if (channel == Channel::Left || channel == Channel::Right) text += QStringLiteral("（") + channel + QStringLiteral("）");
    return text;
}

void FillOutputTexts(TVirtualTreeAdapter& table)
{
    table.BeginUpdate();
    for (int row = 0; row < table.RowCount(); ++row)
        table.SetCell(PlanColumn::OutputText, row,
                      OutputText(table.GetCell(PlanColumn::Output, row), table.GetCell(PlanColumn::Channel, row)));
    table.EndUpdate();
}

PlanRow PlanRowAt(const TVirtualTreeAdapter& table, int row)
{
    const auto cell = [&](int column) { return table.GetCell(column, row); };
    return {cell(PlanColumn::ID),        cell(PlanColumn::PlanType), cell(PlanColumn::Status),
            cell(PlanColumn::PlanName),  cell(PlanColumn::PlayDate), cell(PlanColumn::BeginTime),
            cell(PlanColumn::EndTime),   cell(PlanColumn::MusicUrl), cell(PlanColumn::LimitBeginDate),
            cell(PlanColumn::LimitEndDate), cell(PlanColumn::Output), cell(PlanColumn::Channel),
            cell(PlanColumn::FadeOutSeconds), cell(PlanColumn::Chime)};
}

PlanRow PlanRowOf(const ResultTable& result)
{
    const auto field = [&](const char* name) { return result.FieldAsString(QLatin1String(name)); };
    return {field("ID"),        field("PlanType"),   field("Status"),         field("PlanName"),
            field("PlayDate"),  field("BeginTime"),  field("EndTime"),        field("MusicUrl"),
            field("LimitBeginDate"), field("LimitEndDate"), field("Output"), field("Channel"),
            field("FadeOutSeconds"), field("Chime")};
}
