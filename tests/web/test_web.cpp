// The web page's server and JSON API: signing in, the page's files, the
// commands of today, and the limits every connection lives under.
#include "WebTestKit.h"

namespace {

TEST(WebPasswordHash, IsSaltedSlowAndMatchesOnlyItsPassword)
{
    const QString stored = WebPassword::Hash(kPassword);
    const QStringList parts = stored.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4) << stored.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_FALSE(stored.contains(kPassword));
    EXPECT_NE(stored, WebPassword::Hash(kPassword)) << "a fresh salt each time";
    EXPECT_TRUE(WebPassword::Matches(kPassword, stored));
    for (const QString& wrong : {QStringLiteral("铃声-2027"), QString(), kPassword + QLatin1Char(' ')})
        EXPECT_FALSE(WebPassword::Matches(wrong, stored)) << wrong.toStdString();
    // A stored value the program would never write matches nothing.
    for (const QString& garbled : {QString(), kPassword, QStringLiteral("pbkdf2-sha256$1$AAAA$AAAA"),
                                   QStringLiteral("pbkdf2-sha256$120000$!!!$") + parts[3], QStringLiteral("md5$1$2$3")})
        EXPECT_FALSE(WebPassword::Matches(kPassword, garbled)) << garbled.toStdString();
    EXPECT_FALSE(WebPassword::Refusal(QStringLiteral("12345")).isEmpty());
    EXPECT_TRUE(WebPassword::Refusal(QStringLiteral("123456")).isEmpty());
}

TEST_F(WebTest, WithoutAPasswordItDoesNotServeSaysWhyAndStartsOnceOneIsSet)
{
    Serve(false);
    EXPECT_FALSE(server->Serving());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), WebServer::kNoPassword);
    EXPECT_TRUE(engine.Notices().StatusText().contains(QStringLiteral("尚未设置密码")));
    // As `jiyinctl web-password` writes it, with the engine running.
    WebSettings::WritePasswordHash(ini, WebPassword::Hash(kPassword));
    ASSERT_TRUE(WaitFor([&] { return server->Serving(); }, WebServer::kPasswordPollMs * 3));
    EXPECT_TRUE(told.last().startsWith(WebServer::kStarted)) << told.last().toStdString();
    EXPECT_FALSE(engine.Notices().StatusText().contains(QStringLiteral("网页管理")));
    EXPECT_EQ(Login(kPassword).status, 200);
}

