#pragma once

#include "AlertSender.h"
#include "AlertSettings.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class Clock;
class FailureNotices;

// Tells a person, by mail and/or webhook, when something keeps a bell from
// being heard: one message when a topic turns bad and one when it recovers,
// never one per second or per repeat while it stays bad. Topics:
//   "bell"      a bell 播放失败 or 已错过 (recovers when a bell plays)
//   "output"    the sound output gone
//   "clock"     the clock not synchronised
//   "holidays"  next year's holidays not entered by 1 December
// Mail and the webhook go out apart: one that could not be sent is tried
// again a minute later, up to kTries times, without sending the other
// twice, and the failure is in the status line meanwhile. Sending
// happens on the sender's own thread; here only the states are kept.
class AlertCenter : public QObject {
    Q_OBJECT
public:
    AlertCenter(const Clock& clock, AlertSender* sender, FailureNotices& notices);

    // Problems that began while nobody was set to be told are told once
    // someone is.
    void SetSettings(AlertSettings settings);
    const AlertSettings& Settings() const { return settings_; }
    // The topic's state now: its problem, or empty when it is fine.
    void Set(const QString& topic, const QString& problem);
    QString Problem(const QString& topic) const { return problems_.value(topic); }
    // A run ("HH:mm:ss 计划名") ended with `outcome` (成功完成, 播放失败,
    // 已错过, …) and why, for a failure.
    void Ran(const QString& what, const QString& outcome, const QString& note = {});
    // The body of the daily summary, asked for when it is due.
    void SetSummary(std::function<QString()> summary) { summary_ = std::move(summary); }
    // Once a second: the daily summary, messages to try again.
    void Tick();
    // 发送测试消息: a message now, its outcome in the status line and in
    // `done` (empty: sent). One at a time: asked again while one is under
    // way, it answers so at once (a client cannot pile up transfers).
    void SendTest(std::function<void(const QString& error)> done = {});

    static constexpr int kTries = 3;
    static constexpr qint64 kRetryMs = 60000;

signals:
    // A message went out (or, with an error, finally failed).
    void Sent(const AlertSender::Message& message, const QString& error);

private:
    struct Pending {
        AlertSettings settings;  // the ways still to send it by
        QString way;             // "mail", "webhook", or "" for both (a test)
        AlertSender::Message message;
        int tries = 0;
        qint64 dueMs = 0;  // monotonic
        std::function<void(const QString&)> done;
    };
    void Queue(const QString& topic, const QString& state, const QString& subject, const QString& body,
               std::function<void(const QString&)> done = {});
    void Deliver(Pending pending);
    static QString TopicWords(const QString& topic);
    void Announce(const QString& topic, const QString& problem);

    const Clock& clock_;
    AlertSender* sender_;
    FailureNotices& notices_;
    AlertSettings settings_;
    QHash<QString, QString> problems_;
    std::function<QString()> summary_;
    QDate summarised_;
    std::vector<Pending> retry_;
    bool testing_ = false;
};
