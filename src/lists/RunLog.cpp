/*
 * Shows the run log table tb_Log in a RowTableModel and writes it out as CSV. Today's entries are
 * read in one query. All entries are read in pages of kPageRows, and each later page continues
 * after the last shown row in (CreateTime desc, ID desc) order. todayOnly_, shownDay_ and
 * morePages_ are shared by the loaders, the view's paging callbacks and ShowRecordedRun, which
 * adds a just-written run without re-reading. ExportCsv reads the log again in its own pages,
 * joining each run's start note when tb_LogStart exists.
 */
#include "RunLog.h"

#include "CsvCell.h"
#include "RowId.h"

#include "ColumnLayouts.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "PlanRow.h"
#include "RunRecorder.h"
#include "Words.h"
#include "SqliteError.h"
#include "SqliteHelper.h"
#include "TableFill.h"
#include "RowTableModel.h"

#include <QSaveFile>

// Holds references only, so the store, clock and table must outlive this object; the paging
// callbacks also capture `this`.
RunLog::RunLog(SqliteHelper& store, const Clock& clock, RowTableModel& logTable)
    : store_(store), clock_(clock), logTable_(logTable)
{
}

QString RunLog::TodayCaption() { return QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"); }

QString RunLog::AllCaption() { return QStringLiteral("↓ 全部运行日志 (筛选: 请在列表框中点击鼠标右键)"); }

namespace {
// The tb_Log fields FillTable and AppendToTable copy into the list, in this order.
const std::vector<const char*> kLogFields = {"ID", "CreateTime", "PlanType", "Status", "PlanName", "PlayDate",
                                                      "BeginTime", "EndTime", "MusicUrl", "LimitBeginDate", "LimitEndDate"};
}  // namespace

void RunLog::LoadRunLog(bool todayOnly)
{
    try {
        LoadPage(todayOnly);
    } catch (const std::exception& error) {
        // A file without its run log has nothing to show; the start-up says
        // once that runs cannot be kept.
        if (!SqliteError::IsMissingTable(error, QStringLiteral("tb_Log"))) throw;
        // Dropping the fetch callbacks as well as morePages_ leaves an empty list that never asks
        // the store for more rows.
        morePages_ = false;
        logTable_.ClearRows();
        logTable_.SetMoreRows({}, {});
    }
}

void RunLog::LoadPage(bool todayOnly)
{
    // The caption is set and signalled before the select, so it changes even when the select then
    // throws.
    caption_ = todayOnly ? TodayCaption() : AllCaption();
    emit CaptionChanged(caption_);

    if (!todayOnly) {
        // ID breaks ties between equal CreateTime values, giving the fixed order that
        // LoadNextPage's cursor continues from.
        ResultTable result =
            store_.QueryTable(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Log "),
                                        QStringLiteral(" order by CreateTime desc, ID desc "), QStringLiteral(" limit ?")}),
                              kDatabasePath, {kPageRows});
        todayOnly_ = false;
        // A full page only suggests more rows. With exactly 500 rows in all, the first page is
        // full and morePages_ stays true; the next fetch then returns 0 rows and clears it.
        morePages_ = result.RowCount() == static_cast<unsigned>(kPageRows);
        FillTable(logTable_, result, kLogFields);
        // Called by the view as it scrolls: nothing may escape into Qt.
        logTable_.SetMoreRows([this] { return !todayOnly_ && morePages_; },
                              [this] {
                                  try {
                                      LoadNextPage();
                                  } catch (const std::exception& error) {
                                      // Clearing morePages_ stops the view from retrying the
                                      // failed read on every scroll.
                                      morePages_ = false;
                                      emit PageFailed(SqliteError::TextOf(error));
                                  }
                              });
        return;
    }
    // The day is a half-open text range [today, tomorrow). It matches every CreateTime whose text
    // begins with today's date text and sorts below the next day's.
    const QDate today = clock_.Now().date();
    ResultTable result = store_.QueryTable(
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Log "),
                  QStringLiteral(" where CreateTime >= ? and CreateTime < ?"),
                  QStringLiteral(" order by CreateTime desc ")}),
        kDatabasePath, {DateTimeText::DateText(today), DateTimeText::DateText(today.addDays(1))});
    todayOnly_ = true;
    // Kept so that ShowRecordedRun can tell when a new run belongs to another day.
    shownDay_ = DateTimeText::DateText(today);
    // The today list comes from a single query, so it never pages.
    morePages_ = false;
    FillTable(logTable_, result, kLogFields);
    logTable_.SetMoreRows({}, {});
}

