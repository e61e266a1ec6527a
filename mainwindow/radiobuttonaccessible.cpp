/*
 * Gives every QRadioButton an accessibility interface through a factory installed with Qt. The
 * interface reports the button as checkable with its checked state, names it by its text when no
 * accessible name is set, offers a toggle action that clicks it while it is enabled, and reports a
 * titled sibling group box that covers it as its label. The factory is installed only on the first
 * call of InstallRadioButtonAccessible.
 */
#include "radiobuttonaccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QRadioButton>

namespace {

class RadioButtonAccessible : public QAccessibleWidget {
public:
    explicit RadioButtonAccessible(QRadioButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text type) const override
    {
        // An accessible name set on the button wins; only without one does the visible text serve
        // as the name.
        if (type == QAccessible::Name && Button()->accessibleName().isEmpty())
            return Button()->text();
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button lists no toggle action, and doAction ignores the toggle for it too.
        if (Button()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    // As a click does: the button is checked and the others of its parent
    // unchecked.
    void doAction(const QString& actionName) override
    {
        if (actionName == toggleAction()) {
            if (Button()->isEnabled())
                Button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        // The match is a set of flags; the group box is added only when the Label relation is
        // among them.
        if (match & QAccessible::Label) {
            if (QGroupBox* frame = Frame())
                relations.append({QAccessible::queryAccessibleInterface(frame), QAccessible::Label});
        }
        return relations;
    }

private:
    QRadioButton* Button() const { return static_cast<QRadioButton*>(widget()); }

    // A titled group box among the button's siblings that holds the
    // button's whole place.
    QGroupBox* Frame() const
    {
        const QWidget* parent = Button()->parentWidget();
        if (!parent)
            return nullptr;
        // Both geometries are in the parent's coordinates, so containment compares like with like;
        // the first titled box that covers the button wins.
        for (QGroupBox* frame : parent->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
            if (!frame->title().isEmpty() && frame->geometry().contains(Button()->geometry()))
                return frame;
        return nullptr;
    }
};

QAccessibleInterface* MakeRadioButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(QRadioButton::staticMetaObject.className()))
        return new RadioButtonAccessible(static_cast<QRadioButton*>(object));
    return nullptr;
}

}  // namespace

void InstallRadioButtonAccessible()
{
    // The static's initializer runs only once, so later calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(MakeRadioButtonAccessible);
        return true;
    }();
    (void)installed;
}
