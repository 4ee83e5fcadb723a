/*
 * Builds and drives the non-modal editor for one kind of bell plan. Its fields cover the content
 * (an MP3 file, a folder of MP3s, or text to speak), the output, the timetable and rotation, the
 * begin and end times, and an optional date range, above a hint line and an OK/Cancel foot that
 * smaller editors share. OpenForAdd, OpenForChange and OpenForCopy fill and show the same dialog;
 * Input reads the widgets back, and btnOKClick validates them in stages before passing the values
 * to control_().SavePlan, whose answer reaches Saved only while the dialog still exists. Until
 * endSetByUser_ is set, FollowMusicLength keeps the end at begin plus the content's length. The
 * output and scheme combos are rebuilt from SinkList and schemeNames_, and a selection that has
 * vanished is kept as an extra, marked item.
 */
#include "ufrmEditMaster.h"
#include "ScrollingBody.h"
#include "AccessibleControls.h"

#include "MusicPlayer.h"

#include "SinkList.h"

#include "Clock.h"
#include "ColumnLayouts.h"
#include "DateTimeText.h"
#include "Failure.h"
#include "FolderPlaylist.h"
#include "MessageBoxes.h"
#include "TimeCombos.h"
#include "MusicCheck.h"
#include "MusicFolder.h"
#include "PlanRule.h"
#include "PlanWriter.h"
#include "EditorSpeech.h"
#include "SpeechSynth.h"
#include "SpeechText.h"
#include "Words.h"
#include "RowTableModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QFileInfo>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Makes a fixed-width, non-editable combo for one part of a time; the Fill*Items helpers fill it
// in BuildLayout, and Input joins the current texts of three of them into one time.
QComboBox* TimeCombo(const char* name, const QString& accessibleName)
{
    auto* combo = new NamedComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setAccessibleName(accessibleName);
    combo->setEditable(false);
    combo->setFixedWidth(55);
    return combo;
}

}  // namespace

// Date picker that shows DateTimeText::kDateFormat and opens a calendar popup; width is only its
// minimum width.
QDateEdit* MakeDateEdit(const QDate& date, const char* name, const QString& accessibleName, int width)
{
    auto* edit = new QDateEdit(date);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    edit->setDisplayFormat(QLatin1String(DateTimeText::kDateFormat));
    edit->setCalendarPopup(true);
    edit->setMinimumWidth(width);
    return edit;
}

// Appends the bold hint label and a right-aligned OK/Cancel row to layout, and returns the label
// and the OK button. Only Cancel is wired here, so each caller connects OK itself.
EditorFoot AddEditorFoot(QDialog* dialog, QBoxLayout* layout, const char* okName)
{
    auto* lblMsg = new QLabel(QStringLiteral("提示:-"));
    // ShowInFront finds the label by this name and resets it to the same starting text.
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    lblMsg->setFont(bold);
    layout->addWidget(lblMsg);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QLatin1String(okName));
    // As the default button, OK is pressed by Enter from any field that does not take Enter
    // itself.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);  // Escape rejects too: the dialog hides
    return {lblMsg, ok};
}

// Lays out a smaller non-modal editor as caption/field form rows above the shared foot, and runs
// ok through RunReported when OK is clicked. The lambda holds boxes by reference, so boxes must
// outlive the dialog.
EditorFoot BuildSmallEditor(QDialog* dialog, const char* name, const std::vector<std::pair<QString, QWidget*>>& rows,
                            MessageBoxes& boxes, std::function<void()> ok)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setModal(false);
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    for (const auto& [caption, field] : rows) form->addRow(caption, field);
    layout->addLayout(form);
    const EditorFoot foot = AddEditorFoot(dialog, layout, "btnOk");
    QObject::connect(foot.ok, &QPushButton::clicked, dialog, [&boxes, ok = std::move(ok)] { RunReported(boxes, ok); });
    // At least 359x222, and larger where the rows' size hint needs more.
    dialog->setFixedSize(QSize(359, 222).expandedTo(dialog->sizeHint()));
    return foot;
}

// Caps wanted at the screen's available size less 20x60; with no screen, wanted comes back
// unchanged. For example, wanted 900x700 on an available area of 1280x680 gives 900x620.
QSize BoundedByScreen(const QWidget* window, QSize wanted)
{
    // Room for the window's frame and a panel.
    if (const QScreen* screen = window->screen()) wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(20, 60));
    return wanted;
}

