/*
 * Fills combo boxes with zero-padded number items for time and day fields, and selects an item by
 * its exact text.
 */
#include "TimeCombos.h"

#include <QComboBox>

namespace {
void Fill(QComboBox* combo, int first, int last, int width)
{
    combo->clear();
    // For example, width 2 gives 00 to 23, while days use width 1 and so run 1 to 31 without
    // padding.
    for (int i = first; i <= last; ++i) combo->addItem(QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0')));
    combo->setCurrentIndex(0);
}
}  // namespace

void FillHourItems(QComboBox* combo) { Fill(combo, 0, 23, 2); }
void FillMinuteItems(QComboBox* combo) { Fill(combo, 0, 59, 2); }
void FillSecondItems(QComboBox* combo) { Fill(combo, 0, 59, 2); }
void FillDayItems(QComboBox* combo) { Fill(combo, 1, 31, 1); }

void SelectComboItem(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Text that is not in the list leaves the current item unchanged.
    if (index >= 0) combo->setCurrentIndex(index);
}