// Every request a stranger or a careless client may send, with what it gets.
TEST_F(WebTest, RequestsAndTheirAnswersAsATable)
{
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("08:00:00"));
    Serve();
    const QByteArray bearer = Bearer();
    const Answer in = Login(kPassword);
    const QByteArray cookie = in.headers.value("set-cookie").split(';').value(0);
    EXPECT_TRUE(in.headers.value("set-cookie").contains("HttpOnly")) << in.headers.value("set-cookie").toStdString();
    EXPECT_TRUE(in.headers.value("set-cookie").contains("SameSite=Strict"));
    EXPECT_EQ(in.Json().object().value(QStringLiteral("token")).toString().size(), 64) << "256 bits in hex";
    const QByteArray withCookie = "Cookie: " + cookie + "\r\n";
    const QByteArray csrf = "X-Jiyin-CSRF: 1\r\n";

    struct Case {
        const char* what;
        QByteArray method, target, headers, body;
        int status;
        const char* contains;  // in the body
    };
    const QByteArray big(1024 * 1024, 'x');
    const Case cases[] = {
        {"no token", "GET", "/api/status", {}, {}, 401, "未登录"},
        {"a made-up token", "GET", "/api/status", "Authorization: Bearer " + QByteArray(64, 'a') + "\r\n", {}, 401, "未登录"},
        {"a token", "GET", "/api/status", bearer, {}, 200, "\"dataFolder\""},
        {"the cookie from another site: no CSRF header", "POST", "/api/stop", withCookie, {}, 401, "未登录"},
        {"the cookie with the CSRF header", "GET", "/api/status", withCookie + csrf, {}, 200, "\"nextBell\""},
        {"today", "GET", "/api/today", bearer, {}, 200, "早读"},
        {"the week", "GET", "/api/week", bearer, {}, 200, "\"weekday\""},
        {"the log of a date", "GET", "/api/log?date=2026-12-14", bearer, {}, 200, "[]"},
        {"the log of no date", "GET", "/api/log?date=2026-13-45", bearer, {}, 400, "日期“2026-13-45”无效"},
        {"ring a plan that is not there", "POST", "/api/plans/999/ring", bearer, {}, 404, "没有 ID 为 999 的计划。"},
        {"ring a plan by a name", "POST", "/api/plans/abc/ring", bearer, {}, 404, "没有这个地址"},
        {"login with bad JSON", "POST", "/api/login", {}, "{\"password\":", 400, "JSON"},
        {"login without a password field", "POST", "/api/login", {}, "{\"pass\": 1}", 400, "JSON"},
        {"a 1 MB body", "POST", "/api/login", {}, big, 413, "64 KiB"},
        {"a 1 MB body with a token", "POST", "/api/stop", bearer, big, 413, "64 KiB"},
        {"dot-dot in the path", "GET", "/../../etc/passwd", {}, {}, 404, "没有这个地址"},
        {"encoded dot-dot", "GET", "/%2e%2e/%2e%2e/etc/passwd", {}, {}, 404, "没有这个地址"},
        {"encoded dot-dot into the API", "GET", "/api/%2e%2e/api/status", bearer, {}, 404, "没有这个地址"},
        {"a resource file by its inside name", "GET", "/web/index.html", {}, {}, 404, "没有这个地址"},
        {"the program's own files", "GET", "/Data/Config.ini", {}, {}, 404, "没有这个地址"},
        {"GET of a command", "GET", "/api/stop", bearer, {}, 405, "不支持"},
        {"DELETE of the status", "DELETE", "/api/status", bearer, {}, 405, "不支持"},
        {"GET of the sign-in", "GET", "/api/login", {}, {}, 405, "不支持"},
        {"POST to the page", "POST", "/", {}, {}, 405, "不支持"},
        {"an unknown call", "GET", "/api/nothing", bearer, {}, 404, "没有这个地址"},
        {"the page", "GET", "/", {}, {}, 200, "霁音"},
        {"the page's script", "GET", "/app.js", {}, {}, 200, "X-Jiyin-CSRF"},
        {"an emergency without a token", "POST", "/api/emergency", {}, "{\"text\": \"请注意\"}", 401, "未登录"},
        {"an emergency naming a file outside the music folders", "POST", "/api/emergency", bearer, "{\"file\": \"/etc/passwd\"}", 404, "不在允许的音乐文件夹中"},
        {"an emergency of no text", "POST", "/api/emergency", bearer, "{\"text\": \"  \"}", 400, "播报文字"},
        {"an emergency 0 times", "POST", "/api/emergency", bearer, "{\"text\": \"请注意\", \"repeat\": 0}", 400, "播放次数"},
        {"an emergency 1.5 times", "POST", "/api/emergency", bearer, "{\"text\": \"请注意\", \"repeat\": 1.5}", 400, "播放次数"},
        {"an emergency 100 times", "POST", "/api/emergency", bearer, "{\"text\": \"请注意\", \"repeat\": 100}", 400, "播放次数"},
        {"an emergency, repeat as text", "POST", "/api/emergency", bearer, "{\"text\": \"请注意\", \"repeat\": \"2\"}", 400, "JSON"},
        {"GET of the emergency", "GET", "/api/emergency", bearer, {}, 405, "不支持"},
        {"an emergency", "POST", "/api/emergency", bearer, "{\"text\": \"请注意\", \"repeat\": 2}", 200, "\"broadcasting\":true"},
        {"the emergency ended", "DELETE", "/api/emergency", bearer, {}, 200, "\"stopped\":true"},
        {"no emergency to end", "DELETE", "/api/emergency", bearer, {}, 200, "\"stopped\":false"},
    };
    for (const Case& c : cases) {
        const Answer a = Call(c.method, c.target, c.headers, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.left(300).toStdString();
        EXPECT_TRUE(QString::fromUtf8(a.body).contains(QString::fromUtf8(c.contains))) << c.what << ": " << a.body.left(300).toStdString();
        if (c.status >= 400) {
            EXPECT_FALSE(a.Error().isEmpty()) << c.what << ": errors are JSON";
        }
    }
    // Rendered once, said twice: the repeats play the one file again.
    EXPECT_TRUE(WaitFor([&] { return speech.Rendered().contains(QStringLiteral("请注意×1")); }, 5000)) << "the broadcast was said";
    EXPECT_FALSE(speech.Rendered().contains(QStringLiteral("请注意×2")));
    // A wrong method says which ones are right.
    EXPECT_EQ(Call("GET", "/api/today/mute", bearer).headers.value("allow"), QByteArray("POST, DELETE"));
    // The page keeps to its own origin.
    EXPECT_TRUE(Call("GET", "/").headers.value("content-security-policy").contains("default-src 'self'"));
}

