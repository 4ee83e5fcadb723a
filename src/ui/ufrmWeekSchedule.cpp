#include "ufrmWeekSchedule.h"
#include "PlayDate.h"

#include "CalendarRules.h"
#include "DateTimeText.h"
#include "WeekSchedule.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmWeekSchedule::TfrmWeekSchedule(Source source, QWidget* parent) : QDialog(parent), source_(std::move(source))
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
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("星期"), QStringLiteral("时间"), QStringLiteral("类型"),
                            QStringLiteral("名称"), QStringLiteral("播放内容"), QStringLiteral("说明")});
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
    const std::vector<ScheduleEntry> entries = source_();
    list_->clear();
    int playing = 0;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(entries.size()));
    for (const ScheduleEntry& e : entries) {
        auto* item = new QTreeWidgetItem({DateTimeText::DateText(e.date), PlayDate::WeekdayWord(e.date.dayOfWeek()),
                                          e.time, e.kind, e.name, e.music, e.reason});
        if (e.plays) {
            ++playing;
        } else {
            for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, QColor(0x99, 0x99, 0x99));
        }
        items << item;
    }
    list_->addTopLevelItems(items);
    list_->header()->resizeSections(QHeaderView::ResizeToContents);
    summary_->setText(QStringLiteral("共 %1 次播放，%2 次不播放（灰色）。").arg(playing).arg(entries.size() - static_cast<std::size_t>(playing)));
}
