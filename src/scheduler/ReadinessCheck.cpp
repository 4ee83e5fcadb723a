/*
 * Gathers bells from NextBellFinder into requests and hands them to an object on a worker thread
 * that runs ReadinessProbe. The answers are merged back on the UI thread into files_, keyed by
 * music file or by an output name prefixed with kSinkKey. CheckAll seeds the bells through the end
 * of tomorrow. Tick drops bells that have passed, adds the newly entered slice of the look-ahead
 * window and periodically rechecks known problems. Each file's bells stay sorted by Sooner with no
 * two Same, and Answered emits Found, OutputChanged and Changed from each answer.
 */
#include "ReadinessCheck.h"

#include "Clock.h"
#include "DateTimeText.h"
#include "FolderPlaylist.h"
#include "ReadinessProbe.h"
#include "WeekSchedule.h"

#include <QDir>

#include <QMetaObject>
#include <algorithm>

namespace {

// Ties on time fall back to the name, so equal bells end up adjacent after sorting or merging,
// which std::unique with Same relies on.
bool Sooner(const ReadinessCheck::Bell& a, const ReadinessCheck::Bell& b)
{
    return a.at != b.at ? a.at < b.at : a.name < b.name;
}

bool Same(const ReadinessCheck::Bell& a, const ReadinessCheck::Bell& b) { return a.at == b.at && a.name == b.name; }

// A bell's output is looked at as a file is, under a key no path can have.
const QString kSinkKey = QStringLiteral("\x01sink:");

template <typename FoundBell>
void AddBell(std::vector<ReadinessCheck::Bell>& bells, const FoundBell& bell)
{
    // A bell gives up to two keys: its music unless it is spoken, and its output under the sink
    // prefix. A spoken bell with no output adds nothing.
    if (!bell.spoken) bells.push_back({bell.at, bell.name, bell.music});
    if (!bell.output.isEmpty()) bells.push_back({bell.at, bell.name, kSinkKey + bell.output});
}

// Runs on the worker thread. An empty result means ready.
QString ProblemOf(ReadinessProbe& probe, const QString& key)
{
    if (key.startsWith(kSinkKey)) return probe.SinkProblem(key.mid(kSinkKey.size()));
    if (!FolderPlaylist::IsFolder(key)) return probe.MusicProblem(key);
    // A folder is ready with one playable file in it.
    return FolderPlaylist::FolderProblem(key, [&probe](const QString& file) { return probe.MusicProblem(file); });
}

}  // namespace

ReadinessCheck::ReadinessCheck(ReadinessProbe& probe, NextBellFinder& bells, const Clock& clock)
    : probe_(probe), finder_(bells), clock_(clock)
{
    worker_.setObjectName(QStringLiteral("readiness"));
    // Created without a parent so it can move to worker_, and deleted once that thread finishes.
    inWorker_ = new QObject;
    inWorker_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, inWorker_, &QObject::deleteLater);
    worker_.start(QThread::LowPriority);
}

ReadinessCheck::~ReadinessCheck()
{
    // Waiting for the thread ensures no probe call is still running when the members it uses are
    // destroyed.
    worker_.quit();
    worker_.wait();
}

QString ReadinessCheck::Text(const Bell& bell, const QString& problem)
{
    return DateTimeText::TimeText(bell.at.time()) + QLatin1Char(' ') + bell.name + QStringLiteral("：") + problem;
}

void ReadinessCheck::CheckAll()
{
    const QDateTime now = clock_.Now();
    Request request;
    // The window ends at 00:00 two days later, so a check at 15:00 covers the rest of today and
    // all of tomorrow.
    for (const auto& bell : finder_.Between(now, now, QDateTime(now.date().addDays(2), QTime(0, 0))))
        AddBell(request.bells, bell);
    request.output = true;
    // Tick will send bells from now+60 s onward again even though this request already covered
    // them. Answered removes those duplicates with Same.
    lookedUpTo_ = now.addMSecs(kLookAheadMs);
    lastRecheckMs_ = clock_.MonotonicMs();
    Send(std::move(request));
}

void ReadinessCheck::Tick()
{
    const QDateTime now = clock_.Now();
    // A bell whose second has passed has rung or failed: the run log tells.
    for (auto it = files_.begin(); it != files_.end();) {
        auto& bells = it->bells;
        const auto passed = std::find_if(bells.begin(), bells.end(), [&](const Bell& bell) { return bell.at > now; });
        bells.erase(bells.begin(), passed);
        it = bells.empty() ? files_.erase(it) : std::next(it);
    }

    Request request;
    const QDateTime upTo = now.addMSecs(kLookAheadMs);
    // A clock set back (or a first tick) starts the window afresh.
    const QDateTime after = lookedUpTo_ && *lookedUpTo_ <= upTo && *lookedUpTo_ >= now ? *lookedUpTo_ : now;
    if (after < upTo) {
        for (const auto& bell : finder_.Between(now, after, upTo)) AddBell(request.bells, bell);
    }
    lookedUpTo_ = upTo;

    const qint64 monotonic = clock_.MonotonicMs();
    // The keys include sink-prefixed outputs, so broken outputs are rechecked along with files.
    if (monotonic - lastRecheckMs_ >= kRecheckMs && (!files_.isEmpty() || !outputProblem_.isEmpty())) {
        lastRecheckMs_ = monotonic;
        request.recheck = files_.keys();
        request.output = true;
    }
    // The output is looked at with every bell that comes near.
    if (!request.bells.empty()) request.output = true;
    // The pruning above may still have changed the soonest problem, so Changed is checked even
    // when the worker gets nothing.
    if (request.bells.empty() && request.recheck.isEmpty() && !request.output) {
        if (First() != shownFirst_) emit Changed(shownFirst_ = First());
        return;
    }
    Send(std::move(request));
}

