/*
 * Shows a CalendarImportPlan before anything is written, one row per entry across six columns,
 * with the counts to add and to skip above the list. For each make-up workday to be added, a combo
 * box in the last column lets the user choose the weekday it follows. Each choice is written at
 * once into that entry of plan, which is held by reference, so the caller reads the chosen
 * weekdays from its own plan after the dialog is accepted. 导入 accepts and 取消 rejects; the dialog
 * itself writes nothing.
 */
#include "ufrmImportCalendar.h"
#include "AccessibleControls.h"
#include "PlayDate.h"

#include "CalendarImport.h"
#include "CalendarRules.h"
#include "DateTimeText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmImportCalendar::TfrmImportCalendar(CalendarImportPlan& plan, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportCalendar"));
    setWindowTitle(QStringLiteral("从日历文件导入"));
    auto* layout = new QVBoxLayout(this);
    // The counts are read once, when the dialog is built; changing a weekday does not alter them.
    auto* summary = new QLabel(QStringLiteral("将添加 %1 条，跳过 %2 条。").arg(plan.ToAdd()).arg(plan.ToSkip()));
    summary->setObjectName(QStringLiteral("lblImportSummary"));
    layout->addWidget(summary);

    auto* list = new QTreeWidget;
    list->setObjectName(QStringLiteral("lstImport"));
    list->setAccessibleName(QStringLiteral("导入预览"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("处理"), QStringLiteral("类型"), QStringLiteral("名称"), QStringLiteral("开始日期"),
                           QStringLiteral("结束日期"), QStringLiteral("按…上课")});
    for (CalendarEntry& e : plan.entries) {
        // An entry without a valid begin date shows only its action and name: its type and date
        // cells stay empty.
        const bool dated = e.begin.isValid();
        // Only five texts are given; the sixth column is filled by a combo box for workdays to add
        // and stays empty otherwise.
        auto* item = new QTreeWidgetItem(
            {e.skip ? QStringLiteral("跳过：") + e.why : QStringLiteral("添加"),
             !dated ? QString() : e.kind == CalendarEntry::Kind::Holiday ? QStringLiteral("节假日") : QStringLiteral("调休上班日"),
             e.name, dated ? DateTimeText::DateText(e.begin) : QString(), dated ? DateTimeText::DateText(e.end) : QString()});
        if (e.skip) {
            // Skipped entries are greyed in every column so the rows that will be added stand out.
            for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, QColor(0x80, 0x80, 0x80));
        }
        list->addTopLevelItem(item);
        // Skipped entries and holidays get no weekday choice.
        if (e.skip || e.kind != CalendarEntry::Kind::Workday) continue;
        // The weekday this make-up day follows, chosen per day.
        auto* follow = new NamedComboBox;
        follow->setObjectName(QStringLiteral("cbbFollowWeekday"));
        follow->setAccessibleName(QStringLiteral("%1 按星期几上课").arg(DateTimeText::DateText(e.begin)));
        for (int d = 1; d <= 7; ++d) follow->addItem(PlayDate::WeekdayWord(d));
        // followWeekday runs from 1 to 7 and the items from 0 to 6; for example, a stored 7
        // selects the seventh item.
        follow->setCurrentIndex(e.followWeekday - 1);
        // The lambda captures the entry by reference, so choosing index 2 stores 3 straight into
        // plan.entries.
        connect(follow, &QComboBox::currentIndexChanged, this, [&e](int index) { e.followWeekday = index + 1; });
        list->setItemWidget(item, 5, follow);
    }
    // Columns are sized to their contents once every row and combo box is in place.
    list->header()->resizeSections(QHeaderView::ResizeToContents);
    layout->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Import is the default button, and it is disabled when nothing would be added.
    auto* import = new QPushButton(QStringLiteral("导入"));
    import->setObjectName(QStringLiteral("btnImport"));
    import->setEnabled(plan.ToAdd() > 0);
    import->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(import);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(import, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
}
