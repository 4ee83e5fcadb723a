/*
 * Checks an emergency broadcast request before anything plays, and gathers the outputs it should
 * play on, reading enabled plans of every kind from the plan book.
 */
#include "EmergencyRequest.h"

#include "PlanBook.h"
#include "PlanRule.h"
#include "PlanRunner.h"

#include <QFileInfo>
#include <algorithm>

QString EmergencyRefusal(const QString& text, const QString& file, int times, bool canSpeak)
{
    const QString spoken = text.trimmed();
    // Comparing the two emptiness tests refuses a request with both or neither, so exactly one of
    // text and file passes.
    if (spoken.isEmpty() == file.trimmed().isEmpty()) return QStringLiteral("请给出播报文字或声音文件（二者之一）");
    if (times < 1 || times > PlanRule::kMaxSpeechRepeat)
        return QStringLiteral("播放次数应为 1 到 %1").arg(PlanRule::kMaxSpeechRepeat);
    // The speech check comes before the length check, so an engine that cannot speak reports that
    // first.
    if (!spoken.isEmpty() && !canSpeak) return PlanRunner::kNoSpeech;
    if (spoken.size() > PlanRule::kMaxSpeechChars)
        return QStringLiteral("播报文字过长（最多 %1 个字）").arg(PlanRule::kMaxSpeechChars);
    if (spoken.isEmpty()) {
        const QFileInfo info(file.trimmed());
        if (!info.isFile() || !info.isReadable()) return QStringLiteral("声音文件不存在或无法读取：") + file.trimmed();
        // The suffix is lowercased first, so "Bell.MP3" passes.
        const QString suffix = info.suffix().toLower();
        if (suffix != QLatin1String("mp3") && suffix != QLatin1String("wav"))
            return QStringLiteral("只能播放 MP3 或 WAV 文件：") + file.trimmed();
    }
    return {};
}

QStringList BroadcastOutputs(const PlanBook& plans)
{
    QStringList outputs;
    for (PlanKind kind : PlanBook::kKinds)
        for (const PlanRecord& plan : plans.Records(kind))
            if (plan.enabled && !outputs.contains(plan.row.Output)) outputs << plan.row.Output;
    // Ascending order puts the default output "" first whenever it is present.
    std::sort(outputs.begin(), outputs.end());
    return outputs;
}
