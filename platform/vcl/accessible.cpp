/*
 * Lets painted controls describe themselves to assistive technology through callbacks instead of
 * fixed texts. SetAccessibleFace stores a control's callbacks in one shared map and installs a
 * factory, which Qt calls when it needs an interface for an object. The interface made there runs
 * the callbacks on each query, while the two Changed functions only tell Qt that something is
 * worth asking for again.
 */
#include "platform/vcl/accessible.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <map>

namespace {

// The faces by control; a control's face goes with it.
std::map<const QObject*, TAccessibleFace>& Faces()
{
    static std::map<const QObject*, TAccessibleFace> Map;
    return Map;
}

class TAccessibleControl : public QAccessibleWidget {
public:
    TAccessibleControl(QWidget* Control, const TAccessibleFace& Face)
        : QAccessibleWidget(Control, Face.Role), FFace(Face)
    {
    }

    QString text(QAccessible::Text Kind) const override
    {
        switch (Kind) {
        case QAccessible::Name: return FFace.Name ? FFace.Name() : QString();
        case QAccessible::Description: return FFace.Description ? FFace.Description() : QString();
        default: return QAccessibleWidget::text(Kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State State = QAccessibleWidget::state();
        if (FFace.Checked) {
            State.checkable = true;
            State.checked = FFace.Checked();
        }
        // Can only add the disabled flag: a widget that Qt itself reports as disabled stays so
        // even when Enabled returns true.
        if (FFace.Enabled && !FFace.Enabled())
            State.disabled = true;
        return State;
    }

    QStringList actionNames() const override
    {
        if (!FFace.Press)
            return QAccessibleWidget::actionNames();
        return {FFace.Checked ? toggleAction() : pressAction()};
    }

    void doAction(const QString& Action) override
    {
        // Either action name runs Press, whichever one actionNames offered.
        if (!FFace.Press || (Action != pressAction() && Action != toggleAction())) {
            QAccessibleWidget::doAction(Action);
            return;
        }
        // The click runs once the screen reader has its answer: a box it
        // opens must not hold the reader's call.
        QMetaObject::invokeMethod(
            widget(), [Press = FFace.Press] { Press(); }, Qt::QueuedConnection);
    }

private:
    TAccessibleFace FFace;
};

QAccessibleInterface* MakeInterface(const QString&, QObject* Object)
{
    const auto Found = Faces().find(Object);
    // Null leaves the object to Qt's other factories, so widgets without a face keep their usual
    // interface.
    if (Found == Faces().end() || !Object->isWidgetType())
        return nullptr;
    return new TAccessibleControl(static_cast<QWidget*>(Object), Found->second);
}

} // namespace

void SetAccessibleFace(QWidget* Control, TAccessibleFace Face)
{
    static const bool Installed = [] {
        QAccessible::installFactory(&MakeInterface);
        return true;
    }();
    (void)Installed;
    // Must be read before the assignment below inserts the entry; a second face for the same
    // control then replaces the first without another destroyed connection.
    const bool Known = Faces().count(Control) != 0;
    Faces()[Control] = std::move(Face);
    if (!Known)
        QObject::connect(Control, &QObject::destroyed, [Control] { Faces().erase(Control); });
}

void AccessibleNameChanged(QWidget* Control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent Event(Control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&Event);
}

void AccessibleStateChanged(QWidget* Control)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State Changed;
    // Marks which flag changed, not its new value, so it is true for unchecking as well.
    Changed.checked = true;
    QAccessibleStateChangeEvent Event(Control, Changed);
    QAccessible::updateAccessibility(&Event);
}
