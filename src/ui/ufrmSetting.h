#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;
class QTimeEdit;
class SettingsStore;

// "系统设置": start with the session, three shutdown and three restart times,
// and "网页管理" (the web page: on or off, the LAN, the port, its password
// and the address to open).
// Created once, shown without blocking the main window, hidden on close; it
// reloads the settings file each time it is shown.
class TfrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetting(SettingsStore& store, QWidget* parent = nullptr);

    void LoadSettings();
    // Sized to what it holds and the screen allows.
    void FitToScreen();
    // Shows where the plans, the log and the settings are kept, for backups.
    void SetDataFolder(const QString& path);
    // What 发送测试消息 does: sends, then calls back with why it failed (empty: sent).
    using TestAlert = std::function<void(std::function<void(const QString& error)> sent)>;
    void SetTestAlert(TestAlert send) { testAlert_ = std::move(send); }
    void btnTestAlertClick();
    void btnSaveClick();
    void btnResetClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Three rows of a box and its time field: "<caption>1  (24小时制):" ...
    void AddSlots(class QBoxLayout* layout, const QString& name, const QString& caption, std::array<QCheckBox*, 3>& boxes,
                  std::array<QTimeEdit*, 3>& fields);
    void AddWeb(class QBoxLayout* layout);
    void ShowWebAddress();

    SettingsStore& store_;
    QCheckBox* chkAutorun_ = nullptr;
    class QLabel* lblDataFolder_ = nullptr;
    std::array<QCheckBox*, 3> chkShutdown_{};
    std::array<QTimeEdit*, 3> tpShutdown_{};
    std::array<QCheckBox*, 3> chkRestart_{};
    std::array<QTimeEdit*, 3> tpRestart_{};
    QCheckBox* chkWebEnabled_ = nullptr;
    QCheckBox* chkWebLan_ = nullptr;
    QSpinBox* spnWebPort_ = nullptr;
    QSpinBox* spnPreRoll_ = nullptr;
    QLineEdit* edtWebPassword_ = nullptr;
    QLineEdit* edtWebPassword2_ = nullptr;
    QLabel* lblWebAddress_ = nullptr;
    bool webPasswordSet_ = false;
    QLabel* lblMsg_ = nullptr;
    QPushButton* btnTestAlert_ = nullptr;
    TestAlert testAlert_;
};
