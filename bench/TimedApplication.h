#pragma once

#include <QCoreApplication>
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

// Times every event handler that runs at the outermost level of the UI
// thread (other threads, such as the run-log writer, are not timed).
// `Base`: QApplication for a window, QCoreApplication for the engine alone.
template <typename Base>
class Timed : public Base {
public:
    using Base::Base;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != this->thread()) return Base::notify(receiver, event);
        if (depth_++ > 0) {
            const bool result = Base::notify(receiver, event);
            --depth_;
            return result;
        }
        // Named before the handler runs: it may delete its receiver.
        const QString what = receiver->objectName().isEmpty()
                                 ? QStringLiteral("%1 event %2")
                                       .arg(QLatin1String(receiver->metaObject()->className()))
                                       .arg(static_cast<int>(event->type()))
                                 : receiver->objectName();
        QElapsedTimer timer;
        timer.start();
        const bool result = Base::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        if (ns > 5000000 && getenv("JIYIN_BENCH_TRACE")) std::fprintf(stderr, "%lld ms: %s\n", ns / 1000000, qPrintable(what));
        qint64& longest = longestByHandler[what];
        longest = std::max(longest, ns);
        if (ns > longestNs) {
            longestNs = ns;
            longestWhat = what;
        }
        --depth_;
        return result;
    }
    qint64 longestNs = 0;
    QString longestWhat;
    std::map<QString, qint64> longestByHandler;

private:
    int depth_ = 0;
};

#ifdef QT_WIDGETS_LIB
using TimedApplication = Timed<QApplication>;
#endif
using TimedCoreApplication = Timed<QCoreApplication>;
