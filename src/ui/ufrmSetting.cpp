/*
 * Builds the 系统设置 dialog over a SettingsStore. A scrolling body holds the autorun box, shutdown
 * and restart times, pre-roll and web management group, with test, save, reset and cancel buttons
 * below. Each show the program starts reloads every field from the store and sizes the window. 保存
 * gathers the fields into one SettingsValues, stores any newly typed web password first, and shows
 * the store's status text. The web address line is rebuilt when the enable, LAN or port fields
 * change, and after each load and save.
 */
#include "ufrmSetting.h"
#include "PreRoll.h"
#include "ScrollingBody.h"

#include "SettingsStore.h"
#include "WebSettings.h"

#include <QDir>
#include <algorithm>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A sunken horizontal separator placed between groups of settings.
QFrame* Line()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// A modeless dialog with a minimise button. Fields are not filled here; showEvent loads them.
TfrmSetting::TfrmSetting(SettingsStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);

    // The settings scroll when the screen is too small for them (a large
    // scale factor); the buttons below them stay in reach.
    const ScrollingBody body = MakeScrollingBody(this, "scrSettings");
    QVBoxLayout* outer = body.outer;
    QVBoxLayout* layout = body.fields;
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
    layout->addWidget(Line());
    // The output is woken this long before each bell, with silence, so that
    // a speaker that sleeps when idle does not swallow the bell's start.
    auto* preRollRow = new QHBoxLayout;
    auto* preRollCaption = new QLabel(QStringLiteral("提前唤醒输出（毫秒，0 为不提前）:"));
    spnPreRoll_ = new QSpinBox;
    spnPreRoll_->setObjectName(QStringLiteral("spnPreRoll"));
    // The spin box ranges from 0 to kMaxPreRollMs, in 100 ms steps.
    spnPreRoll_->setRange(0, static_cast<int>(kMaxPreRollMs));
    spnPreRoll_->setSingleStep(100);
    spnPreRoll_->setAccessibleName(QStringLiteral("提前唤醒输出的毫秒数"));
    spnPreRoll_->setToolTip(QStringLiteral("铃声开始前先以静音唤醒音箱或功放，避免开头被吞掉"));
    preRollCaption->setBuddy(spnPreRoll_);
    preRollRow->addWidget(preRollCaption);
    preRollRow->addWidget(spnPreRoll_);
    preRollRow->addStretch(1);
    layout->addLayout(preRollRow);
    AddWeb(layout);

    lblDataFolder_ = new QLabel;
    lblDataFolder_->setObjectName(QStringLiteral("lblDataFolder"));
    lblDataFolder_->setWordWrap(true);
    lblDataFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(lblDataFolder_);

    lblMsg_ = new QLabel(QStringLiteral("提示: -"));
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg_->font();
    bold.setBold(true);
    lblMsg_->setFont(bold);
    layout->addWidget(lblMsg_);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* btnSave = new QPushButton(QStringLiteral("保存"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    auto* btnReset = new QPushButton(QStringLiteral("全部取消"));
    btnReset->setObjectName(QStringLiteral("btnReset"));
    // Beside 取消 its caption reads as the same command: the hint says what it does.
    btnReset->setToolTip(QStringLiteral("取消勾选全部选项（点“保存”后生效）"));
    btnReset->setAccessibleDescription(btnReset->toolTip());
    auto* btnClose = new QPushButton(QStringLiteral("取消"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnTestAlert_ = new QPushButton(QStringLiteral("发送测试消息"));
    btnTestAlert_->setObjectName(QStringLiteral("btnTestAlert"));
    btnTestAlert_->setToolTip(QStringLiteral("向 Config.ini [Alert] 中设置的邮箱和网络回调发送一条测试消息"));
    btnTestAlert_->setAccessibleDescription(btnTestAlert_->toolTip());
    buttons->addWidget(btnTestAlert_);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmSetting::btnResetClick);
    connect(btnTestAlert_, &QPushButton::clicked, this, &TfrmSetting::btnTestAlertClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too: the dialog hides
}

// Does nothing when no test callback is set. The button stays disabled until the callback answers,
// so only one test runs at a time. The QPointer drops a reply that arrives after the dialog is
// destroyed. An empty error string means the message was sent.
void TfrmSetting::btnTestAlertClick()
{
    if (!testAlert_) return;
    btnTestAlert_->setEnabled(false);
    lblMsg_->setText(QStringLiteral("提示: 正在发送测试消息…"));
    QPointer<TfrmSetting> self(this);
    testAlert_([self](const QString& error) {
        if (!self) return;
        self->btnTestAlert_->setEnabled(true);
        self->lblMsg_->setText(error.isEmpty() ? QStringLiteral("提示: 测试消息已发送")
                                               : QStringLiteral("提示: 测试消息发送失败：") + error);
    });
}

// Makes three numbered rows; for example, name "Restart" and n = 1 give chkRestart2 and
// tpRestart2. Each time field starts disabled and follows its box through toggled. The arrays are
// filled in row order.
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

void TfrmSetting::AddWeb(QBoxLayout* layout)
{
    auto* group = new QGroupBox(QStringLiteral("网页管理"));
    group->setObjectName(QStringLiteral("grpWeb"));
    auto* grid = new QGridLayout(group);
    chkWebEnabled_ = new QCheckBox(QStringLiteral("启用网页管理"));
    chkWebEnabled_->setObjectName(QStringLiteral("chkWebEnabled"));
    chkWebLan_ = new QCheckBox(QStringLiteral("允许局域网内其他电脑访问"));
    chkWebLan_->setObjectName(QStringLiteral("chkWebLan"));
    spnWebPort_ = new QSpinBox;
    spnWebPort_->setObjectName(QStringLiteral("spnWebPort"));
    // Ports below 1025 cannot be chosen.
    spnWebPort_->setRange(1025, 65535);
    spnWebPort_->setAccessibleName(QStringLiteral("端口"));
    edtWebPassword_ = new QLineEdit;
    edtWebPassword_->setObjectName(QStringLiteral("edtWebPassword"));
    edtWebPassword_->setEchoMode(QLineEdit::Password);
    edtWebPassword_->setAccessibleName(QStringLiteral("新密码"));
    edtWebPassword2_ = new QLineEdit;
    edtWebPassword2_->setObjectName(QStringLiteral("edtWebPassword2"));
    edtWebPassword2_->setEchoMode(QLineEdit::Password);
    edtWebPassword2_->setAccessibleName(QStringLiteral("确认密码"));
    lblWebAddress_ = new QLabel;
    lblWebAddress_->setObjectName(QStringLiteral("lblWebAddress"));
    lblWebAddress_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWebAddress_->setWordWrap(true);
    grid->addWidget(chkWebEnabled_, 0, 0, 1, 2);
    grid->addWidget(chkWebLan_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("端口:")), 2, 0);
    grid->addWidget(spnWebPort_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("设置密码:")), 3, 0);
    grid->addWidget(edtWebPassword_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("确认密码:")), 4, 0);
    grid->addWidget(edtWebPassword2_, 4, 1);
    grid->addWidget(lblWebAddress_, 5, 0, 1, 2);
    layout->addWidget(group);
    // These connections do not fire during construction; LoadSettings calls ShowWebAddress itself
    // after filling the fields.
    connect(chkWebEnabled_, &QCheckBox::toggled, this, &TfrmSetting::ShowWebAddress);
    connect(chkWebLan_, &QCheckBox::toggled, this, &TfrmSetting::ShowWebAddress);
    connect(spnWebPort_, &QSpinBox::valueChanged, this, &TfrmSetting::ShowWebAddress);
}

