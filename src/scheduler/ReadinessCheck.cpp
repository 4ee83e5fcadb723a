#include "ReadinessCheck.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "ReadinessProbe.h"
#include "WeekSchedule.h"

#include <QMetaObject>
#include <QSet>
#include <algorithm>

ReadinessCheck::ReadinessCheck(ReadinessProbe& probe, NextBellFinder& bells, const Clock& clock)
    : probe_(probe), finder_(bells), clock_(clock)
{
    worker_.setObjectName(QStringLiteral("readiness"));
    inWorker_ = new QObject;
    inWorker_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, inWorker_, &QObject::deleteLater);
    worker_.start(QThread::LowPriority);
}

ReadinessCheck::~ReadinessCheck()
{
    worker_.quit();
    worker_.wait();
}

QString ReadinessCheck::Key(const Bell& bell)
{
    return bell.at.toString(Qt::ISODate) + QChar(0x1F) + bell.name + QChar(0x1F) + bell.music;
}

void ReadinessCheck::CheckAll()
{
    const QDateTime now = clock_.Now();
    Request request;
    for (const auto& bell : finder_.Between(now, now, QDateTime(now.date().addDays(2), QTime(0, 0))))
        request.bells.push_back({bell.at, bell.name, bell.music});
    request.output = true;
    lookedUpTo_ = now.addMSecs(kLookAheadMs);
    lastRecheckMs_ = clock_.MonotonicMs();
    Send(std::move(request));
}

void ReadinessCheck::Tick()
{
    const QDateTime now = clock_.Now();
    // A bell whose second has passed has rung or failed: the run log tells.
    bool dropped = false;
    for (auto it = problems_.begin(); it != problems_.end();) {
        if (it->first.at <= now) {
            it = problems_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (dropped) Publish();

    Request request;
    const QDateTime upTo = now.addMSecs(kLookAheadMs);
    // A clock set back (or a first tick) starts the window afresh.
    const QDateTime after = lookedUpTo_ && *lookedUpTo_ <= upTo && *lookedUpTo_ >= now ? *lookedUpTo_ : now;
    if (after < upTo) {
        for (const auto& bell : finder_.Between(now, after, upTo)) request.bells.push_back({bell.at, bell.name, bell.music});
    }
    lookedUpTo_ = upTo;

    const qint64 monotonic = clock_.MonotonicMs();
    if (monotonic - lastRecheckMs_ >= kRecheckMs && (!problems_.isEmpty() || !outputProblem_.isEmpty())) {
        lastRecheckMs_ = monotonic;
        for (const auto& [bell, problem] : std::as_const(problems_)) request.bells.push_back(bell);
        request.output = !outputProblem_.isEmpty();
    }
    // The output is looked at with every bell that comes near.
    if (!request.bells.empty()) request.output = true;
    if (request.bells.empty() && !request.output) return;
    Send(std::move(request));
}

void ReadinessCheck::Send(Request request)
{
    ++pending_;
    ReadinessProbe* probe = &probe_;
    QMetaObject::invokeMethod(inWorker_, [this, probe, request = std::move(request)] {
        // Worker thread: each file once, however many bells play it.
        QHash<QString, QString> musicProblems;
        for (const Bell& bell : request.bells) {
            if (!musicProblems.contains(bell.music)) musicProblems.insert(bell.music, probe->MusicProblem(bell.music));
        }
        Answer answer;
        for (auto it = musicProblems.cbegin(); it != musicProblems.cend(); ++it)
            if (it.value().isEmpty()) answer.fineMusic.insert(it.key());
        for (const Bell& bell : request.bells) {
            const QString& problem = musicProblems[bell.music];
            if (!problem.isEmpty()) answer.problems.emplace_back(bell, problem);
        }
        answer.outputChecked = request.output;
        if (request.output) answer.outputProblem = probe->OutputProblem();
        QMetaObject::invokeMethod(this, [this, answer = std::move(answer)] { Answered(answer); });
    });
}

void ReadinessCheck::Answered(const Answer& answer)
{
    --pending_;
    const QStringList before = Problems();
    const QDateTime now = clock_.Now();
    // Problems whose file was found fine this time are fixed.
    if (!answer.fineMusic.isEmpty()) {
        for (auto it = problems_.begin(); it != problems_.end();)
            it = answer.fineMusic.contains(it->first.music) ? problems_.erase(it) : std::next(it);
    }
    for (const auto& [bell, problem] : answer.problems)
        if (bell.at > now) problems_.insert(Key(bell), {bell, problem});
    if (answer.outputChecked) outputProblem_ = answer.outputProblem;
    Publish();
    // Told once per problem text: today's and tomorrow's bell of the same
    // plan are one problem to the person at the desk.
    QStringList found = Problems();
    found.removeDuplicates();
    for (const QString& problem : std::as_const(found)) {
        if (!before.contains(problem)) emit Found(problem);
    }
}

QStringList ReadinessCheck::Problems() const
{
    std::vector<std::pair<Bell, QString>> byTime(problems_.cbegin(), problems_.cend());
    std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) {
        return a.first.at != b.first.at ? a.first.at < b.first.at : a.first.name < b.first.name;
    });
    QStringList problems;
    if (!outputProblem_.isEmpty()) problems << outputProblem_;
    for (const auto& [bell, problem] : byTime)
        problems << DateTimeText::TimeText(bell.at.time()) + QLatin1Char(' ') + bell.name + QStringLiteral("：") + problem;
    return problems;
}

void ReadinessCheck::Publish()
{
    const QStringList problems = Problems();
    const QString first = problems.value(0);
    if (first == shownFirst_) return;
    shownFirst_ = first;
    emit Changed(first);
}
