/*
 * Reads and writes the settings dialog's values. LoadSettings gathers [Main], the web part and the
 * pre-roll. Save writes the autostart entry first, then the keys. It compares Describe before and
 * after to tell `saved_` what changed, then builds the status line, with a notice when a restart
 * shares a shutdown's minute. SetWebPassword checks the password and stores only its hash.
 */
#include "SettingsStore.h"
#include "ChangeRecorder.h"

#include "AutostartEntry.h"
#include "Clock.h"
#include "DateTimeText.h"
#include "IniHelper.h"
#include "MessageBoxes.h"
#include "PowerCheck.h"
#include "PreRoll.h"
#include "WebPassword.h"
#include "WebSettings.h"

namespace {
const QString kMain = QStringLiteral("Main");
// "-1" for on: IniReadBool takes any non-zero whole number as true, so it reads back as set.
QString Flag(bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); }
// Slots count from 0 in code and from 1 in the file: Numbered("ShutTime", 0) gives "ShutTime1".
QString Numbered(const char* key, int n) { return QLatin1String(key) + QString::number(n + 1); }
}  // namespace

SettingsStore::SettingsStore(IniHelper& ini, AutostartEntry& autostart, MessageBoxes& boxes, const Clock& clock,
                             QString programPath, std::function<void(const Change&)> saved)
    : ini_(ini),
      autostart_(autostart),
      boxes_(boxes),
      clock_(clock),
      programPath_(std::move(programPath)),
      saved_(std::move(saved))
{
}

bool SettingsStore::SetWebPassword(const QString& password, QString& status)
{
    const QString now = DateTimeText::TimeText(clock_.Now().time());
    if (const QString refusal = WebPassword::Refusal(password); !refusal.isEmpty()) {
        status = QStringLiteral("提示: ") + refusal;
        return false;
    }
    if (!WebSettings::WritePasswordHash(ini_, WebPassword::Hash(password))) {
        status = QStringLiteral("提示: ") + now + QStringLiteral(" 网页管理密码保存失败！");
        return false;
    }
    // The change record gets empty before and after texts, so the password value never appears in
    // it.
    if (saved_) saved_({QStringLiteral("设置网页管理密码"), QString(), QString()});
    status = QStringLiteral("提示: ") + now + QStringLiteral(" 网页管理密码已设置。");
    return true;
}

QString SettingsStore::AutorunFailedText() { return QStringLiteral("设置【开机自动启动】失败，可能被360、金山等软件阻止！"); }

SettingsValues SettingsStore::LoadSettings() const
{
    SettingsValues v;
    const QTime midnight(0, 0);
    v.autorun = ini_.IniReadBool(kMain, QStringLiteral("Autorun"), false);
    for (int n = 0; n < 3; ++n) v.shutdown[n] = ini_.IniReadBool(kMain, Numbered("Shutdown", n), false);
    for (int n = 0; n < 3; ++n) v.shutTime[n] = ini_.IniReadTime(kMain, Numbered("ShutTime", n), midnight);
    for (int n = 0; n < 3; ++n) v.restart[n] = ini_.IniReadBool(kMain, Numbered("Restart", n), false);
    for (int n = 0; n < 3; ++n) v.restTime[n] = ini_.IniReadTime(kMain, Numbered("RestTime", n), midnight);
    const WebSettings web = WebSettings::Read(ini_);
    v.webEnabled = web.enabled;
    v.webLan = web.address == WebSettings::kAllAddresses;
    // A missing or zero port shows as the default port, matching how Save compares it.
    v.webPort = web.port > 0 ? web.port : WebSettings::kDefaultPort;
    v.webPasswordSet = !web.passwordHash.isEmpty();
    // LoadPreRollMs caps the value at 10000, so it fits an int.
    v.preRollMs = static_cast<int>(LoadPreRollMs(ini_));
    return v;
}

QString SettingsStore::Describe(const SettingsValues& v)
{
    QStringList parts;
    if (v.autorun) parts << QStringLiteral("开机自动启动");
    for (std::size_t n = 0; n < 3; ++n) {
        if (v.shutdown[n]) parts << QStringLiteral("定时关机%1 %2").arg(n + 1).arg(DateTimeText::TimeText(v.shutTime[n]));
        if (v.restart[n]) parts << QStringLiteral("定时重启%1 %2").arg(n + 1).arg(DateTimeText::TimeText(v.restTime[n]));
    }
    // Only a pre-roll other than the default is described, so a file without the key describes as
    // before.
    if (v.preRollMs != kDefaultPreRollMs) parts << QStringLiteral("提前唤醒输出 %1 毫秒").arg(v.preRollMs);
    if (v.webEnabled)
        parts << QStringLiteral("网页管理 %1 端口 %2").arg(v.webLan ? QStringLiteral("局域网") : QStringLiteral("本机")).arg(v.webPort);
    return parts.isEmpty() ? QStringLiteral("无") : parts.join(QStringLiteral("，"));
}

