/*
 * Implements the web-account commands against the settings file. User dispatches on its verb to
 * Add, Passwd or Remove, or lists the accounts, while WebPassword writes the admin account
 * directly. Each command checks its arguments before it asks for a password and stores only the
 * hash from WebPassword::Hash through WebAccounts::Write. Only after a successful write does it
 * print the result and call TellSettingsSaved with the change's before and after text. A refused
 * argument, an empty password or a failed write returns kError with nothing written.
 */
#include "CtlUsers.h"

#include "CtlCommon.h"
#include "DataLocation.h"
#include "IniHelper.h"
#include "WebAccounts.h"
#include "WebPassword.h"

#include <QCoreApplication>
#include <QDir>

namespace CtlUsers {

namespace {

using namespace Ctl;

// Printed for any user command whose verb or argument count does not match.
const QString kUserUsage = QStringLiteral(
    "用法：jiyinctl user add 账户名 --role 管理员|值班|查看 | passwd 账户名 | remove 账户名 | list");

// Expects exactly ["add", NAME, "--role", ROLE], so "add alice --role 值班" has size 4. The name,
// the role, the reserved admin name and an existing account are all checked before the password
// prompt, so a bad command never asks for a password.
int Add(const IniHelper& ini, const QStringList& args)
{
    if (args.size() != 4 || args.at(2) != QLatin1String("--role")) {
        Err(kUserUsage);
        return kError;
    }
    const QString name = args.at(1);
    if (const QString refusal = WebAccounts::NameRefusal(name); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    // RoleOf gives an empty text for a word that is not one of the known roles.
    const QString role = WebAccounts::RoleOf(args.at(3));
    if (role.isEmpty()) {
        Err(QStringLiteral("角色“%1”无效，应为 管理员、值班 或 查看。").arg(args.at(3)));
        return kError;
    }
    // Compared case-insensitively, so "Admin" or "ADMIN" cannot be added as a second admin.
    if (name.compare(WebAccounts::kAdmin, Qt::CaseInsensitive) == 0) {
        Err(QStringLiteral("admin 账户总是管理员；修改它的密码请用 jiyinctl user passwd admin。"));
        return kError;
    }
    if (WebAccounts::Find(ini, name)) {
        Err(QStringLiteral("账户“%1”已存在；修改密码请用 jiyinctl user passwd %1。").arg(name));
        return kError;
    }
    const QString password = ReadNewPassword("新账户的密码：");
    // An empty password ends the command before anything is written.
    if (password.isEmpty()) return kError;
    if (!WebAccounts::Write(ini, {name, role, WebPassword::Hash(password)})) {
        Err(QStringLiteral("无法写入设置文件 %1，账户未添加。").arg(FileOf(ini)));
        return kError;
    }
    Out(QStringLiteral("已添加网页账户“%1”（%2）。").arg(name, role));
    // Empty before-text with "name（role）" as after-text tells the engine that an account appeared.
    TellSettingsSaved(QStringLiteral("添加网页账户"), QString(), QStringLiteral("%1（%2）").arg(name, role));
    return kOk;
}

// Keeps the found account's name and role and replaces only its hash.
int Passwd(const IniHelper& ini, const QString& name)
{
    std::optional<WebAccount> account = WebAccounts::Find(ini, name);
    // admin's password may be set for the first time here.
    if (!account && name.compare(WebAccounts::kAdmin, Qt::CaseInsensitive) == 0)
        account = WebAccount{WebAccounts::kAdmin, WebAccounts::kManager, QString()};
    if (!account) {
        Err(QStringLiteral("没有账户“%1”。").arg(name));
        return kError;
    }
    const QString password = ReadNewPassword("新的密码：");
    if (password.isEmpty()) return kError;
    // From here on the messages use the stored account's name, not the typed argument.
    account->hash = WebPassword::Hash(password);
    if (!WebAccounts::Write(ini, *account)) {
        Err(QStringLiteral("无法写入设置文件 %1，密码未修改。").arg(FileOf(ini)));
        return kError;
    }
    Out(QStringLiteral("网页账户“%1”的密码已修改，它已登录的网页须重新登录。").arg(account->name));
    TellSettingsSaved(QStringLiteral("修改网页账户密码"), QString(), account->name);
    return kOk;
}

// admin is refused before any lookup, so it cannot be removed even when it is stored.
int Remove(const IniHelper& ini, const QString& name)
{
    if (name.compare(WebAccounts::kAdmin, Qt::CaseInsensitive) == 0) {
        Err(QStringLiteral("admin 账户不能删除；可用 jiyinctl user passwd admin 修改它的密码。"));
        return kError;
    }
    const std::optional<WebAccount> account = WebAccounts::Find(ini, name);
    if (!account) {
        Err(QStringLiteral("没有账户“%1”。").arg(name));
        return kError;
    }
    // Removes by the name that Find returned rather than by the typed argument.
    if (!WebAccounts::Remove(ini, account->name)) {
        Err(QStringLiteral("无法写入设置文件 %1，账户未删除。").arg(FileOf(ini)));
        return kError;
    }
    Out(QStringLiteral("已删除网页账户“%1”，它已登录的网页随之退出。").arg(account->name));
    // The mirror of Add: the account's "name（role）" as before-text and an empty after-text.
    TellSettingsSaved(QStringLiteral("删除网页账户"), QStringLiteral("%1（%2）").arg(account->name, account->role), QString());
    return kOk;
}

}  // namespace

// Takes no arguments. It writes admin with the manager role and the new hash without looking the
// account up first.
int WebPassword(const QStringList& args)
{
    if (!args.isEmpty()) {
        Err(QStringLiteral("命令“web-password”不接受参数（密码从标准输入读取）。"));
        return kError;
    }
    const IniHelper ini = Settings();
    const QString password = ReadNewPassword("新的网页管理密码：");
    if (password.isEmpty()) return kError;
    if (!WebAccounts::Write(ini, {WebAccounts::kAdmin, WebAccounts::kManager, WebPassword::Hash(password)})) {
        Err(QStringLiteral("无法写入设置文件 %1，密码未设置。").arg(FileOf(ini)));
        return kError;
    }
    Out(QStringLiteral("网页管理密码已设置（%1）。").arg(FileOf(ini)));
    // The folder's engine, when one runs, records the change (never the
    // password) and its web page takes the new one at once.
    TellSettingsSaved(QStringLiteral("设置网页管理密码"), QString(), QString());
    return kOk;
}

// The settings are opened once for every verb. passwd, remove and list need exact argument counts,
// and add checks its own. Anything else, including no verb at all (value(0) gives an empty text),
// prints the usage.
int User(const QStringList& args)
{
    const IniHelper ini = Settings();
    const QString verb = args.value(0);
    if (verb == QLatin1String("add")) return Add(ini, args);
    if (verb == QLatin1String("passwd") && args.size() == 2) return Passwd(ini, args.at(1));
    if (verb == QLatin1String("remove") && args.size() == 2) return Remove(ini, args.at(1));
    if (verb == QLatin1String("list") && args.size() == 1) {
        // One line per stored account: its name, a tab, then its role.
        for (const WebAccount& account : WebAccounts::Read(ini)) Out(account.name + QLatin1Char('\t') + account.role);
        return kOk;
    }
    Err(kUserUsage);
    return kError;
}

}  // namespace CtlUsers
