#include "CtlFollowers.h"

#include "CtlCommon.h"
#include "FollowerTokens.h"
#include "WebAccounts.h"

namespace CtlFollowers {

namespace {

using namespace Ctl;

const QString kUsage = QStringLiteral("用法：jiyinctl follower add 分机名 --group 组名 | follower remove 分机名 | follower list");

int Add(const IniHelper& ini, const QStringList& args)
{
    if (args.size() != 4 || args.at(2) != QLatin1String("--group")) {
        Err(kUsage);
        return kError;
    }
    const QString name = args.at(1), group = args.at(3).trimmed();
    if (const QString refusal = WebAccounts::NameRefusal(name); !refusal.isEmpty()) {
        Err(QString(refusal).replace(QStringLiteral("账户名"), QStringLiteral("分机名")));
        return kError;
    }
    if (const QString refusal = FollowerTokens::GroupRefusal(group); !refusal.isEmpty()) {
        Err(refusal);
        return kError;
    }
    if (FollowerTokens::Find(ini, name)) {
        Err(QStringLiteral("已有分机“%1”。要给它新的令牌，先 jiyinctl follower remove %1。").arg(name));
        return kError;
    }
    const QString token = FollowerTokens::MakeToken();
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

int Follower(const QStringList& args)
{
    const IniHelper ini = Settings();
    const QString verb = args.value(0);
    if (verb == QLatin1String("add")) return Add(ini, args);
    if (verb == QLatin1String("remove") && args.size() == 2) return Remove(ini, args.at(1));
    if (verb == QLatin1String("list") && args.size() == 1) {
        for (const ::Follower& follower : FollowerTokens::Read(ini)) Out(follower.name + QLatin1Char('\t') + follower.group);
        return kOk;
    }
    Err(kUsage);
    return kError;
}

}  // namespace CtlFollowers
