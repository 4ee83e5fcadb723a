// The lists managed from the web page: accounts and their roles, the plans,
// holidays and make-up days changed through the API with versions, 批量添加,
// the CSV and calendar imports, and the record of changes they leave.
#include "WebTestKit.h"

#include "PlanBook.h"
#include "PlanRecord.h"

namespace {

// Drives the web API end to end against a live server and checks each result both in the answers
// and in what the engine then holds. A test fills the database or accounts, calls Serve(), signs
// in, then calls routes through Call() and reads rows back through Listed(), Rung() and
// PlanCount(). The checks cover roles, versioned edits to plans, holidays and make-up days, batch
// lines, the CSV and calendar imports, body size limits and the record of changes. Every test
// calls Serve() before any request, and the change record is read only after
// engine.Changes().Flush(). kDaily holds the daily kind's text, used both in request bodies and in
// the query string.
const QString kDaily = Kind::Day;

// Builds the four fields every plan body needs; the music path is filled in by default so a case
// can blank it or override it. The spoken-plan case in the plan test passes an empty QString so
// that only SpeechText carries the content.
QJsonObject PlanBody(const QString& name, const QString& begin, const QString& end,
                     const QString& music = QStringLiteral("/srv/铃声/上课.mp3"))
{
    return {{QStringLiteral("PlanName"), name},
            {QStringLiteral("BeginTime"), begin},
            {QStringLiteral("EndTime"), end},
            {QStringLiteral("MusicUrl"), music}};
}

// Adds to the shared web fixture the helpers these tests use to read state back: from the engine's
// loaded plans, from the API's lists and from the plan table itself.
class WebListsTest : public WebTest {
protected:
    // The plans of a kind the engine rings by: "name begin-end status".
    QStringList Rung(PlanKind kind)
    {
        // Records(kind) lists disabled plans as well, so the status at the end of each entry is
        // what tells a disable apart from a delete.
        QStringList rung;
        for (const PlanRecord& plan : engine.Plans().Records(kind))
            rung << plan.row.PlanName + QLatin1Char(' ') + plan.row.BeginTime + QLatin1Char('-') + plan.row.EndTime +
                        QLatin1Char(' ') + plan.row.Status;
        return rung;
    }
    // The rows of a list as the API gives them.
    QJsonArray Listed(const QByteArray& bearer, const QByteArray& target)
    {
        // A wrong status is reported with EXPECT rather than ASSERT, so the test goes on and the
        // lookup below yields an empty array instead of stopping.
        const Answer a = Call("GET", target, bearer);
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.Json().object().value(QStringLiteral("rows")).toArray();
    }
    // The kind is non-ASCII text, so it is percent-encoded before it goes into the query string.
    QByteArray DailyTarget() { return "/api/plans?kind=" + QUrl::toPercentEncoding(kDaily); }
    // Counts rows of every kind and status straight from tb_Plan. Refused calls can therefore be
    // shown to have written nothing, even rows the engine would not load.
    qint64 PlanCount() { return db.store.QueryTable(QStringLiteral("select count(*) as n from tb_Plan"), kDatabasePath).FieldAsString(QStringLiteral("n")).toLongLong(); }
};

// Runs a table of requests, one per role and route, and checks each answer's status. Every 403
// must also carry the 无权 wording.
TEST_F(WebListsTest, EachRoleMayDoWhatItsRoleAllowsAndNoMoreAsATable)
{
    // Starts with one plan in the table, so PlanCount() at the end is 1 plus the single plan that
    // only the 管理员 case may add.
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("08:00:00"));
    AddAccount(QStringLiteral("值班员"), WebAccounts::kDuty);
    AddAccount(QStringLiteral("viewer"), WebAccounts::kViewer);
    Serve();
    // The viewer is signed in as "VIEWER" while the account was added as "viewer". The 200 cases
    // for 查看 rely on names matching whatever their case.
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("值班员")), viewer = BearerOf(QStringLiteral("VIEWER"));
    const QByteArray plan = Body({{QStringLiteral("kind"), kDaily},
                                  {QStringLiteral("plan"), PlanBody(QStringLiteral("午休"), QStringLiteral("12:00:00"), QStringLiteral("12:00:30"))}});
    const QByteArray holiday = Body({{QStringLiteral("values"), QJsonObject{{QStringLiteral("HolidayName"), QStringLiteral("元旦")},
                                                                            {QStringLiteral("BeginDate"), QStringLiteral("2027-01-01")},
                                                                            {QStringLiteral("EndDate"), QStringLiteral("2027-01-01")}}}});
    struct Case {
        const char* who;
        // Call() takes the sign-in as raw header text. That lets the cookie case below send a
        // Cookie header where the other cases send a bearer.
        QByteArray bearer, method, target, body;  // bearer: the headers that sign in
        int status;
    };
    const QByteArray daily = DailyTarget();
    // The browser's cookie counts only with the page's own header.
    const QByteArray cookie = "Cookie: " + Login(kPassword).headers.value("set-cookie").split(';').value(0) + "\r\n";
    const Case cases[] = {
        {"an admin's cookie without the CSRF header adds nothing", cookie, "POST", "/api/plans", plan, 401},
        {"nor deletes", cookie, "DELETE", "/api/plans/1", {}, 401},
        {"nor imports", cookie, "POST", "/api/plans/import", "{\"csv\": \"\", \"add\": true}", 401},
        {"nor adds a holiday", cookie, "POST", "/api/holidays", holiday, 401},
        {"查看 reads the plans", viewer, "GET", daily, {}, 200},
        {"查看 reads the holidays", viewer, "GET", "/api/holidays", {}, 200},
        {"查看 reads the make-up days", viewer, "GET", "/api/workdays", {}, 200},
        {"查看 exports the plans", viewer, "GET", "/api/plans.csv", {}, 200},
        {"查看 reads the week", viewer, "GET", "/api/week", {}, 200},
        {"查看 reads the log as CSV", viewer, "GET", "/api/log.csv?date=2026-12-14", {}, 200},
        {"查看 cannot ring", viewer, "POST", "/api/plans/1/ring", {}, 403},
        {"查看 cannot stop", viewer, "POST", "/api/stop", {}, 403},
        {"查看 cannot mute", viewer, "POST", "/api/today/mute", {}, 403},
        {"查看 cannot broadcast", viewer, "POST", "/api/emergency", "{\"text\": \"请注意\"}", 403},
        {"查看 cannot add a plan", viewer, "POST", "/api/plans", plan, 403},
        {"值班 stops", duty, "POST", "/api/stop", {}, 200},
        {"值班 mutes today", duty, "POST", "/api/today/mute", {}, 200},
        {"值班 unmutes today", duty, "DELETE", "/api/today/mute", {}, 200},
        {"值班 broadcasts", duty, "POST", "/api/emergency", "{\"text\": \"请注意\"}", 200},
        {"值班 ends the broadcast", duty, "DELETE", "/api/emergency", {}, 200},
        {"值班 cannot add a plan", duty, "POST", "/api/plans", plan, 403},
        {"值班 cannot change a plan", duty, "PUT", "/api/plans/1", "{\"version\": \"x\", \"plan\": {}}", 403},
        {"值班 cannot delete a plan", duty, "DELETE", "/api/plans/1", {}, 403},
        {"值班 cannot disable a plan", duty, "POST", "/api/plans/1/status", "{\"status\": \"已禁用\"}", 403},
        {"值班 cannot add plans in a batch", duty, "POST", "/api/plans/batch", "{}", 403},
        {"值班 cannot import plans", duty, "POST", "/api/plans/import", "{\"csv\": \"\"}", 403},
        {"值班 cannot add a holiday", duty, "POST", "/api/holidays", holiday, 403},
        {"值班 cannot import a calendar", duty, "POST", "/api/calendar", "{\"ics\": \"\"}", 403},
        {"管理员 adds a plan", admin, "POST", "/api/plans", plan, 200},
        {"管理员 adds a holiday", admin, "POST", "/api/holidays", holiday, 200},
    };
    // Cases run in order against the same server, so the duty account's mute and broadcast are
    // each undone by the case right after them.
    for (const Case& c : cases) {
        const Answer a = Call(c.method, c.target, c.bearer, c.body);
        EXPECT_EQ(a.status, c.status) << c.who << ": " << a.body.left(300).toStdString();
        if (c.status == 403) {
            // Only refusals are checked for wording; a 401 from the bare cookie carries its own
            // answer and is left unchecked here.
            EXPECT_TRUE(a.Error().contains(QStringLiteral("无权"))) << c.who << ": " << a.Error().toStdString();
        }
    }
    // Nothing a refused role sent was written.
    EXPECT_EQ(PlanCount(), 2);
    // /api/me reports the role of the account behind the session, so the duty sign-in must come
    // back as kDuty.
    EXPECT_EQ(Call("GET", "/api/me", duty).Json().object().value(QStringLiteral("role")).toString(), WebAccounts::kDuty);
    // An unknown name fails as a wrong password does.
    const Answer stranger = LoginAs(QStringLiteral("nobody"));
    // Signing in as a name with no account gives the same 401 and message as a wrong password, so
    // the answer does not show which names exist.
    EXPECT_EQ(stranger.status, 401);
    EXPECT_EQ(stranger.Error(), QStringLiteral("账户或密码错误。"));
}