TEST_F(WebTest, TokensEndAfterTwelveHoursAtLogoutAndWhenThePasswordChanges)
{
    Serve();
    const QByteArray expiring = Bearer();
    clock.Advance(WebSessions::kLifetimeMs - 1000);
    EXPECT_EQ(Call("GET", "/api/status", expiring).status, 200);
    clock.Advance(2000);
    EXPECT_EQ(Call("GET", "/api/status", expiring).status, 401) << "expired";

    const QByteArray leaving = Bearer();
    EXPECT_EQ(Call("POST", "/api/logout", leaving).status, 200);
    EXPECT_EQ(Call("GET", "/api/status", leaving).status, 401) << "signed out";

    const QByteArray old = Bearer();
    WebSettings::WritePasswordHash(ini, WebPassword::Hash(QStringLiteral("另一个密码")));
    EXPECT_EQ(Call("GET", "/api/status", old).status, 401) << "the password changed";
    EXPECT_EQ(Login(kPassword).status, 401);
    EXPECT_EQ(Login(QStringLiteral("另一个密码")).status, 200);
}

TEST_F(WebTest, FiveFailedSignInsInAMinuteBlockThatAddressForAMinute)
{
    Serve();
    for (int i = 0; i < WebSessions::kMaxFailures; ++i) {
        const Answer a = Login(QStringLiteral("guess %1").arg(i));
        EXPECT_EQ(a.status, 401) << i;
        EXPECT_EQ(a.Error(), QStringLiteral("账户或密码错误。"));
    }
    const Answer blocked = Login(kPassword);  // even the right one
    EXPECT_EQ(blocked.status, 429);
    EXPECT_TRUE(blocked.Error().contains(QStringLiteral("登录失败次数过多"))) << blocked.Error().toStdString();
    clock.Advance(WebSessions::kBlockMs - 1000);
    EXPECT_EQ(Login(kPassword).status, 429);
    clock.Advance(2000);
    EXPECT_EQ(Login(kPassword).status, 200);
    // Failures spread over more than a minute never block.
    for (int i = 0; i < 2 * WebSessions::kMaxFailures; ++i) {
        EXPECT_EQ(Login(QStringLiteral("slow guess")).status, 401) << i;
        clock.Advance(WebSessions::kWindowMs / (WebSessions::kMaxFailures - 1) + 100);
    }
}

