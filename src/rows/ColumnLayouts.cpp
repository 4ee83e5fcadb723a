/*
 * Builds the header columns of the plan, holiday, make-up workday and run-log tables, and converts
 * plan data between the plan select, the table model and PlanRow values. PlanFieldTable is the one
 * ordered list of plan fields. DefinePlanColumns, PlanFields, PlanRowAt, PlanRowOf, PlanRowsOf and
 * PlanCells all walk it in that order, so a plan cell index, a select column name and a PlanRow
 * member stay aligned. QueryPlans builds the plan select and drops the join of any side table the
 * database lacks. Column definitions and fills each run inside a BeginUpdate/EndUpdate bracket on
 * the model.
 */
#include "ColumnLayouts.h"

#include "PlanRow.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "Words.h"
#include "RowTableModel.h"

#include <initializer_list>

namespace {

// `nameCell` and `statusCell` name a row for a screen reader: "早读，已启用".
void NameRows(RowTableModel& table, int nameCell, int statusCell)
{
    // The lambda reads the two cells each time a row name is asked for, so the name follows later
    // edits. For example, name "早读" and status "已启用" give "早读，已启用".
    table.SetRowName([&table, nameCell, statusCell](int row) {
        return table.GetCell(nameCell, row) + QStringLiteral("，") + table.GetCell(statusCell, row);
    });
}

// Columns are added in list order, so list entry i becomes cell i and the list must match the
// layout's Column enum. In the holiday list, the fourth entry is cell 3,
// HolidayColumn::HolidayName.
void Define(RowTableModel& table, int nameCell, int statusCell, std::initializer_list<TableColumn> columns)
{
    table.BeginUpdate();
    table.ClearColumns();
    for (const TableColumn& column : columns) table.AddColumn(column.caption, column.width, column.visible, column.widest);
    NameRows(table, nameCell, statusCell);
    table.EndUpdate();
}

}  // namespace

// The local static is built on the first call and shared afterwards. Entry order must match
// PlanColumn from ID (cell 1) through RotationAnchor (cell 20): 20 entries. Entries with width 0
// and shown false become hidden columns. ID and OutputText have an empty CSV caption, so they get
// no column in a plan file.
const std::vector<PlanField>& PlanFieldTable()
{
    // Cell, select column, list caption, width, shown, member, CSV caption;
    // OutputText is made from Output and Channel. The list's "结束限制日期 "
    // keeps its space; the CSV's captions are the file's own.
    static const std::vector<PlanField> fields = {
        {PlanColumn::ID, "ID", QStringLiteral("ID"), 80, false, &PlanRow::ID, QString()},
        {PlanColumn::PlanType, "PlanType", QStringLiteral("计划类型"), 120, false, &PlanRow::PlanType, QStringLiteral("计划类型")},
        {PlanColumn::Status, "Status", QStringLiteral("计划状态"), 80, true, &PlanRow::Status, QStringLiteral("计划状态")},
        {PlanColumn::PlanName, "PlanName", QStringLiteral("计划名称"), 150, true, &PlanRow::PlanName, QStringLiteral("计划名称")},
        {PlanColumn::PlayDate, "PlayDate", QStringLiteral("播放日期"), 100, true, &PlanRow::PlayDate, QStringLiteral("播放日期"),
         QStringLiteral("周一、二、三、四、五、六、日")},
        {PlanColumn::BeginTime, "BeginTime", QStringLiteral("开始时间"), 100, true, &PlanRow::BeginTime, QStringLiteral("开始时间")},
        {PlanColumn::EndTime, "EndTime", QStringLiteral("结束时间"), 100, true, &PlanRow::EndTime, QStringLiteral("结束时间")},
        {PlanColumn::MusicUrl, "MusicUrl", QStringLiteral("播放内容"), 270, true, &PlanRow::MusicUrl, QStringLiteral("播放内容")},
        {PlanColumn::OutputText, "OutputText", QStringLiteral("输出"), 150, true, nullptr, QString()},
        {PlanColumn::LimitBeginDate, "LimitBeginDate", QStringLiteral("开始限制日期"), 125, true, &PlanRow::LimitBeginDate,
         QStringLiteral("开始限制日期")},
        {PlanColumn::LimitEndDate, "LimitEndDate", QStringLiteral("结束限制日期 "), 125, true, &PlanRow::LimitEndDate,
         QStringLiteral("结束限制日期")},
        {PlanColumn::Output, "Output", QStringLiteral("Output"), 0, false, &PlanRow::Output, QStringLiteral("输出")},
        {PlanColumn::Channel, "Channel", QStringLiteral("Channel"), 0, false, &PlanRow::Channel, QStringLiteral("声道")},
        {PlanColumn::FadeOutSeconds, "FadeOutSeconds", QStringLiteral("FadeOutSeconds"), 0, false, &PlanRow::FadeOutSeconds,
         QStringLiteral("淡出秒数")},
        {PlanColumn::Chime, "Chime", QStringLiteral("Chime"), 0, false, &PlanRow::Chime, QStringLiteral("提示音")},
        {PlanColumn::SpeechText, "SpeechText", QStringLiteral("SpeechText"), 0, false, &PlanRow::SpeechText, QStringLiteral("播报文字")},
        {PlanColumn::SpeechRepeat, "SpeechRepeat", QStringLiteral("SpeechRepeat"), 0, false, &PlanRow::SpeechRepeat,
         QStringLiteral("播报次数")},
        {PlanColumn::Scheme, "Scheme", QStringLiteral("作息方案"), 110, true, &PlanRow::Scheme, QStringLiteral("作息方案")},
        {PlanColumn::Rotation, "Rotation", QStringLiteral("轮换"), 90, true, &PlanRow::Rotation, QStringLiteral("轮换"),
         QStringLiteral("4周第2周")},
        {PlanColumn::RotationAnchor, "RotationAnchor", QStringLiteral("RotationAnchor"), 0, false, &PlanRow::RotationAnchor,
         QStringLiteral("轮换起始日期")},
    };
    // The reference stays valid for the life of the program, because it points at the static.
    return fields;
}

