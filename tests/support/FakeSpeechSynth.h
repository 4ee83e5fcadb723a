#pragma once

#include "SpeechSynth.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// Speech without a voice: each render writes an empty file named after the
// text and keeps its length (kMsPerChar per character, each repeat after a
// pause) for a fake player. Renders run on the prep's thread: everything it
// keeps is behind a lock, and the lengths are handed over with LengthsInto.
class FakeSpeechSynth final : public SpeechSynth {
public:
    explicit FakeSpeechSynth(QString folder) : folder_(std::move(folder)) {}

    QString Render(const QString& text, int times) override
    {
        QMutexLocker locked(&lock_);
        rendered_ << QStringLiteral("%1×%2").arg(text).arg(times);
        if (noVoice_) throw SpeechError("语音合成无法启动：没有找到 cmn 语音");
        if (text.trimmed().isEmpty()) throw SpeechError("播报文字为空");
        if (text.contains(QStringLiteral("\u0007"))) throw SpeechError("这段文字合成不出声音");
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash((QString::number(times) + text).toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".wav"));
        QFile(path).open(QIODevice::WriteOnly);
        lengths_[path] = times * text.size() * kMsPerChar + (times - 1) * kRepeatPauseMs;
        return path;
    }

    qint64 LengthMs(const QString& rendered) const override
    {
        QMutexLocker locked(&lock_);
        return lengths_.value(rendered, -1);
    }

    // The voice's data is missing (true) or installed again (false).
    void SetNoVoice(bool missing)
    {
        QMutexLocker locked(&lock_);
        noVoice_ = missing;
    }
    QStringList Rendered()
    {
        QMutexLocker locked(&lock_);
        return rendered_;
    }
    qint64 LengthOf(const QString& path)
    {
        QMutexLocker locked(&lock_);
        return lengths_.value(path, 0);
    }
    void LengthsInto(QHash<QString, qint64>& lengths)
    {
        QMutexLocker locked(&lock_);
        lengths.insert(lengths_);
    }

    static constexpr qint64 kMsPerChar = 250;

private:
    QString folder_;
    mutable QMutex lock_;
    QStringList rendered_;
    QHash<QString, qint64> lengths_;
    bool noVoice_ = false;
};