// 立即播放 and 停止 through the queue; 今日静音 silences today's recurring
// bells, each logged "已静音" at its second, one-off plans still ring, and
// 恢复 lets the rest ring again.
TEST_F(WebTest, RingStopAndMuteTodayGoThroughTheEngine)
{
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("早读"), QStringLiteral("08:00:00"));
    InsertPlan(db.store, Kind::Once, Status::Enabled, QStringLiteral("考试"), QStringLiteral("08:00:00"), QStringLiteral("2026-12-14"));
    InsertPlan(db.store, Kind::Week, Status::Enabled, QStringLiteral("周会"), QStringLiteral("08:01:00"), QStringLiteral("周一"));
    InsertPlan(db.store, Kind::Day, Status::Enabled, QStringLiteral("午休"), QStringLiteral("08:02:00"));
    // One music file for all, there for the runner to find (the fake player plays it).
    const QString music = db.ProgramDir() + QStringLiteral("/bell.mp3");
    QFile(music).open(QIODevice::WriteOnly);
    ASSERT_TRUE(db.store.ExecuteSql(QStringLiteral("update tb_Plan set MusicUrl = ?"), kDatabasePath, {music}));
    Serve();
    const QByteArray bearer = Bearer();

    const Answer rung = Call("POST", "/api/plans/1/ring", bearer);
    EXPECT_EQ(rung.status, 200) << rung.body.toStdString();
    EXPECT_TRUE(WaitFor([&] { return !player.calls.isEmpty(); }, 5000))
        << "the plan's music was opened; queue " << engine.Queue().Count() << " status " << engine.Notices().StatusText().toStdString()
        << TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select * from tb_Log;")).toStdString();
    EXPECT_EQ(Call("POST", "/api/stop", bearer).status, 200);

    const Answer muted = Call("POST", "/api/today/mute", bearer);
    EXPECT_EQ(muted.status, 200);
    EXPECT_TRUE(muted.Json().object().value(QStringLiteral("mutedToday")).toBool());
    EXPECT_EQ(ini.IniReadString(QStringLiteral("Main"), QStringLiteral("MutedDate"), {}), QStringLiteral("2026-12-14"));
    QMap<QString, QString> notes;
    for (const QJsonValue& bell : Call("GET", "/api/today", bearer).Json().array())
        notes[bell.toObject().value(QStringLiteral("name")).toString()] = bell.toObject().value(QStringLiteral("note")).toString();
    EXPECT_EQ(notes, (QMap<QString, QString>{{QStringLiteral("早读"), QStringLiteral("今日静音")},
                                             {QStringLiteral("考试"), QString()},
                                             {QStringLiteral("周会"), QStringLiteral("今日静音")},
                                             {QStringLiteral("午休"), QStringLiteral("今日静音")}}));
    // The week says so too: today's recurring bells silent with the reason,
    // the one-off plan and tomorrow's bells still ringing.
    QStringList week;
    const QJsonArray days = Call("GET", "/api/week", bearer).Json().array();
    for (const QJsonValue& day : {days.at(0), days.at(1)})
        for (const QJsonValue& bell : day.toObject().value(QStringLiteral("bells")).toArray())
            week << QStringLiteral("%1 %2 %3 %4")
                        .arg(day.toObject().value(QStringLiteral("date")).toString(), bell.toObject().value(QStringLiteral("name")).toString())
                        .arg(bell.toObject().value(QStringLiteral("plays")).toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(bell.toObject().value(QStringLiteral("reason")).toString());
    EXPECT_EQ(week, QStringList({QStringLiteral("2026-12-14 考试 true "), QStringLiteral("2026-12-14 早读 false 不播放：今日静音"),
                                 QStringLiteral("2026-12-14 周会 false 不播放：今日静音"), QStringLiteral("2026-12-14 午休 false 不播放：今日静音"),
                                 QStringLiteral("2026-12-15 早读 true "), QStringLiteral("2026-12-15 午休 true ")}));

    const auto tickUntil = [&](const QTime& time) {
        while (clock.Now().time() < time) {
            clock.Advance(250);
            engine.Trigger().Tick();
        }
    };
    tickUntil(QTime(8, 0, 30));
    // The next bell is none of today's silenced ones: tomorrow's daily one.
    const QJsonObject next = Call("GET", "/api/status", bearer).Json().object().value(QStringLiteral("nextBell")).toObject();
    EXPECT_EQ(next.value(QStringLiteral("at")).toString(), QStringLiteral("2026-12-15 08:00:00"));
    EXPECT_EQ(next.value(QStringLiteral("name")).toString(), QStringLiteral("早读"));
    tickUntil(QTime(8, 1, 1));
    EXPECT_EQ(Call("DELETE", "/api/today/mute", bearer).Json().object().value(QStringLiteral("mutedToday")).toBool(true), false);
    tickUntil(QTime(8, 2, 1));
    engine.Recorder().Flush();

    // The daily and weekly bells before 恢复 are logged as silenced at their
    // second; the one-off plan was queued; the bell after 恢复 was too.
    EXPECT_EQ(TestDatabase::SqlcipherShell(db.DataFile(), QStringLiteral("select l.CreateTime, l.PlanName, l.Status, s.Note from tb_Log l "
                                                                         "left join tb_LogStart s on s.LogID = l.ID where l.Status = '已静音' order by l.ID;")),
              QStringLiteral("2026-12-14 08:00:00|早读|已静音|今日静音\n2026-12-14 08:01:00|周会|已静音|今日静音\n"));
    QStringList queued;
    for (int i = 0; i < engine.Queue().Count(); ++i) queued << engine.Queue().At(i).plan.row.PlanName;
    EXPECT_TRUE(queued.contains(QStringLiteral("考试"))) << queued.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(queued.contains(QStringLiteral("午休"))) << queued.join(QLatin1Char(',')).toStdString();
    int silenced = 0;
    for (const QJsonValue& row : Call("GET", "/api/log?date=2026-12-14", bearer).Json().array())
        silenced += row.toObject().value(QStringLiteral("status")).toString() == QStringLiteral("已静音");
    EXPECT_EQ(silenced, 2);

    // Each command from the page is in the record of changes, with the
    // browser's address.
    engine.Changes().Flush();
    QStringList changes;
    for (const QJsonValue& row : Call("GET", "/api/changes?date=2026-12-14", bearer).Json().array())
        changes << row.toObject().value(QStringLiteral("from")).toString() + QLatin1Char(' ') +
                       row.toObject().value(QStringLiteral("what")).toString();
    EXPECT_EQ(changes, QStringList({QStringLiteral("网页 127.0.0.1 立即播放"), QStringLiteral("网页 127.0.0.1 停止播放"),
                                    QStringLiteral("网页 127.0.0.1 今日静音"), QStringLiteral("网页 127.0.0.1 恢复今日铃声")}));
    EXPECT_EQ(Call("GET", "/api/changes?date=2026-13-01", bearer).status, 400);
}

