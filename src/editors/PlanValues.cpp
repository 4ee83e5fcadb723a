/*
 * Small helpers behind the plan editors: the spoken-plan marker, the duration line, the mp3 drop
 * check, and the two copies between PlanValues and PlanRow. RowOf and ValuesOfRow are built to
 * round-trip: a repeat count is stored only with speech text, and the text is read back only when
 * a repeat count is stored.
 */
#include "PlanValues.h"

#include "DateTimeText.h"
#include "FormatDuration.h"

QString SpeechMarker(const QString& text)
{
    // simplified() folds runs of whitespace, line breaks included, into single spaces, so a
    // multi-line text shows as one line; a 30-unit line keeps its first 24 units plus an ellipsis,
    // while one of 24 or fewer is shown whole.
    const QString line = text.simplified();
    constexpr int kShown = 24;
    return QStringLiteral("播报文字：") + (line.size() > kShown ? line.left(kShown) + QStringLiteral("…") : line);
}

QString PlanDurationText(const QString& beginTime, const QString& endTime)
{
    const auto begin = DateTimeText::ParseTime(beginTime);
    const auto end = DateTimeText::ParseTime(endTime);
    // Both times must parse and the end must be strictly later, so equal times get the message;
    // 08:00:00 to 09:30:15 passes 5,415,000 ms to FormatDuration.
    if (begin && end && *end > *begin) return QStringLiteral("持续时长: ") + FormatDuration(begin->msecsTo(*end));
    return QStringLiteral("持续时长:【结束时间】必须大于【开始时间】！");
}

QString TakeDroppedMusic(const QStringList& paths, QString& musicUrl)
{
    for (const QString& path : paths) {
        // A non-mp3 returns at once, but any mp3 earlier in the list has already been written to
        // musicUrl.
        if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) return QStringLiteral("提示: 只能选择mp3！");
        musicUrl = path;
    }
    return QString();
}

PlanRow RowOf(const PlanValues& values)
{
    PlanRow row;
    row.PlanName = values.planName;
    row.PlayDate = values.playDate;
    row.BeginTime = values.beginTime;
    row.EndTime = values.endTime;
    row.MusicUrl = values.musicUrl;
    row.LimitBeginDate = values.limitBeginDate;
    row.LimitEndDate = values.limitEndDate;
    row.Output = values.output;
    row.Channel = values.channel;
    row.FadeOutSeconds = values.fadeOutSeconds;
    row.Chime = values.chime;
    row.SpeechText = values.speechText;
    row.SpeechRepeat = values.speechText.isEmpty() ? QString() : QString::number(values.speechRepeat);
    row.Scheme = values.scheme;
    row.Rotation = values.rotation;
    row.RotationAnchor = values.rotationAnchor;
    return row;
}

PlanValues ValuesOfRow(const PlanRow& p)
{
    PlanValues v;
    v.planName = p.PlanName.trimmed();
    v.playDate = p.PlayDate;
    v.beginTime = p.BeginTime;
    v.endTime = p.EndTime;
    v.musicUrl = p.MusicUrl;
    v.limitBeginDate = p.LimitBeginDate;
    v.limitEndDate = p.LimitEndDate;
    v.output = p.Output;
    v.channel = p.Channel;
    // An empty fade reads as "0", the field's default, so a row stored without one counts as
    // default output.
    v.fadeOutSeconds = p.FadeOutSeconds.isEmpty() ? QStringLiteral("0") : p.FadeOutSeconds;
    v.chime = p.Chime;
    v.speechText = p.SpeechRepeat.isEmpty() ? QString() : p.SpeechText;
    // With no stored repeat this is 0, but the text is then empty too, so no speech row is written
    // from it.
    v.speechRepeat = p.SpeechRepeat.toInt();
    v.scheme = p.Scheme.trimmed();
    v.rotation = p.Rotation.trimmed();
    v.rotationAnchor = p.RotationAnchor.trimmed();
    return v;
}
