/*
 * Builds the 批量添加 dialog and drives it. The constructor lays out the shared fields, the line box
 * and a preview tree, and OpenFor resets the kind and rebuilds the scheme list before each
 * showing. Input gathers every field into one BatchInput, and Preview turns it into rows through
 * BatchPlans, marks bad lines and returns how many are wrong. AddClicked runs Preview again before
 * handing all rows to the engine through control_. The answer arrives later in Added, which
 * re-enables 添加 and either marks each line's problem or empties the box; without a MusicCheck the
 * length and music checks are skipped.
 */
#include "ufrmBatchAdd.h"
#include "ufrmEditMaster.h"
#include "AccessibleControls.h"
#include "ProblemList.h"
#include "ScrollingBody.h"

#include "BatchLines.h"
#include "DateTimeText.h"
#include "MusicCheck.h"
#include "PlanRule.h"
#include "MusicFolder.h"
#include "PlanWriter.h"
#include "PlayDate.h"
#include "SinkList.h"
#include "Words.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>


TfrmBatchAdd::TfrmBatchAdd(ControlSource control, QWidget* parent) : QDialog(parent), control_(std::move(control))
{
    setObjectName(QStringLiteral("frmBatchAdd"));
    setWindowTitle(QStringLiteral("批量添加"));
    // The fields scroll when the screen is too small for them; the buttons
    // below them stay in reach.
    const ScrollingBody body = MakeScrollingBody(this, "scrFields");
    QVBoxLayout* outer = body.outer;
    QVBoxLayout* layout = body.fields;
    auto* form = new QFormLayout;

    cbbKind_ = new NamedComboBox;
    cbbKind_->setObjectName(QStringLiteral("cbbKind"));
    cbbKind_->setAccessibleName(QStringLiteral("计划类型"));
    // Index 0 is the daily kind and index 1 the weekly one; Weekly and OpenFor both depend on this
    // order.
    cbbKind_->addItems({Kind::Day, Kind::Week});
    form->addRow(QStringLiteral("计划类型："), cbbKind_);

    auto* dayRow = new QHBoxLayout;
    const QStringList names{QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
                            QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")};
    for (int d = 0; d < 7; ++d) {
        days_[static_cast<std::size_t>(d)] = new QCheckBox(names[d]);
        days_[static_cast<std::size_t>(d)]->setObjectName(QStringLiteral("chkDay%1").arg(d + 1));
        // Monday to Friday start ticked; the boxes are enabled only for the weekly kind.
        days_[static_cast<std::size_t>(d)]->setChecked(d < 5);
        dayRow->addWidget(days_[static_cast<std::size_t>(d)]);
    }
    form->addRow(QStringLiteral("播放日期："), dayRow);

    edtMusic_ = new QLineEdit;
    edtMusic_->setObjectName(QStringLiteral("edtMusic"));
    edtMusic_->setAccessibleName(QStringLiteral("音乐文件"));
    auto* btnMusic = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString());
    btnMusic->setObjectName(QStringLiteral("btnSelectMusic"));
    btnMusic->setAccessibleName(QStringLiteral("选择音乐文件"));
    connect(btnMusic, &QPushButton::clicked, this, [this] {
        const QString path = ChooseMusicFile(this, QStringLiteral("选择音乐文件"), edtMusic_->text(), QStringLiteral("Mp3音乐 (*.mp3)"));
        // An empty path from the chooser leaves the field as it was.
        if (!path.isEmpty()) edtMusic_->setText(path);
    });
    // Every change of the path, typed or chosen, rechecks the music and may reset the length.
    connect(edtMusic_, &QLineEdit::textChanged, this, &TfrmBatchAdd::MusicChosen);
    auto* musicRow = new QHBoxLayout;
    musicRow->addWidget(edtMusic_, 1);
    musicRow->addWidget(btnMusic);
    form->addRow(QStringLiteral("音乐文件："), musicRow);

    cbbOutput_ = new NamedComboBox;
    cbbOutput_->setObjectName(QStringLiteral("cbbOutput"));
    cbbOutput_->setAccessibleName(QStringLiteral("音频输出"));
    // The default output carries empty data, so Input's output is an empty string unless a named
    // sink is picked.
    cbbOutput_->addItem(kDefaultOutput, QString());
    form->addRow(QStringLiteral("输出："), cbbOutput_);

    cbbScheme_ = new NamedComboBox;
    cbbScheme_->setObjectName(QStringLiteral("cbbScheme"));
    cbbScheme_->setAccessibleName(QStringLiteral("作息方案"));
    // This first item also has empty data and OpenFor never removes it, so an empty scheme in the
    // input means no restriction.
    cbbScheme_->addItem(QStringLiteral("全部方案（不限）"), QString());
    cbbRotation_ = new NamedComboBox;
    cbbRotation_->setObjectName(QStringLiteral("cbbRotation"));
    cbbRotation_->setAccessibleName(QStringLiteral("轮换"));
    // Editable, so a rotation can be typed as well as picked; Input reads the text, not the index.
    cbbRotation_->setEditable(true);
    cbbRotation_->addItems({QStringLiteral("每周"), QStringLiteral("单周"), QStringLiteral("双周")});
    auto* schemeRow = new QHBoxLayout;
    schemeRow->addWidget(cbbScheme_, 1);
    schemeRow->addWidget(new QLabel(QStringLiteral("轮换：")));
    schemeRow->addWidget(cbbRotation_);
    form->addRow(QStringLiteral("作息方案："), schemeRow);

    spnLength_ = new QSpinBox;
    spnLength_->setObjectName(QStringLiteral("spnLength"));
    spnLength_->setAccessibleName(QStringLiteral("播放时长（秒）"));
    // From one second up to one second short of a day, 86399.
    spnLength_->setRange(1, 24 * 3600 - 1);
    spnLength_->setValue(30);
    spnLength_->setSuffix(QStringLiteral(" 秒"));
    form->addRow(QStringLiteral("播放时长："), spnLength_);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("每行一个计划：时间 名称（可从表格粘贴）")));
    edtLines_ = new QPlainTextEdit;
    edtLines_->setObjectName(QStringLiteral("edtLines"));
    edtLines_->setAccessibleName(QStringLiteral("计划列表"));
    edtLines_->setPlaceholderText(QStringLiteral("08:00 第1节上课\n08:45 第1节下课"));
    edtLines_->setTabChangesFocus(true);
    layout->addWidget(edtLines_, 1);

    lstPreview_ = new QTreeWidget;
    lstPreview_->setObjectName(QStringLiteral("lstPreview"));
    lstPreview_->setAccessibleName(QStringLiteral("预览"));
    lstPreview_->setRootIsDecorated(false);
    lstPreview_->setHeaderLabels({QStringLiteral("行"), QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("名称"),
                                  QStringLiteral("问题")});
    ShowProblemsWhole(lstPreview_);
    layout->addWidget(lstPreview_, 1);

    lblMsg_ = new QLabel(QStringLiteral("提示:-"));
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    lblMsg_->setWordWrap(true);
    // The message and the buttons go in the outer layout, outside the scrolling part, so they stay
    // visible.
    outer->addWidget(lblMsg_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btnPreview = new QPushButton(QStringLiteral("预览"));
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnAdd_ = new QPushButton(QStringLiteral("添加"));
    QPushButton* btnAdd = btnAdd_;
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    auto* btnCancel = new QPushButton(QStringLiteral("取消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {btnPreview, btnAdd, btnCancel}) buttons->addWidget(button);
    outer->addLayout(buttons);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmBatchAdd::Preview);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBatchAdd::AddClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Changing the kind enables the day boxes for weekly and disables them for daily.
    connect(cbbKind_, &QComboBox::currentIndexChanged, this, [this] {
        for (QCheckBox* box : days_) box->setEnabled(Weekly());
    });
    // Disabled at first because the kind combo starts on the daily item and no index change has
    // fired yet.
    for (QCheckBox* box : days_) box->setEnabled(false);
    resize(620, 640);
}

void TfrmBatchAdd::SetOutputs(SinkList* sinks)
{
    sinks_ = sinks;
    // A null list leaves only the default output; otherwise each sink is added with its name as
    // data and its description as text.
    if (!sinks_) return;
    for (const SinkInfo& sink : sinks_->Sinks()) cbbOutput_->addItem(sink.description, sink.name);
}

void TfrmBatchAdd::OpenFor(const QString& kind)
{
    // Any kind other than Kind::Week opens as daily.
    cbbKind_->setCurrentIndex(kind == Kind::Week ? 1 : 0);
    lblMsg_->setText(QStringLiteral("提示:-"));
    // The chosen scheme is remembered by its data, so the choice survives the rebuild below when
    // that scheme still exists.
    const QString scheme = cbbScheme_->currentData().toString();
    while (cbbScheme_->count() > 1) cbbScheme_->removeItem(1);
    // Without a names function only the unrestricted item remains.
    if (schemeNames_)
        for (const QString& name : schemeNames_()) cbbScheme_->addItem(name, name);
    // A scheme that is gone makes findData return -1, and max falls back to item 0, the
    // unrestricted one.
    cbbScheme_->setCurrentIndex(std::max(0, cbbScheme_->findData(scheme)));
    // Never taller than the screen: the two lists give way, the buttons stay
    // in reach.
    resize(BoundedByScreen(this, size()));
    // The dialog is shown without blocking, and it is brought to the front even if it was already
    // open.
    show();
    raise();
    activateWindow();
}

bool TfrmBatchAdd::Weekly() const { return cbbKind_->currentIndex() == 1; }

void TfrmBatchAdd::MusicChosen()
{
    // The length follows the music, rounded up to a second.
    if (!check_) return;
    const MusicCheck::Result music = check_->Check(edtMusic_->text().trimmed());
    // Rounded up: 30001 ms gives (30001 + 999) / 1000 = 31 s. A check that reports a problem or no
    // length leaves the spin box as it was.
    if (music.problem.isEmpty() && music.lengthMs > 0) spnLength_->setValue(static_cast<int>((music.lengthMs + 999) / 1000));
}

BatchInput TfrmBatchAdd::Input() const
{
    BatchInput input;
    input.weekly = Weekly();
    for (std::size_t d = 0; d < 7; ++d) input.days[d] = days_[d]->isChecked();
    input.music = edtMusic_->text().trimmed();
    input.output = cbbOutput_->currentData().toString();
    input.scheme = cbbScheme_->currentData().toString();
    input.rotation = cbbRotation_->currentText();
    input.lengthSeconds = spnLength_->value();
    input.lines = edtLines_->toPlainText();
    return input;
}

int TfrmBatchAdd::Preview()
{
    // The tree is rebuilt from scratch, so its top-level order matches the row order that Added
    // uses to place the engine's problems.
    lstPreview_->clear();
    const BatchInput input = Input();
    const std::vector<BatchRow> rows = BatchPlans::Rows(input);
    int wrong = 0;
    for (const BatchRow& row : rows) {
        auto* item = new QTreeWidgetItem(lstPreview_, {QString::number(row.line.number), row.values.beginTime, row.values.endTime,
                                                       row.line.name, row.line.error});
        if (!row.line.error.isEmpty()) {
            ++wrong;
            // Column 4 is the 问题 column.
            SetRowProblem(item, 4, row.line.error);
        }
    }
    // What all lines share is checked once, after there are lines at all.
    QString shared = BatchPlans::SharedProblem(input, rows);
    // The music is checked only when BatchPlans finds no shared problem, so the label shows one
    // problem at a time.
    if (shared.isEmpty() && check_) shared = check_->Check(input.music).problem;
    if (!shared.isEmpty()) {
        lblMsg_->setText(QStringLiteral("提示: ") + shared);
        // A shared problem makes the count at least 1, so AddClicked stops even when every line is
        // fine by itself.
        return std::max(wrong, 1);
    }
    lblMsg_->setText(BatchPlans::PreviewText(wrong, static_cast<int>(rows.size())));
    return wrong;
}

void TfrmBatchAdd::AddClicked()
{
    // Any wrong line or shared problem stops the add here; the preview already shows why.
    if (Preview() > 0) return;
    std::vector<PlanValues> plans;
    // Rows is run again on the same fields Preview has just read, and only the plan values are
    // sent.
    for (const BatchRow& row : BatchPlans::Rows(Input())) plans.push_back(row.values);
    const QString kind = Weekly() ? Kind::Week : Kind::Day;
    // 添加 waits for the engine's answer, so the lines cannot go twice.
    btnAdd_->setEnabled(false);
    const int count = static_cast<int>(plans.size());
    // The QPointer lets a late answer be dropped if the dialog is gone; count is captured so the
    // message gives the number sent.
    control_().AddPlans(kind, plans, [dialog = QPointer<TfrmBatchAdd>(this), count](const EditResult& result) {
        if (dialog) dialog->Added(result, count);
    });
}

void TfrmBatchAdd::Added(const EditResult& result, int count)
{
    btnAdd_->setEnabled(true);
    if (!result.done) {
        // The engine's problems are matched to preview rows by position; entries beyond either
        // list are ignored.
        for (int i = 0; i < lstPreview_->topLevelItemCount() && i < result.problems.size(); ++i) {
            if (!result.problems[i].isEmpty()) SetRowProblem(lstPreview_->topLevelItem(i), 4, result.problems[i]);
        }
        // When there is no failure text, the message points to the 问题 column for the per-line
        // reasons.
        lblMsg_->setText(result.failure.isEmpty()
                             ? QStringLiteral("提示: 未添加任何计划：有的名称已存在或无法写入（见“问题”一列）。")
                             : QStringLiteral("提示: 未添加任何计划：") + result.failure);
        return;
    }
    // The added lines leave the box, so a second 添加 cannot add them again.
    edtLines_->clear();
    lstPreview_->clear();
    // count is the number of plans sent; three lines give "已添加 3 个计划".
    lblMsg_->setText(QStringLiteral("提示: 已添加 %1 个计划。").arg(count));
}
