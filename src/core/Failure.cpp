/*
 * Turns a thrown failure into an error box: a std::exception shows its what() text, read as UTF-8,
 * and anything else shows "Unknown error".
 */
#include "Failure.h"

#include "MessageBoxes.h"

#include <QString>

void ReportFailure(MessageBoxes& boxes, const std::exception& error)
{
    boxes.ShowError(QString::fromUtf8(error.what()));
}

void ReportUnknownFailure(MessageBoxes& boxes) { boxes.ShowError(QStringLiteral("Unknown error")); }

void RunReported(MessageBoxes& boxes, const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        ReportFailure(boxes, error);
    } catch (...) {
        ReportUnknownFailure(boxes);
    }
}
