#pragma once

#include "BatchPlans.h"
#include "BellControl.h"

#include <QDialog>
#include <array>

class MessageBoxes;
class MusicCheck;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class SinkList;

// 批量添加: many daily or weekly plans at once, one a line ("08:00 第1节上课"),
// all with the same days, music, output and length. The preview shows each
// plan or what is wrong with its line; nothing is written until every line
// is right, then all lines land in one transaction.
class TfrmBatchAdd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBatchAdd(ControlSource control, QWidget* parent = nullptr);

    // What the music is checked with (and its length taken from); the outputs offered.
    void SetMusicCheck(MusicCheck* check) { check_ = check; }
    void SetOutputs(SinkList* sinks);
    // The timetables the plans may belong to, read when the dialog opens.
    void SetSchemeNames(std::function<QStringList()> names) { schemeNames_ = std::move(names); }
    // Opens for the kind ("每天定时播放" or "每周定时播放").
    void OpenFor(const QString& kind);

    // Fills the preview; the number of lines that are wrong.
    int Preview();
    void AddClicked();

private:
    BatchInput Input() const;
    void MusicChosen();
    bool Weekly() const;

    // What the engine answered about the plans given it.
    void Added(const EditResult& result, int count);

    ControlSource control_;
    QPushButton* btnAdd_ = nullptr;
    MusicCheck* check_ = nullptr;
    SinkList* sinks_ = nullptr;
    QComboBox* cbbKind_ = nullptr;
    std::array<QCheckBox*, 7> days_{};
    QLineEdit* edtMusic_ = nullptr;
    QComboBox* cbbOutput_ = nullptr;
    QComboBox* cbbScheme_ = nullptr;
    QComboBox* cbbRotation_ = nullptr;
    std::function<QStringList()> schemeNames_;
    QSpinBox* spnLength_ = nullptr;
    QPlainTextEdit* edtLines_ = nullptr;
    QTreeWidget* lstPreview_ = nullptr;
    QLabel* lblMsg_ = nullptr;
};