void ShowInFront(QDialog* dialog)
{
    // An editor opens without the hint its last use left behind.
    if (auto* hint = dialog->findChild<QLabel*>(QStringLiteral("lblMsg"))) hint->setText(QStringLiteral("提示:-"));
    // Show, raise and activate in that order, so a non-modal editor that is already open behind
    // other windows comes to the front and takes focus.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// kind_ decides which groups BuildLayout adds; a one-off plan gets no scheme group. The fixed size
// set here is recomputed in showEvent, once the kind's own fields are in.
TfrmEditMaster::TfrmEditMaster(QString kind, ControlSource control, MessageBoxes& boxes,
                               const Clock& clock, QWidget* parent)
    : QDialog(parent), clock_(clock), boxes_(boxes), kind_(std::move(kind)), control_(std::move(control))
{
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setAcceptDrops(true);
    BuildLayout();
    setFixedSize(kSize);

    // Ticks once a second while a hint is up; tmrAutoCleanMsgTimer counts autoCleanTag_ down and
    // clears the hint when it runs out.
    tmrAutoCleanMsg_ = new QTimer(this);
    tmrAutoCleanMsg_->setObjectName(QStringLiteral("tmrAutoCleanMsg"));
    tmrAutoCleanMsg_->setInterval(1000);
    connect(tmrAutoCleanMsg_, &QTimer::timeout, this, &TfrmEditMaster::tmrAutoCleanMsgTimer);
}

// Builds every group in order inside the scrolling body. It also wires the live links between
// them: the duration label, the end following the begin, speech measuring and the enabling of the
// date range.
void TfrmEditMaster::BuildLayout()
{
    // The fields scroll when the screen is too small for them (a large scale
    // factor); the hint and the buttons below them stay in reach.
    const ScrollingBody body = MakeScrollingBody(this, "scrFields");
    QVBoxLayout* outer = body.outer;
    outer->setContentsMargins(5, 5, 5, 5);
    QVBoxLayout* layout = body.fields;

    gbTime_ = new QGroupBox(QStringLiteral("定时信息"));
    gbTime_->setObjectName(QStringLiteral("gbTime"));
    gbTime_->setMinimumHeight(100);
    // Left empty here; AddNameRow later reaches this grid through gbTime_->layout() and casts it,
    // so it must stay a QGridLayout.
    new QGridLayout(gbTime_);
    layout->addWidget(gbTime_);

    auto* gbMusicUrl = new QGroupBox(QStringLiteral("播放内容（MP3格式，支持拖放）"));
    gbMusicUrl->setObjectName(QStringLiteral("gbMusicUrl"));
    auto* content = new QVBoxLayout(gbMusicUrl);
    auto* kindRow = new QHBoxLayout;
    rbMusic_ = new QRadioButton(QStringLiteral("音乐文件"));
    rbMusic_->setObjectName(QStringLiteral("rbMusic"));
    // Music is the default, so page 0 shows until rbSpeech_ is checked. The two radios share a
    // parent and exclude each other.
    rbMusic_->setChecked(true);
    rbSpeech_ = new QRadioButton(QStringLiteral("播报文字"));
    rbSpeech_->setObjectName(QStringLiteral("rbSpeech"));
    kindRow->addWidget(rbMusic_);
    kindRow->addWidget(rbSpeech_);
    kindRow->addStretch(1);
    content->addLayout(kindRow);
    // Page order matters: the music page is index 0 and the speech page index 1, matching the
    // index chosen in the toggled handler below.
    contentPages_ = new QStackedWidget;
    contentPages_->setObjectName(QStringLiteral("contentPages"));
    content->addWidget(contentPages_);
    auto* musicPage = new QWidget;
    auto* musicRow = new QHBoxLayout(musicPage);
    musicRow->setContentsMargins(0, 0, 0, 0);
    auto* musicLabel = new QLabel(QStringLiteral("音乐文件:"));
    edtMusicUrl_ = new QLineEdit;
    edtMusicUrl_->setObjectName(QStringLiteral("edtMusicUrl"));
    edtMusicUrl_->setAccessibleName(QStringLiteral("音乐文件"));
    edtMusicUrl_->setAcceptDrops(false);  // drops go to the dialog, which checks them
    musicLabel->setBuddy(edtMusicUrl_);
    auto* btnSelectFile = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    btnSelectFile->setToolTip(QStringLiteral("选择音乐文件"));
    btnSelectFile->setAccessibleName(QStringLiteral("选择音乐文件"));
    btnSelectFile->setFixedSize(25, 25);
    connect(btnSelectFile, &QPushButton::clicked, this, &TfrmEditMaster::btnSelectFileClick);
    musicRow->addWidget(musicLabel);
    musicRow->addWidget(edtMusicUrl_, 1);
    musicRow->addWidget(btnSelectFile);
    // A folder: its MP3 files in a shuffled order, one after another.
    auto* btnSelectFolder = new QPushButton(QStringLiteral("选择文件夹"));
    btnSelectFolder->setObjectName(QStringLiteral("btnSelectFolder"));
    btnSelectFolder->setToolTip(QStringLiteral("选择音乐文件夹：其中的MP3随机轮流播放，全部播完前不重复"));
    // A cancelled choice returns empty and leaves the field alone. A chosen folder fires
    // textChanged, and FollowMusicLength treats a folder as having no single length.
    connect(btnSelectFolder, &QPushButton::clicked, this, [this] {
        const QString folder = ChooseMusicFolder(this, QStringLiteral("选择文件夹"), edtMusicUrl_->text());
        if (!folder.isEmpty()) edtMusicUrl_->setText(folder);
    });
    musicRow->addWidget(btnSelectFolder);
    contentPages_->addWidget(musicPage);

    // Text to speak: said at the plan's second, its placeholders filled.
    auto* speechPage = new QWidget;
    auto* speechRow = new QHBoxLayout(speechPage);
    speechRow->setContentsMargins(0, 0, 0, 0);
    edtSpeech_ = new QPlainTextEdit;
    edtSpeech_->setObjectName(QStringLiteral("edtSpeech"));
    edtSpeech_->setAccessibleName(QStringLiteral("播报文字"));
    edtSpeech_->setPlaceholderText(QStringLiteral("例如：请各班班主任到会议室开会。"));
    edtSpeech_->setTabChangesFocus(true);
    // Three lines at the current font's line spacing plus 12 pixels, so the box grows with a
    // larger font.
    edtSpeech_->setFixedHeight(3 * edtSpeech_->fontMetrics().lineSpacing() + 12);
    speechRow->addWidget(edtSpeech_, 1);
    auto* speechSide = new QVBoxLayout;
    spnSpeechRepeat_ = new QSpinBox;
    spnSpeechRepeat_->setObjectName(QStringLiteral("spnSpeechRepeat"));
    spnSpeechRepeat_->setAccessibleName(QStringLiteral("播报次数"));
    // The same 1..kMaxSpeechRepeat range that ReadCommonValues clamps stored counts to.
    spnSpeechRepeat_->setRange(1, PlanRule::kMaxSpeechRepeat);
    spnSpeechRepeat_->setPrefix(QStringLiteral("播报 "));
    spnSpeechRepeat_->setSuffix(QStringLiteral(" 次"));
    speechSide->addWidget(spnSpeechRepeat_);
    auto* placeholders = new QLabel(QStringLiteral("可用：{日期} {星期} {时间}"));
    placeholders->setToolTip(QStringLiteral("播报时换成当天的日期（2026年12月14日）、星期（星期一）和计划的开始时间（08:00）"));
    speechSide->addWidget(placeholders);
    speechSide->addStretch(1);
    speechRow->addLayout(speechSide);
    contentPages_->addWidget(speechPage);
    // This is the only link between the radios and the pages; unchecking rbSpeech_ by checking
    // rbMusic_ brings page 0 back.
    connect(rbSpeech_, &QRadioButton::toggled, this, [this](bool spoken) { contentPages_->setCurrentIndex(spoken ? 1 : 0); });
    layout->addWidget(gbMusicUrl);

    auto* gbOutput = new QGroupBox(QStringLiteral("输出"));
    gbOutput->setObjectName(QStringLiteral("gbOutput"));
    auto* outputRows = new QVBoxLayout(gbOutput);
    cbbOutput_ = new NamedComboBox;
    cbbOutput_->setObjectName(QStringLiteral("cbbOutput"));
    cbbOutput_->setAccessibleName(QStringLiteral("音频输出"));
    cbbOutput_->setMinimumWidth(180);
    cbbChannel_ = new NamedComboBox;
    cbbChannel_->setObjectName(QStringLiteral("cbbChannel"));
    cbbChannel_->setAccessibleName(QStringLiteral("声道"));
    // Each item carries the word it stores; the shown text may differ.
    for (const QString& word : {Channel::Both, Channel::Left, Channel::Right}) cbbChannel_->addItem(word, word);
    spnFadeOut_ = new QSpinBox;
    spnFadeOut_->setObjectName(QStringLiteral("spnFadeOut"));
    spnFadeOut_->setAccessibleName(QStringLiteral("淡出秒数"));
    spnFadeOut_->setRange(0, 600);
    spnFadeOut_->setSuffix(QStringLiteral(" 秒"));
    edtChime_ = new QLineEdit;
    edtChime_->setObjectName(QStringLiteral("edtChime"));
    edtChime_->setAccessibleName(QStringLiteral("提示音"));
    edtChime_->setPlaceholderText(QStringLiteral("无"));
    // A file dropped on this field goes to the dialog too, and dropEvent takes it as the plan's
    // music, not as the chime.
    edtChime_->setAcceptDrops(false);
    auto* btnSelectChime = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    btnSelectChime->setObjectName(QStringLiteral("btnSelectChime"));
    btnSelectChime->setToolTip(QStringLiteral("选择提示音"));
    btnSelectChime->setAccessibleName(QStringLiteral("选择提示音"));
    btnSelectChime->setFixedSize(25, 25);
    connect(btnSelectChime, &QPushButton::clicked, this, [this] {
        const QString path = ChooseMusicFile(this, QStringLiteral("选择提示音"), edtChime_->text(), QStringLiteral("Mp3音乐 (*.mp3)"));
        if (!path.isEmpty()) edtChime_->setText(path);
    });
    auto* btnTestOutput = new QPushButton(QStringLiteral("试听"));
    btnTestOutput->setObjectName(QStringLiteral("btnTestOutput"));
    connect(btnTestOutput, &QPushButton::clicked, this, &TfrmEditMaster::TestOutput);
    // Two rows, so every control keeps its room: where to, and how.
    const auto captioned = [](QHBoxLayout* row, const QString& caption, QWidget* field, int stretch = 0) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        row->addWidget(label);
        row->addWidget(field, stretch);
    };
    auto* whereRow = new QHBoxLayout;
    captioned(whereRow, QStringLiteral("输出:"), cbbOutput_, 1);
    captioned(whereRow, QStringLiteral("声道:"), cbbChannel_);
    auto* howRow = new QHBoxLayout;
    captioned(howRow, QStringLiteral("淡出:"), spnFadeOut_);
    captioned(howRow, QStringLiteral("提示音:"), edtChime_, 1);
    howRow->addWidget(btnSelectChime);
    howRow->addWidget(btnTestOutput);
    outputRows->addLayout(whereRow);
    outputRows->addLayout(howRow);
    layout->addWidget(gbOutput);
    // RefreshOutputs adds sink items only when sinks_ is set; SetOutputs fills the list again once
    // a SinkList is given.
    RefreshOutputs(QString());

    // The timetable a plan belongs to and its week rotation; a one-off
    // plan rings on its date, whatever the timetable.
    if (kind_ != Kind::Once) {
        auto* gbScheme = new QGroupBox(QStringLiteral("作息方案"));
        gbScheme->setObjectName(QStringLiteral("gbScheme"));
        auto* schemeRow = new QHBoxLayout(gbScheme);
        cbbScheme_ = new NamedComboBox;
        cbbScheme_->setObjectName(QStringLiteral("cbbScheme"));
        cbbScheme_->setAccessibleName(QStringLiteral("作息方案"));
        cbbScheme_->setMinimumWidth(180);
        cbbRotation_ = new NamedComboBox;
        cbbRotation_->setObjectName(QStringLiteral("cbbRotation"));
        cbbRotation_->setAccessibleName(QStringLiteral("轮换"));
        // Editable, so a stored rotation outside this list can still be shown by setCurrentText
        // and saved as typed.
        cbbRotation_->setEditable(true);
        cbbRotation_->addItems({QStringLiteral("每周"), QStringLiteral("单周"), QStringLiteral("双周"), QStringLiteral("3周第1周"),
                                QStringLiteral("3周第2周"), QStringLiteral("3周第3周"), QStringLiteral("4周第1周"),
                                QStringLiteral("4周第2周"), QStringLiteral("4周第3周"), QStringLiteral("4周第4周")});
        cbbRotation_->setToolTip(QStringLiteral("单双周从“作息方案”窗口中设置的第 1 周算起"));
        captioned(schemeRow, QStringLiteral("方案:"), cbbScheme_, 1);
        captioned(schemeRow, QStringLiteral("轮换:"), cbbRotation_);
        layout->addWidget(gbScheme);
        RefreshSchemes(QString());
    }

    auto* gbPlayType = new QGroupBox(QStringLiteral("播放时间"));
    gbPlayType->setObjectName(QStringLiteral("gbPlayType"));
    auto* playType = new QVBoxLayout(gbPlayType);
    playType->addWidget(new QLabel(QStringLiteral("温馨提示: 音乐播放结束或到了结束时间则该计划成功完成")));
    auto* times = new QHBoxLayout;
    cbbBeginHour_ = TimeCombo("cbbBeginHour", QStringLiteral("开始时间 时"));
    cbbBeginMinute_ = TimeCombo("cbbBeginMinute", QStringLiteral("开始时间 分"));
    cbbBeginSecond_ = TimeCombo("cbbBeginSecond", QStringLiteral("开始时间 秒"));
    cbbEndHour_ = TimeCombo("cbbEndHour", QStringLiteral("结束时间 时"));
    cbbEndMinute_ = TimeCombo("cbbEndMinute", QStringLiteral("结束时间 分"));
    cbbEndSecond_ = TimeCombo("cbbEndSecond", QStringLiteral("结束时间 秒"));
    times->addWidget(new QLabel(QStringLiteral("开始时间:")));
    // Each combo is followed by a label for its unit.
    for (auto [combo, unit] : {std::pair{cbbBeginHour_, "时"}, {cbbBeginMinute_, "分"}, {cbbBeginSecond_, "秒"}}) {
        times->addWidget(combo);
        times->addWidget(new QLabel(QString::fromUtf8(unit)));
    }
    times->addSpacing(12);
    times->addWidget(new QLabel(QStringLiteral("结束时间:")));
    for (auto [combo, unit] : {std::pair{cbbEndHour_, "时"}, {cbbEndMinute_, "分"}, {cbbEndSecond_, "秒"}}) {
        times->addWidget(combo);
        times->addWidget(new QLabel(QString::fromUtf8(unit)));
    }
    times->addStretch(1);
    playType->addLayout(times);
    lblPlanLong_ = new QLabel(QStringLiteral("持续时长:"));
    lblPlanLong_->setObjectName(QStringLiteral("lblPlanLong"));
    playType->addWidget(lblPlanLong_);
    layout->addWidget(gbPlayType);
    FillHourItems(cbbBeginHour_);
    FillHourItems(cbbEndHour_);
    FillMinuteItems(cbbBeginMinute_);
    FillMinuteItems(cbbEndMinute_);
    FillSecondItems(cbbBeginSecond_);
    FillSecondItems(cbbEndSecond_);
    // Any change to any of the six combos re-reads them all through Input, so the label always
    // matches what OK would save.
    for (QComboBox* combo : {cbbBeginHour_, cbbBeginMinute_, cbbBeginSecond_, cbbEndHour_, cbbEndMinute_, cbbEndSecond_})
        connect(combo, &QComboBox::currentIndexChanged, this, &TfrmEditMaster::RefreshPlanDuration);
    // The end follows the begin and the music until the user picks an end.
    for (QComboBox* combo : {cbbBeginHour_, cbbBeginMinute_, cbbBeginSecond_})
        connect(combo, &QComboBox::currentIndexChanged, this, &TfrmEditMaster::FollowMusicLength);
    // activated fires only on the user's own choice, not when FollowMusicLength or
    // ApplyCommonValues selects an item, so only a real pick stops the end from following.
    for (QComboBox* combo : {cbbEndHour_, cbbEndMinute_, cbbEndSecond_})
        connect(combo, &QComboBox::activated, this, [this] { endSetByUser_ = true; });
    connect(edtMusicUrl_, &QLineEdit::textChanged, this, &TfrmEditMaster::FollowMusicLength);
    // A single-shot 600 ms timer that FollowMusicLength restarts while the spoken text has no
    // known length, so Measure runs only once the typing pauses. The timeout checks editorSpeech_
    // and rbSpeech_ again because either can change within those 600 ms.
    speechPause_ = new QTimer(this);
    speechPause_->setSingleShot(true);
    speechPause_->setInterval(600);
    connect(speechPause_, &QTimer::timeout, this, [this] {
        if (editorSpeech_ && rbSpeech_->isChecked()) editorSpeech_->Measure(SpokenText());
    });
    // Text, repeat count and the switch to or from speech all change the length the end should
    // follow.
    connect(edtSpeech_, &QPlainTextEdit::textChanged, this, &TfrmEditMaster::FollowMusicLength);
    connect(spnSpeechRepeat_, &QSpinBox::valueChanged, this, &TfrmEditMaster::FollowMusicLength);
    connect(rbSpeech_, &QRadioButton::toggled, this, &TfrmEditMaster::FollowMusicLength);

    auto* gbLimitDate = new QGroupBox(QStringLiteral("限制日期"));
    gbLimitDate->setObjectName(QStringLiteral("gbLimitDate"));
    auto* limitRow = new QHBoxLayout(gbLimitDate);
    chkLimitDate_ = new QCheckBox(QStringLiteral("日期范围:"));
    chkLimitDate_->setObjectName(QStringLiteral("chkLimitDate"));
    // Both dates start at clock_'s today and stay disabled until chkLimitDate_ is checked; the two
    // toggled links below keep them in step with the box.
    const QDate today = clock_.Now().date();
    deLimitBeginDate_ = MakeDateEdit(today, "deLimitBeginDate", QStringLiteral("日期范围 开始日期"), 100);
    deLimitEndDate_ = MakeDateEdit(today, "deLimitEndDate", QStringLiteral("日期范围 结束日期"), 100);
    deLimitBeginDate_->setEnabled(false);
    deLimitEndDate_->setEnabled(false);
    connect(chkLimitDate_, &QCheckBox::toggled, deLimitBeginDate_, &QWidget::setEnabled);
    connect(chkLimitDate_, &QCheckBox::toggled, deLimitEndDate_, &QWidget::setEnabled);
    limitRow->addWidget(chkLimitDate_);
    limitRow->addWidget(deLimitBeginDate_);
    limitRow->addWidget(new QLabel(QStringLiteral("至")));
    limitRow->addWidget(deLimitEndDate_);
    limitRow->addStretch(1);
    layout->addWidget(gbLimitDate);

    // The foot goes in the outer layout, below the scroll area, while the fields go in the
    // scrolled part.
    const EditorFoot foot = AddEditorFoot(this, outer, "btnOK");
    lblMsg_ = foot.lblMsg;
    btnOK_ = foot.ok;
    connect(btnOK_, &QPushButton::clicked, this, [this] { RunReported(boxes_, [this] { btnOKClick(); }); });

    setTabOrder(cbbBeginHour_, cbbBeginMinute_);
    setTabOrder(cbbBeginMinute_, cbbBeginSecond_);
    setTabOrder(cbbBeginSecond_, cbbEndHour_);
    setTabOrder(cbbEndHour_, cbbEndMinute_);
    setTabOrder(cbbEndMinute_, cbbEndSecond_);
}

