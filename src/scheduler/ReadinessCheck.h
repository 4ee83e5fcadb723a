#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <optional>
#include <vector>

class Clock;
class NextBellFinder;
class ReadinessProbe;

// Finds what would keep a bell from being heard before its second comes:
// a music file that is missing or does not decode, no sound server or no
// default output. It looks once at start (every bell of today and tomorrow)
// and again when a bell is kLookAheadMs away; problems found are looked at
// again every kRecheckMs and leave as soon as they are fixed, or when their
// bell's second has passed. The probe runs on a worker thread: the UI
// thread only hands over the paths and takes back the answers.
class ReadinessCheck : public QObject {
    Q_OBJECT
public:
    ReadinessCheck(ReadinessProbe& probe, NextBellFinder& bells, const Clock& clock);
    ~ReadinessCheck() override;

    // Every bell of today and tomorrow, and the output.
    void CheckAll();
    // Once a second: the bells coming within kLookAheadMs, the rechecks.
    void Tick();

    // The problems now, each as "HH:mm:ss 计划名：问题" (the output's as the
    // problem alone), the soonest bell first.
    QStringList Problems() const;
    // True while an answer of the worker is still to come.
    bool Busy() const { return pending_ > 0; }

    static constexpr qint64 kLookAheadMs = 60000;
    static constexpr qint64 kRecheckMs = 10000;

signals:
    // The problems changed; `first` is the soonest one, empty when none.
    void Changed(const QString& first);
    // A problem that was not there before.
    void Found(const QString& problem);

private:
    struct Bell {
        QDateTime at;
        QString name;
        QString music;
    };
    struct Request {
        std::vector<Bell> bells;
        bool output = false;
    };
    // What the worker found: the bells with a problem, the files that were
    // fine, and the output's problem when it was looked at.
    struct Answer {
        std::vector<std::pair<Bell, QString>> problems;
        QSet<QString> fineMusic;
        bool outputChecked = false;
        QString outputProblem;
    };
    void Send(Request request);
    // On the UI thread: the work is in proportion to the problems, not to
    // the bells looked at.
    void Answered(const Answer& answer);
    void Publish();
    static QString Key(const Bell& bell);

    ReadinessProbe& probe_;
    NextBellFinder& finder_;
    const Clock& clock_;
    QThread worker_;
    QObject* inWorker_ = nullptr;  // lives in worker_; runs the probe
    int pending_ = 0;
    std::optional<QDateTime> lookedUpTo_;  // bells up to here were handed over
    qint64 lastRecheckMs_ = 0;
    QHash<QString, std::pair<Bell, QString>> problems_;  // by bell: the bell and its problem
    QString outputProblem_;
    QString shownFirst_;
};
