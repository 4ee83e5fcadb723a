#pragma once

#include "BellControl.h"

#include "MusicPlayer.h"
#include "PlanValues.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class SpeechSynth;
class EditorSpeech;
class QPushButton;
class QSpinBox;
class MusicCheck;
class SinkList;
class QTimer;
class Clock;
class MessageBoxes;
struct PlanRow;

// The plan editor common to the four kinds: music file, times, date range,
// status line and the add or change of the plan. A kind editor adds the name
// and its play-date controls to the group "定时信息". Created once, shown
// without blocking the main window, hidden on close, its contents kept.
// What a stored plan row gives the common controls.
struct CommonPlanValues {
    QString musicUrl;
    QString output, channel, fadeOutSeconds, chime;
    QString scheme, rotation, rotationAnchor;
    bool spoken = false;  // a row in tb_PlanSpeech
    QString speechText;
    int speechRepeat = 1;
    QString beginTime;
    QString endTime;
    std::optional<QDate> limitBegin, limitEnd;  // none for "不限制"
};

class TfrmEditMaster : public QDialog {
    Q_OBJECT
public:
    TfrmEditMaster(QString kind, ControlSource control, MessageBoxes& boxes, const Clock& clock, QWidget* parent = nullptr);

    const QString& Kind() const { return kind_; }
    // "添加: <kind>" with OK "添加", then shows the dialog.
    void OpenForAdd();
    // Loads the row, sets "修改: <kind>" and OK "修改", shows the dialog; a
    // row whose stored dates cannot be read is reported and not shown.
    void OpenForChange(const PlanRow& row);
    // 复制: loads the row as for a change, but opens as "添加": saving makes
    // a new plan (its name must differ from the row's).
    void OpenForCopy(const PlanRow& row);

    // The outputs offered in the group "输出", kept up to date as they come
    // and go, and how "试听" plays the music through the chosen one.
    using Preview = std::function<void(const QString& music, const PlayOutput& output)>;
    void SetOutputs(SinkList* sinks, Preview preview);
    // The voice "试听" says a spoken plan's text with; without one it cannot.
    // A spoken plan's end follows its begin by the text's length times its
    // repeats, learnt by rendering it away from the window's thread; 试听
    // renders there too.
    void SetSpeech(SpeechSynth* speech);
    // The timetables a plan may belong to (none: the field offers none).
    void SetSchemeNames(std::function<QStringList()> names);
    // The renders behind that and 试听 (for tests to wait on); null without a voice.
    EditorSpeech* Speech() const { return editorSpeech_; }
    // What saving checks a music file with (it must exist and decode), and
    // whence the end time follows the begin time (begin + the music's
    // length) until the user sets it. Without one neither happens.
    void SetMusicCheck(MusicCheck* check) { musicCheck_ = check; }

    void btnOKClick();
    void RefreshPlanDuration();
    // One tick of the status line clean-up: the fifth after OK resets it.
    void tmrAutoCleanMsgTimer();
    // Files dropped on the dialog, in drop order.
    void WMDropFiles(const QStringList& paths);

protected:
    // The name and the kind's play date: fills planName and playDate.
    virtual std::optional<CheckFailure> ValidateKindFields(PlanValues& values) = 0;
    virtual void ClearAfterSave() = 0;
    // Loads the row into the controls: every stored value is read and checked
    // first; false (after showing why, with every control as it was) when one
    // cannot be read.
    virtual bool LoadPlanForEdit(const PlanRow& row) = 0;
    // Whether a successful change also clears the kind's controls.
    virtual bool ClearsAfterChange() const { return false; }

    // For the kind editors.
    QGroupBox* gbTime() const { return gbTime_; }
    QLineEdit* AddNameRow(int width);
    QLineEdit* edtPlanName() const { return edtPlanName_; }
    void ShowMessage(const QString& text);
    void Focus(CheckFailure::Field field);
    // The times, the date range and the music of a row (cells 6..10, 8),
    // read and checked without touching a control; nullopt (after showing
    // why) when one cannot be read.
    std::optional<CommonPlanValues> ReadCommonValues(const PlanRow& row, bool withLimit);
    void ApplyCommonValues(const CommonPlanValues& values);
    QCheckBox* chkLimitDate() const { return chkLimitDate_; }
    QDateEdit* deLimitBeginDate() const { return deLimitBeginDate_; }
    QDateEdit* deLimitEndDate() const { return deLimitEndDate_; }
    const Clock& clock_;
    MessageBoxes& boxes_;
    // Shows why a stored date of the row cannot be loaded.
    void ReportUnreadable(const QString& field, const QString& text);
    void ReportUnreadableTime(const QString& field, const QString& text);

    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static constexpr QSize kSize{580, 560};
    void BuildLayout();
    void btnSelectFileClick();
    PlanInput Input() const;

