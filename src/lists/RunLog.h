#pragma once

#include <QObject>
#include <QString>

class Clock;
class SqliteHelper;
struct RunOutcome;
class RowTableModel;

// The run log: one tb_Log row per plan run that ended, and its list, which
// shows today's entries or all entries, newest first.
class RunLog : public QObject {
    Q_OBJECT
public:
    RunLog(SqliteHelper& store, const Clock& clock, RowTableModel& logTable);

    static QString TodayCaption();
    static QString AllCaption();

    // Sets the caption, then refills the list; a failed select throws.
    // Today's entries are read through the CreateTime index; all entries
    // are read a page at a time, the next page when the list scrolls to its
    // end, so that a log of any size opens at once.
    void LoadRunLog(bool todayOnly);
    // Shows a run that was just written (log row `logId`) at the top of the
    // list, without reading the log again; the shown day's list is read
    // afresh when the date has changed.
    void ShowRecordedRun(const RunOutcome& run, qint64 logId);
    bool TodayOnly() const { return todayOnly_; }
    // Writes the log as shown (today's entries, or all of them, newest
    // first; not only the pages loaded) to a CSV file: UTF-8 with a BOM,
    // RFC 4180 quoting, the list's shown column captions as the header. The
    // file is replaced only when all of it was written. The error text, or
    // empty.
    QString ExportCsv(const QString& path);

    static constexpr int kPageRows = 500;
    // Deletes every entry without asking; the list keeps its rows when the
    // delete fails.
    void DeleteAllRunLog();
    // The rows alone, with their start notes, in one transaction (the
    // shown list as it was); throws with "运行日志删除失败：…". Safe off the
    // list's thread.
    static void DeleteAllRows(SqliteHelper& store);

    const QString& Caption() const { return caption_; }

signals:
    void CaptionChanged(const QString& caption);
    // A page of the log could not be read while the list scrolled; no more
    // pages are read until the list is loaded again.
    void PageFailed(const QString& message);

private:
    // The first page of the log, today's or all of it.
    void LoadPage(bool todayOnly);
    SqliteHelper& store_;
    const Clock& clock_;
    RowTableModel& logTable_;
    void LoadNextPage();

    QString caption_ = TodayCaption();
    bool todayOnly_ = true;
    QString shownDay_;       // the date of the today list
    bool morePages_ = false;
};
