/*
 * Wraps each event delivery in a try block: a failure is shown through the boxes, when set, and
 * the event counts as not handled.
 */
#include "JiyinApplication.h"

#include "Failure.h"

JiyinApplication::JiyinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool JiyinApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (boxes_) ReportFailure(*boxes_, error);
    } catch (...) {
        if (boxes_) ReportUnknownFailure(*boxes_);
    }
    return false;
}
