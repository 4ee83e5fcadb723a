// Telling a person: each topic's turn to bad and back told once, whatever
// repeats between; messages that fail tried again; and the real sender's
// mail (STARTTLS, to a local aiosmtpd) and webhook (to a local listener).
#include "AlertCenter.h"
#include "CurlAlertSender.h"
#include "FailureNotices.h"
#include "IniHelper.h"
#include "ManualClock.h"
#include "SmtpSink.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Answers each message at once: `error` for mail, `hookError` for the
// webhook (empty: sent).
class FakeAlertSender final : public AlertSender {
public:
    // Records the subject, then collects one error string per configured way, mail first, then
    // webhook. Clearing empty strings means a way that succeeded adds nothing, so a fully sent
    // message answers with an empty string; two failures are joined with "；".
    void Send(const AlertSettings& settings, const Message& message, Done done) override
    {
        sent << message.subject;
        QStringList errors;
        if (settings.Mail()) {
            ways << QStringLiteral("mail");
            errors << error;
        }
        if (!settings.webhook.isEmpty()) {
            ways << QStringLiteral("webhook");
            errors << hookError;
        }
        errors.removeAll(QString());
        if (hold) {
            // The joined error is captured now, so changing `error` or `hookError` before the test
            // releases the held answer does not change it.
            held << [done, error = errors.join(QStringLiteral("；"))] { done(error); };
            return;
        }
        // `done` may be empty, so it is only called when set.
        if (done) done(errors.join(QStringLiteral("；")));
    }
    QStringList sent, ways;
    QString error, hookError;
    bool hold = false;  // answers kept in `held` until the test gives them
    QList<std::function<void()>> held;
};

// Polls `done` and lets the event loop run up to 20 ms between checks, so socket and queued work
// can deliver the answer. It returns false once more than `ms` milliseconds have passed without
// `done` becoming true.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer took;
    took.start();
    while (!done()) {
        if (took.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Members are built in declaration order. `notices` needs `clock` and `db.boxes`, and `alerts`
// needs `clock`, `sender` and `notices`, so `alerts` must stay declared last.
class AlertCenterTest : public ::testing::Test {
protected:
    TestDatabase db;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0))};
    FailureNotices notices{clock, db.boxes};
    FakeAlertSender sender;
    AlertCenter alerts{clock, &sender, notices};

    // Mail only, with no webhook, so the fake reports each message as "mail". The name 教学楼 is what
    // appears as 【教学楼】 at the head of every subject below.
    void SetUp() override
    {
        AlertSettings settings;
        settings.mailTo = QStringList{QStringLiteral("office@school.cn")};
        settings.smtpUrl = QStringLiteral("smtp://127.0.0.1:25");
        settings.name = QStringLiteral("教学楼");
        alerts.SetSettings(settings);
    }
};

