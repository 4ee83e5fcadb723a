#pragma once

#include "WebMessage.h"

#include <QObject>
#include <QThreadPool>
#include <functional>

// Work of the web API that must not hold up the engine's thread (reading
// and exporting lists, parsing files, checking uploads): run on a small pool
// of its own, the answer given back on the thread that made this. Nothing
// is answered once this is gone; its destructor waits for the work running.
class WebWork {
public:
    WebWork();
    ~WebWork();
    WebWork(const WebWork&) = delete;
    WebWork& operator=(const WebWork&) = delete;

    // `work` on the pool; `respond` gets its answer back home. A failure
    // thrown by `work` (a file locked meanwhile) is answered as 503 with its words.
    void Run(std::function<WebReply()> work, WebRespond respond);
    // `work` on the pool, then `then` with its result back home.
    void Run(std::function<void()> work, std::function<void()> then);
    // The object on the home thread (for answers posted to it).
    QObject* Home() { return &home_; }

    static constexpr int kThreads = 2;

private:
    QObject home_;
    QThreadPool pool_;
};
