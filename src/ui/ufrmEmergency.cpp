/*
 * Gathers an emergency broadcast: either a text to speak or a sound file, chosen by two radio
 * buttons, plus a repeat count. The radio buttons follow whichever field the user last typed into
 * or filled. StartClicked checks the chosen field and asks kQuestion. It then calls start_: an
 * empty answer accepts the dialog, and any other text is shown as the reason nothing started while
 * the dialog stays open.
 */
#include "ufrmEmergency.h"
#include "PlanRule.h"

#include "MessageBoxes.h"
#include "MusicFolder.h"
#include "PlanRecord.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

TfrmEmergency::TfrmEmergency(MessageBoxes& boxes, Start start, QWidget* parent)
    : QDialog(parent), boxes_(boxes), start_(std::move(start))
{
    setObjectName(QStringLiteral("frmEmergency"));
    setWindowTitle(QStringLiteral("紧急广播"));
    auto* layout = new QVBoxLayout(this);

    // The text option is checked by default, so a dialog opened and typed into straight away
    // speaks the text.
    rbText_ = new QRadioButton(QStringLiteral("播报文字"));
    rbText_->setObjectName(QStringLiteral("rbText"));
    rbText_->setChecked(true);
    edtText_ = new QPlainTextEdit;
    edtText_->setObjectName(QStringLiteral("edtText"));
    edtText_->setAccessibleName(QStringLiteral("播报文字"));
    edtText_->setPlaceholderText(QStringLiteral("例如：请全体师生立即按疏散路线撤离到操场。"));
    // Tab moves focus out of the text field instead of inserting a tab character, so keyboard
    // users can reach the other controls.
    edtText_->setTabChangesFocus(true);

    rbFile_ = new QRadioButton(QStringLiteral("播放声音文件"));
    rbFile_->setObjectName(QStringLiteral("rbFile"));
    edtFile_ = new QLineEdit;
    edtFile_->setObjectName(QStringLiteral("edtFile"));
    edtFile_->setAccessibleName(QStringLiteral("声音文件"));
    edtFile_->setPlaceholderText(QStringLiteral("MP3 或 WAV 文件"));
    auto* btnFile = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    btnFile->setObjectName(QStringLiteral("btnSelectFile"));
    btnFile->setToolTip(QStringLiteral("选择声音文件"));
    btnFile->setAccessibleName(QStringLiteral("选择声音文件"));
    // An empty path means the chooser was cancelled, and the field and option stay as they were. A
    // chosen file also selects the file option, because setText does not emit textEdited.
    connect(btnFile, &QPushButton::clicked, this, [this] {
        const QString path = ChooseMusicFile(this, QStringLiteral("选择声音文件"), edtFile_->text(), QStringLiteral("声音文件 (*.mp3 *.wav)"));
        if (path.isEmpty()) return;
        edtFile_->setText(path);
        rbFile_->setChecked(true);
    });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFile_, 1);
    fileRow->addWidget(btnFile);

    spnRepeat_ = new QSpinBox;
    spnRepeat_->setObjectName(QStringLiteral("spnRepeat"));
    spnRepeat_->setAccessibleName(QStringLiteral("播放次数"));
    // The count runs from 1 to the same limit a spoken plan's repeats have, so zero or negative
    // repeats cannot be entered.
    spnRepeat_->setRange(1, PlanRule::kMaxSpeechRepeat);
    spnRepeat_->setSuffix(QStringLiteral(" 次"));
    auto* repeatRow = new QFormLayout;
    repeatRow->addRow(QStringLiteral("播放次数："), spnRepeat_);

    layout->addWidget(rbText_);
    layout->addWidget(edtText_, 1);
    layout->addWidget(rbFile_);
    layout->addLayout(fileRow);
    layout->addLayout(repeatRow);
    auto* buttons = new QDialogButtonBox;
    auto* btnStart = buttons->addButton(QStringLiteral("开始广播"), QDialogButtonBox::AcceptRole);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Accept goes to StartClicked rather than straight to accept, so the dialog closes only after
    // the broadcast has started.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmEmergency::StartClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Any change to the text, typed or not, selects the text option. The file field uses
    // textEdited, which fires only on the user's own edits.
    connect(edtText_, &QPlainTextEdit::textChanged, this, [this] { rbText_->setChecked(true); });
    connect(edtFile_, &QLineEdit::textEdited, this, [this] { rbFile_->setChecked(true); });
    resize(460, 320);
}

void TfrmEmergency::StartClicked()
{
    // Only the chosen field is read and the other is passed empty, so start_ receives a text or a
    // file, not both.
    const bool spoken = rbText_->isChecked();
    const QString text = spoken ? edtText_->toPlainText().trimmed() : QString();
    const QString file = spoken ? QString() : edtFile_->text().trimmed();
    // Whitespace alone counts as empty after the trim. The error names the field the chosen option
    // needs and focuses it.
    if (text.isEmpty() && file.isEmpty()) {
        boxes_.ShowError(spoken ? QStringLiteral("请输入播报文字。") : QStringLiteral("请选择声音文件。"));
        (spoken ? static_cast<QWidget*>(edtText_) : edtFile_)->setFocus();
        return;
    }
    // Answering No leaves every field as it was and starts nothing.
    if (!boxes_.AskYesNo(kQuestion)) return;
    // start_ returns an empty string once the broadcast has started, or the reason it refused.
    const QString refusal = start_(text, file, spnRepeat_->value());
    if (!refusal.isEmpty()) {
        boxes_.ShowError(QStringLiteral("紧急广播未开始：") + refusal);
        return;
    }
    // accept closes the dialog only on success; a refusal above keeps the fields so the user can
    // try again.
    accept();
}