// Shows that account changes reach live sessions. A new password or a removal ends them, while a
// new role keeps them going with the new role.
TEST_F(WebListsTest, AnAccountRemovedOrGivenANewPasswordLosesItsSessionsAndANewRoleCountsAtOnce)
{
    AddAccount(QStringLiteral("duty"), WebAccounts::kDuty);
    Serve();
    const QByteArray admin = Bearer();
    const QByteArray first = BearerOf(QStringLiteral("duty"));
    // Adding the same name again with another password overwrites the account. Sessions opened
    // under the old password stop working, and the old password no longer signs in.
    AddAccount(QStringLiteral("duty"), WebAccounts::kDuty, QStringLiteral("新的密码123"));
    EXPECT_EQ(Call("GET", "/api/status", first).status, 401) << "a new password ends the old sessions";
    EXPECT_EQ(LoginAs(QStringLiteral("duty")).status, 401);
    const QByteArray second = BearerOf(QStringLiteral("duty"), QStringLiteral("新的密码123"));
    EXPECT_EQ(Call("POST", "/api/stop", second).status, 200);
    // A new role with the same password: the session goes on, as 查看.
    const std::optional<WebAccount> stored = WebAccounts::Find(ini, QStringLiteral("duty"));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(WebAccounts::Write(ini, {stored->name, WebAccounts::kViewer, stored->hash}));
    // /api/stop is allowed to 值班 but not to 查看, so a 403 here shows the new role applies from the
    // very next request.
    EXPECT_EQ(Call("POST", "/api/stop", second).status, 403);
    EXPECT_EQ(Call("GET", "/api/status", second).status, 200);
    ASSERT_TRUE(WebAccounts::Remove(ini, QStringLiteral("duty")));
    EXPECT_EQ(Call("GET", "/api/status", second).status, 401) << "removed";
    EXPECT_EQ(LoginAs(QStringLiteral("duty"), QStringLiteral("新的密码123")).status, 401);
    // Removing one account leaves other sessions alone. Remove() refuses the admin account,
    // returning false.
    EXPECT_EQ(Call("GET", "/api/status", admin).status, 200) << "other accounts stay signed in";
    EXPECT_FALSE(WebAccounts::Remove(ini, WebAccounts::kAdmin)) << "admin stays";
}

