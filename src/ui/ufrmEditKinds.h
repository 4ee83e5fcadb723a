#pragma once

#include "ufrmEditMaster.h"

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;

// One-off plans: a name and a play date; never a date range.
class TfrmEditOnce : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditOnce(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                 QWidget* parent = nullptr);

protected:
    std::optional<CheckFailure> ValidateKindFields(PlanValues& values) override;
    void ClearAfterSave() override;
    bool LoadPlanForEdit(const PlanRow& row) override;

private:
    QDateEdit* deDate_ = nullptr;
};

// Daily plans: a name; the play date is always "每天".
class TfrmEditDay : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditDay(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                QWidget* parent = nullptr);

protected:
    std::optional<CheckFailure> ValidateKindFields(PlanValues& values) override;
    void ClearAfterSave() override;
    bool LoadPlanForEdit(const PlanRow& row) override;
};

// Weekly plans: a name and the weekdays, Monday to Sunday.
class TfrmEditWeek : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditWeek(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                 QWidget* parent = nullptr);

protected:
    std::optional<CheckFailure> ValidateKindFields(PlanValues& values) override;
    void ClearAfterSave() override;
    bool LoadPlanForEdit(const PlanRow& row) override;
    bool ClearsAfterChange() const override { return true; }

private:
    std::array<QCheckBox*, 7> days_{};
};

// Monthly plans: a name and the day of the month, 1 to 31.
class TfrmEditMonth : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditMonth(ControlSource control, MessageBoxes& boxes, const Clock& clock,
                  QWidget* parent = nullptr);

protected:
    std::optional<CheckFailure> ValidateKindFields(PlanValues& values) override;
    void ClearAfterSave() override;
    bool LoadPlanForEdit(const PlanRow& row) override;

private:
    void cbbDayChange();
    QComboBox* cbbDay_ = nullptr;
};
