/*
 * Builds the 作息方案 dialog and turns each button into one SchemeEdit that goes through the control
 * source. The engine's reply comes back through Send's callback to Told, which writes it to the
 * status line and, on a failure, also shows a message box. Fill redraws every list and combo box
 * from the Source functions, and keeps the selected timetable, the switch combo's text and the
 * make-up day across the redraw. OpenAndFill resets the date fields to today, then fills and shows
 * the dialog. A timetable import reads the CSES file on a separate QThread, then hands the plans
 * either to a text preview or to the control's ImportTimetable.
 */
#include "ufrmSchemes.h"

#include "DateTimeText.h"
#include "MessageBoxes.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds a named push button to the given layout and returns it, so the caller can connect its
// clicked signal in the same expression.
QPushButton* Button(const QString& text, const char* name, QLayout* into)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    into->addWidget(button);
    return button;
}

// A date field in year-month-day form with a calendar popup. OpenAndFill sets all four of these
// fields to today each time the dialog opens.
QDateEdit* DateEdit(const char* name, const QString& accessible)
{
    auto* edit = new QDateEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setAccessibleName(accessible);
    return edit;
}

// A flat list with no expand decorations whose columns size to their contents. It is used for the
// timetables, the date ranges and the one-day switches.
QTreeWidget* List(const char* name, const QStringList& headers, const QString& accessible)
{
    auto* list = new QTreeWidget;
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->setAccessibleName(accessible);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

}  // namespace

