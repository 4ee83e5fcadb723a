/*
 * Four editors built on TfrmEditMaster, one for each plan kind. Each constructor adds its own
 * play-date widgets to the base's time group, and the overrides let the base's save and load steps
 * handle that kind's fields. ValidateKindFields fills planName and playDate or returns the first
 * failure. LoadPlanForEdit fills the form from a stored row and returns false when a value cannot
 * be read. ClearAfterSave empties the fields the next entry should not reuse.
 */
#include "ufrmEditKinds.h"
#include "AccessibleControls.h"
#include "PlayDate.h"

#include "ColumnLayouts.h"
#include "Clock.h"
#include "DateTimeText.h"
#include "TimeCombos.h"
#include "PlanWriter.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// static_cast does no check: the group must already carry a QGridLayout.
QGridLayout* Grid(QGroupBox* group) { return static_cast<QGridLayout*>(group->layout()); }

// The name check shared by the four kinds; fills planName.
std::optional<CheckFailure> CheckName(const QLineEdit* edit, PlanValues& values)
{
    // PlanWriter::CheckName returns either a failure or the accepted name; a failure is passed
    // back as it is and leaves values untouched.
    auto name = PlanWriter::CheckName(edit->text());
    if (auto* failure = std::get_if<CheckFailure>(&name)) return *failure;
    values.planName = std::get<QString>(name);
    return std::nullopt;
}

}  // namespace

TfrmEditOnce::TfrmEditOnce(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                           QWidget* parent)
    : TfrmEditMaster(Kind::Once, std::move(control), boxes, clock, parent)
{
    setObjectName(QStringLiteral("frmEditOnce"));
    AddNameRow(404);
    deDate_ = MakeDateEdit(clock.Now().date(), "deDate", QStringLiteral("播放日期"), 100);
    auto* label = new QLabel(QStringLiteral("播放日期:"));
    label->setBuddy(deDate_);
    // Row 1 of the grid holds each kind's play-date widgets.
    Grid(gbTime())->addWidget(label, 1, 0);
    Grid(gbTime())->addWidget(deDate_, 1, 1, Qt::AlignLeft);
    // A one-off plan never has a date range.
    chkLimitDate()->setChecked(false);
    chkLimitDate()->setEnabled(false);
    deLimitBeginDate()->setEnabled(false);
    deLimitEndDate()->setEnabled(false);
}

std::optional<CheckFailure> TfrmEditOnce::ValidateKindFields(PlanValues& values)
{
    if (auto failure = CheckName(edtPlanName(), values)) return failure;
    values.playDate = DateTimeText::DateText(deDate_->date());
    return std::nullopt;
}

void TfrmEditOnce::ClearAfterSave() { edtPlanName()->clear(); }

bool TfrmEditOnce::LoadPlanForEdit(const PlanRow& row)
{
    // The date is checked before the common values, so an unreadable play date is reported before
    // any field is set.
    const auto date = DateTimeText::ParseDate(row.PlayDate);
    if (!date) {
        ReportUnreadable(QStringLiteral("播放日期"), row.PlayDate);
        return false;
    }
    const auto common = ReadCommonValues(row, false);
    // Returning here, before any field is set, leaves the form as it was when the common values
    // cannot be read.
    if (!common) return false;
    edtPlanName()->setText(row.PlanName);
    deDate_->setDate(*date);
    ApplyCommonValues(*common);
    return true;
}

TfrmEditDay::TfrmEditDay(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                         QWidget* parent)
    : TfrmEditMaster(Kind::Day, std::move(control), boxes, clock, parent)
{
    setObjectName(QStringLiteral("frmEditDay"));
    AddNameRow(429);
    Grid(gbTime())->addWidget(new QLabel(QStringLiteral("播放日期:  每天")), 1, 0, 1, 2);
}

std::optional<CheckFailure> TfrmEditDay::ValidateKindFields(PlanValues& values)
{
    if (auto failure = CheckName(edtPlanName(), values)) return failure;
    // Every daily plan stores the same PlayDate::Daily value.
    values.playDate = PlayDate::Daily;
    return std::nullopt;
}

void TfrmEditDay::ClearAfterSave() { edtPlanName()->clear(); }

bool TfrmEditDay::LoadPlanForEdit(const PlanRow& row)
{
    const auto common = ReadCommonValues(row, true);
    if (!common) return false;
    edtPlanName()->setText(row.PlanName);
    ApplyCommonValues(*common);
    return true;
}