// Puts the name label in row 0, column 0 of the time grid, and the name field across eight columns
// from column 1. The field goes before the music field in the tab chain. Kinds that never call
// this have no name: Input then reads an empty name, and Focus skips it.
QLineEdit* TfrmEditMaster::AddNameRow(int width)
{
    // gbTime_'s layout is the QGridLayout made in BuildLayout.
    auto* grid = static_cast<QGridLayout*>(gbTime_->layout());
    auto* label = new QLabel(QStringLiteral("计划名称:"));
    edtPlanName_ = new QLineEdit;
    edtPlanName_->setObjectName(QStringLiteral("edtPlanName"));
    edtPlanName_->setAccessibleName(QStringLiteral("计划名称"));
    edtPlanName_->setAcceptDrops(false);
    edtPlanName_->setMinimumWidth(width);
    label->setBuddy(edtPlanName_);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edtPlanName_, 0, 1, 1, 8);
    setTabOrder(edtPlanName_, edtMusicUrl_);
    return edtPlanName_;
}

// Clearing editingId_ makes btnOKClick save a new plan. Clearing copiedWindow_ and endSetByUser_
// lets the end follow the begin again. The fields keep what they last held. The scheme list is
// rebuilt around the current choice, so schemes added or removed since then show up.
void TfrmEditMaster::OpenForAdd()
{
    editingId_.reset();
    if (cbbScheme_) RefreshSchemes(cbbScheme_->currentData().toString());
    endSetByUser_ = false;
    copiedWindow_.reset();
    setWindowTitle(QStringLiteral("添加: ") + kind_);
    btnOK_->setText(QStringLiteral("添加"));
    ShowInFront(this);
}

