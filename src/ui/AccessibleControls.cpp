/*
 * Gives the two custom controls their own accessibility objects through a factory that Qt consults
 * by class name. The factory is installed once, by whichever control is built first. The combo's
 * object answers name, value and text, and also a numeric value when every item parses as an
 * integer; the slider's object answers in per cent of its range. The combo also raises value and
 * text change events whenever its current index changes, so a screen reader speaks the new item.
 */
#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <algorithm>
#include <cmath>

namespace {

// A combo box read by its name, its current item as its value and text
// (over AT-SPI a screen reader gets the Text interface, and the Value one
// when every item is a number, as the hours are), and its list of items as
// its child.
class NamedComboAccessible final : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    explicit NamedComboAccessible(NamedComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        // Numeric() scans every item on each request, so the Value interface appears or disappears
        // as the items change.
        if (type == QAccessible::ValueInterface && Numeric()) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return Combo()->accessibleName();
        if (t == QAccessible::Value) return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The one child is the popup list view.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == Combo()->view() ? 0 : -1;
    }

    // The current item as text.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = Combo()->currentText();
        // An end of -1, or one past the text, means the text's end. For "09", text(0, -1) gives
        // "09" and text(1, 5) gives "9"; a start past the end gives an empty string.
        if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
        return all.mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return static_cast<int>(Combo()->currentText().size()); }
    // The text has no caret and no selection, so these report nothing and ignore requests.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // The current item as a number, for combos of numbers.
    QVariant currentValue() const override { return Combo()->currentText().toInt(); }
    void setCurrentValue(const QVariant& value) override
    {
        // The number is padded with zeros to the width of the current item before matching: 7 with
        // "09" shown looks for "07". No match leaves the selection unchanged.
        const int index = Combo()->findText(value.toString().rightJustified(Combo()->currentText().size(), QLatin1Char('0')));
        if (index >= 0) Combo()->setCurrentIndex(index);
    }
    // The last and first items stand for the range; an empty combo gives 0 for both.
    QVariant maximumValue() const override { return Combo()->count() ? Combo()->itemText(Combo()->count() - 1).toInt() : 0; }
    QVariant minimumValue() const override { return Combo()->count() ? Combo()->itemText(0).toInt() : 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
    bool Numeric() const
    {
        if (Combo()->count() == 0) return false;
        for (int i = 0; i < Combo()->count(); ++i) {
            bool ok = false;
            Combo()->itemText(i).toInt(&ok);
            if (!ok) return false;
        }
        return true;
    }
};

class VolumeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeAccessible(VolumeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return widget()->accessibleName();
        if (t == QAccessible::Value) return QStringLiteral("%1%").arg(Slider()->Percent());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Slider()->Percent(); }
    void setCurrentValue(const QVariant& value) override
    {
        const int percent = std::clamp(value.toInt(), 0, 100);
        // The per cent is clamped, then scaled to the slider's maximum: 50 with a maximum of 255
        // gives lround(127.5) = 128.
        Slider()->setValue(static_cast<int>(std::lround(percent * Slider()->maximum() / 100.0)));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    VolumeSlider* Slider() const { return static_cast<VolumeSlider*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("NamedComboBox")) return new NamedComboAccessible(static_cast<NamedComboBox*>(object));
    if (className == QLatin1String("VolumeSlider")) return new VolumeAccessible(static_cast<VolumeSlider*>(object));
    // Any other class gets null, which leaves it to other factories or to Qt's own.
    return nullptr;
}

void InstallFactoryOnce()
{
    // A function-local static runs its initialiser only once, so building many controls installs
    // the factory just once.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent)
{
    InstallFactoryOnce();
    // A change (arrowed, typed, chosen) is told, so it is said aloud.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        // Nothing is built or sent while no assistive technology is listening.
        if (!QAccessible::isActive()) return;
        QAccessibleValueChangeEvent value(this, currentText());
        QAccessible::updateAccessibility(&value);
        // The text event reports the whole new item at offset 0, with an empty old text.
        QAccessibleTextUpdateEvent text(this, 0, QString(), currentText());
        QAccessible::updateAccessibility(&text);
    });
}

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { InstallFactoryOnce(); }

int VolumeSlider::Percent() const
{
    // Maps the value over the slider's own range. With 0..255, a value of 128 gives lround(50.2) =
    // 50; an empty range gives 0.
    return maximum() > minimum() ? static_cast<int>(std::lround(100.0 * (value() - minimum()) / (maximum() - minimum()))) : 0;
}