// Only builds widgets and connections. Nothing is read from the source until Fill runs, or until
// the make-up day combo changes.
TfrmSchemes::TfrmSchemes(Source source, ControlSource control, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), control_(std::move(control)), boxes_(boxes)
{
    setObjectName(QStringLiteral("frmSchemes"));
    setWindowTitle(QStringLiteral("作息方案"));
    auto* layout = new QVBoxLayout(this);
    today_ = new QLabel;
    today_->setObjectName(QStringLiteral("lblSchemeToday"));
    layout->addWidget(today_);

    auto* schemesBox = new QGroupBox(QStringLiteral("作息方案"));
    auto* schemesLayout = new QVBoxLayout(schemesBox);
    schemes_ = List("vstSchemes", {QStringLiteral("名称"), QStringLiteral("默认"), QStringLiteral("计划数"), QStringLiteral("备注")},
                    QStringLiteral("作息方案列表"));
    schemesLayout->addWidget(schemes_);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("名称：")));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("edtSchemeName"));
    name_->setAccessibleName(QStringLiteral("作息方案名称"));
    // Timetable names typed here are cut at 40 characters. The same field serves 添加, 改名 and 复制为.
    name_->setMaxLength(40);
    nameRow->addWidget(name_, 1);
    connect(Button(QStringLiteral("添加"), "btnSchemeAdd", nameRow), &QPushButton::clicked, this, &TfrmSchemes::Add);
    connect(Button(QStringLiteral("改名"), "btnSchemeRename", nameRow), &QPushButton::clicked, this, &TfrmSchemes::Rename);
    connect(Button(QStringLiteral("复制为"), "btnSchemeCopy", nameRow), &QPushButton::clicked, this, &TfrmSchemes::Copy);
    schemesLayout->addLayout(nameRow);
    auto* schemeButtons = new QHBoxLayout;
    connect(Button(QStringLiteral("设为默认"), "btnSchemeDefault", schemeButtons), &QPushButton::clicked, this, &TfrmSchemes::SetDefault);
    connect(Button(QStringLiteral("删除"), "btnSchemeDelete", schemeButtons), &QPushButton::clicked, this, &TfrmSchemes::Delete);
    schemeButtons->addStretch(1);
    schemesLayout->addLayout(schemeButtons);
    layout->addWidget(schemesBox);

    auto* rangesBox = new QGroupBox(QStringLiteral("按日期使用（所选方案）"));
    auto* rangesLayout = new QVBoxLayout(rangesBox);
    ranges_ = List("vstSchemeRanges", {QStringLiteral("作息方案"), QStringLiteral("开始日期"), QStringLiteral("结束日期")},
                   QStringLiteral("日期范围列表"));
    rangesLayout->addWidget(ranges_);
    auto* rangeRow = new QHBoxLayout;
    rangeBegin_ = DateEdit("dtpRangeBegin", QStringLiteral("开始日期"));
    rangeEnd_ = DateEdit("dtpRangeEnd", QStringLiteral("结束日期"));
    rangeRow->addWidget(rangeBegin_);
    rangeRow->addWidget(new QLabel(QStringLiteral("至")));
    rangeRow->addWidget(rangeEnd_);
    connect(Button(QStringLiteral("添加日期范围"), "btnRangeAdd", rangeRow), &QPushButton::clicked, this, &TfrmSchemes::AddRange);
    connect(Button(QStringLiteral("删除日期范围"), "btnRangeDelete", rangeRow), &QPushButton::clicked, this, &TfrmSchemes::DeleteRange);
    rangesLayout->addLayout(rangeRow);
    layout->addWidget(rangesBox);

    auto* switchBox = new QGroupBox(QStringLiteral("当日切换（当天结束后自动恢复）"));
    auto* switchLayout = new QVBoxLayout(switchBox);
    auto* switchRow = new QHBoxLayout;
    switchDate_ = DateEdit("dtpSwitchDate", QStringLiteral("切换日期"));
    switchScheme_ = new QComboBox;
    switchScheme_->setObjectName(QStringLiteral("cbbSwitchScheme"));
    switchScheme_->setAccessibleName(QStringLiteral("切换为作息方案"));
    switchRow->addWidget(switchDate_);
    switchRow->addWidget(new QLabel(QStringLiteral("按")));
    switchRow->addWidget(switchScheme_, 1);
    // Both buttons share one handler: SwitchDay(true) sets a switch for the chosen date, and
    // SwitchDay(false) clears it.
    connect(Button(QStringLiteral("切换"), "btnSwitchDay", switchRow), &QPushButton::clicked, this, [this] { SwitchDay(true); });
    connect(Button(QStringLiteral("取消切换"), "btnClearDay", switchRow), &QPushButton::clicked, this, [this] { SwitchDay(false); });
    switchLayout->addLayout(switchRow);
    switches_ = List("vstSchemeSwitches", {QStringLiteral("日期"), QStringLiteral("作息方案")}, QStringLiteral("当日切换列表"));
    switches_->setMaximumHeight(110);
    switchLayout->addWidget(switches_);
    layout->addWidget(switchBox);

    auto* rotationBox = new QGroupBox(QStringLiteral("轮换（单双周）"));
    auto* rotationRow = new QHBoxLayout(rotationBox);
    anchorSet_ = new QCheckBox(QStringLiteral("第 1 周为"));
    anchorSet_->setObjectName(QStringLiteral("chkAnchor"));
    anchor_ = DateEdit("dtpAnchor", QStringLiteral("第 1 周的任一日期"));
    rotationRow->addWidget(anchorSet_);
    rotationRow->addWidget(anchor_);
    rotationRow->addWidget(new QLabel(QStringLiteral("所在的一周")));
    connect(Button(QStringLiteral("保存"), "btnAnchorSave", rotationRow), &QPushButton::clicked, this, &TfrmSchemes::SaveAnchor);
    rotationRow->addStretch(1);
    layout->addWidget(rotationBox);
    auto* makeUpRow = new QHBoxLayout;
    makeUpDay_ = new QComboBox;
    makeUpDay_->setObjectName(QStringLiteral("cbbMakeUpDay"));
    makeUpDay_->setAccessibleName(QStringLiteral("调休上班日"));
    makeUpWeek_ = new QSpinBox;
    makeUpWeek_->setObjectName(QStringLiteral("spnMakeUpWeek"));
    // At the minimum, 0, the special text "所在的一周" is shown instead of "第 0 周". Weeks 1 to 60 show
    // with the prefix and suffix.
    makeUpWeek_->setRange(0, 60);
    makeUpWeek_->setSpecialValueText(QStringLiteral("所在的一周"));
    makeUpWeek_->setPrefix(QStringLiteral("第 "));
    makeUpWeek_->setSuffix(QStringLiteral(" 周"));
    makeUpWeek_->setAccessibleName(QStringLiteral("按第几周轮换"));
    makeUpRow->addWidget(new QLabel(QStringLiteral("调休上班日")));
    makeUpRow->addWidget(makeUpDay_, 1);
    makeUpRow->addWidget(new QLabel(QStringLiteral("按")));
    makeUpRow->addWidget(makeUpWeek_);
    makeUpRow->addWidget(new QLabel(QStringLiteral("轮换")));
    connect(Button(QStringLiteral("保存"), "btnMakeUpWeekSave", makeUpRow), &QPushButton::clicked, this, &TfrmSchemes::SaveMakeUpWeek);
    // Picking another make-up day shows that day's stored week, or 0 when the calendar has none
    // for its ID. Fill blocks this signal while it refills the combo, and sets the week itself
    // afterwards.
    connect(makeUpDay_, &QComboBox::currentIndexChanged, this, [this] {
        makeUpWeek_->setValue(source_.calendar().makeUpWeeks.value(makeUpDay_->currentData().toLongLong(), 0));
    });
    layout->addLayout(makeUpRow);

    auto* csesBox = new QGroupBox(QStringLiteral("导入课程表（CSES，课程表软件导出的 .yaml）"));
    auto* csesLayout = new QVBoxLayout(csesBox);
    // Makes one labeled line edit as its own row and stores the new edit through the reference, so
    // the member pointer is set. It returns the row so buttons can be added after the last field.
    const auto csesRow = [csesLayout](const QString& caption, QLineEdit*& edit, const char* name) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption);
        edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(caption);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, 1);
        csesLayout->addLayout(row);
        return row;
    };
    csesRow(QStringLiteral("课程表文件："), csesFile_, "edtCsesFile");
    csesRow(QStringLiteral("导入到作息方案："), csesScheme_, "edtCsesScheme");
    csesRow(QStringLiteral("上课铃声："), csesStart_, "edtCsesStart");
    // The preview and import buttons sit at the end of the 下课铃声 row.
    QHBoxLayout* endRow = csesRow(QStringLiteral("下课铃声（空为不打）："), csesEnd_, "edtCsesEnd");
    connect(Button(QStringLiteral("预览"), "btnCsesPreview", endRow), &QPushButton::clicked, this, &TfrmSchemes::PreviewTimetable);
    connect(Button(QStringLiteral("导入"), "btnCsesImport", endRow), &QPushButton::clicked, this, &TfrmSchemes::ImportTimetable);
    layout->addWidget(csesBox);

    auto* shiftBox = new QGroupBox(QStringLiteral("平移所选方案的全部计划"));
    auto* shiftLayout = new QVBoxLayout(shiftBox);
    auto* shiftRow = new QHBoxLayout;
    minutes_ = new QSpinBox;
    minutes_->setObjectName(QStringLiteral("spnShiftMinutes"));
    // Up to twelve hours either way; a negative value moves the plans earlier.
    minutes_->setRange(-720, 720);
    minutes_->setSuffix(QStringLiteral(" 分钟"));
    minutes_->setAccessibleName(QStringLiteral("平移分钟数（负数为提前）"));
    shiftRow->addWidget(minutes_);
    // Both buttons send the same Shift edit; only apply differs. The engine's problems list is
    // written to the preview box either way.
    connect(Button(QStringLiteral("预览"), "btnShiftPreview", shiftRow), &QPushButton::clicked, this, [this] { Shift(false); });
    connect(Button(QStringLiteral("平移"), "btnShiftApply", shiftRow), &QPushButton::clicked, this, [this] { Shift(true); });
    shiftRow->addStretch(1);
    shiftLayout->addLayout(shiftRow);
    preview_ = new QPlainTextEdit;
    preview_->setObjectName(QStringLiteral("txtShiftPreview"));
    preview_->setReadOnly(true);
    preview_->setMaximumHeight(110);
    preview_->setAccessibleName(QStringLiteral("平移预览"));
    shiftLayout->addWidget(preview_);
    layout->addWidget(shiftBox);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("lblSchemeStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // Selecting a timetable in the list also selects it in the switch combo, so 切换 uses it unless
    // another is picked.
    connect(schemes_, &QTreeWidget::currentItemChanged, this, [this] {
        if (QTreeWidgetItem* item = schemes_->currentItem()) switchScheme_->setCurrentText(item->text(0));
    });
    resize(640, 760);
}

