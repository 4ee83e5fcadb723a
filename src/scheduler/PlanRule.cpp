/*
 * Checks a plan row against the save rules and gathers every broken one, with its field, in a
 * fixed order: name, content, times, limit, fade, chime, output. First then picks the first broken
 * rule among the fields an editor asks about.
 */
#include "PlanRule.h"

#include "DateTimeText.h"
#include "Words.h"

#include <algorithm>

namespace PlanRule {

const QString kChimeText = QStringLiteral("提示音只能选择存在的mp3文件");

std::vector<Broken> Check(const PlanRow& plan)
{
    std::vector<Broken> broken;
    const auto add = [&](Field field, const QString& text) { broken.push_back({field, text}); };

    if (plan.PlanName.trimmed().isEmpty()) add(Field::Name, QStringLiteral("请填写计划名称"));

    if (!plan.SpeechRepeat.isEmpty()) {
        const QString text = plan.SpeechText.trimmed();
        if (text.isEmpty()) add(Field::Content, QStringLiteral("请输入播报文字"));
        else if (text.size() > kMaxSpeechChars) add(Field::Content, QStringLiteral("播报文字过长（最多 %1 个字）").arg(kMaxSpeechChars));
        bool number = false;
        const int times = plan.SpeechRepeat.trimmed().toInt(&number);
        if (!number || times < 1 || times > kMaxSpeechRepeat)
            add(Field::Content, QStringLiteral("播报次数“%1”应为 1 到 %2").arg(plan.SpeechRepeat).arg(kMaxSpeechRepeat));
    } else if (plan.MusicUrl.trimmed().isEmpty()) {
        add(Field::Content, QStringLiteral("请输入播放内容"));
    }

    const auto begin = DateTimeText::ParseTime(plan.BeginTime);
    const auto end = DateTimeText::ParseTime(plan.EndTime);
    // This is checked only when both times read; an end equal to the begin is broken, and so is
    // one before it.
    if (begin && end && !(*end > *begin)) add(Field::Times, QStringLiteral("【结束时间】必须大于【开始时间】"));

    if (plan.PlanType != Kind::Once && (plan.LimitBeginDate != kNoLimit || plan.LimitEndDate != kNoLimit)) {
        const auto from = DateTimeText::ParseDate(plan.LimitBeginDate);
        const auto to = DateTimeText::ParseDate(plan.LimitEndDate);
        // Only the order of two readable dates is checked; the same date twice passes.
        if (from && to && *to < *from) add(Field::Limit, QStringLiteral("必须【开始日期】<=【结束日期】"));
    }

    if (!plan.FadeOutSeconds.trimmed().isEmpty()) {
        bool number = false;
        const int fade = plan.FadeOutSeconds.trimmed().toInt(&number);
        if (!number || fade < 0)
            add(Field::Fade, QStringLiteral("淡出秒数“%1”应为不小于 0 的整数").arg(plan.FadeOutSeconds));
        else if (begin && end && *end > *begin && fade > begin->secsTo(*end))
            add(Field::Fade, QStringLiteral("淡出时间不能超过播放时长"));
    }

    // A chime is an MP3 by its name; whether the file is there is the
    // editors' to see, as for the music (a file brought from another
    // computer may name one that is not here yet).
    const QString chime = plan.Chime.trimmed();
    // The suffix test ignores case, so bell.MP3 passes.
    if (!chime.isEmpty() && !chime.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive)) add(Field::Chime, kChimeText);

    // An empty channel passes; any other text must match one of the three words exactly.
    if (!plan.Channel.isEmpty() && plan.Channel != Channel::Both && plan.Channel != Channel::Left && plan.Channel != Channel::Right)
        add(Field::Output, QStringLiteral("声道“%1”无法识别（应为 双声道、左声道 或 右声道）").arg(plan.Channel));
    return broken;
}

const Broken* First(const std::vector<Broken>& broken, std::initializer_list<Field> fields)
{
    const auto found = std::find_if(broken.begin(), broken.end(), [&](const Broken& b) {
        return std::find(fields.begin(), fields.end(), b.field) != fields.end();
    });
    // The pointer is into broken and is valid only as long as that vector lives.
    return found == broken.end() ? nullptr : &*found;
}

}  // namespace PlanRule
