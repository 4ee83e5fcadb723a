#include "CtlPower.h"

#include "CtlCommon.h"
#include "EngineBus.h"

using namespace Ctl;

namespace CtlPower {

namespace {

const QString kAlertUsage = QStringLiteral(
    "用法：jiyinctl alert test | alert password\n"
    "  test      向 Config.ini [Alert] 中设置的邮箱和网络回调发送一条测试消息\n"
    "  password  从标准输入读取发信邮箱（SMTP）的密码，保存在加密的数据库中（空行为清除）");

}  // namespace

int Alert(const QStringList& args)
{
    const QString verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("test")) {
        const Call call = CallEngine(QStringLiteral("SendTestAlert"), {}, EngineBus::kSendTestAlertTimeoutMs + 5000);
        if (call.exit != kOk) return call.exit;
        const QString error = call.reply.arguments().value(0).toString();
        if (!error.isEmpty()) {
            Err(QStringLiteral("测试消息发送失败：") + error);
            return kError;
        }
        Out(QStringLiteral("测试消息已发送。"));
        return kOk;
    }
    if (args.size() == 1 && verb == QLatin1String("password")) {
        const QString password = ReadSecretLine("发信邮箱的密码：");
        const Call call = CallEngine(QStringLiteral("SetAlertPassword"), {password});
        if (call.exit != kOk) return call.exit;
        if (const QString failure = call.reply.arguments().value(0).toString(); !failure.isEmpty()) {
            Err(QStringLiteral("密码未保存：") + failure);
            return kError;
        }
        Out(password.isEmpty() ? QStringLiteral("发信邮箱的密码已清除。") : QStringLiteral("发信邮箱的密码已保存（在加密的数据库中）。"));
        return kOk;
    }
    Err(kAlertUsage);
    return kError;
}

}  // namespace CtlPower
