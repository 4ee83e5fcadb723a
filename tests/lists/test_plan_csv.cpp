// Plans to and from CSV as a spreadsheet writes and reads it.
#include "PlanCsv.h"
#include "Words.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// Builds an enabled plan with a fixed 23:00:00 end and no limit dates. Output, channel, fade,
// chime and speech keep their defaults, so each case sets only the cells it tests.
PlanRow Plan(const QString& kind, const QString& name, const QString& date, const QString& begin, const QString& music)
{
    PlanRow plan;
    plan.PlanType = kind;
    plan.Status = Status::Enabled;
    plan.PlanName = name;
    plan.PlayDate = date;
    plan.BeginTime = begin;
    plan.EndTime = QStringLiteral("23:00:00");
    plan.MusicUrl = music;
    plan.LimitBeginDate = plan.LimitEndDate = kNoLimit;
    return plan;
}

// Lays the fifteen compared fields out in one fixed order, so a round trip is checked as one list
// and a mismatch prints every cell. ID, Scheme and Rotation are not part of this comparison.
QStringList Fields(const PlanRow& p)
{
    return {p.PlanType, p.Status, p.PlanName, p.PlayDate, p.BeginTime, p.EndTime, p.MusicUrl, p.LimitBeginDate, p.LimitEndDate,
            p.Output, p.Channel, p.FadeOutSeconds, p.Chime, p.SpeechText, p.SpeechRepeat};
}

// Whatever a cell holds comes back as it was: quotes, commas, line breaks,
// cells a spreadsheet would run as formulas, Chinese.
TEST(PlanCsv, WhatIsWrittenReadsBackTheSame)
{
    // Each row carries a cell a careless writer would break: commas and quotes in the first name
    // and a comma in its path, a leading = in the second name, a name that already begins with a
    // quote and a path beginning with -, and a leading @ in the fourth.
    std::vector<PlanRow> plans = {
        Plan(Kind::Day, QStringLiteral("早读, \"晨读\""), QStringLiteral("每天"), QStringLiteral("07:30:00"), QStringLiteral("/m/a,b.mp3")),
        Plan(Kind::Week, QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("周一、三、五"), QStringLiteral("08:00:00"), QStringLiteral("/m/b.mp3")),
        Plan(Kind::Once, QStringLiteral("'=1+1"), QStringLiteral("2026-12-20"), QStringLiteral("09:00:00"), QStringLiteral("-m.mp3")),
        Plan(Kind::Month, QStringLiteral("@月会"), QStringLiteral("每月 15 号"), QStringLiteral("10:00:00"), QStringLiteral("播报文字：开会")),
    };
    plans[0].Output = QStringLiteral("zone_b");
    plans[0].Channel = Channel::Left;
    plans[0].FadeOutSeconds = QStringLiteral("5");
    plans[1].LimitBeginDate = QStringLiteral("2026-07-01");
    plans[1].LimitEndDate = QStringLiteral("2026-08-31");
    // A line break inside a cell; the file must still read back as four rows, not five.
    plans[3].SpeechText = QStringLiteral("请各位老师\n到会议室开会");
    plans[3].SpeechRepeat = QStringLiteral("2");
    // A status other than the enabled one the helper sets, so the status cell is checked too.
    plans[2].Status = Status::Done;

    const QByteArray file = PlanCsv::Write(plans);
    EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF")) << "a BOM, for spreadsheets";
    EXPECT_TRUE(file.contains("\r\n"));
    // Write puts a quote before cells beginning with = or @. Since Fields must still match, Read
    // has to drop that quote while keeping the one the third name already had.
    EXPECT_TRUE(file.contains("'=HYPERLINK")) << "a formula is not run";
    EXPECT_TRUE(file.contains("'@月会"));
    const PlanCsv::Parsed read = PlanCsv::Read(file);
    ASSERT_EQ(read.fileError, QString());
    ASSERT_EQ(read.rows.size(), plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(read.rows[i].error, QString()) << i;
        EXPECT_EQ(Fields(read.rows[i].plan), Fields(plans[i])) << i;
    }
    EXPECT_EQ(read.rows[3].line, 5);
}

