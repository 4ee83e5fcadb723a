#pragma once

#include "MusicPlayer.h"
#include "VolumeControl.h"

#include <QHash>
#include <QStringList>

// A player that keeps the contract's modes without making sound, and logs
// every call ("open a.mp3", "play", ...).
class FakeMusicPlayer final : public MusicPlayer {
public:
    void SetFileName(const QString& path) override { fileName = path; }
    void SetOutput(const PlayOutput& output) override { nextOutput = output; }
    void FadeOut(qint64 endsInMs, qint64 lengthMs) override
    {
        calls << QStringLiteral("fade %1 %2").arg(endsInMs).arg(lengthMs);
    }
    void Open() override;
    void Play() override;
    void PlayAfter(qint64 silenceMs) override;
    void Pause() override;
    void Resume() override;
    void Close() override;
    qint64 Length() const override
    {
        if (openFile.isEmpty()) return 0;
        if (lengths.contains(openFile) || !lengthOf) return lengths.value(openFile, 0);
        return lengthOf(openFile);
    }
    PlayerMode Mode() const override { return mode; }
    void OnFailure(std::function<void(const QString& message)> failed) override { failed_ = std::move(failed); }
    void OnPlayedOut(std::function<void()> playedOut) override { playedOut_ = std::move(playedOut); }

    // The music plays to its end: stopped, still open.
    void Finish() { mode = PlayerMode::Stopped; }
    // The music plays to its end and the sound server says its stream drained.
    void Drain()
    {
        mode = PlayerMode::Stopped;
        if (playedOut_) playedOut_();
    }
    // The sound server drops the stream while it plays.
    void LoseStream(const QString& message)
    {
        mode = PlayerMode::Stopped;
        if (failed_) failed_(message);
    }

    QString fileName;
    QString openFile;
    PlayOutput nextOutput;
    PlayOutput openOutput;  // of the open file
    PlayerMode mode = PlayerMode::NotReady;
    QHash<QString, qint64> lengths;  // by path
    std::function<qint64(const QString&)> lengthOf;  // of a path not in `lengths` (rendered speech)
    QStringList failing;             // paths whose Open throws
    bool refusing = false;           // the sound server refuses every stream
    QStringList calls;
    std::function<void(const QString&)> failed_;
    std::function<void()> playedOut_;
};

// A volume that is a plain value; `readable` false acts as no sound server.
class FakeVolume final : public VolumeControl {
public:
    std::optional<quint32> Read() override
    {
        ++reads;
        return readable ? std::optional<quint32>(value) : std::nullopt;
    }
    void Write(quint32 v) override
    {
        if (!readable) return;
        value = v;
        writes.push_back(v);
    }

    void OnChange(std::function<void()> changed) override { changed_ = std::move(changed); }
    // Another program set the volume.
    void ChangeElsewhere(quint32 v)
    {
        value = v;
        if (changed_) changed_();
    }

    bool readable = true;
    quint32 value = 0;
    std::function<void()> changed_;
    int reads = 0;
    std::vector<quint32> writes;
};