TEST_F(AlertCenterTest, EachTopicIsToldOnceWhenItTurnsBadAndOnceWhenItRecoversAsATable)
{
    // Each step pairs one action with the exact subjects it alone should send; an empty `told`
    // means the step must stay silent.
    struct Step {
        const char* what;
        std::function<void(AlertCenter&)> act;
        QStringList told;  // the subjects this step sends
    };
    const Step steps[] = {
        {"a bell missed", [](AlertCenter& a) { a.Ran(QStringLiteral("08:00:00 第一节上课"), QStringLiteral("已错过"), QStringLiteral("程序未运行")); },
         {QStringLiteral("【教学楼】铃声异常：08:00:00 第一节上课 已错过（程序未运行）")}},
        {"another bell fails while bells are bad: nothing new",
         [](AlertCenter& a) { a.Ran(QStringLiteral("08:45:00 第一节下课"), QStringLiteral("播放失败")); }, {}},
        {"a bell stopped by hand says nothing", [](AlertCenter& a) { a.Ran(QStringLiteral("08:50:00 眼保健操"), QStringLiteral("用户终止播放")); }, {}},
        {"the output gone", [](AlertCenter& a) { a.Set(QStringLiteral("output"), QStringLiteral("没有默认音频输出")); },
         {QStringLiteral("【教学楼】音频输出异常：没有默认音频输出")}},
        {"the output's problem worded otherwise: the same state",
         [](AlertCenter& a) { a.Set(QStringLiteral("output"), QStringLiteral("声音服务器未运行")); }, {}},
        {"a bell plays: bells recover", [](AlertCenter& a) { a.Ran(QStringLiteral("09:00:00 第二节上课"), QStringLiteral("成功完成")); },
         {QStringLiteral("【教学楼】铃声已恢复正常")}},
        {"and play again: nothing", [](AlertCenter& a) { a.Ran(QStringLiteral("09:45:00 第二节下课"), QStringLiteral("成功完成")); }, {}},
        {"the output back", [](AlertCenter& a) { a.Set(QStringLiteral("output"), QString()); }, {QStringLiteral("【教学楼】音频输出已恢复正常")}},
        {"the clock unsynchronised", [](AlertCenter& a) { a.Set(QStringLiteral("clock"), QStringLiteral("系统时钟未与网络时间同步（NTP）")); },
         {QStringLiteral("【教学楼】系统时钟异常：系统时钟未与网络时间同步（NTP）")}},
        {"next year's holidays missing", [](AlertCenter& a) { a.Set(QStringLiteral("holidays"), QStringLiteral("尚未录入 2027 年的节假日")); },
         {QStringLiteral("【教学楼】节假日异常：尚未录入 2027 年的节假日")}},
        {"the clock synchronised again", [](AlertCenter& a) { a.Set(QStringLiteral("clock"), QString()); },
         {QStringLiteral("【教学楼】系统时钟已恢复正常")}},
    };
    // `sent` is cleared before each action, so each comparison covers only that step's messages.
    for (const Step& step : steps) {
        sender.sent.clear();
        step.act(alerts);
        EXPECT_EQ(sender.sent, step.told) << step.what;
    }
    // Holidays were never cleared in the table, so that problem is still held after it.
    EXPECT_EQ(alerts.Problem(QStringLiteral("holidays")), QStringLiteral("尚未录入 2027 年的节假日"));
    // Nobody set to be told, then someone: what is bad now is told once.
    const AlertSettings set = alerts.Settings();
    // Clearing the settings and then setting the same ones twice gives exactly one message.
    // Output, clock and bells had recovered by then, so only holidays is told again. The second
    // identical `SetSettings` sends nothing more.
    alerts.SetSettings(AlertSettings{});
    sender.sent.clear();
    alerts.SetSettings(set);
    alerts.SetSettings(set);
    EXPECT_EQ(sender.sent, QStringList({QStringLiteral("【教学楼】节假日异常：尚未录入 2027 年的节假日")}));
}

TEST_F(AlertCenterTest, AMessageThatCannotBeSentIsTriedAgainAMinuteLaterThreeTimesAtMost)
{
    // Every mail now fails, and the failure shows at once in the notices' status text.
    sender.error = QStringLiteral("邮件发送失败：Connection refused");
    alerts.Set(QStringLiteral("output"), QStringLiteral("没有默认音频输出"));
    EXPECT_EQ(notices.StatusText(), QStringLiteral("⚠ 报警消息发送失败：邮件发送失败：Connection refused"));
    // Moves the clock in one-second steps with a `Tick` after each; for example, `tickFor(59000)`
    // is 59 ticks, ending 59 s after the first attempt.
    const auto tickFor = [&](qint64 ms) {
        for (qint64 t = 0; t < ms; t += 1000) {
            clock.Advance(1000);
            alerts.Tick();
        }
    };
    // At 59 s there is still only the first attempt; the 60th second brings the first retry.
    tickFor(59000);
    EXPECT_EQ(sender.sent.size(), 1);
    tickFor(1000);
    EXPECT_EQ(sender.sent.size(), 2);
    // Ten more minutes is far past any further retry, so the count stopping at `kTries` shows the
    // attempts are capped.
    tickFor(10 * 60000);
    EXPECT_EQ(sender.sent.size(), AlertCenter::kTries);
    // Sent at last (a later change): the warning leaves.
    sender.error.clear();
    alerts.Set(QStringLiteral("output"), QString());
    EXPECT_EQ(sender.sent.size(), AlertCenter::kTries + 1);
    EXPECT_EQ(notices.StatusText(), QString());
}

