#pragma once

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

// Every control a Tab can reach under `root` whose name, as a screen reader
// gets it, is missing or is only a value ("09", "00"): "objectName: name".
inline QStringList UnnamedTabStops(QWidget* root)
{
    static const QRegularExpression onlyValue(QStringLiteral("^[0-9:：.\\s%]*$"));
    QStringList unnamed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(root) || w->focusProxy()) continue;
        // The parts of a compound control (a spin box's text field) are read as the control.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const QString name = face ? face->text(QAccessible::Name) : QString();
        if (onlyValue.match(name).hasMatch()) unnamed << w->objectName() + QStringLiteral(": ") + name;
    }
    return unnamed;
}
