/*
 * Fills a modeless tree dialog from the entries the source callback returns: one bold heading per
 * date and one child row per entry, greyed where the entry will not play or where today's time has
 * already passed. Fill expects entries grouped by date, because it starts a new heading whenever
 * an entry's date differs from the current heading's date. Each day's counts are added into the
 * week totals when that day is closed, and the last day is closed after the loop. OpenAndFill
 * refills before showing and raising the dialog, so each opening reflects the current source and
 * clock.
 */
#include "ufrmWeekSchedule.h"
#include "PlayDate.h"

#include "CalendarRules.h"
#include "DateTimeText.h"
#include "WeekSchedule.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kGrey(0x99, 0x99, 0x99);

// Colours every column, so a greyed entry is grey across all five cells and not just its time.
void Grey(QTreeWidgetItem* item)
{
    for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, kGrey);
}

// "12月14日 周一（今天）：8 次播放" with what stays silent or has passed,
// and the day's note ("12月14日 周一（今天） · 冬季作息，第 3 周：…").
QString Heading(const QDate& date, const QDate& today, int plays, int passed, int silent, const QString& note)
{
    // The play count is always written, even when it is zero ("0 次播放，1 次不播放"). The passed and
    // silent counts appear only when they are above zero, and the note goes before the counts.
    QString text = QStringLiteral("%1月%2日 %3").arg(date.month()).arg(date.day()).arg(PlayDate::WeekdayWord(date.dayOfWeek()));
    if (date == today) text += QStringLiteral("（今天）");
    else if (date == today.addDays(1)) text += QStringLiteral("（明天）");
    if (!note.isEmpty()) text += QStringLiteral(" · ") + note;
    text += QStringLiteral("：%1 次播放").arg(plays);
    if (passed > 0) text += QStringLiteral("，%1 次已过").arg(passed);
    if (silent > 0) text += QStringLiteral("，%1 次不播放").arg(silent);
    return text;
}

}  // namespace

TfrmWeekSchedule::TfrmWeekSchedule(Source source, Now now, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), now_(std::move(now))
{
    setObjectName(QStringLiteral("frmWeekSchedule"));
    setWindowTitle(QStringLiteral("本周播放安排"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("lblWeekSummary"));
    layout->addWidget(summary_);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("lstWeekSchedule"));
    list_->setAccessibleName(QStringLiteral("本周播放安排"));
    list_->setRootIsDecorated(true);
    list_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("类型"), QStringLiteral("名称"), QStringLiteral("播放内容"),
                            QStringLiteral("说明")});
    layout->addWidget(list_, 1);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(860, 520);
}

void TfrmWeekSchedule::OpenAndFill()
{
    Fill();
    show();
    raise();
    activateWindow();
}

void TfrmWeekSchedule::Fill()
{
    // Both callbacks are read once per fill, so every row is judged against the same instant.
    const std::vector<ScheduleEntry> entries = source_();
    const QDateTime now = now_();
    list_->clear();
    int plays = 0, passed = 0, silent = 0;
    QList<QTreeWidgetItem*> days;
    QTreeWidgetItem* day = nullptr;
    int dayPlays = 0, dayPassed = 0, daySilent = 0;
    // Writes the finished day's heading and adds its counts into the totals, then resets them. It
    // does nothing before the first day. It must run before each new heading and once after the
    // loop, or the last day keeps a blank heading and its counts are missing from the summary.
    const auto closeDay = [&] {
        if (!day) return;
        // The heading keeps its date in column 0's user role, which is both what the grouping
        // compares and what the heading text is built from.
        const QDate date = day->data(0, Qt::UserRole).toDate();
        day->setText(0, Heading(date, now.date(), dayPlays, dayPassed, daySilent, dayNote_ ? dayNote_(date) : QString()));
        plays += dayPlays;
        passed += dayPassed;
        silent += daySilent;
        dayPlays = dayPassed = daySilent = 0;
    };
    for (const ScheduleEntry& e : entries) {
        // A change of date starts a new heading, so the same date appearing twice with another
        // date between them would get two headings.
        if (!day || day->data(0, Qt::UserRole).toDate() != e.date) {
            closeDay();
            day = new QTreeWidgetItem;
            day->setData(0, Qt::UserRole, e.date);
            day->setFirstColumnSpanned(true);
            QFont bold = day->font(0);
            bold.setBold(true);
            day->setFont(0, bold);
            // Headings are collected here and added in one call after the loop, once each has its
            // final text.
            days << day;
        }
        auto* item = new QTreeWidgetItem(day, {e.time, e.kind, e.name, e.music, e.reason});
        const auto at = DateTimeText::ParseTime(e.time);
        // Only today's entries whose time parses and lies before now count as passed. At 08:00:01,
        // today's 08:00:00 bell is passed, while tomorrow's 08:00:00 is not.
        const bool gone = e.date == now.date() && at && *at < now.time();
        // A silent entry is checked first, so it keeps its own reason and counts only as silent,
        // even when its time has passed.
        if (!e.plays) {
            ++daySilent;
            Grey(item);
        } else if (gone) {
            ++dayPassed;
            // The reason column is overwritten for passed entries.
            item->setText(4, QStringLiteral("已过"));
            Grey(item);
        } else {
            ++dayPlays;
        }
    }
    closeDay();
    list_->addTopLevelItems(days);
    list_->expandAll();
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
    summary_->setText(QStringLiteral("共 %1 次播放，今天已过 %2 次，%3 次不播放（灰色）。").arg(plays).arg(passed).arg(silent));
}