// Mail succeeds and only the webhook fails. In the expected `ways`, mail appears once and the
// webhook three times, so retries go out on the failed way alone. The warning names only the
// webhook's error.
TEST_F(AlertCenterTest, MailThatWentIsNotSentAgainWhenOnlyTheWebhookFailed)
{
    AlertSettings settings = alerts.Settings();
    settings.webhook = QStringLiteral("http://127.0.0.1:9/hook");
    alerts.SetSettings(settings);
    sender.hookError = QStringLiteral("网络回调失败：Connection refused");
    alerts.Set(QStringLiteral("output"), QStringLiteral("没有默认音频输出"));
    for (int second = 0; second < 10 * 60; ++second) {
        clock.Advance(1000);
        alerts.Tick();
    }
    EXPECT_EQ(sender.ways, QStringList({QStringLiteral("mail"), QStringLiteral("webhook"), QStringLiteral("webhook"), QStringLiteral("webhook")}));
    EXPECT_EQ(notices.StatusText(), QStringLiteral("⚠ 报警消息发送失败：网络回调失败：Connection refused"));
}

// With `hold` set, the first test stays unanswered. A second test asked for meanwhile is answered
// immediately with the busy message and never reaches the sender, so only one answer is held.
TEST_F(AlertCenterTest, ATestAskedForWhileOneIsUnderWayIsAnsweredAtOnceAndSendsNothing)
{
    sender.hold = true;
    QStringList answers;
    alerts.SendTest([&](const QString& error) { answers << QStringLiteral("1:") + error; });
    alerts.SendTest([&](const QString& error) { answers << QStringLiteral("2:") + error; });
    EXPECT_EQ(answers, QStringList({QStringLiteral("2:上一条测试消息还在发送")}));
    ASSERT_EQ(sender.held.size(), 1);
    // Releasing the first answer ends that test, so the third request is sent and held in turn. In
    // all, two tests reached the sender, and the first answered "1:" with an empty error.
    sender.held.takeFirst()();
    alerts.SendTest([&](const QString& error) { answers << QStringLiteral("3:") + error; });
    sender.held.takeFirst()();
    EXPECT_EQ(answers, QStringList({QStringLiteral("2:上一条测试消息还在发送"), QStringLiteral("1:"), QStringLiteral("3:")}));
    EXPECT_EQ(sender.sent.size(), 2);
}

TEST_F(AlertCenterTest, TheDailySummaryGoesOnceAtItsTimeAndATestWithoutAddressesSaysWhy)
{
    AlertSettings settings = alerts.Settings();
    settings.summaryAt = QTime(17, 30);
    alerts.SetSettings(settings);
    alerts.SetSummary([] { return QStringLiteral("2026-12-14 的铃声：成功完成 16 次"); });
    // The ticks run from 17:29:58 to 17:30:59, crossing the summary time once, and exactly one
    // summary is sent for that date.
    for (clock.Set(QDateTime(QDate(2026, 12, 14), QTime(17, 29, 58))); clock.Now().time() < QTime(17, 31); clock.Advance(1000)) alerts.Tick();
    EXPECT_EQ(sender.sent, QStringList({QStringLiteral("【教学楼】每日小结 2026-12-14")}));
    // A start after the hour sends none for that day.
    sender.sent.clear();
    // Starting at 18:45, already past the summary time, ticking for a minute sends no summary for
    // 12-15.
    for (clock.Set(QDateTime(QDate(2026, 12, 15), QTime(18, 45))); clock.Now().time() < QTime(18, 46); clock.Advance(1000)) alerts.Tick();
    EXPECT_TRUE(sender.sent.isEmpty());

    // With no recipients and no webhook, `SendTest` answers synchronously with the reason and
    // never calls the sender.
    alerts.SetSettings(AlertSettings{});
    QString answered = QStringLiteral("not yet");
    alerts.SendTest([&](const QString& error) { answered = error; });
    EXPECT_EQ(answered, QStringLiteral("未设置收件人或网络回调地址（Config.ini [Alert]）"));
    EXPECT_TRUE(sender.sent.isEmpty());
}

