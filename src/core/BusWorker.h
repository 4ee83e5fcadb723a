#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QThread>
#include <functional>

// Every D-Bus call of the program (the sleep lock on the system bus, desktop
// notifications on the session bus), made on a thread of its own: a bus that
// accepts a connection but never answers holds up that thread, never the one
// the bells run on. A bus that has not answered within kAnswerMs is left
// alone for kLeaveAloneMs after it comes back, and named by Unresponsive.
class BusWorker : public QObject {
    Q_OBJECT
public:
    enum class Bus { System, Session };
    using Reply = std::function<void(const QDBusMessage& reply)>;

    BusWorker();
    ~BusWorker() override;

    // Sends `call`. With `done`, waits (on the bus thread) for the reply
    // and hands it to `done` on this object's thread; a bus that does not
    // answer in time, or is being left alone, gives an error of the name
    // kNoAnswer instead. Without `done`, nothing is waited for.
    void Call(Bus bus, const QDBusMessage& call, Reply done = {});

    static QString BusName(Bus bus);

    static constexpr int kAnswerMs = 1000;
    static constexpr qint64 kLeaveAloneMs = 60000;
    static inline const QString kNoAnswer = QStringLiteral("org.jiyin.Error.NoAnswer");

signals:
    // "系统总线在 1 秒内没有应答…": the bus is left alone for a while.
    void Unresponsive(const QString& text);
    // The bus answers again.
    void Responsive(Bus bus);

private:
    struct State {
        bool hung = false;          // a call has gone unanswered past kAnswerMs
        bool told = false;          // Unresponsive was sent, Responsive not yet
        qint64 leftAloneUntil = 0;  // monotonic ms
    };
    void Answered(Bus bus, int id, const QDBusMessage& reply);
    void Overdue(Bus bus, int id);
    static qint64 NowMs();

    QThread* thread_;                // left running, not waited for, when stuck at the end
    QObject* onThread_ = nullptr;
    QHash<int, State> states_;       // by bus
    QHash<int, Bus> inFlight_;       // by call id
    QHash<int, Reply> waiting_;      // by call id
    int lastId_ = 0;
};
