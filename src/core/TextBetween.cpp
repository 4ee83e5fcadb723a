#include "TextBetween.h"

QString TextBetween(const QString& text, const QString& start, const QString& end)
{
    // Positions count from 1, 0 when absent, as the stored forms were made.
    const qsizetype p = text.indexOf(start) + 1;
    const qsizetype q = text.indexOf(end) + 1;
    qsizetype from = p + start.size();
    const qsizetype count = q - from;
    if (from < 1) from = 1;
    if (count <= 0) return {};
    return text.mid(from - 1, count);
}
