// The timetables (作息方案) from the web page: who may change what, a day
// switched from the page ringing at its next second, and the reasons the
// page shows.
#include "WebTestKit.h"

#include "CalendarRules.h"
#include "ListCommands.h"
#include "PlanBook.h"
#include "PlayingQueue.h"
#include "PlanTrigger.h"

namespace {

// Tests drive the timetable endpoints while a fake clock is stepped by hand and the trigger is
// ticked, so it can be checked which bell reaches the queue and when.
class WebSchemesTest : public WebTest {
protected:
    // Saves a daily plan through the engine as the desktop window would, not through the page. An
    // empty scheme means the plan belongs to no timetable.
    void AddPlan(const QString& name, const QString& time, const QString& scheme)
    {
        PlanValues v;
        v.planName = name;
        v.playDate = Kind::Day;
        v.beginTime = time;
        // The first six characters keep the hour and minute, so "08:00:00" ends at "08:00:20", 20
        // seconds later.
        v.endTime = time.left(6) + QStringLiteral("20");
        v.musicUrl = QStringLiteral("/m/bell.mp3");
        v.limitBeginDate = kNoLimit;
        v.limitEndDate = kNoLimit;
        v.scheme = scheme;
        ASSERT_TRUE(engine.Edits().SavePlan(Kind::Day, QString(), v, ChangeActor::Window()).done) << name.toStdString();
    }
    // Checks the status here, so a failed setup step shows its body even when the caller ignores
    // the result.
    QJsonObject Edit(const QByteArray& bearer, const QJsonObject& edit, int status = 200)
    {
        const Answer answer = Call("POST", "/api/schemes", bearer, Body(edit));
        EXPECT_EQ(answer.status, status) << answer.body.toStdString();
        return answer.Json().object();
    }
    // Moves the clock in 250 ms steps and ticks after each one, stopping at the first step that
    // reaches time. If the clock is already there, nothing happens.
    void TickUntil(const QTime& time)
    {
        while (clock.Now().time() < time) {
            clock.Advance(250);
            engine.Trigger().Tick();
        }
    }
    // Plan names in queue order, read from the engine rather than the page.
    QStringList Queued()
    {
        QStringList names;
        for (int i = 0; i < engine.Queue().Count(); ++i) names << engine.Queue().At(i).plan.row.PlanName;
        return names;
    }
};

TEST_F(WebSchemesTest, EachRoleMayChangeWhatItsRoleAllowsAsATable)
{
    Serve();
    AddAccount(QStringLiteral("zhiban"), WebAccounts::kDuty);
    AddAccount(QStringLiteral("kan"), WebAccounts::kViewer);
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("zhiban")), viewer = BearerOf(QStringLiteral("kan"));
    // The first timetable added is what the day falls back to, as checked below.
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("冬季作息")}});
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("雨天作息")}});
    const QJsonObject rainy{{QStringLiteral("do"), QStringLiteral("switch")}, {QStringLiteral("scheme"), QStringLiteral("雨天作息")}};
    const QJsonObject back{{QStringLiteral("do"), QStringLiteral("unswitch")}};
    const QJsonObject add{{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("考试日作息")}};
    const QJsonObject shift{{QStringLiteral("do"), QStringLiteral("shift")}, {QStringLiteral("scheme"), QStringLiteral("冬季作息")},
                            {QStringLiteral("minutes"), 30}};
    struct Case {
        const char* who;
        QByteArray bearer;
        QJsonObject edit;
        int status;
    } cases[] = {
        {"查看 switches today", viewer, rainy, 403}, {"值班 switches today", duty, rainy, 200},
        {"值班 switches back", duty, back, 200},    {"值班 adds a timetable", duty, add, 403},
        {"值班 shifts a timetable", duty, shift, 403}, {"管理员 adds", admin, add, 200},
        {"a word no edit has", admin, {{QStringLiteral("do"), QStringLiteral("explode")}}, 400},
        {"a date that is none", admin, {{QStringLiteral("do"), QStringLiteral("switch")}, {QStringLiteral("scheme"), QStringLiteral("雨天作息")},
                                        {QStringLiteral("begin"), QStringLiteral("2026-13-01")}}, 400},
        {"no such timetable", admin, {{QStringLiteral("do"), QStringLiteral("switch")}, {QStringLiteral("scheme"), QStringLiteral("秋季")}}, 400},
    };
    for (const Case& c : cases) {
        const Answer answer = Call("POST", "/api/schemes", c.bearer, Body(c.edit));
        EXPECT_EQ(answer.status, c.status) << c.who << ' ' << answer.body.toStdString();
    }
    // A JSON array where an object is expected is refused.
    EXPECT_EQ(Call("POST", "/api/schemes", admin, "[]").status, 400);
    // What was refused left no trace: three timetables, no switch today.
    const QJsonObject schemes = Call("GET", "/api/schemes", viewer).Json().object();
    QStringList names;
    for (const QJsonValue& s : schemes.value(QStringLiteral("schemes")).toArray()) names << s.toObject().value(QStringLiteral("name")).toString();
    // The list is in the order the timetables were added.
    EXPECT_EQ(names, QStringList({QStringLiteral("冬季作息"), QStringLiteral("雨天作息"), QStringLiteral("考试日作息")}));
    EXPECT_TRUE(schemes.value(QStringLiteral("switches")).toArray().isEmpty());
    EXPECT_EQ(schemes.value(QStringLiteral("today")).toObject().value(QStringLiteral("scheme")).toString(), QStringLiteral("冬季作息"));
    // The record names the duty account that switched the day.
    const QString record = TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral(
        "select Who || '|' || What || '|' || ValueBefore || '|' || ValueAfter from tb_Change where What like '%当日作息方案%' order by ID;"));
    // A switch records the day before and the timetable after. Undoing it records the day and the
    // timetable before, and nothing after.
    EXPECT_EQ(record, QStringLiteral("zhiban|切换当日作息方案|2026-12-14|雨天作息\nzhiban|取消当日作息方案切换|2026-12-14 雨天作息|\n"));
}