// The other four web fields are enabled only while web management is enabled. The LAN address
// shown is the first non-loopback IPv4 address the system lists. If there is none, PageAddress
// gets an empty string.
void TfrmSetting::ShowWebAddress()
{
    for (QWidget* field : std::initializer_list<QWidget*>{chkWebLan_, spnWebPort_, edtWebPassword_, edtWebPassword2_})
        field->setEnabled(chkWebEnabled_->isChecked());
    if (!chkWebEnabled_->isChecked()) {
        lblWebAddress_->setText(QStringLiteral("网页管理未启用。"));
        return;
    }
    WebSettings web;
    web.address = chkWebLan_->isChecked() ? WebSettings::kAllAddresses : WebSettings::kLocalOnly;
    web.port = spnWebPort_->value();
    QString lan;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            lan = address.toString();
            break;
        }
    QString text = QStringLiteral("打开地址：") + web.PageAddress(lan);
    // The note depends on webPasswordSet_, which LoadSettings and a successful save set.
    if (!webPasswordSet_) text += QStringLiteral("\n尚未设置密码：设置密码后网页管理才会启动。");
    lblWebAddress_->setText(text);
}

// A show the program starts reloads the stored values and resizes the window.
void TfrmSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reload when the program shows the dialog; a window restored from
    // minimised (a spontaneous show) keeps what the user has typed.
    if (event->spontaneous()) return;
    LoadSettings();
    FitToScreen();
}