// Takes one plan through add, edit, disable and delete. Each step carries the version last read,
// and the test checks what the engine rings after each one.
TEST_F(WebListsTest, APlanAddedChangedDisabledAndDeletedThroughTheApiIsWhatTheEngineRings)
{
    Serve();
    const QByteArray admin = Bearer();
    const Answer added = Call("POST", "/api/plans", admin,
                              Body({{QStringLiteral("kind"), kDaily},
                                    {QStringLiteral("plan"), PlanBody(QStringLiteral("早读"), QStringLiteral("08:00:00"), QStringLiteral("08:00:30"))}}));
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    // Answered once the engine has read it again.
    EXPECT_EQ(Rung(PlanKind::Day), QStringList{QStringLiteral("早读 08:00:00-08:00:30 已启用")});
    QJsonArray rows = Listed(admin, DailyTarget());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    const QString id = QString::number(row.value(QStringLiteral("id")).toInteger());
    const QString first = row.value(QStringLiteral("version")).toString();
    // The version is a 16-character token that changes with each write. Every later change must
    // send the one it last read.
    EXPECT_EQ(first.size(), 16);
    // The cells as the window's list shows them.
    EXPECT_EQ(row.value(QStringLiteral("cells")).toArray().first().toString(), Status::Enabled);
    EXPECT_TRUE(row.value(QStringLiteral("cells")).toArray().contains(QStringLiteral("默认输出")));

    // 修改 on the version read.
    QJsonObject later = PlanBody(QStringLiteral("早读"), QStringLiteral("08:00:10"), QStringLiteral("08:00:40"));
    // Sends the version read from the list. The server accepts the edit and answers with the next
    // version, which must equal what the list now shows.
    const Answer changed = Call("PUT", "/api/plans/" + id.toLatin1(), admin,
                                Body({{QStringLiteral("version"), first}, {QStringLiteral("plan"), later}}));
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(Rung(PlanKind::Day), QStringList{QStringLiteral("早读 08:00:10-08:00:40 已启用")});
    const QString second = Listed(admin, DailyTarget()).first().toObject().value(QStringLiteral("version")).toString();
    EXPECT_NE(second, first);
    EXPECT_EQ(changed.Json().object().value(QStringLiteral("version")).toString(), second) << "the answer gives the new version";

    // Another browser, still on the first version: refused with the plan as it is.
    const Answer stale = Call("PUT", "/api/plans/" + id.toLatin1(), admin,
                              Body({{QStringLiteral("version"), first},
                                    {QStringLiteral("plan"), PlanBody(QStringLiteral("早读"), QStringLiteral("09:00:00"), QStringLiteral("09:00:30"))}}));
    // The version sent was first, which the edit above already replaced. The 409 carries the plan
    // as it now stands under "current", so a page can show what it lost to.
    EXPECT_EQ(stale.status, 409);
    EXPECT_TRUE(stale.Error().startsWith(QStringLiteral("该计划已被他人修改"))) << stale.Error().toStdString();
    EXPECT_EQ(stale.Json().object().value(QStringLiteral("current")).toObject().value(QStringLiteral("plan")).toObject().value(
                  QStringLiteral("BeginTime")).toString(),
              QStringLiteral("08:00:10"));
    // DELETE takes the version in the query string, while status changes take it in the body. Both
    // are refused with the stale version.
    EXPECT_EQ(Call("DELETE", "/api/plans/" + id.toLatin1() + "?version=" + first.toLatin1(), admin).status, 409);
    EXPECT_EQ(Call("POST", "/api/plans/" + id.toLatin1() + "/status", admin,
                   Body({{QStringLiteral("status"), Status::Disabled}, {QStringLiteral("version"), first}}))
                  .status,
              409);
    // None of the three stale calls changed the plan, so the engine still rings the edited times
    // with the plan still enabled.
    EXPECT_EQ(Rung(PlanKind::Day), QStringList{QStringLiteral("早读 08:00:10-08:00:40 已启用")}) << "nothing stale landed";

    // 禁用, then 删除, each on the version it read.
    ASSERT_EQ(Call("POST", "/api/plans/" + id.toLatin1() + "/status", admin,
                   Body({{QStringLiteral("status"), Status::Disabled}, {QStringLiteral("version"), second}}))
                  .status,
              200);
    // Disabling keeps the plan in Records(), shown as 已禁用, and moves its version on again, so the
    // delete must read third.
    EXPECT_EQ(Rung(PlanKind::Day), QStringList{QStringLiteral("早读 08:00:10-08:00:40 已禁用")});
    const QString third = Listed(admin, DailyTarget()).first().toObject().value(QStringLiteral("version")).toString();
    ASSERT_EQ(Call("DELETE", "/api/plans/" + id.toLatin1() + "?version=" + third.toLatin1(), admin).status, 200);
    EXPECT_TRUE(Rung(PlanKind::Day).isEmpty());
    // An edit to a deleted id gives 404 even with its last version, so PUT never inserts.
    EXPECT_EQ(Call("PUT", "/api/plans/" + id.toLatin1(), admin, Body({{QStringLiteral("version"), third}, {QStringLiteral("plan"), later}})).status,
              404)
        << "a deleted plan is not made again";

    // The play dates of the other kinds, made from their parts.
    QJsonObject weekly = PlanBody(QStringLiteral("周会"), QStringLiteral("07:50:00"), QStringLiteral("07:51:00"));
    // Weekdays are numbers that the server turns into the PlayDate text. Here 1, 3 and 5 become
    // 周一、三、五.
    weekly.insert(QStringLiteral("Weekdays"), QJsonArray{1, 3, 5});
    ASSERT_EQ(Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), Kind::Week}, {QStringLiteral("plan"), weekly}})).status, 200);
    QJsonObject monthly = PlanBody(QStringLiteral("月考"), QStringLiteral("09:00:00"), QStringLiteral("09:01:00"));
    monthly.insert(QStringLiteral("MonthDay"), 15);
    ASSERT_EQ(Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), Kind::Month}, {QStringLiteral("plan"), monthly}})).status, 200);
    // The music is left empty here; SpeechText stands in for it, so the plan is accepted where the
    // 'no music' case in the next test is not.
    QJsonObject spoken = PlanBody(QStringLiteral("放学提醒"), QStringLiteral("16:30:00"), QStringLiteral("16:31:00"), QString());
    spoken.insert(QStringLiteral("SpeechText"), QStringLiteral("同学们请有序离校"));
    spoken.insert(QStringLiteral("SpeechRepeat"), 2);
    ASSERT_EQ(Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), kDaily}, {QStringLiteral("plan"), spoken}})).status, 200);
    EXPECT_EQ(engine.Plans().Records(PlanKind::Week).front().row.PlayDate, QStringLiteral("周一、三、五"));
    EXPECT_EQ(engine.Plans().Records(PlanKind::Month).front().row.PlayDate, QStringLiteral("每月 15 号"));
    // The delete above emptied the daily list, so front() here is the spoken plan.
    const PlanRow said = engine.Plans().Records(PlanKind::Day).front().row;
    EXPECT_EQ(said.SpeechText, QStringLiteral("同学们请有序离校"));
    // The repeat count is sent as a JSON number but stored in the row as text.
    EXPECT_EQ(said.SpeechRepeat, QStringLiteral("2"));
}

