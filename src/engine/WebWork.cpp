/*
 * Runs web API work on a two-thread pool and posts the follow-up to home_, which lives on the
 * thread that built this WebWork. The reply-giving Run wraps the other: its reply is shared
 * between the two lambdas, written on the pool and read back at home.
 */
#include "WebWork.h"

#include "SqliteError.h"

#include <QPointer>
#include <exception>
#include <memory>

WebWork::WebWork() { pool_.setMaxThreadCount(kThreads); }

// Blocks until the pool is idle, so no work is still running when home_ and pool_ are destroyed.
WebWork::~WebWork() { pool_.waitForDone(); }

void WebWork::Run(std::function<void()> work, std::function<void()> then)
{
    QPointer<QObject> home(&home_);
    pool_.start([home, work = std::move(work), then = std::move(then)] {
        work();
        // The QPointer check skips `then` once home_ is gone; otherwise invokeMethod queues it on
        // home_'s thread.
        if (home) QMetaObject::invokeMethod(home.data(), then, Qt::QueuedConnection);
    });
}

void WebWork::Run(std::function<WebReply()> work, WebRespond respond)
{
    auto reply = std::make_shared<WebReply>();
    Run(
        [reply, work = std::move(work)] {
            // Only std::exception is caught; the 503 carries the text SqliteError gives for it.
            try {
                *reply = work();
            } catch (const std::exception& error) {
                // The file locked or unreadable for now: the store's words, to try again.
                *reply = WebAnswer::Error(503, SqliteError::TextOf(error));
            }
        },
        [reply, respond = std::move(respond)] { respond(*reply); });
}
