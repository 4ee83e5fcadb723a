#pragma once

#include "PulseConnection.h"
#include "ReadinessProbe.h"

// The readiness probe of the real system: the MP3 opened and scanned with
// libmpg123, the sound server and its default sink asked for over a
// connection of its own (so a slow server never holds the player's).
class PulseReadinessProbe final : public ReadinessProbe {
public:
    PulseReadinessProbe();

    QString MusicProblem(const QString& path) override;
    QString OutputProblem() override;
    QString SinkProblem(const QString& sink) override;

    static constexpr int kServerWaitMs = 2000;

private:
    PulseConnection pulse_;
};