// Sends one bad plan per case. Each must give a 400 whose error contains the window's wording for
// that rule, and none may write a row.
TEST_F(WebListsTest, PlansThatBreakARuleAreRefusedWithTheWindowsWordsAndNothingIsWrittenAsATable)
{
    Serve();
    const QByteArray admin = Bearer();
    // Takes the plan by value, so each case changes its own copy and good stays as it is. Nesting
    // two calls sets two fields at once.
    const auto with = [](QJsonObject plan, const QString& key, const QJsonValue& value) {
        plan.insert(key, value);
        return plan;
    };
    const QJsonObject good = PlanBody(QStringLiteral("早读"), QStringLiteral("08:00:00"), QStringLiteral("08:00:30"));
    struct Case {
        const char* what;
        QString kind;
        QJsonValue plan;
        const char* says;
    };
    // The cases cover a blank name, times in the wrong order or out of range, a missing file or a
    // bad chime, a fade longer than the 30-second bell, an unknown channel or kind, a wrong JSON
    // type and a plan that is not an object.
    const Case cases[] = {
        {"no name", kDaily, with(good, QStringLiteral("PlanName"), QStringLiteral("  ")), "请填写计划名称"},
        {"the end before the begin", kDaily, with(good, QStringLiteral("EndTime"), QStringLiteral("07:59:00")), "【结束时间】必须大于【开始时间】"},
        {"a time that is none", kDaily, with(good, QStringLiteral("BeginTime"), QStringLiteral("25:00:00")), "不是有效的时间"},
        {"no music", kDaily, with(good, QStringLiteral("MusicUrl"), QString()), "请输入播放内容"},
        {"limits the wrong way round", kDaily,
         with(with(good, QStringLiteral("LimitBeginDate"), QStringLiteral("2027-02-01")), QStringLiteral("LimitEndDate"),
              QStringLiteral("2027-01-01")),
         "必须【开始日期】<=【结束日期】"},
        {"a weekly plan on no day", Kind::Week, with(good, QStringLiteral("Weekdays"), QJsonArray{}), "请至少选择一天"},
        {"a weekday 8", Kind::Week, with(good, QStringLiteral("Weekdays"), QJsonArray{8}), "Weekdays"},
        {"a chime that is no MP3", kDaily, with(good, QStringLiteral("Chime"), QStringLiteral("/etc/passwd")), "提示音只能选择存在的mp3文件"},
        {"a chime that is not there", kDaily, with(good, QStringLiteral("Chime"), QStringLiteral("/no/such/chime.mp3")), "提示音只能选择存在的mp3文件"},
        {"a fade longer than the bell", kDaily, with(good, QStringLiteral("FadeOutSeconds"), QStringLiteral("60")), "淡出时间不能超过播放时长"},
        {"a channel that is none", kDaily, with(good, QStringLiteral("Channel"), QStringLiteral("中声道")), "声道“中声道”无法识别"},
        {"a name that is a number", kDaily, with(good, QStringLiteral("PlanName"), 5), "“PlanName”应为文字"},
        {"an unknown kind", QStringLiteral("每年定时播放"), good, "计划类型“每年定时播放”无法识别"},
        {"no plan at all", kDaily, QJsonValue(QStringLiteral("x")), "JSON"},
    };
    for (const Case& c : cases) {
        const Answer a = Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), c.kind}, {QStringLiteral("plan"), c.plan}}));
        EXPECT_EQ(a.status, 400) << c.what << ": " << a.body.toStdString();
        EXPECT_TRUE(a.Error().contains(QString::fromUtf8(c.says))) << c.what << ": " << a.Error().toStdString();
    }
    // After every refusal the table is still empty.
    EXPECT_EQ(PlanCount(), 0);
    // A name a browser would run as markup is kept as the text it is: the
    // answers are JSON, never sniffed as a page.
    const QString markup = QStringLiteral("<img src=x onerror=alert(1)>");
    // Stored through the same path as any other name. The check below compares it against the
    // exact text that was sent.
    ASSERT_EQ(Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), kDaily}, {QStringLiteral("plan"), with(good, QStringLiteral("PlanName"), markup)}})).status, 200);
    const Answer listed = Call("GET", DailyTarget(), admin);
    // A JSON content type with nosniff means a browser will not treat the stored markup as a page.
    EXPECT_EQ(listed.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(listed.headers.value("x-content-type-options"), QByteArray("nosniff"));
    EXPECT_EQ(listed.Json().object().value(QStringLiteral("rows")).toArray().first().toObject().value(QStringLiteral("plan")).toObject().value(
                  QStringLiteral("PlanName")).toString(),
              markup);
    // A second plan of that name and kind: the window's words again.
    const Answer twice = Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), kDaily}, {QStringLiteral("plan"), with(good, QStringLiteral("PlanName"), markup)}}));
    // The second add uses the same name and kind and is refused, and PlanCount() stays at 1.
    EXPECT_EQ(twice.status, 400) << twice.body.toStdString();
    EXPECT_EQ(PlanCount(), 1);
}