// The date fields are reset to the source's today before Fill. raise and activateWindow bring an
// already open dialog to the front.
void TfrmSchemes::OpenAndFill()
{
    const QDate today = source_.today();
    for (QDateEdit* edit : {rangeBegin_, rangeEnd_, switchDate_, anchor_}) edit->setDate(today);
    Fill();
    show();
    raise();
    activateWindow();
}

void TfrmSchemes::Fill()
{
    const SchemeCalendar& calendar = source_.calendar();
    // Plan count per timetable name. A timetable missing from the hash shows 0, the QHash::value
    // default.
    const QHash<QString, int> counts = source_.planCounts();
    today_->setText(source_.todayLine());
    // Read before the list is cleared, so the same timetable is selected again by name. A renamed
    // or deleted one leaves nothing selected.
    const QString chosen = Chosen();
    schemes_->clear();
    // The switch combo's text is kept the same way, because clear drops it.
    const QString current = switchScheme_->currentText();
    switchScheme_->clear();
    for (const SchemeCalendar::Scheme& scheme : calendar.schemes) {
        auto* item = new QTreeWidgetItem(schemes_, {scheme.name, scheme.isDefault ? QStringLiteral("是") : QString(),
                                                    QString::number(counts.value(scheme.name)), scheme.note});
        if (scheme.name == chosen) schemes_->setCurrentItem(item);
        switchScheme_->addItem(scheme.name);
    }
    if (!current.isEmpty()) switchScheme_->setCurrentText(current);
    ranges_->clear();
    for (const SchemeCalendar::Range& range : calendar.ranges) {
        auto* item = new QTreeWidgetItem(ranges_, {range.scheme, DateTimeText::DateText(range.begin), DateTimeText::DateText(range.end)});
        // The range's ID is kept in column 0's UserRole; DeleteRange reads it back to name the
        // range to delete.
        item->setData(0, Qt::UserRole, range.id);
    }
    switches_->clear();
    // Switches are keyed by date and listed earliest first. Dates before today are left off the
    // list, though they stay in the calendar.
    QList<QDate> dates = calendar.switches.keys();
    std::sort(dates.begin(), dates.end());
    for (const QDate& date : dates)
        if (date >= source_.today()) new QTreeWidgetItem(switches_, {DateTimeText::DateText(date), calendar.switches.value(date)});
    // The box is checked exactly when the calendar has a valid anchor. Without one, the date field
    // keeps the date OpenAndFill gave it.
    anchorSet_->setChecked(calendar.anchor.isValid());
    if (calendar.anchor.isValid()) anchor_->setDate(calendar.anchor);
    // The make-up day ID is kept across the refill. findData gives -1 for an ID no longer listed,
    // and max(0, …) then falls back to the first entry. An empty combo stays at index -1, which
    // SaveMakeUpWeek checks.
    const qint64 makeUp = makeUpDay_->currentData().toLongLong();
    {
        // Blocks the currentIndexChanged lambda during clear and addItem. The week is set once,
        // after the block ends.
        const QSignalBlocker quiet(makeUpDay_);
        makeUpDay_->clear();
        // makeUpDays may be an empty function, which leaves the combo with no entries.
        if (source_.makeUpDays)
            for (const auto& [id, text] : source_.makeUpDays()) makeUpDay_->addItem(text, id);
        makeUpDay_->setCurrentIndex(std::max(0, makeUpDay_->findData(makeUp)));
    }
    // With no entry selected, currentData is an invalid QVariant and the ID read is 0.
    makeUpWeek_->setValue(calendar.makeUpWeeks.value(makeUpDay_->currentData().toLongLong(), 0));
}