// A local HTTP listener: answers each POST with `status`, keeps its body.
class HookListener {
public:
    // Port 0 lets the system pick a free port, which `Url` reports. Each connection gets its own
    // heap buffer, which is deleted once a full request has been answered.
    explicit HookListener(int status) : status_(status)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            auto* got = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, got] {
                *got += socket->readAll();
                // Nothing is parsed until the blank line ending the headers has arrived.
                const qsizetype head = got->indexOf("\r\n\r\n");
                if (head < 0) return;
                // The search is made on a lowercased copy so any header capitalisation matches.
                // Lowercasing ASCII keeps every offset, so positions found there index `got`
                // directly.
                const qsizetype lengthAt = got->toLower().indexOf("content-length:");
                // The 15 skipped bytes are "content-length:". For example, "Content-Length:
                // 42\r\n" yields " 42", which trims to 42.
                const int length = got->mid(lengthAt + 15, got->indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
                // The body must be complete: with the header end at offset 100 and length 42, at
                // least 100 + 4 + 42 = 146 bytes are needed, so a body split over reads waits for
                // more.
                if (got->size() < head + 4 + length) return;
                bodies << got->mid(head + 4, length);
                socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                delete got;
            });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/hook").arg(server_.serverPort()); }
    QList<QByteArray> bodies;

private:
    int status_;
    QTcpServer server_;
};

// Each case gets a fresh mail sink and listener. A listener is created even when `hookStatus` is
// 0, but it is then never given to the sender.
TEST(CurlAlertSender, MailGoesOnlyOverTlsAndWebhooksPostJsonAsATable)
{
    struct Case {
        const char* what;
        SmtpSink::Mode mail;
        int hookStatus;  // 0: no webhook
        QString error;   // a part of the answer; empty: sent
    } cases[] = {
        {"a mail server that takes it", SmtpSink::Mode::Accept, 0, QString()},
        {"a mail server that refuses the recipient", SmtpSink::Mode::Refuse, 0, QStringLiteral("邮件发送失败：")},
        {"a mail server without STARTTLS: nothing in the clear", SmtpSink::Mode::NoTls, 0, QStringLiteral("邮件发送失败：")},
        {"mail and a webhook that takes it", SmtpSink::Mode::Accept, 200, QString()},
        {"a webhook that fails", SmtpSink::Mode::Accept, 500, QStringLiteral("网络回调失败：HTTP 500")},
    };
    for (const Case& c : cases) {
        SmtpSink smtp(c.mail);
        ASSERT_TRUE(smtp.Running()) << c.what;
        HookListener hook(c.hookStatus);
        AlertSettings settings;
        settings.mailTo = QStringList{QStringLiteral("office@school.cn"), QStringLiteral("it@school.cn")};
        settings.mailFrom = QStringLiteral("bell@school.cn");
        settings.smtpUrl = smtp.Url();
        // The sink's CA file lets the sender verify the sink's certificate during STARTTLS.
        settings.caFile = smtp.CaFile();
        settings.name = QStringLiteral("教学楼");
        if (c.hookStatus) settings.webhook = hook.Url();
        CurlAlertSender sender;
        QStringList answers;
        // The first, second and fourth fields come back in the webhook JSON as topic, state and
        // text. The third is the mail's subject.
        sender.Send(settings, {QStringLiteral("bell"), QStringLiteral("problem"), QStringLiteral("【教学楼】铃声异常：08:00:00 第一节上课 已错过"),
                               QStringLiteral("第一行\n第二行"), QDateTime(QDate(2026, 12, 14), QTime(8, 0, 5))},
                    [&](const QString& error) { answers << error; });
        // Real network transfers answer asynchronously, so the test pumps events for up to 30 s
        // before any answer is read.
        ASSERT_TRUE(WaitFor([&] { return !answers.isEmpty(); }, 30000)) << c.what;
        if (c.error.isEmpty()) {
            EXPECT_EQ(answers.first(), QString()) << c.what;
            ASSERT_EQ(smtp.Subjects(), QStringList({QStringLiteral("【教学楼】铃声异常：08:00:00 第一节上课 已错过")})) << c.what;
            // The sink's headers record the envelope recipients, both addresses in order, and
            // whether the mail came over TLS.
            EXPECT_TRUE(smtp.Mails().first().startsWith(QStringLiteral("X-Envelope-To: office@school.cn,it@school.cn\r\nX-Was-TLS: yes"))) << c.what;
            EXPECT_EQ(smtp.Body(0), QStringLiteral("第一行\n第二行")) << c.what;
        } else {
            EXPECT_TRUE(answers.first().contains(c.error)) << c.what << ": " << answers.first().toStdString();
            // Only a refusing or plaintext-only server must have stored nothing; in the
            // webhook-500 case the mail itself is accepted.
            if (c.mail != SmtpSink::Mode::Accept) {
                EXPECT_TRUE(smtp.Mails().isEmpty()) << c.what;
            }
        }
        if (c.hookStatus) {
            ASSERT_EQ(hook.bodies.size(), 1) << c.what;
            const QJsonObject json = QJsonDocument::fromJson(hook.bodies.first()).object();
            EXPECT_EQ(json.value(QStringLiteral("from")).toString(), QStringLiteral("教学楼"));
            EXPECT_EQ(json.value(QStringLiteral("topic")).toString(), QStringLiteral("bell"));
            EXPECT_EQ(json.value(QStringLiteral("state")).toString(), QStringLiteral("problem"));
            EXPECT_EQ(json.value(QStringLiteral("text")).toString(), QStringLiteral("第一行\n第二行"));
        }
    }
}