// A batch call previews the lines unless "add" is true. With add, either every line is added or
// none is.
TEST_F(WebListsTest, BatchLinesArePreviewedWithEachLinesProblemAndAddedAllOrNone)
{
    Serve();
    const QByteArray admin = Bearer();
    QStringList lines;
    for (int period = 1; period <= 8; ++period) {
        const QTime begin = QTime(8, 0).addSecs((period - 1) * 55 * 60);
        lines << begin.toString(QStringLiteral("HH:mm")) + QStringLiteral(" 第%1节上课").arg(period)
              << begin.addSecs(45 * 60).toString(QStringLiteral("HH:mm")) + QStringLiteral("\t第%1节下课").arg(period);
    }
    QJsonObject batch{{QStringLiteral("kind"), Kind::Week},
                      {QStringLiteral("days"), QJsonArray{1, 2, 3, 4, 5}},
                      {QStringLiteral("music"), QStringLiteral("/srv/铃声/上课.mp3")},
                      {QStringLiteral("length"), 20},
                      {QStringLiteral("lines"), lines.join(QLatin1Char('\n')) + QStringLiteral("\n25:00 坏的一行")}};
    const Answer preview = Call("POST", "/api/plans/batch", admin, Body(batch));
    ASSERT_EQ(preview.status, 200) << preview.body.toStdString();
    const QJsonArray rows = preview.Json().object().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 17);
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("end")).toString(), QStringLiteral("08:45:20"));
    EXPECT_FALSE(rows.at(16).toObject().value(QStringLiteral("problem")).toString().isEmpty());
    // One bad line makes the whole batch not ready, and adding it then fails with nothing written.
    EXPECT_FALSE(preview.Json().object().value(QStringLiteral("ready")).toBool());
    batch.insert(QStringLiteral("add"), true);
    EXPECT_EQ(Call("POST", "/api/plans/batch", admin, Body(batch)).status, 400);
    EXPECT_EQ(PlanCount(), 0) << "none of a batch with a wrong line";

    // Without the bad line, all 16 are added as weekly plans. Days 1 to 5 become the PlayDate
    // 周一、二、三、四、五.
    batch.insert(QStringLiteral("lines"), lines.join(QLatin1Char('\n')));
    const Answer added = Call("POST", "/api/plans/batch", admin, Body(batch));
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    EXPECT_EQ(Rung(PlanKind::Week).size(), 16);
    EXPECT_EQ(engine.Plans().Records(PlanKind::Week).front().row.PlayDate, QStringLiteral("周一、二、三、四、五"));
    // The same lines again: every name is taken, so none is added.
    const Answer again = Call("POST", "/api/plans/batch", admin, Body(batch));
    EXPECT_EQ(again.status, 400);
    // Sending the same lines again hits 16 taken names, and each one is listed as a problem.
    EXPECT_EQ(again.Json().object().value(QStringLiteral("problems")).toArray().size(), 16);
    EXPECT_EQ(PlanCount(), 16);
    batch.insert(QStringLiteral("kind"), Kind::Once);
    // Batch lines are refused for a kind other than daily or weekly.
    EXPECT_EQ(Call("POST", "/api/plans/batch", admin, Body(batch)).status, 400) << "batch lines are daily or weekly";
}