void ReadinessCheck::Send(Request request)
{
    ++pending_;
    ReadinessProbe* probe = &probe_;
    QMetaObject::invokeMethod(inWorker_, [this, probe, request = std::move(request)] {
        // Worker thread: each file once, however many bells play it.
        Answer answer;
        // Rechecks fill answer.problems first, so a file that is both rechecked and played by new
        // bells is probed once.
        for (const QString& music : request.recheck)
            if (!answer.problems.contains(music)) answer.problems.insert(music, ProblemOf(*probe, music));
        for (const Bell& bell : request.bells) {
            auto known = answer.problems.constFind(bell.music);
            if (known == answer.problems.cend()) known = answer.problems.insert(bell.music, ProblemOf(*probe, bell.music));
            // Only bells of problem files travel back, which keeps the UI thread's work
            // proportional to the problem files.
            if (!known->isEmpty()) answer.bellsOf[bell.music].push_back(bell);
        }
        // Sorted here so Answered can std::merge them with the stored list.
        for (auto& bells : answer.bellsOf) std::sort(bells.begin(), bells.end(), Sooner);
        // Without this flag an empty outputProblem could not be told apart from an output that was
        // never checked.
        answer.outputChecked = request.output;
        if (request.output) answer.outputProblem = probe->OutputProblem();
        QMetaObject::invokeMethod(this, [this, answer = std::move(answer)] { Answered(answer); });
    });
}

void ReadinessCheck::Answered(const Answer& answer)
{
    --pending_;
    const QDateTime now = clock_.Now();
    QStringList found;
    for (auto it = answer.problems.cbegin(); it != answer.problems.cend(); ++it) {
        const QString& music = it.key();
        const QString& problem = it.value();
        if (problem.isEmpty()) {
            files_.remove(music);  // fixed, or never broken
            continue;
        }
        const auto fresh = answer.bellsOf.constFind(music);
        const bool known = files_.contains(music);
        if (!known && fresh == answer.bellsOf.cend()) continue;  // a recheck of a file whose bells have all passed
        FileProblem& file = files_[music];
        // A problem is reported as news only when the file is new to files_ or its text changed.
        // More bells for the same problem stay silent.
        const bool news = !known || file.problem != problem;
        file.problem = problem;
        if (fresh != answer.bellsOf.cend()) {
            std::vector<Bell> merged;
            merged.reserve(file.bells.size() + fresh->size());
            // Example: stored {10:00 A}, fresh {10:00 A, 10:05 B} merge to {10:00 A, 10:00 A,
            // 10:05 B}. unique leaves {10:00 A, 10:05 B}, and at 10:00:30 only {10:05 B} is left.
            std::merge(file.bells.begin(), file.bells.end(), fresh->begin(), fresh->end(), std::back_inserter(merged), Sooner);
            merged.erase(std::unique(merged.begin(), merged.end(), Same), merged.end());
            merged.erase(merged.begin(), std::find_if(merged.begin(), merged.end(), [&](const Bell& b) { return b.at > now; }));
            file.bells = std::move(merged);
        }
        if (file.bells.empty()) {
            files_.remove(music);
            continue;
        }
        // Reported with the soonest bell still to ring.
        if (news) found << Text(file.bells.front(), problem);
    }
    if (answer.outputChecked) {
        // A new output problem is told ahead of the file problems, and an output coming back is
        // only signalled through OutputChanged.
        if (!answer.outputProblem.isEmpty() && answer.outputProblem != outputProblem_) found.prepend(answer.outputProblem);
        const bool changed = answer.outputProblem != outputProblem_;
        outputProblem_ = answer.outputProblem;
        if (changed) emit OutputChanged(outputProblem_);
    }
    const QString first = First();
    if (first != shownFirst_) emit Changed(shownFirst_ = first);
    for (const QString& problem : std::as_const(found)) emit Found(problem);
}

QString ReadinessCheck::First() const
{
    // Tick and Answered remove entries with no bells, so every file here has a front bell.
    if (!outputProblem_.isEmpty()) return outputProblem_;
    const FileProblem* soonest = nullptr;
    for (const FileProblem& file : files_)
        if (!soonest || Sooner(file.bells.front(), soonest->bells.front())) soonest = &file;
    return soonest ? Text(soonest->bells.front(), soonest->problem) : QString();
}

QStringList ReadinessCheck::Problems() const
{
    std::vector<const FileProblem*> byTime;
    for (const FileProblem& file : files_) byTime.push_back(&file);
    std::sort(byTime.begin(), byTime.end(), [](const FileProblem* a, const FileProblem* b) { return Sooner(a->bells.front(), b->bells.front()); });
    QStringList problems;
    if (!outputProblem_.isEmpty()) problems << outputProblem_;
    for (const FileProblem* file : byTime) problems << Text(file->bells.front(), file->problem);
    return problems;
}