// A mail server that takes the connection and never answers: the program's
// end cuts the transfer off instead of waiting out its 20-s timeout.
TEST(CurlAlertSender, AnEndNeverWaitsForAMailServerThatDoesNotAnswer)
{
    // The server accepts connections at the TCP level but never reads or writes, so the SMTP
    // greeting never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    AlertSettings settings;
    settings.mailTo = QStringList{QStringLiteral("office@school.cn")};
    settings.mailFrom = settings.mailTo.first();
    settings.smtpUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(silent.serverPort());
    bool answered = false;
    QElapsedTimer took;
    {
        CurlAlertSender sender;
        sender.Send(settings, {QStringLiteral("test"), QStringLiteral("test"), QStringLiteral("测试"), QStringLiteral("正文"), QDateTime::currentDateTime()},
                    [&](const QString&) { answered = true; });
        ASSERT_TRUE(WaitFor([&] { return silent.hasPendingConnections(); }, 5000));
        took.start();
    }
    // The destruction must take under a quarter of the sender's timeout, which is 5 s for a 20-s
    // timeout.
    EXPECT_LT(took.elapsed(), CurlAlertSender::kTimeoutSeconds * 1000 / 4);
    // Events are run once more so that any answer queued during the destruction would have arrived
    // before `answered` is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered) << "nobody is told after the sender has gone";
}

TEST(AlertSettings, AddressesAndTimesNotTakenAsWrittenAreNamed)
{
    TestDatabase db;
    IniHelper ini{db.ProgramDir()};
    // One good address and one word that is not an address, a server with no scheme, a non-HTTP
    // webhook, and a time in words.
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("MailTo"), QStringLiteral("office@school.cn; 教务处"));
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("SmtpUrl"), QStringLiteral("mail.school.cn"));
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("Webhook"), QStringLiteral("ftp://x"));
    ini.IniWriteString(QStringLiteral("Alert"), QStringLiteral("SummaryTime"), QStringLiteral("下午五点"));
    // The valid address survives while the bad one is dropped. No way to send is usable, and the
    // problems come in the order of the keys: MailTo, SmtpUrl, Webhook, SummaryTime.
    const AlertSettings settings = AlertSettings::Load(ini);
    EXPECT_EQ(settings.mailTo, QStringList({QStringLiteral("office@school.cn")}));
    EXPECT_FALSE(settings.Any());
    EXPECT_EQ(settings.problems, QStringList({QStringLiteral("[Alert] MailTo 中的“教务处”不是邮件地址"),
                                              QStringLiteral("[Alert] SmtpUrl“mail.school.cn”应为 smtp://服务器:端口"),
                                              QStringLiteral("[Alert] Webhook“ftp://x”应为 http:// 或 https:// 地址"),
                                              QStringLiteral("[Alert] SummaryTime“下午五点”不是时间（如 17:30）")}));
}

}  // namespace
