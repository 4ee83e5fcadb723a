#pragma once

#include <QString>

// "HH:mm:ss" of a count of milliseconds; fractions of a second are dropped.
QString FormatDuration(qint64 milliseconds);