// Exports the plans, changes the names, and imports the file back. A preview comes first, and the
// add is all or nothing.
TEST_F(WebListsTest, ThePlansExportedImportBackAndABadRowIsShownWithItsProblem)
{
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("08:00:00"));
    InsertPlan(db.store, Kind::Week, Status::Disabled, QStringLiteral("周会"), QStringLiteral("07:50:00"), QStringLiteral("周一"));
    Serve();
    const QByteArray admin = Bearer();
    const Answer exported = Call("GET", "/api/plans.csv", admin);
    ASSERT_EQ(exported.status, 200);
    // The CSV is sent as an attachment, so a browser saves it instead of showing it.
    EXPECT_TRUE(exported.headers.value("content-disposition").startsWith("attachment;"));
    EXPECT_TRUE(exported.body.startsWith("\xEF\xBB\xBF")) << "a spreadsheet reads it as UTF-8";
    EXPECT_TRUE(QString::fromUtf8(exported.body).contains(QStringLiteral("周会")));

    // The file again, its plans renamed: a preview first, then all of them.
    QString csv = QString::fromUtf8(exported.body).replace(QStringLiteral("早读"), QStringLiteral("早读二")).replace(QStringLiteral("周会"), QStringLiteral("周会二"));
    const Answer preview = Call("POST", "/api/plans/import", admin, Body({{QStringLiteral("csv"), csv}}));
    ASSERT_EQ(preview.status, 200) << preview.body.toStdString();
    EXPECT_TRUE(preview.Json().object().value(QStringLiteral("ready")).toBool()) << preview.body.toStdString();
    EXPECT_EQ(preview.Json().object().value(QStringLiteral("rows")).toArray().size(), 2);
    // Without "add", the import only previews. The seeded two stay the only rows.
    EXPECT_EQ(PlanCount(), 2) << "a preview writes nothing";
    ASSERT_EQ(Call("POST", "/api/plans/import", admin, Body({{QStringLiteral("csv"), csv}, {QStringLiteral("add"), true}})).status, 200);
    EXPECT_EQ(PlanCount(), 4);
    // The import keeps each row's kind. The week list now holds the seeded disabled 周会 and the
    // imported 周会二.
    EXPECT_EQ(Rung(PlanKind::Week).size(), 2);

    // A row whose end comes first: shown with its problem, and nothing lands.
    const QString bad = csv.replace(QStringLiteral("早读二"), QStringLiteral("早读三")).replace(QStringLiteral("周会二"), QStringLiteral("周会三")).replace(QStringLiteral("08:00:00"), QStringLiteral("23:30:00"));
    const Answer wrong = Call("POST", "/api/plans/import", admin, Body({{QStringLiteral("csv"), bad}}));
    ASSERT_EQ(wrong.status, 200);
    EXPECT_FALSE(wrong.Json().object().value(QStringLiteral("ready")).toBool());
    QStringList problems;
    for (const QJsonValue& row : wrong.Json().object().value(QStringLiteral("rows")).toArray())
        problems << row.toObject().value(QStringLiteral("problem")).toString();
    EXPECT_TRUE(problems.join(QLatin1Char('|')).contains(QStringLiteral("【结束时间】必须大于【开始时间】"))) << problems.join(QLatin1Char('|')).toStdString();
    // A preview that is not ready is still answered 200 with its problems listed. Adding the same
    // file is refused with 400.
    EXPECT_EQ(Call("POST", "/api/plans/import", admin, Body({{QStringLiteral("csv"), bad}, {QStringLiteral("add"), true}})).status, 400);
    // An unclosed quote also leaves the import not ready.
    EXPECT_EQ(Call("POST", "/api/plans/import", admin, Body({{QStringLiteral("csv"), QStringLiteral("a,b\n\"open")}})).Json().object().value(QStringLiteral("ready")).toBool(), false);
    EXPECT_EQ(PlanCount(), 4);
}

