#pragma once

#include <exception>
#include <functional>

class MessageBoxes;

// Shows an uncaught failure's text in the error box; the program runs on.
void ReportFailure(MessageBoxes& boxes, const std::exception& error);
void ReportUnknownFailure(MessageBoxes& boxes);

// Runs one user action at its own handler's boundary: a failure it throws is
// shown in the error box and goes no further (never into Qt's frames).
void RunReported(MessageBoxes& boxes, const std::function<void()>& action);