TfrmEditWeek::TfrmEditWeek(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                           QWidget* parent)
    : TfrmEditMaster(Kind::Week, std::move(control), boxes, clock, parent)
{
    setObjectName(QStringLiteral("frmEditWeek"));
    AddNameRow(429);
    Grid(gbTime())->addWidget(new QLabel(QStringLiteral("播放日期:")), 1, 0);
    for (int d = 0; d < 7; ++d) {
        // WeekdayWord gets 1 to 7 for the seven boxes; the object names chk1 to chk7 use the same
        // numbering.
        auto* box = new QCheckBox(PlayDate::WeekdayWord(d + 1));
        box->setObjectName(QStringLiteral("chk%1").arg(d + 1));
        Grid(gbTime())->addWidget(box, 1, d + 1);
        days_[static_cast<std::size_t>(d)] = box;
    }
}

std::optional<CheckFailure> TfrmEditWeek::ValidateKindFields(PlanValues& values)
{
    if (auto failure = CheckName(edtPlanName(), values)) return failure;
    std::array<bool, 7> ticked{};
    for (std::size_t d = 0; d < 7; ++d) ticked[d] = days_[d]->isChecked();
    // Weekly returns nothing when no day is ticked, which gives the prompt below.
    const auto playDate = PlayDate::Weekly(ticked);
    if (!playDate) return CheckFailure{QStringLiteral("提示: 请至少选择一天！")};
    values.playDate = *playDate;
    return std::nullopt;
}

void TfrmEditWeek::ClearAfterSave()
{
    edtPlanName()->clear();
    // After a save the name and all seven days are cleared.
    for (QCheckBox* box : days_) box->setChecked(false);
}

bool TfrmEditWeek::LoadPlanForEdit(const PlanRow& row)
{
    const auto common = ReadCommonValues(row, true);
    if (!common) return false;
    edtPlanName()->setText(row.PlanName);
    // WeekdaysOf gives one flag per box, index 0 for the first box.
    const auto ticked = PlayDate::WeekdaysOf(row.PlayDate);
    for (std::size_t d = 0; d < 7; ++d) days_[d]->setChecked(ticked[d]);
    ApplyCommonValues(*common);
    return true;
}

TfrmEditMonth::TfrmEditMonth(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                             QWidget* parent)
    : TfrmEditMaster(Kind::Month, std::move(control), boxes, clock, parent)
{
    setObjectName(QStringLiteral("frmEditMonth"));
    AddNameRow(404);
    cbbDay_ = new NamedComboBox;
    cbbDay_->setObjectName(QStringLiteral("cbbDay"));
    cbbDay_->setAccessibleName(QStringLiteral("播放日期 每月 号"));
    cbbDay_->setFixedWidth(76);
    FillDayItems(cbbDay_);
    connect(cbbDay_, &QComboBox::currentTextChanged, this, &TfrmEditMonth::cbbDayChange);
    Grid(gbTime())->addWidget(new QLabel(QStringLiteral("播放日期:   每月")), 1, 0);
    Grid(gbTime())->addWidget(cbbDay_, 1, 1);
    Grid(gbTime())->addWidget(new QLabel(QStringLiteral("号")), 1, 2, Qt::AlignLeft);
}

void TfrmEditMonth::cbbDayChange()
{
    bool isNumber = false;
    // Only a number of 32 or more triggers the prompt, and text that is not a number is left
    // alone; "32" shows the prompt and selects "31".
    if (cbbDay_->currentText().toInt(&isNumber) >= 32 && isNumber) {
        ShowMessage(QStringLiteral("提示: 没有大于31号的月份！"));
        SelectComboItem(cbbDay_, QStringLiteral("31"));
    }
}

std::optional<CheckFailure> TfrmEditMonth::ValidateKindFields(PlanValues& values)
{
    if (auto failure = CheckName(edtPlanName(), values)) return failure;
    // PlayDate::Monthly gets the chosen day as text, such as "15".
    values.playDate = PlayDate::Monthly(cbbDay_->currentText());
    return std::nullopt;
}

void TfrmEditMonth::ClearAfterSave() { edtPlanName()->clear(); }

bool TfrmEditMonth::LoadPlanForEdit(const PlanRow& row)
{
    const auto common = ReadCommonValues(row, true);
    if (!common) return false;
    edtPlanName()->setText(row.PlanName);
    // If MonthDayOf gives text that matches no item, SelectComboItem keeps the current day.
    SelectComboItem(cbbDay_, PlayDate::MonthDayOf(row.PlayDate));
    ApplyCommonValues(*common);
    return true;
}