// Settings it cannot serve with are told, in the status line too, and
// nothing is served: a port another program holds, an address that is not
// one, a port out of range; turned off, it says nothing and serves nothing.
TEST_F(WebTest, SettingsItCannotServeWithAreToldAndNothingIsServed)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const struct {
        const char* key;
        QString value;
        const char* told;
    } cases[] = {{"Port", QString::number(holder.serverPort()), "无法在 127.0.0.1:"},
                 {"Address", QStringLiteral("校园网"), "地址“校园网”无效"},
                 {"Port", QStringLiteral("70000"), "端口无效"},
                 // A comment after the value, as a pasted sample had it.
                 {"Enabled", QStringLiteral("1          ; 0 (default): not served"), "[Web] Enabled 的值“1          ; 0 (default): not served”无法识别"},
                 {"CertFile", QStringLiteral("/etc/ssl/certs/jiyin.pem"), "HTTPS 需要同时设置 [Web] CertFile 和 KeyFile（现在只设置了 CertFile）"}};
    WebSettings::WritePasswordHash(ini, WebPassword::Hash(kPassword));
    engine.Start();
    server = std::make_unique<WebServer>(engine, ini, db.ProgramDir(), [this](const QString& line) { told << line; });
    for (const auto& c : cases) {
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("Address"), WebSettings::kLocalOnly);
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("Port"), QStringLiteral("0"));
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("1"));
        ini.IniWriteString(WebSettings::kSection, QStringLiteral("CertFile"), QString());
        ini.IniWriteString(WebSettings::kSection, QLatin1String(c.key), c.value);
        server->Apply();
        EXPECT_FALSE(server->Serving()) << c.told;
        EXPECT_TRUE(told.last().contains(QString::fromUtf8(c.told))) << told.last().toStdString();
        EXPECT_TRUE(engine.Notices().StatusText().contains(QString::fromUtf8(c.told))) << engine.Notices().StatusText().toStdString();
    }
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Enabled"), QStringLiteral("0"));
    const qsizetype toldBefore = told.size();
    EXPECT_EQ(server->Apply(), QString());
    EXPECT_FALSE(server->Serving());
    EXPECT_EQ(told.size(), toldBefore);
    EXPECT_FALSE(engine.Notices().StatusText().contains(QStringLiteral("网页管理"))) << "the old problem leaves";
}