// Files as people bring them: each row's problem, and files that cannot be read at all.
TEST(PlanCsv, RowsAndFilesThatCannotBeImportedAsATable)
{
    const QString header = PlanCsv::Header().join(QLatin1Char(','));
    // Nine columns only, with the output, fade, chime and speech columns left off; the first case
    // expects such a short row to read without error.
    const QString good = QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,07:40:00,/m/a.mp3,不限制,不限制");
    const struct {
        const char* what;
        QString body;     // after the header
        QString error;    // of the last row ("" none)
    } rows[] = {
        {"a good row with fewer columns", good, QString()},
        {"a bad begin time", QStringLiteral("每天定时播放,已启用,早读,每天,7点半,07:40:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("开始时间“7点半”不是有效的时间（应为 HH:mm:ss）")},
        {"a bad end time", QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,25:00:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("结束时间“25:00:00”不是有效的时间（应为 HH:mm:ss）")},
        {"an unknown kind", QStringLiteral("每年定时播放,已启用,元旦,1-1,07:30:00,07:40:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("类型“每年定时播放”无法识别")},
        {"an unknown status", QStringLiteral("每天定时播放,启用,早读,每天,07:30:00,07:40:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("计划状态“启用”无法识别")},
        {"no weekday", QStringLiteral("每周定时播放,已启用,周会,周八,07:30:00,07:40:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("播放日期“周八”没有选中任何星期")},
        {"a duplicate row", good + QStringLiteral("\r\n") + good, QStringLiteral("与第 2 行重复（同一类型、同一作息方案下名称相同）")},
        // What an editor refuses is refused here, in the editor's words.
        {"an empty name", QStringLiteral("每天定时播放,已启用,,每天,07:30:00,07:40:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("请填写计划名称")},
        {"no content", QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,07:40:00,,不限制,不限制"),
         QStringLiteral("请输入播放内容")},
        {"an end before the begin", QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,07:29:59,/m/a.mp3,不限制,不限制"),
         QStringLiteral("【结束时间】必须大于【开始时间】")},
        {"an end at the begin", QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,07:30:00,/m/a.mp3,不限制,不限制"),
         QStringLiteral("【结束时间】必须大于【开始时间】")},
        {"limit dates the wrong way round",
         QStringLiteral("每天定时播放,已启用,早读,每天,07:30:00,07:40:00,/m/a.mp3,2027-02-01,2027-01-01"),
         QStringLiteral("必须【开始日期】<=【结束日期】")},
        {"a fade longer than the window", good + QStringLiteral(",默认输出,双声道,601,,,"), QStringLiteral("淡出时间不能超过播放时长")},
        {"a fade as long as the window", good + QStringLiteral(",默认输出,双声道,600,,,"), QString()},
        {"a fade that is no number", good + QStringLiteral(",默认输出,双声道,十,,,"), QStringLiteral("淡出秒数“十”应为不小于 0 的整数")},
        {"a WAV chime", good + QStringLiteral(",默认输出,双声道,0,/m/ding.wav,,"), QStringLiteral("提示音只能选择存在的mp3文件")},
        {"a chime of another computer", good + QStringLiteral(",默认输出,双声道,0,/no/such/ding.mp3,,"), QString()},
        {"an unknown channel", good + QStringLiteral(",默认输出,中声道,0,,,"),
         QStringLiteral("声道“中声道”无法识别（应为 双声道、左声道 或 右声道）")},
        {"100 repeats", good + QStringLiteral(",默认输出,双声道,0,,请安静,100"), QStringLiteral("播报次数“100”应为 1 到 99")},
        {"an empty spoken text", good + QStringLiteral(",默认输出,双声道,0,,,3"), QStringLiteral("请输入播报文字")},
    };
    for (const auto& c : rows) {
        const PlanCsv::Parsed read = PlanCsv::Read((header + QStringLiteral("\r\n") + c.body + QStringLiteral("\r\n")).toUtf8());
        ASSERT_EQ(read.fileError, QString()) << c.what;
        // rows.back() on an empty vector is undefined, so an empty result stops the case first.
        ASSERT_FALSE(read.rows.empty()) << c.what;
        EXPECT_EQ(read.rows.back().error, c.error) << c.what;
    }

    // The same good file in GB18030, which Read must refuse as a whole for its encoding rather
    // than report row errors.
    QStringEncoder gbk("GB18030");
    // Files refused as a whole through fileError: no bytes, a quote still open at the end, a first
    // line with none of the nine plan columns (the message names all nine), and a non-UTF-8
    // encoding.
    const struct {
        const char* what;
        QByteArray bytes;
        QString error;
    } files[] = {
        {"empty", QByteArray(), QStringLiteral("文件是空的")},
        {"a quote left open", (header + QStringLiteral("\r\n\"早读,")).toUtf8(), QStringLiteral("文件末尾有未闭合的引号")},
        {"no plan columns", QByteArrayLiteral("a,b,c\r\n1,2,3\r\n"), QStringLiteral("第一行缺少列：计划类型、计划状态、计划名称、播放日期、开始时间、结束时间、播放内容、开始限制日期、结束限制日期")},
        {"GB18030", gbk.encode(header + QStringLiteral("\r\n") + good), QStringLiteral("文件不是 UTF-8 编码（请在表格软件中另存为“CSV UTF-8”）")},
    };
    for (const auto& f : files) EXPECT_EQ(PlanCsv::Read(f.bytes).fileError, f.error) << f.what;
}

}  // namespace
