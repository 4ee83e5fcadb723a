#include "SpeechPrep.h"

#include "Clock.h"
#include "SpeechSynth.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>

namespace {
// Texts kept rendered; beyond that the oldest results are forgotten (their
// files stay cached on disk, so taking one again is quick).
constexpr int kKeptSounds = 512;

}  // namespace

SpeechPrep::SpeechPrep(SpeechSynth& synth, const Clock& clock, QObject* parent)
    : QObject(parent), synth_(synth), clock_(clock)
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

SpeechPrep::~SpeechPrep() { pool_.waitForDone(); }

QString SpeechPrep::KeyOf(const QString& text, int times) { return QString::number(times) + QLatin1Char('\n') + text; }

void SpeechPrep::Prepare(const QString& text, int times)
{
    // Asked once a second for the bells ahead: a lookup, no disk.
    const QString key = KeyOf(text, times);
    {
        QMutexLocker locked(&lock_);
        if (running_.contains(key)) return;
        if (const auto found = done_.constFind(key); found != done_.constEnd()) {
            if (!found->path.isEmpty()) return;
            // Failed: tried again once a minute has passed since it was first seen here.
            const qint64 now = clock_.MonotonicMs();
            const auto failed = failedAt_.constFind(key);
            if (failed == failedAt_.constEnd()) {
                failedAt_.insert(key, now);
                return;
            }
            if (now - *failed < kRetryFailedMs) return;
            failedAt_.erase(failed);
            done_.remove(key);
        }
        running_.insert(key);
    }
    QPointer<SpeechPrep> self(this);
    pool_.start([this, self, key, text, times] {
        Sound sound;
        try {
            sound.path = synth_.Render(text, times);
        } catch (const std::exception& error) {
            sound.error = QString::fromUtf8(error.what());
        }
        {
            QMutexLocker locked(&lock_);
            if (done_.size() >= kKeptSounds) {
                done_.clear();
                failedAt_.clear();
            }
            done_.insert(key, sound);
            running_.remove(key);
        }
        QMetaObject::invokeMethod(
            this, [self] {
                if (self) emit self->Rendered();
            },
            Qt::QueuedConnection);
    });
}

std::optional<SpeechPrep::Sound> SpeechPrep::Take(const QString& text, int times)
{
    const QString key = KeyOf(text, times);
    {
        QMutexLocker locked(&lock_);
        const auto found = done_.constFind(key);
        // A file since removed (the cache cleaned) is rendered anew.
        if (found != done_.constEnd() && (found->path.isEmpty() || QFileInfo(found->path).isFile())) return *found;
        if (found != done_.constEnd()) done_.erase(found);
    }
    Prepare(text, times);
    return std::nullopt;
}

std::optional<QString> SpeechPrep::Failure(const QString& text, int times)
{
    QMutexLocker locked(&lock_);
    const auto found = done_.constFind(KeyOf(text, times));
    if (found == done_.constEnd() || !found->path.isEmpty()) return std::nullopt;
    return found->error;
}

void SpeechPrep::WaitForRenders() { pool_.waitForDone(); }
