/*
 * Keeps the current problem of each topic and turns changes of state into alert messages. It also
 * sends a daily summary and test messages. Set stores a topic's problem and queues a message only
 * when the topic goes from fine to bad or back. Queue splits a message into one Pending per way
 * (mail or webhook), and Deliver hands it to the AlertSender. A failed Pending goes into retry_
 * with a monotonic due time, and Tick sends it again. Outcomes go to FailureNotices under "alert"
 * or "alert:" plus the way, and Sent fires on success or on final failure.
 */
#include "AlertCenter.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FailureNotices.h"
#include "Words.h"

#include <QPointer>

AlertCenter::AlertCenter(const Clock& clock, AlertSender* sender, FailureNotices& notices)
    : clock_(clock), sender_(sender), notices_(notices)
{
}

// Stored problems are announced only when the settings go from no recipient to some recipient.
// Queue drops messages while nobody is set, so a "clock" problem raised then is told at this
// point.
void AlertCenter::SetSettings(AlertSettings settings)
{
    const bool told = settings_.Any();
    settings_ = std::move(settings);
    if (told || !settings_.Any()) return;
    for (auto it = problems_.cbegin(); it != problems_.cend(); ++it) Announce(it.key(), it.value());
}

void AlertCenter::Announce(const QString& topic, const QString& problem)
{
    Queue(topic, QStringLiteral("problem"), QStringLiteral("【%1】%2异常：%3").arg(settings_.name, TopicWords(topic), problem),
          QStringLiteral("%1\n\n%2\n\n恢复正常后会再发一条消息。").arg(DateTimeText::MomentText(clock_.Now()), problem));
}

// Any other topic is shown by its own key.
QString AlertCenter::TopicWords(const QString& topic)
{
    if (topic == QLatin1String("bell")) return QStringLiteral("铃声");
    if (topic == QLatin1String("output")) return QStringLiteral("音频输出");
    if (topic == QLatin1String("clock")) return QStringLiteral("系统时钟");
    if (topic == QLatin1String("holidays")) return QStringLiteral("节假日");
    return topic;
}

void AlertCenter::Set(const QString& topic, const QString& problem)
{
    const QString was = problems_.value(topic);
    if (problem.isEmpty()) problems_.remove(topic);
    else problems_.insert(topic, problem);
    // Only emptiness is compared. Replacing one problem text with another stores the new text
    // silently. Clearing the problem later sends the recovery message, which quotes the last
    // stored text.
    if (was.isEmpty() == problem.isEmpty()) return;  // the same state: said already
    if (!problem.isEmpty())
        Announce(topic, problem);
    else
        Queue(topic, QStringLiteral("recovered"), QStringLiteral("【%1】%2已恢复正常").arg(settings_.name, TopicWords(topic)),
              QStringLiteral("%1\n\n%2已恢复正常（之前：%3）。").arg(DateTimeText::MomentText(clock_.Now()), TopicWords(topic), was));
}

// Outcomes other than failed, missed or done leave the "bell" topic unchanged. A note is appended
// in full-width parentheses.
void AlertCenter::Ran(const QString& what, const QString& outcome, const QString& note)
{
    if (outcome == Status::PlayFailed || outcome == Status::Missed)
        Set(QStringLiteral("bell"), QStringLiteral("%1 %2").arg(what, outcome) + (note.isEmpty() ? QString() : QStringLiteral("（%1）").arg(note)));
    else if (outcome == Status::Done)
        Set(QStringLiteral("bell"), QString());
}