// endSetByUser_ is set before loading, so the FollowMusicLength calls that the loading fields
// trigger leave the stored end alone. When LoadPlanForEdit refuses the row, this returns without
// touching editingId_, the title or the window.
void TfrmEditMaster::OpenForChange(const PlanRow& row)
{
    endSetByUser_ = true;  // a stored plan's end is its own, while loading too
    if (!LoadPlanForEdit(row)) return;
    editingId_ = row.ID;
    setWindowTitle(QStringLiteral("修改: ") + kind_);
    btnOK_->setText(QStringLiteral("修改"));
    ShowInFront(this);
}

// Loads the row as a change does, then OpenForAdd clears editingId_, copiedWindow_ and
// endSetByUser_ so the save adds a new plan. For example, a copied 08:00:00–08:45:00 plan gives
// copiedWindow_ = 2700; with a folder as its music and the begin moved to 09:00:00, the end
// becomes 09:45:00. A begin at or after the end leaves copiedWindow_ empty.
void TfrmEditMaster::OpenForCopy(const PlanRow& row)
{
    endSetByUser_ = true;  // nothing moves while the plan loads
    if (!LoadPlanForEdit(row)) return;
    OpenForAdd();
    // The copy's end follows its begin, as a new plan's does, until the user
    // picks one: by its music's length, or, for music without one (a folder,
    // spoken text), by the copied plan's window.
    const auto begin = DateTimeText::ParseTime(Input().beginTime);
    const auto end = DateTimeText::ParseTime(Input().endTime);
    if (begin && end && *begin < *end) copiedWindow_ = begin->secsTo(*end);
    FollowMusicLength();
}