TEST_F(WebSchemesTest, ADaySwitchedFromThePageTakesEffectAtTheNextSecondAndThePageSaysWhy)
{
    Serve();
    const QByteArray admin = Bearer();
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("冬季作息")}});
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("雨天作息")}});
    AddPlan(QStringLiteral("早读"), QStringLiteral("08:00:00"), QStringLiteral("冬季作息"));
    AddPlan(QStringLiteral("雨天广播"), QStringLiteral("08:00:00"), QStringLiteral("雨天作息"));
    AddPlan(QStringLiteral("午休"), QStringLiteral("08:01:00"), QString());
    AddPlan(QStringLiteral("第二节"), QStringLiteral("08:02:00"), QStringLiteral("冬季作息"));

    // The check queues a bell its pre-roll (1.5 s) ahead: a switch 1.75 s
    // before the bell is seen by the check that queues it.
    TickUntil(QTime(7, 59, 58, 250));
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("switch")}, {QStringLiteral("scheme"), QStringLiteral("雨天作息")}});
    const QJsonObject status = Call("GET", "/api/status", admin).Json().object();
    EXPECT_EQ(status.value(QStringLiteral("scheme")).toObject().value(QStringLiteral("scheme")).toString(), QStringLiteral("雨天作息"));
    EXPECT_EQ(status.value(QStringLiteral("scheme")).toObject().value(QStringLiteral("schemeWhy")).toString(), QStringLiteral("当日切换"));
    QStringList today;
    // Each bell becomes "name state reason". Bells that will ring have an empty reason, which
    // leaves a trailing space.
    for (const QJsonValue& bell : Call("GET", "/api/today", admin).Json().array())
        today << bell.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                     bell.toObject().value(QStringLiteral("state")).toString() + QLatin1Char(' ') +
                     bell.toObject().value(QStringLiteral("reason")).toString();
    // 午休 has no timetable, so it rings whatever the day is switched to.
    EXPECT_EQ(today, QStringList({QStringLiteral("早读 不播放 当日为雨天作息"), QStringLiteral("雨天广播 待播放 "), QStringLiteral("午休 待播放 "),
                                  QStringLiteral("第二节 不播放 当日为雨天作息")}));
    TickUntil(QTime(8, 0, 1));
    // Of the two 08:00 bells, only the rain timetable's is queued.
    EXPECT_EQ(Queued(), QStringList({QStringLiteral("雨天广播")}));
    // The rain stops: back to the calendar from the next second on.
    TickUntil(QTime(8, 1, 58, 250));
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("unswitch")}});
    TickUntil(QTime(8, 2, 1));
    EXPECT_TRUE(Queued().contains(QStringLiteral("第二节"))) << Queued().join(QLatin1Char(',')).toStdString();
    // 早读's time has already passed, so undoing the switch does not bring it back.
    EXPECT_FALSE(Queued().contains(QStringLiteral("早读")));
    // The week's days say their timetable and why.
    const QJsonObject firstDay = Call("GET", "/api/week", admin).Json().array().at(0).toObject();
    // The switch is gone, so the first day falls back to the default timetable.
    EXPECT_EQ(firstDay.value(QStringLiteral("scheme")).toString(), QStringLiteral("冬季作息"));
    EXPECT_EQ(firstDay.value(QStringLiteral("schemeWhy")).toString(), QStringLiteral("默认方案"));
}

