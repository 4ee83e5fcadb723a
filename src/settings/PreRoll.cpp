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