// Returns an empty string when the music is usable. A folder is checked through FolderProblem with
// the same per-file check. It dereferences musicCheck_, which btnOKClick tests before calling it.
QString TfrmEditMaster::MusicProblem(const QString& music)
{
    if (!FolderPlaylist::IsFolder(music)) return musicCheck_->Check(music).problem;
    return FolderPlaylist::FolderProblem(music, [this](const QString& file) { return musicCheck_->Check(file).problem; });
}

// Picks a length in seconds from, in order: the measured speech times the repeat count, the music
// file's length, or the copied plan's window. -1 means none was found, and then the end stays as
// it is.
void TfrmEditMaster::FollowMusicLength()
{
    if (endSetByUser_) return;
    const QString music = edtMusicUrl_->text().trimmed();
    // Speech and folders have no single file whose length could be read.
    const bool lengthless = rbSpeech_->isChecked() || FolderPlaylist::IsFolder(music);
    qint64 seconds = -1;
    // An empty spokenMs starts the pause timer below, which asks for a measurement. A negative
    // value is not used as a length and starts nothing.
    const std::optional<qint64> spokenMs =
        rbSpeech_->isChecked() && editorSpeech_ ? editorSpeech_->Known(SpokenText()) : std::nullopt;
    if (spokenMs && *spokenMs >= 0) {
        seconds = EditorSpeech::SpokenSeconds(*spokenMs, spnSpeechRepeat_->value());
    } else if (lengthless || !musicCheck_ || music.isEmpty()) {
        // Spoken text not measured yet: measured once the typing pauses.
        if (rbSpeech_->isChecked() && editorSpeech_ && !spokenMs) speechPause_->start();
        if (copiedWindow_) seconds = *copiedWindow_;
    } else {
        // The file is checked only when the path text changes. A failed check is cached as -1, so
        // moving the begin does not check a bad file again. The same path keeps its cached length
        // even if the file on disk changes.
        if (music != lengthOf_) {
            const MusicCheck::Result checked = musicCheck_->Check(music);
            lengthOf_ = music;
            lengthMs_ = checked.problem.isEmpty() ? checked.lengthMs : -1;
        }
        // Rounded up to a whole second.
        if (lengthMs_ >= 0) seconds = (lengthMs_ + 999) / 1000;
        else if (copiedWindow_) seconds = *copiedWindow_;
    }
    const auto begin = DateTimeText::ParseTime(Input().beginTime);
    if (seconds < 0 || !begin) return;
    // Never past the day's last second.
    const QTime end = begin->secsTo(QTime(23, 59, 59)) < seconds ? QTime(23, 59, 59) : begin->addSecs(static_cast<int>(seconds));
    // These selections fire currentIndexChanged but not activated, so endSetByUser_ stays false.
    SelectComboItem(cbbEndHour_, end.toString(QStringLiteral("HH")));
    SelectComboItem(cbbEndMinute_, end.toString(QStringLiteral("mm")));
    SelectComboItem(cbbEndSecond_, end.toString(QStringLiteral("ss")));
    // Also called directly, for the case where all three indexes were already right and no signal
    // fired.
    RefreshPlanDuration();
}

void TfrmEditMaster::ReportUnreadable(const QString& field, const QString& text)
{
    boxes_.ShowError(QStringLiteral("无法修改：%1“%2”不是有效的日期（应为 yyyy-MM-dd）。").arg(field, text));
}

void TfrmEditMaster::ReportUnreadableTime(const QString& field, const QString& text)
{
    boxes_.ShowError(QStringLiteral("无法修改：%1“%2”不是有效的时间（应为 HH:mm:ss）。").arg(field, text));
}

