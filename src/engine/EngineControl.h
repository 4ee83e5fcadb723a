#pragma once

#include "BellControl.h"

class Engine;

// The commands on an engine in this process.
class EngineControl : public BellControl {
public:
    explicit EngineControl(Engine& engine) : engine_(engine) {}

    void Play() override;
    void Pause() override;
    void Stop() override;
    void StopEntry(const QString& planId, const QDateTime& firedFor) override;
    void TestListen(const QString& planId) override;
    void Ring(const QString& planId) override;
    QString Emergency(const QString& text, const QString& file, int times) override;
    void MuteToday(bool muted) override;
    void ReloadSettings() override;
    void ListWritten(const QString& list) override;

private:
    Engine& engine_;
};
