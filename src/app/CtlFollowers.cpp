/*
 * Carries out the follower commands of a centre and the follow command of a machine that follows
 * one. Adding, removing and listing followers edit the settings file directly through
 * FollowerTokens, while setting a plan's groups goes through the running engine. Follow writes or
 * clears this machine's centre address, token and group. After each successful change of the
 * settings file, TellSettingsSaved passes the before and after values to any running engine.
 */
#include "CtlFollowers.h"

#include "CtlCommon.h"

#include <QFile>
#include <QFileInfo>
#include "EditJson.h"
#include "FollowSettings.h"
#include "FollowerTokens.h"
#include "WebAccounts.h"

namespace CtlFollowers {

namespace {

using namespace Ctl;

const QString kUsage = QStringLiteral(
    "用法：jiyinctl follower add 分机名 --group 组名 | follower remove 分机名 | follower list | follower plan 计划ID 组名,组名|全部");

// Which groups a plan rings for: through the engine, as every change of the lists.
int Plan(const QString& id, const QString& groups)
{
    // "全部" is sent as an empty string, which stands for every group.
    const QString all = groups == QLatin1String("全部") ? QString() : groups;
    const Call call = CallEngine(QStringLiteral("SetPlanGroups"), {id, all}, kEditTimeoutMs);
    if (call.exit != kOk) return call.exit;
    // The engine answers with a JSON text in its first argument, read as an edit result.
    const EditResult result = EditJson::ResultOf(EditJson::ObjectOf(call.reply.arguments().value(0).toString()));
    if (!result.done) {
        // A failure reason is shown in preference to the result text.
        Err(QStringLiteral("未修改：") + (result.failure.isEmpty() ? result.text : result.failure));
        return kError;
    }
    Out(result.text);
    return kOk;
}

int Add(const IniHelper& ini, const QStringList& args)
{
    // The verb is part of args, so a valid call reads: add, name, --group, group.
    if (args.size() != 4 || args.at(2) != QLatin1String("--group")) {
        Err(kUsage);
        return kError;
    }
    const QString name = args.at(1), group = args.at(3).trimmed();
    if (const QString refusal = WebAccounts::NameRefusal(name); !refusal.isEmpty()) {
        // Followers use the account-name rules, and the wording of the refusal is changed to say
        // follower name.
        Err(QString(refusal).replace(QStringLiteral("账户名"), QStringLiteral("分机名")));
        return kError;
    }
    if (const QString refusal = FollowerTokens::GroupRefusal(group); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    // An existing name is refused rather than overwritten.
    if (FollowerTokens::Find(ini, name)) {
        Err(QStringLiteral("已有分机“%1”。要给它新的令牌，先 jiyinctl follower remove %1。").arg(name));
        return kError;
    }
    const QString token = FollowerTokens::MakeToken();
    // Only the token's hash is written.
    if (!FollowerTokens::Write(ini, {name, group, FollowerTokens::HashOf(token)})) {
        Err(QStringLiteral("无法写入设置文件 %1，分机未添加。").arg(FileOf(ini)));
        return kError;
    }
    // The token itself is kept nowhere: this is its only showing.
    Err(QStringLiteral("已添加分机“%1”（组：%2）。下面是它的令牌，只显示这一次，请在分机上设置：").arg(name, group));
    Out(token);
    TellSettingsSaved(QStringLiteral("添加分机"), QString(), QStringLiteral("%1（%2）").arg(name, group));
    return kOk;
}

int Remove(const IniHelper& ini, const QString& name)
{
    // The name as stored by Find is used from here on, for removal and in the messages.
    const auto follower = FollowerTokens::Find(ini, name);
    if (!follower) {
        Err(QStringLiteral("没有分机“%1”。").arg(name));
        return kError;
    }
    if (!FollowerTokens::Remove(ini, follower->name)) {
        Err(QStringLiteral("无法写入设置文件 %1，分机未删除。").arg(FileOf(ini)));
        return kError;
    }
    Out(QStringLiteral("已删除分机“%1”，它的令牌不再有效。").arg(follower->name));
    TellSettingsSaved(QStringLiteral("删除分机"), QStringLiteral("%1（%2）").arg(follower->name, follower->group), QString());
    return kOk;
}

}  // namespace

int Follow(const QStringList& args)
{
    const IniHelper ini = Settings();
    const QString usage = QStringLiteral("用法：jiyinctl follow https://中心:端口/ --group 组名（令牌从标准输入读取） | follow --stop");
    // Read before any change, so the old centre address can be reported as the previous value.
    const FollowSettings before = FollowSettings::Read(ini);
    if (args.size() == 1 && args.at(0) == QLatin1String("--stop")) {
        // Empty address, token and group stop the following.
        if (!FollowSettings::WriteFollow(ini, QString(), QString(), QString())) {
            Err(QStringLiteral("无法写入设置文件 %1。").arg(FileOf(ini)));
            return kError;
        }
        Out(QStringLiteral("本机不再跟随中心；计划、节假日和作息方案保留为最后一次的方案，可以在本机修改。"));
        TellSettingsSaved(QStringLiteral("停止跟随中心"), before.url, QString());
        return kOk;
    }
    if (args.size() != 3 || args.at(1) != QLatin1String("--group")) {
        Err(usage);
        return kError;
    }
    const QString url = args.at(0), group = args.at(2).trimmed();
    if (const QString refusal = FollowSettings::UrlRefusal(url); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    if (const QString refusal = FollowerTokens::GroupRefusal(group); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    // On a terminal the token is typed without echo; otherwise it is read as one line from stdin.
    const QString token = ReadSecretLine("分机令牌（中心运行 jiyinctl follower add 时显示）：").trimmed();
    if (token.isEmpty()) {
        Err(QStringLiteral("没有读到令牌，未修改。"));
        return kError;
    }
    if (!FollowSettings::WriteFollow(ini, url, token, group)) {
        Err(QStringLiteral("无法写入设置文件 %1。").arg(FileOf(ini)));
        return kError;
    }
    // Another centre: its bundles are taken afresh, its certificate pinned anew.
    QFile::remove(QFileInfo(FileOf(ini)).absolutePath() + QStringLiteral("/follow/bundle.json"));
    Out(QStringLiteral("本机将跟随中心 %1（组：%2）。中心的证书在第一次连接时记下，令牌保存在加密的数据库中。").arg(url, group));
    TellSettingsSaved(QStringLiteral("设置跟随中心"), before.url, QStringLiteral("%1（%2）").arg(url, group));
    return kOk;
}

// Every verb except add has its argument count checked here, while Add checks its own arguments.
int Follower(const QStringList& args)
{
    const IniHelper ini = Settings();
    const QString verb = args.value(0);
    if (verb == QLatin1String("add")) return Add(ini, args);
    if (verb == QLatin1String("remove") && args.size() == 2) return Remove(ini, args.at(1));
    if (verb == QLatin1String("plan") && args.size() == 3) return Plan(args.at(1), args.at(2));
    if (verb == QLatin1String("list") && args.size() == 1) {
        // ::Follower names the global record type, not this function.
        for (const ::Follower& follower : FollowerTokens::Read(ini)) Out(follower.name + QLatin1Char('\t') + follower.group);
        return kOk;
    }
    Err(kUsage);
    return kError;
}

}  // namespace CtlFollowers