// With a certificate and key the page is served over HTTPS only, and the
// session cookie is marked Secure; a key that cannot be read is told.
TEST_F(WebTest, CertificateAndKeyServeHttps)
{
    const QString cert = db.ProgramDir() + QStringLiteral("/cert.pem"), key = db.ProgramDir() + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                              QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("CertFile"), cert);
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("KeyFile"), key + QStringLiteral(".missing"));
    Serve();
    EXPECT_FALSE(server->Serving());
    EXPECT_TRUE(told.last().contains(QStringLiteral("无法读取私钥文件"))) << told.last().toStdString();

    // A key of another certificate: every handshake would fail; refused.
    const QString otherKey = db.ProgramDir() + QStringLiteral("/other-key.pem");
    QProcess ec;
    ec.start(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
                                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-out"), otherKey});
    ASSERT_TRUE(ec.waitForFinished(60000) && ec.exitCode() == 0) << ec.readAllStandardError().toStdString();
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("KeyFile"), otherKey);
    server->Apply();
    EXPECT_FALSE(server->Serving());
    EXPECT_TRUE(told.last().contains(QStringLiteral("不配对"))) << told.last().toStdString();

    ini.IniWriteString(WebSettings::kSection, QStringLiteral("KeyFile"), key);
    server->Apply();
    ASSERT_TRUE(server->Serving()) << told.last().toStdString();
    EXPECT_TRUE(told.last().startsWith(WebServer::kStarted + QStringLiteral("https://127.0.0.1:"))) << told.last().toStdString();

    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    QByteArray got;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), kPassword}}).toJson(QJsonDocument::Compact);
        socket.write(Request("POST", "/api/login", {}, body));
    });
    QObject::connect(&socket, &QSslSocket::readyRead, [&] { got += socket.readAll(); });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->Port());
    EXPECT_TRUE(WaitFor([&] { return got.contains("\"token\""); }, 10000)) << got.toStdString();
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.left(200).toStdString();
    EXPECT_TRUE(got.contains("; Secure")) << got.left(600).toStdString();
    // Plain HTTP on the same port gets no page.
    EXPECT_NE(Call("GET", "/").status, 200);
    // TLS 1.2 offers no suite without forward secrecy.
    QSslSocket old;
    QSslConfiguration rsaOnly = QSslConfiguration::defaultConfiguration();
    rsaOnly.setProtocol(QSsl::TlsV1_2);
    QList<QSslCipher> plainRsa;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers())
        if (cipher.keyExchangeMethod() == QLatin1String("RSA")) plainRsa << cipher;
    if (!plainRsa.isEmpty()) {
        rsaOnly.setCiphers(plainRsa);
        rsaOnly.setPeerVerifyMode(QSslSocket::VerifyNone);
        old.setSslConfiguration(rsaOnly);
        old.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->Port());
        EXPECT_FALSE(old.waitForEncrypted(5000)) << "a TLS 1.2 handshake without forward secrecy was taken";
    }
}

// A day silenced before a restart stays silent; the mark of another day is
// old and silences nothing.
TEST_F(WebTest, AMuteOfTodaySurvivesARestartAndYesterdaysDoesNot)
{
    for (const auto& [date, muted] : {std::pair{QStringLiteral("2026-12-14"), true}, std::pair{QStringLiteral("2026-12-13"), false}}) {
        TestDatabase fresh;
        IniHelper freshIni{fresh.ProgramDir()};
        freshIni.IniWriteString(QStringLiteral("Main"), QStringLiteral("MutedDate"), date);
        Engine restarted{Services{clock, fresh.boxes, fresh.store, player, volume, freshIni, commands}};
        restarted.Start();
        EXPECT_EQ(restarted.MutedToday(), muted) << date.toStdString();
    }
}