// Copies the row into CommonPlanValues and rewrites both times through ParseTime and TimeText, so
// ApplyCommonValues can slice them at fixed places. The first unreadable time or date is reported
// in an error box and gives nullopt. With withLimit false, or with LimitBeginDate equal to
// kNoLimit, both limits stay empty and the date range is left off.
std::optional<CommonPlanValues> TfrmEditMaster::ReadCommonValues(const PlanRow& row, bool withLimit)
{
    CommonPlanValues values;
    values.musicUrl = row.MusicUrl;
    values.output = row.Output;
    values.channel = row.Channel;
    values.fadeOutSeconds = row.FadeOutSeconds;
    values.chime = row.Chime;
    values.scheme = row.Scheme;
    values.rotation = row.Rotation;
    values.rotationAnchor = row.RotationAnchor;
    // A row counts as spoken whenever SpeechRepeat is non-empty. The count is clamped: "abc" or
    // "0" becomes 0 and then 1, and a count above the maximum becomes kMaxSpeechRepeat.
    values.spoken = !row.SpeechRepeat.isEmpty();
    values.speechText = row.SpeechText;
    values.speechRepeat = std::clamp(static_cast<int>(row.SpeechRepeat.trimmed().toLongLong()), 1,
                                    PlanRule::kMaxSpeechRepeat);
    const QString& begin = row.BeginTime;
    const QString& end = row.EndTime;
    const auto beginTime = DateTimeText::ParseTime(begin);
    if (!beginTime) {
        ReportUnreadableTime(QStringLiteral("开始时间"), begin);
        return std::nullopt;
    }
    const auto endTime = DateTimeText::ParseTime(end);
    if (!endTime) {
        ReportUnreadableTime(QStringLiteral("结束时间"), end);
        return std::nullopt;
    }
    values.beginTime = DateTimeText::TimeText(*beginTime);
    values.endTime = DateTimeText::TimeText(*endTime);
    if (withLimit && row.LimitBeginDate != kNoLimit) {
        values.limitBegin = DateTimeText::ParseDate(row.LimitBeginDate);
        if (!values.limitBegin) {
            ReportUnreadable(QStringLiteral("开始限制日期"), row.LimitBeginDate);
            return std::nullopt;
        }
        values.limitEnd = DateTimeText::ParseDate(row.LimitEndDate);
        if (!values.limitEnd) {
            ReportUnreadable(QStringLiteral("结束限制日期"), row.LimitEndDate);
            return std::nullopt;
        }
    }
    return values;
}

// Stores the list and the preview callback, then rebuilds the output combo now and again on each
// Changed, keeping the current choice both times.
void TfrmEditMaster::SetOutputs(SinkList* sinks, Preview preview)
{
    sinks_ = sinks;
    preview_ = std::move(preview);
    if (sinks_) connect(sinks_, &SinkList::Changed, this, [this] { RefreshOutputs(cbbOutput_->currentData().toString()); });
    RefreshOutputs(cbbOutput_->currentData().toString());
}

// Signals are blocked so the rebuild fires no change handlers. Item 0 is the default output, with
// empty data. For example, a selected name that no sink has any more is added as an extra, marked
// item whose data is still that name, so saving keeps it. An unmatched findData gives -1, which
// max turns into 0.
void TfrmEditMaster::RefreshOutputs(const QString& selected)
{
    const QSignalBlocker quiet(cbbOutput_);
    cbbOutput_->clear();
    cbbOutput_->addItem(kDefaultOutput, QString());
    bool found = selected.isEmpty();
    if (sinks_) {
        for (const SinkInfo& sink : sinks_->Sinks()) {
            cbbOutput_->addItem(sink.description, sink.name);
            // The tooltip shows the sink's name behind its description.
            cbbOutput_->setItemData(cbbOutput_->count() - 1, sink.name, Qt::ToolTipRole);
            found = found || sink.name == selected;
        }
    }
    if (!found) cbbOutput_->addItem(selected + QStringLiteral("（不存在）"), selected);
    cbbOutput_->setCurrentIndex(std::max(0, cbbOutput_->findData(selected)));
}

// An unknown channel falls to the combo's first item, Channel::Both. Fade text that is not a
// number reads as 0, and a number outside 0..600 is clamped by the spin box.
void TfrmEditMaster::ApplyOutput(const QString& output, const QString& channel, const QString& fadeOutSeconds,
                                 const QString& chime)
{
    RefreshOutputs(output);
    cbbChannel_->setCurrentIndex(std::max(0, cbbChannel_->findData(channel)));
    spnFadeOut_->setValue(static_cast<int>(fadeOutSeconds.trimmed().toLongLong()));
    edtChime_->setText(chime);
}

// Replaces the speech helper; deleting the old one also drops its connections. With no synth,
// TestOutput reports speech as unavailable, and FollowMusicLength falls back to the copied window
// for spoken text.
void TfrmEditMaster::SetSpeech(SpeechSynth* speech)
{
    delete editorSpeech_;
    editorSpeech_ = nullptr;
    if (!speech) return;
    editorSpeech_ = new EditorSpeech(*speech, this);
    // A measurement for text that has since changed is ignored; the pause timer asks again for the
    // new text.
    connect(editorSpeech_, &EditorSpeech::Measured, this, [this](const QString& text) {
        if (text == SpokenText()) FollowMusicLength();
    });
    // The rendered file plays on previewOutput_, the output captured when the render was asked
    // for, not the one selected now.
    connect(editorSpeech_, &EditorSpeech::Rendered, this, [this](const QString& path, const QString& error) {
        if (!error.isEmpty()) ShowMessage(QStringLiteral("提示: 无法播报：") + error);
        else if (preview_) preview_(path, previewOutput_);
    });
}

QString TfrmEditMaster::SpokenText() const
{
    // Placeholders are filled from clock_.Now() and the result is trimmed; Known, Measure and the
    // Measured check all use this same form, so they match.
    return SpeechText::Fill(edtSpeech_->toPlainText(), clock_.Now()).trimmed();
}

// Checking one radio unchecks the other; the toggled links then switch the page and follow the
// length again.
void TfrmEditMaster::ShowSpoken(bool spoken) { (spoken ? rbSpeech_ : rbMusic_)->setChecked(true); }