// Suppose the content's hint width is 500: the width becomes 540. If its height at width 500 is
// 900, the wanted size is 540×1000. On a screen with 1366×728 available, this is bounded to
// 1346×668, so the window is 540×668 and the rest scrolls. The width is never below 420. The
// scroll area must exist under the name that MakeScrollingBody was given.
void TfrmSetting::FitToScreen()
{
    // As large as the settings want (every hint whole at the width given),
    // as far as the screen has room; beyond that they scroll.
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("scrSettings"));
    QWidget* content = scroll->widget();
    content->layout()->activate();
    const int width = std::max(420, content->sizeHint().width() + 40);
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(width - 40) : content->sizeHint().height();
    QSize wanted(width, contentHeight + 100);
    if (const QScreen* screen = this->screen()) wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(20, 60));
    resize(wanted);
}

// setChecked emits toggled only when the state changes, so the time fields are also enabled here
// directly. The password fields are always left empty. ShowWebAddress runs last, after
// webPasswordSet_ and the port are set, because the earlier toggles may have run it with old
// values.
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
    webPasswordSet_ = v.webPasswordSet;
    chkWebEnabled_->setChecked(v.webEnabled);
    chkWebLan_->setChecked(v.webLan);
    spnWebPort_->setValue(v.webPort);
    spnPreRoll_->setValue(v.preRollMs);
    edtWebPassword_->clear();
    edtWebPassword2_->clear();
    ShowWebAddress();
}

// When both password fields are empty, the password step is skipped. If the two fields differ, or
// the store refuses the new password, the message is shown and none of the other settings are
// saved either.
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
    // A new web password is taken only when both fields agree.
    const QString password = edtWebPassword_->text();
    if (!password.isEmpty() || !edtWebPassword2_->text().isEmpty()) {
        if (password != edtWebPassword2_->text()) {
            lblMsg_->setText(QStringLiteral("提示: 两次输入的网页管理密码不一致！"));
            return;
        }
        QString status;
        if (!store_.SetWebPassword(password, status)) {
            lblMsg_->setText(status);
            return;
        }
        // The password is stored before the other settings. The fields are cleared so the same
        // password is not sent again on the next save.
        webPasswordSet_ = true;
        edtWebPassword_->clear();
        edtWebPassword2_->clear();
    }
    v.webEnabled = chkWebEnabled_->isChecked();
    v.webLan = chkWebLan_->isChecked();
    v.webPort = spnWebPort_->value();
    v.preRollMs = spnPreRoll_->value();
    // The store's returned text is shown as it is, whether it reports success or failure.
    const QString status = store_.Save(v);
    chkAutorun_->setChecked(v.autorun);
    lblMsg_->setText(status);
    ShowWebAddress();
}

void TfrmSetting::SetDataFolder(const QString& path)
{
    // Native separators, so the path reads as the platform shows paths.
    lblDataFolder_->setText(QStringLiteral("数据目录（计划、运行日志和设置都在这里，备份时复制整个目录；音乐文件不在其中）：\n") +
                            QDir::toNativeSeparators(path));
}

// Only unchecks the autorun, shutdown and restart boxes; the times, web settings and pre-roll stay
// as they are. Through toggled, the time fields become disabled. Nothing is stored until 保存.
void TfrmSetting::btnResetClick()
{
    chkAutorun_->setChecked(false);
    for (QCheckBox* box : chkShutdown_) box->setChecked(false);
    for (QCheckBox* box : chkRestart_) box->setChecked(false);
}
