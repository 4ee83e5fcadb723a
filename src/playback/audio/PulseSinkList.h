#pragma once

#include "PulseConnection.h"
#include "SinkList.h"

#include <QMutex>
#include <memory>
#include <vector>

// The sound server's sinks, kept up to date on a connection of its own: the
// list is asked for again on the server's loop whenever a sink comes, goes
// or changes, so Sinks() never waits for the server.
class PulseSinkList final : public SinkList {
    Q_OBJECT
public:
    PulseSinkList();
    ~PulseSinkList() override;

    std::vector<SinkInfo> Sinks() const override;

private:
    void Ask();  // loop thread, lock held
    struct Request;  // one asking of the list and the answer it gathers
    void Forget(Request* request);  // loop thread

    mutable QMutex mutex_;
    std::vector<SinkInfo> sinks_;
    std::vector<std::unique_ptr<Request>> pending_;  // loop thread
    PulseConnection pulse_;             // last: its loop stops before the lists go
};
