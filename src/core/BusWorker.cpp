/*
 * Runs D-Bus calls on a thread of their own and hands each outcome back on this object's thread.
 * Call gives every call a fresh id, stores it in inFlight_ and, with a callback, in waiting_,
 * posts the work to onThread_ and arms an overdue timer. Answered and Overdue each take the
 * callback out of waiting_, so whichever runs first calls it and the other finds nothing. Overdue
 * marks the bus hung and sends Unresponsive once. Answered lifts the hang when no other call on
 * that bus is still out, keeps the bus refused for kLeaveAloneMs, and sends Responsive on a later
 * answer.
 */
#include "BusWorker.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

BusWorker::BusWorker() : thread_(new QThread)
{
    thread_->setObjectName(QStringLiteral("bus"));
    // No parent, so it can be moved to the bus thread; lambdas posted to it run there.
    onThread_ = new QObject;
    onThread_->moveToThread(thread_);
    // It lives on the bus thread, so it is deleted there once the loop has ended.
    connect(thread_, &QThread::finished, onThread_, &QObject::deleteLater);
    thread_->start();
}

BusWorker::~BusWorker()
{
    // Quit stops the loop only after the running lambda returns, and a blocking call may hold it
    // for up to kAnswerMs.
    thread_->quit();
    // A call stuck on a bus that never answers is not waited for: the
    // program is ending, and the thread ends with the process.
    if (thread_->wait(QDeadlineTimer(2 * kAnswerMs))) delete thread_;
}

qint64 BusWorker::NowMs()
{
    // Counts from the first NowMs call and is only ever compared with other NowMs values, so the
    // starting point does not matter.
    static QElapsedTimer since;
    if (!since.isValid()) since.start();
    return since.elapsed();
}

QString BusWorker::BusName(Bus bus) { return bus == Bus::System ? QStringLiteral("系统总线") : QStringLiteral("会话总线"); }

void BusWorker::Call(Bus bus, const QDBusMessage& call, Reply done)
{
    // operator[] makes a default State on a bus's first use: not hung, and leftAloneUntil 0, which
    // NowMs never falls below.
    State& state = states_[static_cast<int>(bus)];
    // A refused call never enters inFlight_ and gets no timer.
    if (state.hung || NowMs() < state.leftAloneUntil) {
        if (done) done(QDBusMessage::createError(kNoAnswer, BusName(bus) + QStringLiteral("暂不使用（刚才没有应答）")));
        return;
    }
    const int id = ++lastId_;
    inFlight_.insert(id, bus);
    // Only this flag crosses to the bus thread; the callback stays in waiting_ on this thread.
    const bool wait = static_cast<bool>(done);
    if (done) waiting_.insert(id, std::move(done));
    QMetaObject::invokeMethod(onThread_, [this, bus, id, call, wait] {
        // The bus thread: connecting may take as long as the bus likes.
        QDBusConnection connection = bus == Bus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
        QDBusMessage reply;
        if (!connection.isConnected()) {
            reply = QDBusMessage::createError(connection.lastError().name(), connection.lastError().message());
        } else if (wait) {
            reply = connection.call(call, QDBus::Block, kAnswerMs);
        } else {
            connection.send(call);
        }
        // Posted back even after a plain send, so the call's inFlight_ entry is removed.
        QMetaObject::invokeMethod(this, [this, bus, id, reply] { Answered(bus, id, reply); });
    });
    // 200 ms past the call's own timeout: a call that times out normally at 1000 ms usually
    // reaches Answered before this timer fires at 1200 ms.
    QTimer::singleShot(kAnswerMs + 200, this, [this, bus, id] { Overdue(bus, id); });
}

void BusWorker::Answered(Bus bus, int id, const QDBusMessage& reply)
{
    inFlight_.remove(id);
    State& state = states_[static_cast<int>(bus)];
    // This call left inFlight_ above, so only other calls on the same bus count.
    const bool othersStuck = std::any_of(inFlight_.cbegin(), inFlight_.cend(), [bus](Bus b) { return b == bus; });
    if (state.hung && !othersStuck) {
        // Back after a while: left alone a little longer all the same.
        state.hung = false;
        // An answer at 5000 ms keeps Call refusing this bus until 65000 ms.
        state.leftAloneUntil = NowMs() + kLeaveAloneMs;
    } else if (!state.hung && state.told && NowMs() >= state.leftAloneUntil) {
        state.told = false;
        emit Responsive(bus);
    }
    const Reply done = waiting_.take(id);
    if (!done) return;  // answered too late: its caller was told already
    // Qt's own timeout is passed on under kNoAnswer, so callers see one error name for a bus that
    // did not answer.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) {
        done(QDBusMessage::createError(kNoAnswer, reply.errorMessage()));
        return;
    }
    done(reply);
}

void BusWorker::Overdue(Bus bus, int id)
{
    // Answered has already run for this id.
    if (!inFlight_.contains(id)) return;
    State& state = states_[static_cast<int>(bus)];
    if (!state.hung) {
        state.hung = true;
        if (!state.told) {
            state.told = true;
            emit Unresponsive(QStringLiteral("%1在 %2 秒内没有应答，暂不使用（休眠锁、桌面通知受影响，打铃不受影响）")
                                  .arg(BusName(bus))
                                  .arg(kAnswerMs / 1000));
        }
    }
    // The stuck call stays in inFlight_, so the bus stays hung until the bus thread returns it.
    if (const Reply done = waiting_.take(id)) done(QDBusMessage::createError(kNoAnswer, BusName(bus) + QStringLiteral("没有应答")));
}