// The serial column is added first, so PlanFieldTable entry i lands in cell i+1. This is why
// PlanColumn::ID is 1. The table ends with 21 columns, cells 0 to 20.
void DefinePlanColumns(RowTableModel& table)
{
    table.BeginUpdate();
    table.ClearColumns();
    table.AddColumn(QStringLiteral("序号"), 70, true, QString());
    for (const PlanField& field : PlanFieldTable()) table.AddColumn(field.caption, field.width, field.shown, field.widest);
    // Rows are named by plan name and status, for example "早读，已启用".
    NameRows(table, PlanColumn::PlanName, PlanColumn::Status);
    table.EndUpdate();
}

// Six columns in HolidayColumn order. The ID column is hidden, and rows are named by holiday name
// and status.
void DefineHolidayColumns(RowTableModel& table)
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

// Same shape as the holiday layout. The last column holds the weekday the make-up day follows.
void DefineWorkdayColumns(RowTableModel& table)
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

// The log keeps its own fixed list rather than PlanFieldTable, so adding a plan field does not
// change the log layout. The time column at cell 2 carries a full date-and-time sample so it is
// wide enough for one.
void DefineLogColumns(RowTableModel& table)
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

// Runs the select, and on an error that names a missing side table it drops that table's join and
// runs it again. Each flag can be cleared only once, so there are at most four attempts. Any other
// error is rethrown. For example, without tb_PlanSpeech the first attempt fails, speech turns
// false, and the second attempt selects '' as SpeechText.
ResultTable QueryPlans(SqliteHelper& store, const QString& whereAndOrder, const SqlParams& params)
{
    // A file without a side table (delivered so, and in a folder that cannot
    // take it) reads without it: every plan rings the default output, or
    // plays its music file.
    bool outputs = true;
    bool speech = true;
    bool schemes = true;
    // The loop ends only by the return inside try or by the rethrow in catch.
    for (;;) {
        // The placeholder branches keep the same aliases. That way the column names in
        // PlanFieldTable always find a column, whichever joins are present.
        const QString outputFields = outputs ? QStringLiteral(" o.Output as Output, o.Channel as Channel, "
                                                              " o.FadeOutSeconds as FadeOutSeconds, o.Chime as Chime, ")
                                             : QStringLiteral(" '' as Output, '' as Channel, '' as FadeOutSeconds, '' as Chime, ");
        // A plan with no speech row gets an empty SpeechRepeat, and a speech row with a null
        // Repeat also gives empty text.
        const QString speechFields =
            speech ? QStringLiteral(" s.Text as SpeechText, "
                                    " case when s.PlanID is null then '' else coalesce(s.Repeat, '') end as SpeechRepeat, ")
                   : QStringLiteral(" '' as SpeechText, '' as SpeechRepeat, ");
        // coalesce turns a plan without a scheme row, or a null field, into empty text.
        const QString schemeFields = schemes ? QStringLiteral(" coalesce(ps.SchemeName, '') as Scheme, coalesce(ps.Rotation, '') as Rotation, "
                                                              " coalesce(ps.AnchorDate, '') as RotationAnchor ")
                                             : QStringLiteral(" '' as Scheme, '' as Rotation, '' as RotationAnchor ");
        // Each join is a left join, so a plan without a side row is still selected.
        QString from = QStringLiteral(" from tb_Plan p ");
        if (outputs) from += QStringLiteral(" left join tb_PlanOutput o on o.PlanID = p.ID ");
        if (speech) from += QStringLiteral(" left join tb_PlanSpeech s on s.PlanID = p.ID ");
        if (schemes) from += QStringLiteral(" left join tb_PlanScheme ps on ps.PlanID = p.ID ");
        try {
            // OutputText is selected as empty text so its column exists for the fill;
            // FillOutputTexts sets it afterwards. whereAndOrder is appended after the from clause,
            // so it refers to the plan table as "p".
            return store.QueryTable(
                SqlLines({QStringLiteral(" select p.*, '' as OutputText, ") + outputFields, speechFields, schemeFields, from}) +
                    whereAndOrder,
                kDatabasePath, params);
        } catch (const std::exception& error) {
            // An error is accepted only for a table whose join is still on. A second report for
            // the same table, or any other failure, reaches the rethrow.
            if (outputs && SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanOutput"))) outputs = false;
            else if (speech && SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanSpeech"))) speech = false;
            else if (schemes && SqliteError::IsMissingTable(error, QStringLiteral("tb_PlanScheme"))) schemes = false;
            else throw;
        }
    }
}

// Gives the select column names in PlanFieldTable order, built once, for filling cells from 1
// onward. "OutputText" is included, so cell 9 receives the empty selected text until
// FillOutputTexts runs.
const std::vector<const char*>& PlanFields()
{
    static const std::vector<const char*> fields = [] {
        std::vector<const char*> names;
        for (const PlanField& field : PlanFieldTable()) names.push_back(field.column);
        return names;
    }();
    return fields;
}

// An empty output falls back to kDefaultOutput. Only Channel::Left or Channel::Right adds a suffix
// in full-width parentheses; any other channel value, including empty, adds nothing.
QString OutputText(const QString& output, const QString& channel)
{
    QString text = output.isEmpty() ? kDefaultOutput : output;
    if (channel == Channel::Left || channel == Channel::Right) text += QStringLiteral("（") + channel + QStringLiteral("）");
    return text;
}

// Recomputes the shown output cell of every row from the hidden Output and Channel cells, all
// inside one update bracket.
void FillOutputTexts(RowTableModel& table)
{
    table.BeginUpdate();
    for (int row = 0; row < table.RowCount(); ++row)
        table.SetCell(PlanColumn::OutputText, row,
                      OutputText(table.GetCell(PlanColumn::Output, row), table.GetCell(PlanColumn::Channel, row)));
    table.EndUpdate();
}

// The OutputText entry has no member and is skipped, because it is derived rather than stored.
PlanRow PlanRowAt(const RowTableModel& table, int row)
{
    PlanRow plan;
    for (const PlanField& field : PlanFieldTable())
        if (field.member) plan.*field.member = table.GetCell(field.cell, row);
    return plan;
}

// Looks up each column by name on the result's current row. PlanRowsOf avoids repeating this
// lookup for every row.
PlanRow PlanRowOf(const ResultTable& result)
{
    PlanRow plan;
    for (const PlanField& field : PlanFieldTable())
        if (field.member) plan.*field.member = result.FieldAsString(QLatin1String(field.column));
    return plan;
}

std::vector<PlanRow> PlanRowsOf(ResultTable& result)
{
    std::vector<PlanRow> rows;
    rows.reserve(static_cast<std::size_t>(result.RowCount()));
    // Returning early on an empty result skips the column lookups.
    if (result.RowCount() == 0) return rows;
    // The columns are looked up once, not for every row.
    std::vector<std::pair<QString PlanRow::*, int>> columns;
    for (const PlanField& field : PlanFieldTable())
        if (field.member) columns.emplace_back(field.member, result.ColumnOf(QLatin1String(field.column)));
    // Starts from First, so the cursor's position before the call does not matter; it is left at
    // Eof afterwards.
    for (result.First(); !result.Eof(); result.Next()) {
        PlanRow plan;
        for (const auto& [member, column] : columns) plan.*member = result.FieldAsString(column);
        rows.push_back(std::move(plan));
    }
    return rows;
}

// One serial cell, then one cell per field, with OutputText computed from Output and Channel. This
// gives 21 cells in the DefinePlanColumns order.
QStringList PlanCells(const PlanRow& plan, int serial)
{
    QStringList cells{QString::number(serial)};
    for (const PlanField& field : PlanFieldTable())
        cells << (field.member ? plan.*field.member : OutputText(plan.Output, plan.Channel));
    return cells;
}

// All rows are added at once before any cell is set. Row r gets serial r+1, so the first plan
// shows "1".
void FillPlanTable(RowTableModel& table, const std::vector<PlanRow>& plans)
{
    table.BeginUpdate();
    table.ClearRows();
    table.AddRows(static_cast<int>(plans.size()));
    for (int row = 0; row < static_cast<int>(plans.size()); ++row) {
        int column = 0;
        for (const QString& cell : PlanCells(plans[static_cast<std::size_t>(row)], row + 1)) table.SetCell(column++, row, cell);
    }
    table.EndUpdate();
}
