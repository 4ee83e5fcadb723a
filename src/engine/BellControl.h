#pragma once

#include <QDateTime>
#include <QString>

// What a client asks of the engine that rings the bells: the one way a
// command reaches them, whether that engine runs in this process
// (EngineControl) or in the service (EngineLink, over the bus). A view
// holds only this; it never asks where the bells ring.
//
// Each command either acts at once or tells its failure where the engine
// tells failures (the status line); the local engine's failures are thrown
// to the caller, as its commands throw.
class BellControl {
public:
    virtual ~BellControl() = default;

    // The play controls: 播放, 暂停, 停止.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Ends that queued entry (the plan of that ID, fired for that second;
    // any second when invalid) as stopped by the user.
    virtual void StopEntry(const QString& planId, const QDateTime& firedFor) = 0;
    // 试听: the plan's music (or its words) now.
    virtual void TestListen(const QString& planId) = 0;
    // 立即播放: the plan rings now through the queue.
    virtual void Ring(const QString& planId) = 0;
    // 紧急广播. Gives why it cannot start when that is known at once (empty
    // otherwise; a remote refusal reaches the status line).
    virtual QString Emergency(const QString& text, const QString& file, int times) = 0;
    // 今日静音 (true) or 恢复 (false).
    virtual void MuteToday(bool muted) = 0;
    // The settings file changed (the settings dialog saved it): the power
    // slots, pre-roll, output delays and web settings are read again.
    virtual void ReloadSettings() = 0;
    // A list was written to the store: the engine reads it again. A plan
    // kind's word, "节假日", "调休上班日", or empty for every list.
    virtual void ListWritten(const QString& list) = 0;
};
