#include "Heartbeat.h"

#include "DateTimeText.h"

#include <QFile>
#include <memory>
#include <algorithm>
#include <QMutexLocker>

Heartbeat::Heartbeat(QString path) : path_(std::move(path))
{
    thread_.setObjectName(QStringLiteral("Heartbeat"));
    writer_ = new QObject;
    writer_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, writer_, &QObject::deleteLater);
    thread_.start();
}

Heartbeat::~Heartbeat()
{
    thread_.quit();
    thread_.wait();
}

QString Heartbeat::Text(const QDateTime& second) { return DateTimeText::MomentText(second); }

QDateTime Heartbeat::HandledUpTo(const QDateTime& now, const QDateTime& checked, const std::optional<QDateTime>& firstWaiting,
                                 const std::optional<QDateTime>& firstUnwritten)
{
    QDateTime handled = std::min(checked, DateTimeText::WholeSecond(now));
    if (firstWaiting) handled = std::min(handled, firstWaiting->addSecs(-1));
    if (firstUnwritten) handled = std::min(handled, firstUnwritten->addSecs(-1));
    return handled;
}

std::optional<QDateTime> Heartbeat::Last() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QDateTime second = DateTimeText::ParseMoment(QString::fromLatin1(file.read(64)).trimmed());
    if (!second.isValid()) return std::nullopt;
    return second;
}

void Heartbeat::Beat(const QDateTime& second)
{
    QMutexLocker lock(&mutex_);
    if (second == latest_) return;
    latest_ = second;
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(writer_, [this] { WriteLatest(); }, Qt::QueuedConnection);
}

void Heartbeat::Flush() { WriteLatest(); }

void Heartbeat::WriteLatest()
{
    QMutexLocker writing(&writing_);
    QDateTime second;
    {
        QMutexLocker lock(&mutex_);
        queued_ = false;
        second = latest_;
        if (!second.isValid() || second == written_) return;
    }
    // Written in place, without a sync: it is read after a crash or a kill,
    // which the page cache survives; a power cut may cost the last seconds,
    // which the next start then counts as not run.
    // The file stays open between beats: a beat is one write.
    if (!file_) {
        // A new file is made private as it is made, never readable by others for a moment.
        auto file = std::make_unique<QFile>(path_);
        if (!file->open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return;
        fileSize_ = file->size();
        file_ = std::move(file);
    }
    const QByteArray text = Text(second).toLatin1();
    bool ok = file_->seek(0) && file_->write(text) == text.size() && file_->flush();
    if (ok && fileSize_ != text.size()) {  // every beat has the same length: cut once
        ok = file_->resize(text.size());
        fileSize_ = text.size();
    }
    if (!ok) {
        file_.reset();  // opened afresh at the next beat
        return;
    }
    QMutexLocker lock(&mutex_);
    written_ = second;
}
