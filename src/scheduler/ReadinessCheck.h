#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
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
// bells' seconds have passed. The probe runs on a worker thread: the UI
// thread only hands over the work and takes back the answers, in time that
// grows with the number of problem files, not with the number of bells.
class ReadinessCheck : public QObject {
    Q_OBJECT
public:
    ReadinessCheck(ReadinessProbe& probe, NextBellFinder& bells, const Clock& clock);
    ~ReadinessCheck() override;

    // Every bell of today and tomorrow, and the output.
    void CheckAll();
    // Once a second: the bells coming within kLookAheadMs, the rechecks.
    void Tick();

    // The problems now, soonest first: the output's alone, then for each
    // problem file "HH:mm:ss 计划名：问题" of the soonest bell that plays it.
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
    // The output's own problem changed; empty when the output is back.
    void OutputChanged(const QString& problem);

public:
    struct Bell {
        QDateTime at;
        QString name;
        QString music;
    };

private:
    struct Request {
        std::vector<Bell> bells;   // bells to look at
        QStringList recheck;       // problem files to look at again
        bool output = false;
    };
    // What the worker found, by file: the problem ("" when the file is
    // fine) and the bells that play a problem file, soonest first.
    struct Answer {
        QHash<QString, QString> problems;
        QHash<QString, std::vector<Bell>> bellsOf;
        bool outputChecked = false;
        QString outputProblem;
    };
    struct FileProblem {
        QString problem;
        std::vector<Bell> bells;  // soonest first
    };
    void Send(Request request);
    void Answered(const Answer& answer);
    // The soonest problem as shown, or empty.
    QString First() const;
    static QString Text(const Bell& bell, const QString& problem);

    ReadinessProbe& probe_;
    NextBellFinder& finder_;
    const Clock& clock_;
    QThread worker_;
    QObject* inWorker_ = nullptr;  // lives in worker_; runs the probe
    int pending_ = 0;
    std::optional<QDateTime> lookedUpTo_;  // bells up to here were handed over
    qint64 lastRecheckMs_ = 0;
    QHash<QString, FileProblem> files_;  // by music file
    QString outputProblem_;
    QString shownFirst_;
};
