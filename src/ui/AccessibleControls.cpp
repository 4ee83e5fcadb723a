#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

namespace {

class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(NamedComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        auto* combo = static_cast<QComboBox*>(widget());
        if (t == QAccessible::Name) return combo->accessibleName();
        if (t == QAccessible::Value) return combo->currentText();
        return QAccessibleWidget::text(t);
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
    return nullptr;
}

void InstallFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) { InstallFactoryOnce(); }

VolumeSlider::VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { InstallFactoryOnce(); }

int VolumeSlider::Percent() const
{
    return maximum() > minimum() ? static_cast<int>(std::lround(100.0 * (value() - minimum()) / (maximum() - minimum()))) : 0;
}
