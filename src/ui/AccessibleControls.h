#pragma once

#include <QComboBox>
#include <QSlider>

// Controls that tell a screen reader what they are. On Linux Qt reads a
// combo box by its current item ("09") and a slider by its raw value
// (0–255); these are read by their accessible name, the combo's item as its
// value, and the volume in per cent.

class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

// A slider over 0..maximum() whose value is read as 0–100 %.
class VolumeSlider : public QSlider {
    Q_OBJECT
public:
    explicit VolumeSlider(QWidget* parent = nullptr);
    int Percent() const;
};
