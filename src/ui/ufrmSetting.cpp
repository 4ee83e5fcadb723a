#include "ufrmSetting.h"

#include "SettingsStore.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QFrame* Line()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TfrmSetting::TfrmSetting(SettingsStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFixedSize(404, 403);

    auto* layout = new QVBoxLayout(this);
    auto* lbl1 = new QLabel(QStringLiteral("提示: \n若设置失败或无效，通常是启动项被360、金山等阻止引起，\n请选择“允许”以保证设置成功生效。\n"));
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setWordWrap(true);
    layout->addWidget(lbl1);

    chkAutorun_ = new QCheckBox(QStringLiteral("开机自动启动"));
    chkAutorun_->setObjectName(QStringLiteral("chkAutorun"));
    layout->addWidget(chkAutorun_);
    layout->addWidget(Line());

    AddSlots(layout, QStringLiteral("Shutdown"), QStringLiteral("定时关机"), chkShutdown_, tpShutdown_);
    layout->addWidget(Line());
    AddSlots(layout, QStringLiteral("Restart"), QStringLiteral("定时重启"), chkRestart_, tpRestart_);

    lblMsg_ = new QLabel(QStringLiteral("提示: -"));
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg_->font();
    bold.setBold(true);
    lblMsg_->setFont(bold);
    layout->addWidget(lblMsg_);

    auto* buttons = new QHBoxLayout;
    auto* btnSave = new QPushButton(QStringLiteral("保存"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    auto* btnReset = new QPushButton(QStringLiteral("全部取消"));
    btnReset->setObjectName(QStringLiteral("btnReset"));
    auto* btnClose = new QPushButton(QStringLiteral("取消"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmSetting::btnResetClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too: the dialog hides
}

void TfrmSetting::AddSlots(QBoxLayout* layout, const QString& name, const QString& caption,
                           std::array<QCheckBox*, 3>& boxes, std::array<QTimeEdit*, 3>& fields)
{
    // chkShutdown1 "定时关机1  (24小时制):" with tpShutdown1, and so on.
    auto* grid = new QGridLayout;
    for (int n = 0; n < 3; ++n) {
        const QString number = QString::number(n + 1);
        auto* box = new QCheckBox(caption + number + QStringLiteral("  (24小时制):"));
        box->setObjectName(QStringLiteral("chk") + name + number);
        auto* field = new QTimeEdit(QTime(0, 0));
        field->setObjectName(QStringLiteral("tp") + name + number);
        field->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        field->setAccessibleName(caption + number);
        field->setEnabled(false);
        connect(box, &QCheckBox::toggled, field, &QWidget::setEnabled);
        grid->addWidget(box, n, 0);
        grid->addWidget(field, n, 1);
        boxes[static_cast<std::size_t>(n)] = box;
        fields[static_cast<std::size_t>(n)] = field;
    }
    layout->addLayout(grid);
}

void TfrmSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reload when the program shows the dialog; a window restored from
    // minimised (a spontaneous show) keeps what the user has typed.
    if (!event->spontaneous()) LoadSettings();
}

void TfrmSetting::LoadSettings()
{
    const SettingsValues v = store_.LoadSettings();
    chkAutorun_->setChecked(v.autorun);
    for (int n = 0; n < 3; ++n) {
        chkShutdown_[n]->setChecked(v.shutdown[n]);
        tpShutdown_[n]->setTime(v.shutTime[n]);
        tpShutdown_[n]->setEnabled(v.shutdown[n]);
        chkRestart_[n]->setChecked(v.restart[n]);
        tpRestart_[n]->setTime(v.restTime[n]);
        tpRestart_[n]->setEnabled(v.restart[n]);
    }
}

void TfrmSetting::btnSaveClick()
{
    SettingsValues v;
    v.autorun = chkAutorun_->isChecked();
    for (int n = 0; n < 3; ++n) {
        v.shutdown[n] = chkShutdown_[n]->isChecked();
        v.shutTime[n] = tpShutdown_[n]->time();
        v.restart[n] = chkRestart_[n]->isChecked();
        v.restTime[n] = tpRestart_[n]->time();
    }
    const QString status = store_.Save(v);
    chkAutorun_->setChecked(v.autorun);
    lblMsg_->setText(status);
}

void TfrmSetting::btnResetClick()
{
    chkAutorun_->setChecked(false);
    for (QCheckBox* box : chkShutdown_) box->setChecked(false);
    for (QCheckBox* box : chkRestart_) box->setChecked(false);
}
