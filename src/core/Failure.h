#pragma once

#include <exception>

class MessageBoxes;

// Shows an uncaught failure's text in the error box; the program runs on.
void ReportFailure(MessageBoxes& boxes, const std::exception& error);
void ReportUnknownFailure(MessageBoxes& boxes);
