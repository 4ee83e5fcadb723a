#pragma once

#include "SinkList.h"

// The sound server's outputs as a test sets them; emit Changed() after a change.
class FakeSinks final : public SinkList {
public:
    std::vector<SinkInfo> Sinks() const override { return sinks; }
    std::vector<SinkInfo> sinks;
};
