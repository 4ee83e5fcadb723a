// A classroom timetable exchanged in CSES (YAML): read into the bells it
// implies, imported into a timetable (作息方案) all or none, and files that
// are not what they claim refused with why.
#include "CsesImport.h"
#include "ListCommands.h"
#include "ManualClock.h"
#include "PlanBook.h"
#include "PlanLists.h"
#include "RowTableModel.h"
#include "SchemeLists.h"
#include "TestDatabase.h"
#include "Words.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Reads a fixture from the test-data cses folder; EXPECT rather than ASSERT, so a missing file is
// reported and the test goes on with empty bytes.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(JIYIN_TEST_DATA "/cses/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(CsesImport, EachClassGivesItsBellsWeeklyWithTheDaysThatShareThemAndOddAndEvenWeeksAsRotation)
{
    // Read turns YAML bytes into a Timetable or an error text.
    const auto read = CsesImport::Read(Fixture("middle-school.yaml"));
    ASSERT_TRUE(std::holds_alternative<CsesImport::Timetable>(read)) << std::get<QString>(read).toStdString();
    const CsesImport::Timetable& timetable = std::get<CsesImport::Timetable>(read);
    // A schedule without classes is skipped with a warning here because others have classes; a
    // file where no schedule has any is refused, as the last refusal case shows.
    EXPECT_EQ(timetable.warnings, QStringList({QStringLiteral("课程安排“星期日”没有课，已跳过")}));
    QStringList bells;
    // The options are the scheme name, the start-bell sound, the end-bell sound and 10, which
    // shows as each bell's length: 08:00:00 ends at 08:00:10.
    for (const PlanRow& plan : CsesImport::Plans(timetable, {QStringLiteral("课表作息"), QStringLiteral("/m/上课.mp3"),
                                                             QStringLiteral("/m/下课.mp3"), 10}))
        bells << QStringList{plan.BeginTime, plan.EndTime, plan.PlanName, plan.PlayDate, plan.Rotation, plan.MusicUrl, plan.Scheme}
                     .join(QLatin1Char('|'));
    // Days with the same bells merge into one plan, so Monday and Tuesday share 周一、二; Wednesday
    // differs by week, odd weeks at 08:00 with Rotation 单周 and even weeks at 08:10 with 双周, and
    // only the odd-week 08:00 plan, whose name would otherwise match Monday–Tuesday's, carries
    // （单周）. Plans are ordered by time; at 08:55 the first class's end bell comes before the second
    // class's start bell.
    EXPECT_EQ(bells, QStringList({
                         QStringLiteral("08:00:00|08:00:10|第1节上课 08:00|周一、二||/m/上课.mp3|课表作息"),
                         QStringLiteral("08:00:00|08:00:10|第1节上课 08:00（单周）|周三|单周|/m/上课.mp3|课表作息"),
                         QStringLiteral("08:10:00|08:10:10|第1节上课 08:10|周三|双周|/m/上课.mp3|课表作息"),
                         QStringLiteral("08:45:00|08:45:10|第1节下课 08:45|周一、二||/m/下课.mp3|课表作息"),
                         QStringLiteral("08:45:00|08:45:10|第1节下课 08:45（单周）|周三|单周|/m/下课.mp3|课表作息"),
                         QStringLiteral("08:55:00|08:55:10|第1节下课 08:55|周三|双周|/m/下课.mp3|课表作息"),
                         QStringLiteral("08:55:00|08:55:10|第2节上课 08:55|周一、二||/m/上课.mp3|课表作息"),
                         QStringLiteral("09:40:00|09:40:10|第2节下课 09:40|周一、二||/m/下课.mp3|课表作息"),
                     }));
    // Without a 下课 sound, the 上课 bells alone.
    EXPECT_EQ(CsesImport::Plans(timetable, {QStringLiteral("课表作息"), QStringLiteral("/m/上课.mp3"), QString(), 10}).size(), 4u);
}

