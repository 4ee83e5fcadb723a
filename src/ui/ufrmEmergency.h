#pragma once

#include <QDialog>
#include <functional>

class MessageBoxes;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// 紧急广播: what to broadcast (a text spoken, or a sound file), how many
// times, and a confirmation before it starts; whatever plays then stops.
class TfrmEmergency : public QDialog {
    Q_OBJECT
public:
    // Starts the broadcast; gives why it cannot (empty when it started).
    using Start = std::function<QString(const QString& text, const QString& file, int times)>;
    TfrmEmergency(MessageBoxes& boxes, Start start, QWidget* parent = nullptr);

    static inline const QString kQuestion =
        QStringLiteral("确定立即开始紧急广播吗？\n正在播放的计划将立即停止，广播在所有输出上播放。");

private:
    void StartClicked();

    MessageBoxes& boxes_;
    Start start_;
    QRadioButton* rbText_ = nullptr;
    QRadioButton* rbFile_ = nullptr;
    QPlainTextEdit* edtText_ = nullptr;
    QLineEdit* edtFile_ = nullptr;
    QSpinBox* spnRepeat_ = nullptr;
};