// What no client may do to the bells' process: hold every descriptor,
// send a body without end, or keep a connection forever. Each connection is
// counted, timed and measured before the HTTP server reads it.
TEST_F(WebTest, ConnectionsAreCappedTimedAndMeasured)
{
    WebLimits limits;
    limits.maxConnections = 12;
    limits.maxPerAddress = 8;
    limits.requestTimeoutMs = 400;
    limits.idleTimeoutMs = 600;
    Serve();
    server->SetLimits(limits);
    server->Apply();
    const auto open = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->Port());
        return socket;
    };
    const auto closedSoon = [](QTcpSocket& socket, int ms) {
        return WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    };

    // Idle connections: beyond the cap of one address, closed at once; the
    // rest are closed when no request came in time. Then the page answers.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int n = 0; n < 10; ++n) idle.push_back(open());
    WaitFor([] { return false; }, 150);
    int closedAtOnce = 0;
    for (auto& socket : idle) closedAtOnce += socket->state() == QAbstractSocket::UnconnectedState;
    EXPECT_EQ(closedAtOnce, 2) << "the 9th and 10th from one address";
    for (auto& socket : idle) EXPECT_TRUE(closedSoon(*socket, 2000)) << "an idle connection was kept";
    EXPECT_EQ(Call("GET", "/").status, 200);

    // A request that never ends is cut off at its deadline.
    auto slow = open();
    WaitFor([&] { return slow->state() == QAbstractSocket::ConnectedState; }, 2000);
    slow->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    EXPECT_TRUE(closedSoon(*slow, 2000));

    // Bodies over the limit: refused by their length before they are sent,
    // or cut off as they arrive; the process never holds them.
    const struct {
        const char* what;
        QByteArray head;
        qint64 bodyBytes;
    } bodies[] = {
        {"512 MB said", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 536870912\r\n\r\n", 0},
        {"chunked without end", "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         300 * 1024},
        {"a head without end", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + QByteArray(40 * 1024, 'x'), 0},
    };
    for (const auto& b : bodies) {
        QByteArray request = b.head;
        for (qint64 sent = 0; sent < b.bodyBytes; sent += 4096) request += "1000\r\n" + QByteArray(4096, 'a') + "\r\n";
        const Answer answer = Send(server->Port(), request);
        EXPECT_TRUE(answer.status == 413 || answer.status == 431) << b.what << " " << answer.status;
        EXPECT_FALSE(answer.Error().isEmpty()) << b.what;
    }
    // Within the limits all is as before. The time a request may take to
    // arrive is not the time its answer may take: a sign-in's hash outlasts
    // a short one and is answered.
    limits.requestTimeoutMs = 100;
    server->SetLimits(limits);
    server->Apply();
    EXPECT_EQ(Login(kPassword).status, 200);
}

// The sign-in's slow hash runs beside the engine: a flood of them is refused
// beyond a few at once, and the engine answers meanwhile.
TEST_F(WebTest, SignInsAreHashedOffTheEngineThreadAndBounded)
{
    Serve();
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("password"), QStringLiteral("wrong")}}).toJson(QJsonDocument::Compact);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    std::vector<QByteArray> answers(12);
    for (std::size_t n = 0; n < answers.size(); ++n) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, [raw, &body] { raw->write(Request("POST", "/api/login", {}, body)); });
        QObject::connect(raw, &QTcpSocket::readyRead, [raw, &answers, n] { answers[n] += raw->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, server->Port());
        flood.push_back(std::move(socket));
    }
    // Ready before the flood's hashes are done: nothing of them runs here.
    QElapsedTimer asked;
    asked.start();
    const Answer page = Call("GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(WaitFor([&] { return std::all_of(answers.begin(), answers.end(), [](const QByteArray& a) { return a.contains("\r\n\r\n"); }); },
                        20000));
    int refusedAtOnce = 0, wrong = 0;
    for (const QByteArray& a : answers) {
        refusedAtOnce += a.startsWith("HTTP/1.1 429");
        wrong += a.startsWith("HTTP/1.1 401");
    }
    EXPECT_GE(refusedAtOnce, static_cast<int>(answers.size()) - WebServer::kMaxSignInsInFlight) << "beyond the bound, refused at once";
    EXPECT_GE(wrong, 1);
    EXPECT_EQ(refusedAtOnce + wrong, static_cast<int>(answers.size()));
    // A client gone before its check ended costs nothing.
    {
        QTcpSocket gone;
        gone.connectToHost(QHostAddress::LocalHost, server->Port());
        WaitFor([&] { return gone.state() == QAbstractSocket::ConnectedState; }, 2000);
        gone.write(Request("POST", "/api/login", {}, body));
        WaitFor([] { return false; }, 30);
        gone.abort();
    }
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(Login(kPassword).status, 429) << "five wrong ones from this address block it";
}