TEST(CsesImport, FilesThatAreNoTimetableAreRefusedWithWhyAsATable)
{
    // A label, the YAML, and how the refusal must begin; startsWith because the YAML-error message
    // continues past the fragment.
    struct Case {
        const char* what;
        QByteArray yaml;
        QString why;
    } cases[] = {
        {"not YAML at all", "schedules: [", QStringLiteral("不是 CSES 课程表文件（YAML 第")},
        {"no schedules", "version: 1\nsubjects: []\n", QStringLiteral("不是 CSES 课程表文件（缺少 schedules 列表）")},
        {"a later version", "version: 2\nschedules: []\n", QStringLiteral("不支持的 CSES 版本“2”（只支持 1）")},
        {"a weekday of 9", "schedules:\n  - name: 周九\n    enable_day: 9\n    weeks: all\n    classes: []\n",
         QStringLiteral("第 1 个课程安排（周九）的 enable_day“9”应为 1 到 7")},
        {"weeks of another word", "schedules:\n  - name: 一\n    enable_day: 1\n    weeks: sometimes\n    classes: []\n",
         QStringLiteral("第 1 个课程安排（一）的 weeks“sometimes”应为 all、odd 或 even")},
        {"a class ending before it starts",
         "schedules:\n  - name: 一\n    enable_day: 1\n    classes:\n      - subject: 数学\n        start_time: \"09:00\"\n        end_time: \"08:00\"\n",
         QStringLiteral("第 1 个课程安排（一）的第 1 节（数学）的时间无效")},
        {"a time that is none",
         "schedules:\n  - name: 一\n    enable_day: 1\n    classes:\n      - subject: 数学\n        start_time: 早上\n        end_time: \"08:00\"\n",
         QStringLiteral("第 1 个课程安排（一）的第 1 节（数学）的时间无效")},
        {"no class anywhere", "schedules:\n  - name: 一\n    enable_day: 1\n    classes: []\n", QStringLiteral("课程表中没有任何一节课")},
    };
    // Each bad field is named with its schedule's position and name, and its class's position and
    // subject where there is one.
    for (const Case& c : cases) {
        const auto read = CsesImport::Read(c.yaml);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.what;
        EXPECT_TRUE(std::get<QString>(read).startsWith(c.why)) << c.what << ": " << std::get<QString>(read).toStdString();
    }
}

TEST(CsesImport, ATimetableImportsIntoItsSchemeAllOrNone)
{
    TestDatabase db;
    RowTableModel holidays{true}, workdays{true};
    PlanBook book;
    ManualClock clock;
    // Records each change into tb_Change with the clock's time; the last check reads such a record
    // back.
    ChangeRecorder changes{db.store, clock};
    PlanLists lists{db.store, holidays, &workdays, &book, &changes};
    ListCommands edits{db.store, lists, nullptr, {}};
    const auto timetable = std::get<CsesImport::Timetable>(CsesImport::Read(Fixture("middle-school.yaml")));
    const std::vector<PlanRow> plans =
        CsesImport::Plans(timetable, {QStringLiteral("课表作息"), QStringLiteral("/m/上课.mp3"), QStringLiteral("/m/下课.mp3"), 10});
    // Counts rows through the shell on the data file, trimmed of the trailing newline.
    const auto count = [&db](const char* table) {
        return TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select count(*) from %1;").arg(QLatin1String(table))).trimmed();
    };

    // Odd and even weeks need a first week: nothing is written, not even the timetable.
    const EditResult refused = edits.ImportTimetable(QStringLiteral("课表作息"), plans, ChangeActor::Bus());
    // Four of the eight plans rotate by odd or even week and need the scheme's first-week date, so
    // four problems come back and the whole import is refused.
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.problems.count(QStringLiteral("请先设置轮换起始日期（第 1 周的任一日期）")), 4);
    // All or none: not even the tb_Scheme row is left behind.
    EXPECT_EQ(count("tb_Scheme"), QStringLiteral("0"));
    EXPECT_EQ(count("tb_Plan"), QStringLiteral("0"));

    SchemeEdit anchor;
    anchor.op = SchemeEdit::Op::SetAnchor;
    anchor.begin = QDate(2027, 2, 22);
    // The first-week date is set before the import is tried again.
    ASSERT_TRUE(edits.EditScheme(anchor, ChangeActor::Bus()).done);
    const EditResult imported = edits.ImportTimetable(QStringLiteral("课表作息"), plans, ChangeActor::Bus());
    ASSERT_TRUE(imported.done) << imported.problems.join(QLatin1Char('\n')).toStdString();
    // All 8 plans come in under the one scheme, and the scheme is stored as the default (IsDefault
    // 是).
    EXPECT_EQ(imported.text, QStringLiteral("已导入作息方案“课表作息”的 8 个计划"));
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select SchemeName, IsDefault from tb_Scheme;")),
              QStringLiteral("课表作息|是\n"));
    // 2 odd-week and 2 even-week links; the other 4 plans have no rotation.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
                  "select count(*), sum(s.Rotation = '单周'), sum(s.Rotation = '双周') from tb_Plan p join tb_PlanScheme s on s.PlanID = p.ID "
                  "where s.SchemeName = '课表作息';")),
              QStringLiteral("8|2|2\n"));
    // The same file again: every name is taken, nothing more is written.
    const EditResult again = edits.ImportTimetable(QStringLiteral("课表作息"), plans, ChangeActor::Bus());
    // Every name is taken, so each of the 8 plans reports 此计划名称已存在 (the name already exists) and
    // the count stays 8.
    EXPECT_FALSE(again.done);
    EXPECT_EQ(again.problems.count(QStringLiteral("此计划名称已存在")), 8);
    EXPECT_EQ(count("tb_Plan"), QStringLiteral("8"));
    // The first import's change record carries the action 导入课程表, and its after-value begins with
    // the first plan's name.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select What, ValueAfter from tb_Change where What = '导入课程表';"))
                  .startsWith(QStringLiteral("导入课程表|第1节上课 08:00")),
              true);
}

}  // namespace
