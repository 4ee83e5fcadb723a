/*
 * Test doubles for the desktop edges. A readiness probe answers from tables the test fills, a
 * notifier records what it is asked to show, and a sleep inhibitor logs holds and releases. One
 * mutex guards every member of the probe, so setters on the test thread and checks on the
 * checker's worker thread can interleave. The probe also notes each calling thread and counts
 * music checks, so a test can tell where and how often checking ran.
 */
#pragma once

#include "Notifier.h"
#include "ReadinessProbe.h"
#include "SleepInhibitor.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>

// A readiness probe answering from tables set by the test; safe to call
// from the checker's worker thread. Records the threads it was called on.
class FakeReadinessProbe final : public ReadinessProbe {
public:
    QString MusicProblem(const QString& path) override
    {
        QMutexLocker lock(&mutex_);
        threads_.insert(QThread::currentThread());
        ++musicCalls_;
        // An empty string means no problem, and that is also the answer for a path the test never
        // set.
        return music_.value(path);
    }
    QString OutputProblem() override
    {
        QMutexLocker lock(&mutex_);
        threads_.insert(QThread::currentThread());
        return output_;
    }
    // Sinks work the other way round: a name missing from the list gets a "does not exist"
    // message. By default only zone_b and zone_c exist.
    QString SinkProblem(const QString& sink) override
    {
        QMutexLocker lock(&mutex_);
        threads_.insert(QThread::currentThread());
        return sinks_.contains(sink) ? QString() : QStringLiteral("音频输出“%1”不存在").arg(sink);
    }
    void SetSinks(const QStringList& sinks)
    {
        QMutexLocker lock(&mutex_);
        sinks_ = sinks;
    }

    void SetMusicProblem(const QString& path, const QString& problem)
    {
        QMutexLocker lock(&mutex_);
        // An empty problem removes the entry, which reads the same as never setting it.
        if (problem.isEmpty())
            music_.remove(path);
        else
            music_.insert(path, problem);
    }
    void SetOutputProblem(const QString& problem)
    {
        QMutexLocker lock(&mutex_);
        output_ = problem;
    }
    // Returns a copy taken under the lock, so the test can read it while the worker keeps calling.
    QSet<QThread*> Threads()
    {
        QMutexLocker lock(&mutex_);
        return threads_;
    }
    int MusicCalls()
    {
        QMutexLocker lock(&mutex_);
        return musicCalls_;
    }

private:
    QMutex mutex_;
    QHash<QString, QString> music_;
    QString output_;
    QStringList sinks_{QStringLiteral("zone_b"), QStringLiteral("zone_c")};
    QSet<QThread*> threads_;
    int musicCalls_ = 0;
};

// Keeps every notification as "title|text".
class FakeNotifier final : public Notifier {
public:
    void Notify(const QString& title, const QString& text) override { sent << title + QLatin1Char('|') + text; }
    QStringList sent;
};

// A sleep lock that logs "hold <why>" and "release"; `refuse` makes the
// system say no.
class FakeInhibitor final : public SleepInhibitor {
public:
    // With `refuse` set, the hold is still logged but Held stays false, as when the system
    // declines.
    void Hold(const QString& why) override
    {
        calls << QStringLiteral("hold ") + why;
        held_ = !refuse;
    }
    void Release() override
    {
        calls << QStringLiteral("release");
        held_ = false;
    }
    bool Held() const override { return held_; }

    bool refuse = false;
    QStringList calls;

private:
    bool held_ = false;
};