// Plays the current content through preview_, with the output, channels and chime as they stand in
// the fields; without preview_ it does nothing.
void TfrmEditMaster::TestOutput()
{
    if (!preview_) return;
    const PlayOutput output{cbbOutput_->currentData().toString(), ChannelsOf(cbbChannel_->currentData().toString()),
                            edtChime_->text().trimmed()};
    if (rbSpeech_->isChecked()) {
        // Said as it would be now, played once rendered.
        if (!editorSpeech_) {
            ShowMessage(QStringLiteral("提示: 语音合成不可用！"));
            return;
        }
        previewOutput_ = output;
        editorSpeech_->Render(SpeechText::Fill(edtSpeech_->toPlainText(), clock_.Now()), spnSpeechRepeat_->value());
        return;
    }
    QString music = edtMusicUrl_->text();
    // A folder is tried with its first MP3.
    if (FolderPlaylist::IsFolder(music) && !FolderPlaylist::Mp3sIn(music).isEmpty())
        music = QDir(music).filePath(FolderPlaylist::Mp3sIn(music).first());
    if (!QFileInfo(music).isFile()) {
        ShowMessage(QStringLiteral("提示: 音乐文件不存在！"));
        return;
    }
    preview_(music, output);
}

// The provider is called again on each refresh, so the list reflects the schemes as they are then.
// The empty selection here chooses item 0.
void TfrmEditMaster::SetSchemeNames(std::function<QStringList()> names)
{
    schemeNames_ = std::move(names);
    RefreshSchemes(QString());
}

// Built like the output list: item 0 has empty data and means any scheme, and a missing selection
// is kept as an extra, marked item.
void TfrmEditMaster::RefreshSchemes(const QString& selected)
{
    if (!cbbScheme_) return;
    const QSignalBlocker quiet(cbbScheme_);
    cbbScheme_->clear();
    cbbScheme_->addItem(QStringLiteral("全部方案（不限）"), QString());
    const QStringList names = schemeNames_ ? schemeNames_() : QStringList();
    for (const QString& name : names) cbbScheme_->addItem(name, name);
    if (!selected.isEmpty() && !names.contains(selected)) cbbScheme_->addItem(selected + QStringLiteral("（不存在）"), selected);
    cbbScheme_->setCurrentIndex(std::max(0, cbbScheme_->findData(selected)));
}

// rotationAnchor_ is kept for btnOKClick to save back with a rotation. An empty rotation shows as
// the first rotation item. The begin is set before the end, and each combo is sliced from the
// HH:mm:ss form that ReadCommonValues produced, so "08:05:30" gives "08", "05" and "30".
void TfrmEditMaster::ApplyCommonValues(const CommonPlanValues& values)
{
    rotationAnchor_ = values.rotationAnchor;
    RefreshSchemes(values.scheme);
    if (cbbRotation_) cbbRotation_->setCurrentText(values.rotation.isEmpty() ? QStringLiteral("每周") : values.rotation);
    // A spoken plan's music is only its marker: the field stays free.
    edtMusicUrl_->setText(values.spoken ? QString() : values.musicUrl);
    edtSpeech_->setPlainText(values.spoken ? values.speechText : QString());
    spnSpeechRepeat_->setValue(values.speechRepeat);
    ShowSpoken(values.spoken);
    ApplyOutput(values.output, values.channel, values.fadeOutSeconds, values.chime);
    SelectComboItem(cbbBeginHour_, values.beginTime.mid(0, 2));
    SelectComboItem(cbbBeginMinute_, values.beginTime.mid(3, 2));
    SelectComboItem(cbbBeginSecond_, values.beginTime.mid(6, 2));
    SelectComboItem(cbbEndHour_, values.endTime.mid(0, 2));
    SelectComboItem(cbbEndMinute_, values.endTime.mid(3, 2));
    SelectComboItem(cbbEndSecond_, values.endTime.mid(6, 2));
    RefreshPlanDuration();
    // Unchecked first, so a plan without a range clears the box left by the previous plan; its
    // date pickers keep their old dates.
    chkLimitDate_->setChecked(false);
    if (values.limitBegin && values.limitEnd) {
        chkLimitDate_->setChecked(true);
        deLimitBeginDate_->setDate(*values.limitBegin);
        deLimitEndDate_->setDate(*values.limitEnd);
    }
}

// Reads the widgets as they are, untrimmed. For example, the combos showing 08, 05 and 30 give
// "08:05:30". The dates are read even while the range is off; limit says whether they count.
PlanInput TfrmEditMaster::Input() const
{
    PlanInput input;
    input.name = edtPlanName_ ? edtPlanName_->text() : QString();
    input.musicUrl = edtMusicUrl_->text();
    input.spoken = rbSpeech_->isChecked();
    input.speechText = edtSpeech_->toPlainText();
    input.speechRepeat = spnSpeechRepeat_->value();
    input.beginTime = cbbBeginHour_->currentText() + QLatin1Char(':') + cbbBeginMinute_->currentText() + QLatin1Char(':') +
                      cbbBeginSecond_->currentText();
    input.endTime = cbbEndHour_->currentText() + QLatin1Char(':') + cbbEndMinute_->currentText() + QLatin1Char(':') +
                    cbbEndSecond_->currentText();
    input.limit = chkLimitDate_->isChecked();
    input.limitBegin = deLimitBeginDate_->date();
    input.limitEnd = deLimitEndDate_->date();
    return input;
}

void TfrmEditMaster::RefreshPlanDuration()
{
    const PlanInput input = Input();
    lblPlanLong_->setText(PlanDurationText(input.beginTime, input.endTime));
}

void TfrmEditMaster::ShowMessage(const QString& text) { lblMsg_->setText(text); }

// A music failure focuses whichever content field is showing: the speech text or the music path.
void TfrmEditMaster::Focus(CheckFailure::Field field)
{
    if (field == CheckFailure::Field::Name && edtPlanName_) edtPlanName_->setFocus();
    if (field == CheckFailure::Field::Music) (rbSpeech_->isChecked() ? static_cast<QWidget*>(edtSpeech_) : edtMusicUrl_)->setFocus();
}

