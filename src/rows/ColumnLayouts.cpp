#include "ColumnLayouts.h"

#include "PlanRow.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"
#include "uVirtualTreeHelper.h"

#include <initializer_list>

namespace {

// `nameCell` and `statusCell` name a row for a screen reader: "早读，已启用".
void Define(TVirtualTreeAdapter& table, int nameCell, int statusCell, std::initializer_list<TableColumn> columns)
{
    table.BeginUpdate();
    table.ClearColumns();
    for (const TableColumn& column : columns) table.AddColumn(column.caption, column.width, column.visible, column.widest);
    table.SetRowName([&table, nameCell, statusCell](int row) {
        return table.GetCell(nameCell, row) + QStringLiteral("，") + table.GetCell(statusCell, row);
    });
    table.EndUpdate();
}

}  // namespace

void DefinePlanColumns(TVirtualTreeAdapter& table)
{
    Define(table, PlanColumn::PlanName, PlanColumn::Status, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 80, false},
                      {QStringLiteral("计划类型"), 120, false},
                      {QStringLiteral("计划状态"), 80, true},
                      {QStringLiteral("计划名称"), 150, true},
                      {QStringLiteral("播放日期"), 100, true, QStringLiteral("周一、二、三、四、五、六、日")},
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
                      {QStringLiteral("SpeechText"), 0, false},
                      {QStringLiteral("SpeechRepeat"), 0, false},
                  });
}

void DefineHolidayColumns(TVirtualTreeAdapter& table)
{
    Define(table, HolidayColumn::HolidayName, HolidayColumn::Status, {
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
    Define(table, WorkdayColumn::WorkdayName, WorkdayColumn::Status, {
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
    Define(table, LogColumn::PlanName, LogColumn::Status, {
                      {QStringLiteral("序号"), 70, true},
                      {QStringLiteral("ID"), 80, false},
                      {QStringLiteral("消息生成时间"), 135, true, QStringLiteral("2026-12-31 23:59:59")},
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
    // A file without a side table (delivered so, and in a folder that cannot
    // take it) reads without it: every plan rings the default output, or
    // plays its music file.
    bool outputs = true;
    bool speech = true;
    for (;;) {
        const QString outputFields = outputs ? QStringLiteral(" o.Output as Output, o.Channel as Channel, "
                                                              " o.FadeOutSeconds as FadeOutSeconds, o.Chime as Chime, ")
                                             : QStringLiteral(" '' as Output, '' as Channel, '' as FadeOutSeconds, '' as Chime, ");
        const QString speechFields =
            speech ? QStringLiteral(" s.Text as SpeechText, "
                                    " case when s.PlanID is null then '' else coalesce(s.Repeat, '') end as SpeechRepeat ")
                   : QStringLiteral(" '' as SpeechText, '' as SpeechRepeat ");
        QString from = QStringLiteral(" from tb_Plan p ");
        if (outputs) from += QStringLiteral(" left join tb_PlanOutput o on o.PlanID = p.ID ");
        if (speech) from += QStringLiteral(" left join tb_PlanSpeech s on s.PlanID = p.ID ");
        try {
            return store.QueryTable(
                SqlLines({QStringLiteral(" select p.*, '' as OutputText, ") + outputFields, speechFields, from}) + whereAndOrder,
                kDatabasePath, params);
        } catch (const std::exception& error) {
            if (outputs && SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanOutput"))) outputs = false;
            else if (speech && SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanSpeech"))) speech = false;
            else throw;
        }
    }
}

const std::vector<const char*>& PlanFields()
{
    static const std::vector<const char*> fields = {
        "ID",           "PlanType",       "Status", "PlanName", "PlayDate", "BeginTime", "EndTime", "MusicUrl",
        "OutputText",   "LimitBeginDate", "LimitEndDate", "Output",   "Channel",  "FadeOutSeconds", "Chime",
        "SpeechText",   "SpeechRepeat"};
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
            cell(PlanColumn::FadeOutSeconds), cell(PlanColumn::Chime), cell(PlanColumn::SpeechText),
            cell(PlanColumn::SpeechRepeat)};
}

PlanRow PlanRowOf(const ResultTable& result)
{
    const auto field = [&](const char* name) { return result.FieldAsString(QLatin1String(name)); };
    return {field("ID"),        field("PlanType"),   field("Status"),         field("PlanName"),
            field("PlayDate"),  field("BeginTime"),  field("EndTime"),        field("MusicUrl"),
            field("LimitBeginDate"), field("LimitEndDate"), field("Output"), field("Channel"),
            field("FadeOutSeconds"), field("Chime"), field("SpeechText"), field("SpeechRepeat")};
}