TEST_F(WebSchemesTest, APlanSavedFromThePageKeepsItsTimetableAndRotation)
{
    Serve();
    const QByteArray admin = Bearer();
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("add")}, {QStringLiteral("name"), QStringLiteral("冬季作息")}});
    // The anchor is the day the rotation counts its weeks from.
    Edit(admin, {{QStringLiteral("do"), QStringLiteral("anchor")}, {QStringLiteral("begin"), QStringLiteral("2026-12-07")}});
    const QJsonObject plan{{QStringLiteral("PlanName"), QStringLiteral("午休")}, {QStringLiteral("BeginTime"), QStringLiteral("12:00:00")},
                           {QStringLiteral("EndTime"), QStringLiteral("12:00:20")}, {QStringLiteral("MusicUrl"), QStringLiteral("/m/a.mp3")},
                           {QStringLiteral("Scheme"), QStringLiteral("冬季作息")}, {QStringLiteral("Rotation"), QStringLiteral("双周")}};
    // Saved through the page, with the fields named as the plan record names them.
    const Answer added = Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), Kind::Day}, {QStringLiteral("plan"), plan}}));
    ASSERT_EQ(added.status, 200) << added.body.toStdString() << ' ' << added.Error().toStdString();
    const QJsonArray listed = Call("GET", "/api/plans?kind=" + QUrl::toPercentEncoding(Kind::Day), admin).Json().object()
                                  .value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(listed.size(), 1);
    const QJsonObject values = listed.at(0).toObject().value(QStringLiteral("plan")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("Scheme")).toString(), QStringLiteral("冬季作息"));
    EXPECT_EQ(values.value(QStringLiteral("Rotation")).toString(), QStringLiteral("双周"));
    // 2026-12-14 lies in week 2: the 双周 bell rings today.
    bool rings = false;
    for (const QJsonValue& bell : Call("GET", "/api/today", admin).Json().array())
        rings = rings || (bell.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("午休") &&
                          bell.toObject().value(QStringLiteral("state")).toString() == QStringLiteral("待播放"));
    EXPECT_TRUE(rings);
    // A rotation the server cannot read is refused with why.
    QJsonObject wrong = plan;
    // The name changes too, so the refusal can only come from the rotation and not from a name
    // already taken.
    wrong.insert(QStringLiteral("PlanName"), QStringLiteral("隔三周"));
    wrong.insert(QStringLiteral("Rotation"), QStringLiteral("隔三周"));
    const Answer refused = Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), Kind::Day}, {QStringLiteral("plan"), wrong}}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.Error().contains(QStringLiteral("轮换“隔三周”无法识别"))) << refused.Error().toStdString();
}

TEST_F(WebSchemesTest, AClassroomTimetableIsPreviewedThenImportedByTheManagerAlone)
{
    Serve();
    AddAccount(QStringLiteral("zhiban"), WebAccounts::kDuty);
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("zhiban"));
    // One schedule, for Monday on every week, with one class from 08:00 to 08:45. It should become
    // one start bell and one end bell.
    const QString yaml = QStringLiteral("version: 1\nschedules:\n  - name: 星期一\n    enable_day: 1\n    weeks: all\n    classes:\n"
                                        "      - subject: 语文\n        start_time: \"08:00\"\n        end_time: \"08:45\"\n");
    QJsonObject body{{QStringLiteral("yaml"), yaml}, {QStringLiteral("scheme"), QStringLiteral("课表作息")},
                     {QStringLiteral("startMusic"), QStringLiteral("/m/上课.mp3")}, {QStringLiteral("endMusic"), QStringLiteral("/m/下课.mp3")}};
    // Importing a timetable is for the manager alone. Duty is refused even a preview.
    EXPECT_EQ(Call("POST", "/api/schemes/cses", duty, Body(body)).status, 403);
    // Without "add", the answer only shows the plans that would be made.
    const QJsonObject preview = Call("POST", "/api/schemes/cses", admin, Body(body)).Json().object();
    QStringList names;
    for (const QJsonValue& plan : preview.value(QStringLiteral("plans")).toArray()) names << plan.toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, QStringList({QStringLiteral("第1节上课 08:00"), QStringLiteral("第1节下课 08:45")}));
    EXPECT_EQ(engine.Rules().Schemes().schemes.size(), 0u);  // a preview writes nothing
    QJsonObject broken = body;
    // Unclosed YAML is refused with a message saying it is not a CSES file.
    broken.insert(QStringLiteral("yaml"), QStringLiteral("schedules: ["));
    const Answer refused = Call("POST", "/api/schemes/cses", admin, Body(broken));
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.Error().startsWith(QStringLiteral("不是 CSES 课程表文件"))) << refused.Error().toStdString();
    // With "add" set, the same body now writes the timetable and its plans.
    body.insert(QStringLiteral("add"), true);
    const Answer added = Call("POST", "/api/schemes/cses", admin, Body(body));
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    EXPECT_EQ(added.Json().object().value(QStringLiteral("text")).toString(), QStringLiteral("已导入作息方案“课表作息”的 2 个计划"));
    ASSERT_EQ(engine.Rules().Schemes().schemes.size(), 1u);
    // Imported plans are weekly plans, one per bell.
    EXPECT_EQ(engine.Plans().Records(PlanKind::Week).size(), 2u);
    // Imported again: every name is taken; nothing more is written.
    EXPECT_EQ(Call("POST", "/api/schemes/cses", admin, Body(body)).status, 400);
    // The refused import added no plan.
    EXPECT_EQ(engine.Plans().Records(PlanKind::Week).size(), 2u);
}

}  // namespace