QString SettingsStore::Save(SettingsValues& v)
{
    // Taken before anything is written, to compare with the state after saving.
    const QString before = Describe(LoadSettings());
    if (!v.autorun) {
        autostart_.Remove();
    } else if (!autostart_.Write(programPath_)) {
        boxes_.ShowError(AutorunFailedText());
        v.autorun = false;
    }

    // Each write comes before "&& written", so every key is still attempted after one fails; any
    // single failure makes the status line report failure.
    bool written = ini_.IniWriteString(kMain, QStringLiteral("Autorun"), Flag(v.autorun));
    for (int n = 0; n < 3; ++n) written = ini_.IniWriteString(kMain, Numbered("Shutdown", n), Flag(v.shutdown[n])) && written;
    for (int n = 0; n < 3; ++n)
        written = ini_.IniWriteString(kMain, Numbered("ShutTime", n), DateTimeText::TimeText(v.shutTime[n])) && written;
    for (int n = 0; n < 3; ++n) written = ini_.IniWriteString(kMain, Numbered("Restart", n), Flag(v.restart[n])) && written;
    for (int n = 0; n < 3; ++n)
        written = ini_.IniWriteString(kMain, Numbered("RestTime", n), DateTimeText::TimeText(v.restTime[n])) && written;

    // The web part is written only when it changed (a file without [Web]
    // stays as it was); an address typed into the file other than the two
    // the dialog offers stays unless the LAN box was changed.
    WebSettings web = WebSettings::Read(ini_);
    const bool webWas = web.enabled, lanWas = web.address == WebSettings::kAllAddresses;
    const int portWas = web.port > 0 ? web.port : WebSettings::kDefaultPort;
    // A dialog port of 0 means "leave the port". Example: no port in the file (portWas 8080 if
    // that is the default) and the dialog sends 8080, so nothing has changed.
    const bool webChanged = webWas != v.webEnabled || lanWas != v.webLan || (v.webPort > 0 && portWas != v.webPort);
    if (webChanged) {
        web.enabled = v.webEnabled;
        // The address is replaced only when the LAN box flipped, so a hand-typed address survives
        // other edits.
        if (v.webLan != lanWas) web.address = v.webLan ? WebSettings::kAllAddresses : WebSettings::kLocalOnly;
        if (v.webPort > 0) web.port = v.webPort;
        written = web.WriteServing(ini_) && written;
    }

    // Written only when it changed: a file without the key keeps the default.
    if (v.preRollMs != LoadPreRollMs(ini_))
        written = ini_.IniWriteString(kMain, QStringLiteral("PreRollMs"), QString::number(v.preRollMs)) && written;

    const QString now = DateTimeText::TimeText(clock_.Now().time());
    // On failure `saved_` is not called and no clash notice is added.
    if (!written) return QStringLiteral("提示: ") + now + QStringLiteral(" 设置保存失败！");
    const QString after = Describe(LoadSettings());
    // `saved_` still runs when nothing shown changed, with an empty Change, so the settings are
    // read again either way.
    if (saved_) saved_(after != before ? Change{QStringLiteral("修改设置"), before, after} : Change{});
    // The dialog's times are turned into "HH:mm:ss" text, as the file holds them, so the clash
    // check uses PowerCheck's own rule. Example: restart 1 at 07:30:00 and shutdown 2 at 07:30:40
    // share "07:30".
    PowerSettings power;
    for (std::size_t n = 0; n < 3; ++n) {
        power.shutdown[n] = v.shutdown[n];
        power.shutTime[n] = DateTimeText::TimeText(v.shutTime[n]);
        power.restart[n] = v.restart[n];
        power.restTime[n] = DateTimeText::TimeText(v.restTime[n]);
    }
    const QStringList clashes = SameMinuteRestarts(power);
    if (!clashes.isEmpty())
        return QStringLiteral("提示: ") + now + QStringLiteral(" 设置保存成功！") + SameMinuteNotice(clashes);
    return QStringLiteral("提示: ") + now + QStringLiteral(" 设置保存成功！");
}
