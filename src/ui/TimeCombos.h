#pragma once

class QComboBox;
class QString;

// Fillers of the editors' drop-down lists.
void FillHourItems(QComboBox* combo);    // "00".."23", first selected
void FillMinuteItems(QComboBox* combo);  // "00".."59", first selected
void FillSecondItems(QComboBox* combo);  // as minutes
void FillDayItems(QComboBox* combo);     // "1".."31", first selected
// Selects the first item whose text is exactly `text`; otherwise nothing changes.
void SelectComboItem(QComboBox* combo, const QString& text);