// Covers holidays and make-up days, versioned like plans, and an .ics import whose second run
// skips every event it added before.
TEST_F(WebListsTest, HolidaysAndMakeUpDaysCarryVersionsAndACalendarFileImportsOnce)
{
    Serve();
    const QByteArray admin = Bearer();
    const auto values = [](const QString& name, const QString& begin, const QString& end) {
        return QJsonObject{{QStringLiteral("HolidayName"), name}, {QStringLiteral("BeginDate"), begin}, {QStringLiteral("EndDate"), end}};
    };
    ASSERT_EQ(Call("POST", "/api/holidays", admin, Body({{QStringLiteral("values"), values(QStringLiteral("元旦"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01"))}})).status, 200);
    const QJsonObject row = Listed(admin, "/api/holidays").first().toObject();
    const QByteArray id = QByteArray::number(row.value(QStringLiteral("id")).toInteger());
    const QString version = row.value(QStringLiteral("version")).toString();
    // Holiday cells are the status and then the three values in the order they were sent.
    EXPECT_EQ(row.value(QStringLiteral("cells")).toArray(), (QJsonArray{Status::Enabled, QStringLiteral("元旦"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-01")}));
    ASSERT_EQ(Call("PUT", "/api/holidays/" + id, admin, Body({{QStringLiteral("version"), version}, {QStringLiteral("values"), values(QStringLiteral("元旦"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-03"))}})).status, 200);
    // Still sends the version read before the last edit, so it is refused with the holiday's own
    // wording.
    const Answer stale = Call("PUT", "/api/holidays/" + id, admin, Body({{QStringLiteral("version"), version}, {QStringLiteral("values"), values(QStringLiteral("新年"), QStringLiteral("2027-01-01"), QStringLiteral("2027-01-02"))}}));
    EXPECT_EQ(stale.status, 409);
    EXPECT_TRUE(stale.Error().startsWith(QStringLiteral("该节假日已被他人修改"))) << stale.Error().toStdString();
    // A name that is markup is kept as its text.
    const QString markup = QStringLiteral("<script>alert(1)</script>");
    ASSERT_EQ(Call("POST", "/api/holidays", admin, Body({{QStringLiteral("values"), values(markup, QStringLiteral("2027-05-01"), QStringLiteral("2027-05-03"))}})).status, 200);
    // The markup holiday went in second, so it is last in the list, with its name stored as the
    // exact text sent.
    EXPECT_EQ(Listed(admin, "/api/holidays").last().toObject().value(QStringLiteral("values")).toObject().value(QStringLiteral("HolidayName")).toString(), markup);
    const Answer backwards = Call("POST", "/api/holidays", admin, Body({{QStringLiteral("values"), values(QStringLiteral("寒假"), QStringLiteral("2027-02-01"), QStringLiteral("2027-01-01"))}}));
    // A begin date after the end date is refused for holidays, as it is for plan limits.
    EXPECT_EQ(backwards.status, 400) << backwards.body.toStdString();

    // A make-up day, then a calendar file: previewed, imported, then all skipped.
    ASSERT_EQ(Call("POST", "/api/workdays", admin, Body({{QStringLiteral("values"), QJsonObject{{QStringLiteral("WorkdayName"), QStringLiteral("补班")}, {QStringLiteral("WorkDate"), QStringLiteral("2027-02-07")}, {QStringLiteral("FollowWeekday"), QStringLiteral("周五")}}}})).status, 200);
    // The last cell of a make-up day is the weekday it follows.
    EXPECT_EQ(Listed(admin, "/api/workdays").first().toObject().value(QStringLiteral("cells")).toArray().last().toString(), QStringLiteral("周五"));
    const QString ics = QStringLiteral(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270210\r\nDTEND;VALUE=DATE:20270217\r\nSUMMARY:春节（休）\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20270220\r\nDTEND;VALUE=DATE:20270221\r\nSUMMARY:春节（班）\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    // Without "add", the calendar call only counts what it would do. toAdd is the two events.
    const Answer preview = Call("POST", "/api/calendar", admin, Body({{QStringLiteral("ics"), ics}}));
    ASSERT_EQ(preview.status, 200) << preview.body.toStdString();
    EXPECT_EQ(preview.Json().object().value(QStringLiteral("toAdd")).toInt(), 2);
    const Answer imported = Call("POST", "/api/calendar", admin, Body({{QStringLiteral("ics"), ics}, {QStringLiteral("add"), true}}));
    ASSERT_EQ(imported.status, 200) << imported.body.toStdString();
    EXPECT_EQ(imported.Json().object().value(QStringLiteral("text")).toString(), QStringLiteral("导入完成：添加 2 条，跳过 0 条。"));
    // Of the two events added, only one shows among holidays, which then number three with 元旦 and
    // the markup holiday.
    EXPECT_EQ(Listed(admin, "/api/holidays").size(), 3);
    // A second preview of the same file counts both events under toSkip, since both are already
    // there.
    EXPECT_EQ(Call("POST", "/api/calendar", admin, Body({{QStringLiteral("ics"), ics}})).Json().object().value(QStringLiteral("toSkip")).toInt(), 2);
    const Answer notCalendar = Call("POST", "/api/calendar", admin, Body({{QStringLiteral("ics"), QStringLiteral("hello")}}));
    // Text that is not a calendar is refused with a message.
    EXPECT_EQ(notCalendar.status, 400);
    EXPECT_FALSE(notCalendar.Error().isEmpty());
}

// Each change made from the page is recorded with the account and the page's address, in the order
// the calls were made.
TEST_F(WebListsTest, ChangesFromThePageAreRecordedWithTheAccountAndTheAddress)
{
    AddAccount(QStringLiteral("duty"), WebAccounts::kDuty);
    Serve();
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("duty"));
    ASSERT_EQ(Call("POST", "/api/plans", admin, Body({{QStringLiteral("kind"), kDaily}, {QStringLiteral("plan"), PlanBody(QStringLiteral("早读"), QStringLiteral("08:00:00"), QStringLiteral("08:00:30"))}})).status, 200);
    ASSERT_EQ(Call("POST", "/api/stop", duty).status, 200);
    // Changes are written in batches, so they are flushed before the list is read.
    engine.Changes().Flush();
    QStringList changes;
    // Reads the change record for the same date the 查看 log case uses.
    for (const QJsonValue& row : Call("GET", "/api/changes?date=2026-12-14", admin).Json().array())
        changes << row.toObject().value(QStringLiteral("who")).toString() + QLatin1Char(' ') + row.toObject().value(QStringLiteral("from")).toString();
    // The admin's added plan and the duty account's stop appear in call order. Both came from the
    // local test client.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("admin 网页 127.0.0.1"), QStringLiteral("duty 网页 127.0.0.1")}));
}

// The import route accepts larger bodies than the 64 KiB other routes accept, up to 4096 KiB.
TEST_F(WebListsTest, ImportsTakeLargerBodiesThanOtherCallsButNotUnbounded)
{
    Serve();
    const QByteArray admin = Bearer();
    // The CSV text alone is 1 MiB of 'x', well over the usual limit but under the import one.
    const QByteArray mega = Body({{QStringLiteral("csv"), QString(1024 * 1024, QLatin1Char('x'))}});
    // The file is junk, but under the limit it is read and answered 200 like any preview.
    EXPECT_EQ(Call("POST", "/api/plans/import", admin, mega).status, 200) << "a 1 MiB file is read";
    // Refused by its length before a byte of it is read.
    const Answer huge = Send(server->Port(), "POST /api/plans/import HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + admin +
                                                 "Content-Type: application/json\r\nContent-Length: " +
                                                 QByteArray::number(5 * 1024 * 1024) + "\r\n\r\n");
    // The Content-Length of 5 MiB is judged from the headers alone, with no body sent, and the
    // limit is named in the error.
    EXPECT_EQ(huge.status, 413);
    EXPECT_TRUE(huge.Error().contains(QStringLiteral("4096 KiB"))) << huge.Error().toStdString();
    // The same 1 MiB body sent to the plain add route is refused.
    EXPECT_EQ(Call("POST", "/api/plans", admin, mega).status, 413) << "other calls keep 64 KiB";
}

}  // namespace

namespace {

// 发送测试消息 from the page: the manager's alone, answered with whether it
// went (here nobody is set to get it), and recorded.
TEST_F(WebListsTest, TheTestMessageIsTheManagersAndAnswersWhetherItWent)
{
    // Uses the fixture from above in its own namespace: the 值班 account is added so a refused call
    // can be shown to leave no record.
    AddAccount(QStringLiteral("duty"), WebAccounts::kDuty);
    Serve();
    const QByteArray admin = Bearer(), duty = BearerOf(QStringLiteral("duty"));
    EXPECT_EQ(Call("POST", "/api/alerts/test", duty).status, 403);
    const Answer tried = Call("POST", "/api/alerts/test", admin);
    ASSERT_EQ(tried.status, 200) << tried.body.toStdString();
    // toBool(true) makes a missing "sent" key count as sent, so the check fails unless the answer
    // says false outright.
    EXPECT_FALSE(tried.Json().object().value(QStringLiteral("sent")).toBool(true));
    // No recipient is set in Config.ini for this test, so sending fails, and the answer is 200
    // with that reason under "error".
    EXPECT_EQ(tried.Json().object().value(QStringLiteral("error")).toString(), QStringLiteral("未设置收件人或网络回调地址（Config.ini [Alert]）"));
    engine.Changes().Flush();
    QStringList changes;
    for (const QJsonValue& row : Call("GET", "/api/changes?date=2026-12-14", admin).Json().array())
        changes << row.toObject().value(QStringLiteral("what")).toString();
    // Only the manager's attempt is recorded, and the duty account's refused call leaves nothing.
    EXPECT_EQ(changes, QStringList({QStringLiteral("发送测试消息")}));
}

}  // namespace