    QString kind_;
    ControlSource control_;
    // What the engine answered about the plan just saved.
    void Saved(const EditResult& result, bool adding);
    std::optional<QString> editingId_;  // the row being changed; none while adding

    QGroupBox* gbTime_ = nullptr;
    QLineEdit* edtPlanName_ = nullptr;
    QLineEdit* edtMusicUrl_ = nullptr;
    QRadioButton* rbMusic_ = nullptr;
    QRadioButton* rbSpeech_ = nullptr;
    QStackedWidget* contentPages_ = nullptr;
    QPlainTextEdit* edtSpeech_ = nullptr;
    QSpinBox* spnSpeechRepeat_ = nullptr;
    EditorSpeech* editorSpeech_ = nullptr;
    QTimer* speechPause_ = nullptr;  // typing pauses before a text is measured
    // The spoken text as it would be said now; empty without one.
    QString SpokenText() const;
    MusicCheck* musicCheck_ = nullptr;
    bool endSetByUser_ = false;  // the end time stays where the user put it
    // A copy's window (s from begin to end): the end of music without a
    // length of its own follows the begin by it.
    std::optional<qint64> copiedWindow_;
    QString lengthOf_;           // the file whose length is known
    qint64 lengthMs_ = -1;       // its length; -1 when it does not play
    // The end time becomes the begin time plus the music's length.
    void FollowMusicLength();
    // Why the music (file or folder) cannot play; empty when it can.
    QString MusicProblem(const QString& music);
    // Shows the music file's controls, or the text's.
    void ShowSpoken(bool spoken);
    QComboBox* cbbOutput_ = nullptr;
    QComboBox* cbbChannel_ = nullptr;
    QSpinBox* spnFadeOut_ = nullptr;
    QLineEdit* edtChime_ = nullptr;
    SinkList* sinks_ = nullptr;
    Preview preview_;
    PlayOutput previewOutput_;  // where the spoken text being rendered is heard
    // Fills cbbOutput_ from the sound server's outputs; `selected` stays
    // chosen, shown as missing when the server lacks it.
    void RefreshOutputs(const QString& selected);
    void ApplyOutput(const QString& output, const QString& channel, const QString& fadeOutSeconds, const QString& chime);
    void TestOutput();
    // The timetable and rotation (null for a one-off plan).
    QComboBox* cbbScheme_ = nullptr;
    QComboBox* cbbRotation_ = nullptr;
    QString rotationAnchor_;  // a loaded plan's own first week, kept as it is
    std::function<QStringList()> schemeNames_;
    void RefreshSchemes(const QString& selected);
    QComboBox* cbbBeginHour_ = nullptr;
    QComboBox* cbbBeginMinute_ = nullptr;
    QComboBox* cbbBeginSecond_ = nullptr;
    QComboBox* cbbEndHour_ = nullptr;
    QComboBox* cbbEndMinute_ = nullptr;
    QComboBox* cbbEndSecond_ = nullptr;
    QLabel* lblPlanLong_ = nullptr;
    QCheckBox* chkLimitDate_ = nullptr;
    QDateEdit* deLimitBeginDate_ = nullptr;
    QDateEdit* deLimitEndDate_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QTimer* tmrAutoCleanMsg_ = nullptr;
    int autoCleanTag_ = 5;
};

// A date field as the editors use it: calendar popup, "yyyy-MM-dd".
QDateEdit* MakeDateEdit(const QDate& date, const char* name, const QString& accessibleName, int width);

// The foot of an editor: the bold status line "提示:-", then OK (the default
// button, named `okName`) and "取消", which hides the dialog as Escape does.
struct EditorFoot {
    QLabel* lblMsg;
    QPushButton* ok;
};
EditorFoot AddEditorFoot(QDialog* dialog, class QBoxLayout* layout, const char* okName);

// The small editors (holidays, make-up workdays): a modeless fixed-size
// dialog of labelled rows over the editor's foot. OK runs `ok`, and a failure
// it throws is shown in `boxes`' error box.
EditorFoot BuildSmallEditor(QDialog* dialog, const char* name, const std::vector<std::pair<QString, QWidget*>>& rows,
                            MessageBoxes& boxes, std::function<void()> ok);

// Shows a modeless editor in front.
void ShowInFront(QDialog* dialog);
// `wanted`, as far as the window's screen has room for it.
QSize BoundedByScreen(const QWidget* window, QSize wanted);