void AlertCenter::Tick()
{
    const QDateTime now = clock_.Now();
    // The summary goes once per date, and only within the hour after summaryAt; with 18:00, ticks
    // from 18:00:00 to 18:59:59 qualify. A day with no tick in that hour gets no summary.
    if (settings_.summaryAt.isValid() && summary_ && summarised_ != now.date() && now.time() >= settings_.summaryAt &&
        now.time() < settings_.summaryAt.addSecs(3600)) {
        summarised_ = now.date();
        Queue(QStringLiteral("summary"), QStringLiteral("summary"),
              QStringLiteral("【%1】每日小结 %2").arg(settings_.name, DateTimeText::DateText(now.date())), summary_());
    }
    const qint64 monotonic = clock_.MonotonicMs();
    // Due entries are moved out before sending, because a failed send's callback appends to
    // retry_.
    std::vector<Pending> due;
    for (auto it = retry_.begin(); it != retry_.end();) {
        if (it->dueMs <= monotonic) {
            due.push_back(std::move(*it));
            it = retry_.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& pending : due) Deliver(std::move(pending));
}

void AlertCenter::SendTest(std::function<void(const QString&)> done)
{
    // The wrapper below clears testing_ before the caller's callback runs, so that callback may
    // start another test.
    if (testing_) {
        if (done) done(QStringLiteral("上一条测试消息还在发送"));
        return;
    }
    testing_ = true;
    done = [this, done = std::move(done)](const QString& error) {
        testing_ = false;
        if (done) done(error);
    };
    Queue(QStringLiteral("test"), QStringLiteral("test"), QStringLiteral("【%1】测试消息").arg(settings_.name),
          QStringLiteral("%1\n\n这是一条测试消息：铃声出问题时，会这样通知您。").arg(DateTimeText::MomentText(clock_.Now())),
          std::move(done));
}

void AlertCenter::Queue(const QString& topic, const QString& state, const QString& subject, const QString& body,
                        std::function<void(const QString&)> done)
{
    const bool test = topic == QLatin1String("test");
    // Without a sender or a recipient every message is dropped. Only a test says so, in the status
    // line and through done.
    if (!sender_ || !settings_.Any()) {
        if (test) {
            const QString why = QStringLiteral("未设置收件人或网络回调地址（Config.ini [Alert]）");
            notices_.Warn(QStringLiteral("alert"), QStringLiteral("测试消息未发送：") + why);
            if (done) done(why);
        }
        return;
    }
    const AlertSender::Message message{topic, state, subject, body, clock_.Now()};
    if (test) {
        // Once, both ways, one answer.
        Deliver({settings_, QString(), message, kTries - 1, 0, std::move(done)});
        return;
    }
    // Each way gets its own Pending with the other way cleared, so a retry resends only the way
    // that failed.
    if (settings_.Mail()) {
        AlertSettings mail = settings_;
        mail.webhook.clear();
        Deliver({mail, QStringLiteral("mail"), message, 0, 0, {}});
    }
    if (!settings_.webhook.isEmpty()) {
        AlertSettings hook = settings_;
        hook.mailTo.clear();
        Deliver({hook, QStringLiteral("webhook"), message, 0, 0, {}});
    }
}

// tries is counted before sending. With kTries 3, a failure on the first or second try is queued
// for kRetryMs later, and only the third failure reaches done and Sent. QPointer makes a callback
// that arrives after this object is destroyed do nothing.
void AlertCenter::Deliver(Pending pending)
{
    ++pending.tries;
    QPointer<AlertCenter> self(this);
    const AlertSender::Message message = pending.message;
    const AlertSettings settings = pending.settings;
    sender_->Send(settings, message, [self, pending](const QString& error) mutable {
        if (!self) return;
        const bool test = pending.message.topic == QLatin1String("test");
        const QString topic = test ? QStringLiteral("alert") : QStringLiteral("alert:") + pending.way;
        if (error.isEmpty()) {
            if (test) self->notices_.Tell(topic, QStringLiteral("测试消息已发送"));
            else self->notices_.Clear(topic);
        } else {
            self->notices_.Warn(topic, (test ? QStringLiteral("测试消息发送失败：") : QStringLiteral("报警消息发送失败：")) + error);
            if (pending.tries < kTries) {
                pending.dueMs = self->clock_.MonotonicMs() + kRetryMs;
                self->retry_.push_back(std::move(pending));
                return;
            }
        }
        if (pending.done) pending.done(error);
        emit self->Sent(pending.message, error);
    });
}