// Who may ask and how: a foreign Host (DNS rebinding) gets nothing, the API
// reads JSON said to be JSON, HEAD gets headers alone, an emergency text too
// long is refused before the bell that plays is cut.
TEST_F(WebTest, HostTypeHeadAndOverlongBroadcastsAsATable)
{
    ini.IniWriteString(WebSettings::kSection, QStringLiteral("Hosts"), QStringLiteral("bell.school.example"));
    Serve();
    const QByteArray bearer = Bearer();
    const QByteArray json = "Content-Type: application/json\r\n";
    const QString tooLong(2001, QChar(0x94C3));
    const struct {
        const char* what;
        QByteArray request;
        int status;
        bool body;
    } cases[] = {
        {"a foreign host", "GET / HTTP/1.1\r\nHost: evil.example:8417\r\nConnection: close\r\n\r\n", 421, true},
        {"a foreign host signing in",
         "POST /api/login HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
         421, true},
        {"a host named in [Web] Hosts", "GET / HTTP/1.1\r\nHost: bell.school.example:8417\r\nConnection: close\r\n\r\n", 200, true},
        {"localhost", "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 200, true},
        {"an IPv6 literal", "GET / HTTP/1.1\r\nHost: [::1]:8417\r\nConnection: close\r\n\r\n", 200, true},
        {"a sign-in as a form",
         "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 12\r\n\r\npassword=abc",
         415, true},
        {"HEAD of the page", "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 200, false},
        {"a 2001-character broadcast",
         "POST /api/emergency HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + bearer + json + "Content-Length: " +
             QByteArray::number(QJsonDocument(QJsonObject{{QStringLiteral("text"), tooLong}}).toJson(QJsonDocument::Compact).size()) +
             "\r\n\r\n" + QJsonDocument(QJsonObject{{QStringLiteral("text"), tooLong}}).toJson(QJsonDocument::Compact),
         400, true},
    };
    for (const auto& c : cases) {
        const Answer a = Send(server->Port(), c.request);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(!a.body.isEmpty(), c.body) << c.what;
        if (!c.body) {
            EXPECT_GT(a.headers.value("content-length").toInt(), 100) << c.what << ": the length a GET would have";
        }
    }
    EXPECT_FALSE(engine.EmergencyQueued()) << "the over-long broadcast started nothing";

    // Two requests sent at once on one connection are both answered, in
    // order, without the client sending more.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    const QByteArray stop = "POST /api/stop HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bearer + json + "Content-Length: 2\r\n\r\n{}";
    socket.write("GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + stop + stop + "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    EXPECT_TRUE(WaitFor([&] { return got.count("HTTP/1.1 200") == 4; }, 3000)) << got.count("HTTP/1.1 200") << " answered";
    // Connection: close is kept: the server closes after its answer.
    socket.write("GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000)) << "kept open";
    EXPECT_EQ(got.count("HTTP/1.1 200"), 5);
}

}  // namespace