void RunLog::LoadNextPage()
{
    // The last shown row is the cursor; with an empty list there is nothing to continue from.
    const int last = logTable_.RowCount() - 1;
    if (last < 0 || !morePages_) return;
    // Example: if the last row has CreateTime T and ID 42, the next page holds rows older than T,
    // then rows at T with an ID below 42. An unreadable ID gives 0, which takes no more rows at T.
    const QString time = logTable_.GetCell(LogColumn::CreateTime, last);
    const qint64 id = RowId(logTable_.GetCell(LogColumn::ID, last)).value_or(0);
    ResultTable result = store_.QueryTable(
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Log "),
                  QStringLiteral(" where CreateTime < ? or (CreateTime = ? and ID < ?)"),
                  QStringLiteral(" order by CreateTime desc, ID desc "), QStringLiteral(" limit ?")}),
        kDatabasePath, {time, time, id, kPageRows});
    morePages_ = result.RowCount() == static_cast<unsigned>(kPageRows);
    AppendToTable(logTable_, result, kLogFields);
}

void RunLog::ShowRecordedRun(const RunOutcome& run, qint64 logId)
{
    if (logId <= 0) return;  // no log row: a status alone, or a row the store refused
    // This text must begin with the date text for the prefix check against shownDay_ to work.
    const QString created = DateTimeText::MomentText(run.endedAt);
    // In the all-entries list every new run goes on top. In the today list, a run ending on
    // another day reloads the list instead.
    if (todayOnly_ && !created.startsWith(shownDay_)) {
        LoadRunLog(true);  // a new day: its list starts afresh
        return;
    }
    const PlanRow& p = run.plan;
    // The cells are in column order: the serial "1" first, then the log fields in kLogFields
    // order, with the run's outcome in the Status position.
    const QString cells[] = {QStringLiteral("1"), QString::number(logId), created, p.PlanType, run.outcome, p.PlanName,
                             p.PlayDate, p.BeginTime, p.EndTime, p.MusicUrl, p.LimitBeginDate, p.LimitEndDate};
    logTable_.BeginUpdate();
    logTable_.InsertRows(0, 1);
    int column = 0;
    for (const QString& cell : cells) logTable_.SetCell(column++, 0, cell);
    // The serial column is renumbered below the new top row: the old first row becomes "2", and so
    // on down.
    for (int row = 1; row < logTable_.RowCount(); ++row) logTable_.SetCell(0, row, QString::number(row + 1));
    logTable_.EndUpdate();
}

namespace {


// The export's 说明 of a run: why it failed or was missed, and how late its
// sound started.
QString Explanation(const ResultTable& row)
{
    QStringList parts;
    const QString note = row.FieldAsString(QStringLiteral("Note"));
    if (!note.isEmpty()) parts << note;
    // When both parts are present, the note comes first and the delay follows, joined by the
    // separator below.
    const QString delay = row.FieldAsString(QStringLiteral("StartDelayMs"));
    if (!delay.isEmpty()) parts << QStringLiteral("开始延迟 %1 毫秒").arg(delay);
    return parts.join(QStringLiteral("；"));
}

}  // namespace

