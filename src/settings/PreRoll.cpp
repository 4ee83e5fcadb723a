#include "PreRoll.h"

#include "IniHelper.h"

#include <algorithm>

qint64 LoadPreRollMs(const IniHelper& ini)
{
    const QString text =
        ini.IniReadString(QStringLiteral("Main"), QStringLiteral("PreRollMs"), QString::number(kDefaultPreRollMs)).trimmed();
    bool ok = false;
    const qint64 ms = text.toLongLong(&ok);
    if (!ok || ms < 0) return kDefaultPreRollMs;
    return std::min(ms, kMaxPreRollMs);
}

QHash<QString, qint64> LoadOutputDelays(const IniHelper& ini)
{
    QHash<QString, qint64> delays;
    const QHash<QString, QString> section = ini.IniReadSection(QStringLiteral("OutputDelay"));
    for (auto it = section.cbegin(); it != section.cend(); ++it) {
        bool ok = false;
        const qint64 ms = it.value().trimmed().toLongLong(&ok);
        if (ok && ms >= 0 && ms <= kMaxPreRollMs) delays.insert(it.key(), ms);
    }
    return delays;
}
