/*
 * Shows one day's change records in a modeless list. The constructor builds a date picker, a
 * summary label and a six-column tree, and any change of date calls Fill. OpenAndFill moves the
 * picker to today_ and shows the dialog. Fill asks source_ for that day's rows and lists them, or
 * puts the store's error in the summary.
 */
#include "ufrmChanges.h"

#include "SqliteError.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmChanges::TfrmChanges(Source source, std::function<QDate()> today, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), today_(std::move(today))
{
    setObjectName(QStringLiteral("frmChanges"));
    setWindowTitle(QStringLiteral("变更记录"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("日期："));
    day_ = new QDateEdit;
    day_->setObjectName(QStringLiteral("dtpChangeDay"));
    day_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    day_->setCalendarPopup(true);
    day_->setAccessibleName(QStringLiteral("变更记录的日期"));
    caption->setBuddy(day_);
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("lblChangeSummary"));
    top->addWidget(caption);
    top->addWidget(day_);
    top->addWidget(summary_, 1);
    layout->addLayout(top);

    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("lstChanges"));
    list_->setAccessibleName(QStringLiteral("变更记录"));
    list_->setRootIsDecorated(false);
    list_->setWordWrap(true);
    list_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作者"), QStringLiteral("来源"), QStringLiteral("操作"),
                            QStringLiteral("修改前"), QStringLiteral("修改后")});
    const int widths[] = {140, 90, 110, 110, 260, 260};
    for (int column = 0; column < 6; ++column) list_->setColumnWidth(column, widths[column]);
    layout->addWidget(list_, 1);

    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("btnClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // Closing only hides the dialog, so the same object is reused on the next opening.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(day_, &QDateEdit::dateChanged, this, &TfrmChanges::Fill);
    resize(1000, 480);
}

void TfrmChanges::OpenAndFill()
{
    const QDate today = today_();
    // Setting the date it already shows emits no dateChanged, so Fill is called directly in that
    // case; otherwise the signal calls it. Either way Fill runs once.
    if (day_->date() == today)
        Fill();
    else
        day_->setDate(today);  // fills
    show();
    raise();
    activateWindow();
}

void TfrmChanges::Fill()
{
    list_->clear();
    std::vector<ChangeRow> changes;
    // When the source throws, the list stays empty and the summary shows the error in place of the
    // count.
    try {
        changes = source_(day_->date());
    } catch (const std::exception& error) {
        summary_->setText(QStringLiteral("无法读取变更记录：") + SqliteError::TextOf(error));
        return;
    }
    for (const ChangeRow& change : changes) {
        // Only the time text from index 11 on is shown, since the day is already chosen above the
        // list.
        auto* item = new QTreeWidgetItem(list_, {change.time.mid(11), change.who, change.origin, change.what, change.before, change.after});
        // The before and after values also go into tooltips, because the columns may cut long text
        // short.
        for (int column = 4; column < 6; ++column) item->setToolTip(column, item->text(column));
    }
    summary_->setText(changes.empty() ? QStringLiteral("这一天没有变更。") : QStringLiteral("共 %1 条。").arg(changes.size()));
}