// Column 0 holds the name. An empty result means nothing is selected, and every command that acts
// on one timetable checks for it before sending.
QString TfrmSchemes::Chosen() const
{
    const QTreeWidgetItem* item = schemes_->currentItem();
    return item ? item->text(0) : QString();
}

// The failure text wins over the plain text. For example, with done false and failure "名称已存在", the
// status reads "提示: 名称已存在" and an error box appears. With done false and no failure, only the
// status line is prefixed, with no box.
void TfrmSchemes::Told(const EditResult& result)
{
    const QString text = result.failure.isEmpty() ? result.text : result.failure;
    status_->setText(result.done ? text : QStringLiteral("提示: ") + text);
    if (!result.done && !result.failure.isEmpty()) boxes_.ShowError(result.failure);
}

// control_ is called on each send, so the edit goes to whichever BellControl the source gives at
// that moment. Told always runs before the optional follow-up.
void TfrmSchemes::Send(SchemeEdit edit, std::function<void(const EditResult&)> then)
{
    control_().EditScheme(edit, [this, then = std::move(then)](const EditResult& result) {
        Told(result);
        if (then) then(result);
    });
}

void TfrmSchemes::Add()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::Add;
    edit.name = name_->text();
    // The name field is cleared only on success, so a refused name can be corrected in place.
    Send(edit, [this](const EditResult& result) {
        if (result.done) name_->clear();
    });
}

