/*
 * Reads the pre-roll and the per-output delays from the settings. Each value taken is kept within
 * 0 to kMaxPreRollMs, and every value not taken as written is described in `problems`.
 */
#include "PreRoll.h"

#include "IniHelper.h"

#include <algorithm>

qint64 LoadPreRollMs(const IniHelper& ini, QStringList* problems)
{
    const QString text =
        ini.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString::number(kDefaultPreRollMs)).trimmed();
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    // Empty text, text that is not a whole number, or a negative value falls back to 1500 ms, not
    // to 0.
    if (!ok || ms < 0) {
        if (problems)
            *problems << QStringLiteral("设置 [Main] PreRollMs=%1 无效（应为 0 至 %2 的毫秒数），按 %3 毫秒")
                             .arg(text)
                             .arg(kMaxPreRollMs)
                             .arg(kDefaultPreRollMs);
        return kDefaultPreRollMs;
    }
    // Too large is clamped rather than refused: 25000 becomes 10000.
    if (ms > kMaxPreRollMs && problems)
        *problems << QStringLiteral("设置 [Main] PreRollMs=%1 超过上限，按 %2 毫秒").arg(text).arg(kMaxPreRollMs);
    return std::min(ms, kMaxPreRollMs);
}

QHash<QString, qint64> LoadOutputDelays(const IniHelper& ini, QStringList* problems)
{
    QHash<QString, qint64> delays;
    const QHash<QString, QString> section = ini.IniReadSection(QStringLiteral("OutputDelay"));
    QStringList keys = section.keys();
    // QHash order is arbitrary; sorting keeps the problem lines in a stable order.
    keys.sort();
    for (const QString& key : keys) {
        bool ok = false;
        const QString text = section.value(key).trimmed();
        const qint64 ms = text.toLongLong(&ok);
        // Unlike the pre-roll, an out-of-range delay is dropped rather than clamped, so that
        // output gets no entry at all.
        if (ok && ms >= 0 && ms <= kMaxPreRollMs) {
            delays.insert(key, ms);
        } else if (problems) {
            *problems << QStringLiteral("设置 [OutputDelay] %1=%2 无效（应为 0 至 %3 的毫秒数），已忽略").arg(key, text).arg(kMaxPreRollMs);
        }
    }
    return delays;
}
