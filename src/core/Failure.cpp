#include "Failure.h"

#include "MessageBoxes.h"

#include <QString>

void ReportFailure(MessageBoxes& boxes, const std::exception& error)
{
    boxes.ShowError(QString::fromUtf8(error.what()));
}

void ReportUnknownFailure(MessageBoxes& boxes) { boxes.ShowError(QStringLiteral("Unknown error")); }