void TfrmSchemes::Rename()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::Rename;
    edit.scheme = Chosen();
    edit.name = name_->text();
    // Returning the void setText call ends the command with a prompt instead of sending.
    if (edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    Send(edit);
}

void TfrmSchemes::Copy()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::Copy;
    edit.scheme = Chosen();
    edit.name = name_->text();
    if (edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    Send(edit);
}

void TfrmSchemes::Delete()
{
    const QString scheme = Chosen();
    if (scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    const int plans = source_.planCounts().value(scheme);
    // The question mentions the kept plans only when there are some. For example, with 5 plans it
    // adds "它的 5 个计划会保留…"; "\r\r" separates the two lines.
    const QString question =
        plans == 0 ? QStringLiteral("删除作息方案“%1”及其日期范围和当日切换吗？").arg(scheme)
                   : QStringLiteral("删除作息方案“%1”及其日期范围和当日切换吗？\r\r它的 %2 个计划会保留，但不再播放，直到改为其他作息方案。")
                         .arg(scheme)
                         .arg(plans);
    if (!boxes_.AskYesNo(question)) return;
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::Delete;
    edit.scheme = scheme;
    Send(edit);
}

void TfrmSchemes::SetDefault()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::SetDefault;
    edit.scheme = Chosen();
    if (edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    Send(edit);
}

void TfrmSchemes::AddRange()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::AddRange;
    edit.scheme = Chosen();
    edit.begin = rangeBegin_->date();
    edit.end = rangeEnd_->date();
    if (edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    Send(edit);
}

void TfrmSchemes::DeleteRange()
{
    const QTreeWidgetItem* item = ranges_->currentItem();
    if (!item) return status_->setText(QStringLiteral("提示: 请先选择日期范围"));
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::DeleteRange;
    // The range's ID stored by Fill.
    edit.id = item->data(0, Qt::UserRole).toLongLong();
    Send(edit);
}

void TfrmSchemes::SwitchDay(bool on)
{
    SchemeEdit edit;
    // The date goes in begin. Clearing is sent even when no timetable exists, since only setting a
    // switch needs a scheme name.
    edit.op = on ? SchemeEdit::Op::SwitchDay : SchemeEdit::Op::ClearDay;
    edit.begin = switchDate_->date();
    edit.scheme = switchScheme_->currentText();
    if (on && edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先添加作息方案"));
    Send(edit);
}

void TfrmSchemes::SaveAnchor()
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::SetAnchor;
    // When unchecked, begin stays a default-constructed QDate. This matches Fill, which unchecks
    // the box when the calendar's anchor is invalid.
    if (anchorSet_->isChecked()) edit.begin = anchor_->date();
    Send(edit);
}

void TfrmSchemes::Shift(bool apply)
{
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::Shift;
    edit.scheme = Chosen();
    edit.minutes = minutes_->value();
    edit.apply = apply;
    if (edit.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请先在列表中选择作息方案"));
    // The engine's problems are joined one per line into the preview box, for both preview and
    // apply.
    Send(edit, [this](const EditResult& result) { preview_->setPlainText(result.problems.join(QLatin1Char('\n'))); });
}

void TfrmSchemes::SaveMakeUpWeek()
{
    // An index of -1 means the combo is empty: there are no make-up workdays to set a week for.
    if (makeUpDay_->currentIndex() < 0) return status_->setText(QStringLiteral("提示: 还没有调休上班日"));
    SchemeEdit edit;
    edit.op = SchemeEdit::Op::SetMakeUpWeek;
    edit.id = makeUpDay_->currentData().toLongLong();
    // 0 is the value shown as "所在的一周".
    edit.week = makeUpWeek_->value();
    Send(edit);
}

void TfrmSchemes::TimetablePlans(std::function<void(const std::vector<PlanRow>&)> then)
{
    const QString path = csesFile_->text().trimmed();
    const CsesImport::Choice choice{csesScheme_->text().trimmed(), csesStart_->text().trimmed(), csesEnd_->text().trimmed(), 10};
    // The checks stop before a thread starts, so `then` is never called when a field is missing.
    if (path.isEmpty()) return status_->setText(QStringLiteral("提示: 请填写课程表文件"));
    if (choice.scheme.isEmpty()) return status_->setText(QStringLiteral("提示: 请填写作息方案名称"));
    if (choice.startMusic.isEmpty()) return status_->setText(QStringLiteral("提示: 请填写上课铃声"));
    // Shared with the thread. It starts as the QString alternative and is overwritten by the
    // reader's result. The shared_ptr keeps it alive until both the thread's lambda and the
    // finished handler are done.
    auto read = std::make_shared<std::variant<std::vector<PlanRow>, QString>>(QString());
    auto warnings = std::make_shared<QStringList>();
    // Copied so the thread calls its own copy of the reader, not a member of this dialog.
    const auto reader = source_.readTimetable;
    QThread* thread = QThread::create([reader, path, choice, read, warnings] { *read = reader(path, choice, warnings.get()); });
    // The thread object deletes itself once its work ends.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // With this as the context, the handler runs on the dialog's thread and is dropped if the
    // dialog is gone. A string result becomes the prompt. Otherwise the warnings are joined with
    // "；", where none clears the status, and the plans go to `then`.
    connect(thread, &QThread::finished, this, [this, read, warnings, then = std::move(then)] {
        if (const QString* problem = std::get_if<QString>(read.get())) return status_->setText(QStringLiteral("提示: ") + *problem);
        status_->setText(warnings->join(QStringLiteral("；")));
        then(std::get<std::vector<PlanRow>>(*read));
    });
    thread->start();
}

void TfrmSchemes::PreviewTimetable()
{
    // Each line shows begin time, plan name, play date and rotation; an empty rotation is shown as
    // 每周. The status reports the count, and nothing is written.
    TimetablePlans([this](const std::vector<PlanRow>& plans) {
        QStringList lines;
        for (const PlanRow& plan : plans)
            lines << QStringLiteral("%1 %2 %3 %4").arg(plan.BeginTime, plan.PlanName, plan.PlayDate,
                                                        plan.Rotation.isEmpty() ? QStringLiteral("每周") : plan.Rotation);
        preview_->setPlainText(lines.join(QLatin1Char('\n')));
        status_->setText(QStringLiteral("共 %1 个计划，尚未导入").arg(lines.size()));
    });
}

void TfrmSchemes::ImportTimetable()
{
    TimetablePlans([this](const std::vector<PlanRow>& plans) {
        // The timetable name is read again when the plans arrive. plans is copied into the reply
        // so each problem can be matched to its plan.
        control_().ImportTimetable(csesScheme_->text().trimmed(), plans, [this, plans](const EditResult& result) {
            if (!result.done) {
                QStringList lines;
                // problems is read as parallel to plans: entry i belongs to plans[i], and empty
                // entries are skipped.
                for (qsizetype i = 0; i < result.problems.size(); ++i)
                    if (!result.problems[i].isEmpty())
                        lines << plans[static_cast<std::size_t>(i)].PlanName + QStringLiteral("：") + result.problems[i];
                preview_->setPlainText(lines.join(QLatin1Char('\n')));
            }
            // A refusal with neither text nor failure is replaced by a result whose message points
            // to the per-plan list above, so the status line still says why nothing was imported.
            Told(result.done || !result.text.isEmpty() || !result.failure.isEmpty()
                     ? result
                     : EditResult{false, QStringLiteral("未导入：见上面每个计划的问题"), {}, {}});
        });
    });
}