QString RunLog::ExportCsv(const QString& path)
{
    // QSaveFile replaces the file only on commit. An early return, or an exception from a query,
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString());
    // The columns the list shows, with the plan kind after the time, and the
    // note of each run at the end.
    std::vector<int> columns;
    // The UTF-8 BOM, written ahead of the header.
    QByteArray header = "\xEF\xBB\xBF";
    for (std::size_t c = 0; c < logTable_.Columns().size(); ++c) {
        // A column is exported only if it is visible, except PlanType, which is kept even when
        // hidden.
        if (!logTable_.Columns()[c].visible && static_cast<int>(c) != LogColumn::PlanType) continue;
        if (!columns.empty()) header += ',';
        header += CsvCell(logTable_.Columns()[c].caption.trimmed());
        columns.push_back(static_cast<int>(c));
    }
    file.write(header + ",说明\r\n");

    // Read a page at a time, newest first, as the list shows it.
    constexpr int kExportPage = 5000;
    // The day is read once, so every page uses the same window even if midnight passes during the
    // export.
    const QDate today = clock_.Now().date();
    QString lastTime;
    qint64 lastId = 0;
    // Counts the exported rows. It is also the export's own serial column, and while it is 0 no
    // cursor condition is added.
    qint64 serial = 0;
    bool withNotes = true;
    for (;;) {
        QStringList where;
        SqlParams params;
        if (todayOnly_) {
            where << QStringLiteral("l.CreateTime >= ? and l.CreateTime < ?");
            params << DateTimeText::DateText(today) << DateTimeText::DateText(today.addDays(1));
        }
        if (serial > 0) {
            where << QStringLiteral("(l.CreateTime < ? or (l.CreateTime = ? and l.ID < ?))");
            params << lastTime << lastTime << lastId;
        }
        // The limit is the last parameter, matching its place at the end of `rest`.
        params << kExportPage;
        const QString rest = (where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and "))) +
                             QStringLiteral(" order by l.CreateTime desc, l.ID desc limit ?");
        // The left join keeps runs that have no start note.
        const QString joined = QStringLiteral(" select l.*, s.StartDelayMs as StartDelayMs, s.Note as Note from tb_Log l "
                                              " left join tb_LogStart s on s.LogID = l.ID ");
        // The same column names as the joined query, so Explanation reads both alike.
        const QString plain = QStringLiteral(" select l.*, null as StartDelayMs, null as Note from tb_Log l ");
        ResultTable page;
        try {
            page = store_.QueryTable((withNotes ? joined : plain) + rest, kDatabasePath, params);
        } catch (const std::exception& error) {
            // Only the first missing-tb_LogStart error is absorbed. `continue` rebuilds the same
            // page without the join, because serial and the cursor have not moved.
            if (!withNotes || !SqliteError::IsMissingTable(error, QStringLiteral("tb_LogStart"))) throw;
            withNotes = false;  // a file without the notes table
            continue;
        }
        const unsigned rows = page.RowCount();
        for (; !page.Eof(); page.Next()) {
            // Laid out like the list's columns, so the indices in `columns` pick the same fields;
            // the serial here counts exported rows across all pages.
            const QString cells[] = {QString::number(++serial),
                                     page.FieldAsString(QStringLiteral("ID")),
                                     page.FieldAsString(QStringLiteral("CreateTime")),
                                     page.FieldAsString(QStringLiteral("PlanType")),
                                     page.FieldAsString(QStringLiteral("Status")),
                                     page.FieldAsString(QStringLiteral("PlanName")),
                                     page.FieldAsString(QStringLiteral("PlayDate")),
                                     page.FieldAsString(QStringLiteral("BeginTime")),
                                     page.FieldAsString(QStringLiteral("EndTime")),
                                     page.FieldAsString(QStringLiteral("MusicUrl")),
                                     page.FieldAsString(QStringLiteral("LimitBeginDate")),
                                     page.FieldAsString(QStringLiteral("LimitEndDate"))};
            QByteArray line;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (i > 0) line += ',';
                line += CsvCell(cells[columns[i]]);
            }
            file.write(line + ',' + CsvCell(Explanation(page)) + "\r\n");
            // The cursor for the next page is the last row written.
            lastTime = cells[LogColumn::CreateTime];
            lastId = RowId(cells[LogColumn::ID]).value_or(0);
        }
        // Only a short page ends the loop, so a log of exactly 5000 rows costs one extra, empty
        // query.
        if (rows < static_cast<unsigned>(kExportPage)) break;
    }
    if (!file.commit()) return QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString());
    return QString();
}

void RunLog::DeleteAllRunLog()
{
    // The list is changed only after the delete returns; if the delete throws, morePages_ and the
    // shown rows stay as they were.
    DeleteAllRows(store_);
    morePages_ = false;
    logTable_.ClearRows();
}

void RunLog::DeleteAllRows(SqliteHelper& store)
{
    // The log rows and their start notes go together, so no note is left for
    // a later row to collide with; a file without the notes table has only
    // the log rows to delete.
    const SqlStatement logRows{SqlLines({QStringLiteral(" delete from tb_Log ")}), {}};
    // The outer catch gives either attempt's failure the same prefixed message.
    try {
        try {
            // Both deletes run in one transaction.
            store.ExecuteTransaction(kDatabasePath, {logRows, {QStringLiteral("delete from tb_LogStart"), {}}});
        } catch (const std::exception& error) {
            if (!SqliteError::IsMissingTable(error, QStringLiteral("tb_LogStart"))) throw;
            // If tb_LogStart is missing, the delete is retried on the log rows alone.
            store.ExecuteTransaction(kDatabasePath, {logRows});
        }
    } catch (const std::exception& error) {
        throw SqliteError(QStringLiteral("运行日志删除失败：") + SqliteError::TextOf(error));
    }
}
