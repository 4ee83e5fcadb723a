#pragma once

#include <QObject>
#include <QString>

class Clock;
class SqliteHelper;
class TVirtualTreeAdapter;
struct PlanRow;

// The run log: one tb_Log row per plan run that ended, and its list, which
// shows today's entries or all entries, newest first.
class RunLog : public QObject {
    Q_OBJECT
public:
    RunLog(SqliteHelper& store, const Clock& clock, TVirtualTreeAdapter& logTable, const PlanRow& currentPlan);

    static QString TodayCaption();
    static QString AllCaption();

    // Logs CurrentPlan with the outcome word, then shows all entries.
    void WriteRunLog(const QString& status);
    // Sets the caption, then refills the list; a failed select throws.
    void LoadRunLog(bool todayOnly);
    // Deletes every entry without asking; the list keeps its rows when the
    // delete fails.
    void DeleteAllRunLog();

    const QString& Caption() const { return caption_; }

signals:
    void CaptionChanged(const QString& caption);

private:
    SqliteHelper& store_;
    const Clock& clock_;
    TVirtualTreeAdapter& logTable_;
    const PlanRow& currentPlan_;
    QString caption_ = TodayCaption();
};