void TfrmEditMaster::btnOKClick()
{
    // Each hint stays its full time, however soon it follows the last one.
    autoCleanTag_ = 5;
    tmrAutoCleanMsg_->start();
    PlanValues values;
    // The kind's own fields are checked first, then the common ones. Each failure shows its
    // message, focuses its field and stops the save.
    if (auto failure = ValidateKindFields(values)) {
        ShowMessage(failure->message);
        Focus(failure->focus);
        return;
    }
    if (auto failure = PlanWriter::ValidateCommonFields(Input(), values)) {
        ShowMessage(failure->message);
        Focus(failure->focus);
        return;
    }
    // A file that would fail at its bell is refused now.
    if (musicCheck_ && !rbSpeech_->isChecked()) {
        if (const QString problem = MusicProblem(values.musicUrl); !problem.isEmpty()) {
            ShowMessage(QStringLiteral("提示: ") + problem);
            Focus(CheckFailure::Field::Music);
            return;
        }
    }
    // Outputs and channels are saved from item data, not shown text, so a marked missing output
    // saves its plain name.
    values.output = cbbOutput_->currentData().toString();
    values.channel = cbbChannel_->currentData().toString();
    values.fadeOutSeconds = QString::number(spnFadeOut_->value());
    values.chime = edtChime_->text().trimmed();
    if (cbbScheme_) {
        values.scheme = cbbScheme_->currentData().toString();
        const QString rotation = cbbRotation_->currentText().trimmed();
        // The first rotation item is stored as an empty rotation, and an anchor is kept only while
        // there is a rotation.
        values.rotation = rotation == QStringLiteral("每周") ? QString() : rotation;
        values.rotationAnchor = values.rotation.isEmpty() ? QString() : rotationAnchor_;
    }
    // Here only the fade and chime breaks stop the save; the chime file must exist when one is
    // given.
    std::vector<PlanRule::Broken> broken = PlanRule::Check(RowOf(values));
    if (!values.chime.isEmpty() && !QFileInfo(values.chime).isFile()) broken.push_back({PlanRule::Field::Chime, PlanRule::kChimeText});
    if (const PlanRule::Broken* first = PlanRule::First(broken, {PlanRule::Field::Fade, PlanRule::Field::Chime})) {
        ShowMessage(PlanWriter::StatusText(*first));
        (first->field == PlanRule::Field::Fade ? static_cast<QWidget*>(spnFadeOut_) : edtChime_)->setFocus();
        return;
    }
    // The engine checks and stores it; OK waits for its answer.
    const bool adding = !editingId_;
    btnOK_->setEnabled(false);
    control_().SavePlan(kind_, editingId_.value_or(QString()), values,
                        [editor = QPointer<TfrmEditMaster>(this), adding](const EditResult& result) {
                            if (editor) editor->Saved(result, adding);
                        });
}

// Re-enables OK and shows any failure text in a plain box first. A done add clears the fields and
// keeps the dialog open for the next plan. A change whose text starts with the hint prefix stays
// open with the text on the status line. Any other change reports in a box, and on success closes
// the dialog, clearing it first when ClearsAfterChange says so.
void TfrmEditMaster::Saved(const EditResult& result, bool adding)
{
    btnOK_->setEnabled(true);
    if (!result.failure.isEmpty()) boxes_.ShowPlain(result.failure);
    if (adding) {
        ShowMessage(result.text.isEmpty() ? QStringLiteral("提示: 添加失败！") : result.text);
        if (result.done) ClearAfterSave();
        return;
    }
    // A change tells its outcome in a box; a refusal of the rule, on the status line.
    if (result.text.startsWith(QStringLiteral("提示: "))) {
        ShowMessage(result.text);
        return;
    }
    boxes_.ShowInfo(result.done ? QStringLiteral("修改成功！") : QStringLiteral("修改失败！"));
    if (!result.done) return;
    if (ClearsAfterChange()) ClearAfterSave();
    hide();
}

// Counts autoCleanTag_ down from 5. On the fifth tick it leaves only the hint prefix, stops the
// timer and sets the count back to 5 for the next hint.
void TfrmEditMaster::tmrAutoCleanMsgTimer()
{
    if (--autoCleanTag_ > 0) return;
    ShowMessage(QStringLiteral("提示: "));
    tmrAutoCleanMsg_->stop();
    autoCleanTag_ = 5;
}

// A cancelled choice returns empty and leaves the path alone.
void TfrmEditMaster::btnSelectFileClick()
{
    const QString path = ChooseMusicFile(this, QStringLiteral("选择音乐文件"), edtMusicUrl_->text(), QStringLiteral("Mp3音乐 (*.mp3)"));
    if (!path.isEmpty()) edtMusicUrl_->setText(path);
}

// chrome is the outer layout's hint less the scroll area's: the foot and the margins. For example,
// fields wanting 600x500 with a chrome of 0x80 ask for at least 604x584, never below kSize, and
// are then capped by BoundedByScreen.
void TfrmEditMaster::showEvent(QShowEvent* event)
{
    // Its own size, or more where a larger font needs it (the kind's own
    // fields are in by now), as far as the screen has room.
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("scrFields"));
    const QSize chrome = layout()->sizeHint() - scroll->sizeHint();
    QSize wanted = kSize.expandedTo(scroll->widget()->sizeHint() + chrome + QSize(4, 4));
    setFixedSize(BoundedByScreen(this, wanted));
    QDialog::showEvent(event);
}

// Accepting URLs and text here is what lets dropEvent run at all.
void TfrmEditMaster::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything may be dropped: what is not an MP3 file is refused with a
    // message when it lands, not silently.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText()) event->acceptProposedAction();
}

// For example, a plain-text drop has no URLs, so paths becomes one empty string and
// TakeDroppedMusic sets a refusal status.
void TfrmEditMaster::dropEvent(QDropEvent* event)
{
    // Only local files count; anything else stands as an empty path, which
    // the extension check refuses.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    if (paths.isEmpty()) paths << QString();
    WMDropFiles(paths);
    event->acceptProposedAction();
}

// The hint is cleared first, so no old text stays when TakeDroppedMusic returns no status. The
// view switches to music only when the drop changed the path.
void TfrmEditMaster::WMDropFiles(const QStringList& paths)
{
    ShowMessage(QString());
    QString music = edtMusicUrl_->text();
    const QString status = TakeDroppedMusic(paths, music);
    if (music != edtMusicUrl_->text()) ShowSpoken(false);  // a dropped MP3 is the plan's music
    edtMusicUrl_->setText(music);
    if (!status.isEmpty()) ShowMessage(status);
}
