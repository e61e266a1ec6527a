/*
 * Gives Announcer widgets an accessibility interface of role Notification, whose name is the text
 * last said. A factory, installed once from the first Announcer's constructor, makes that
 * interface for Announcer objects only; Say then changes the text and shows the hidden widget
 * anew, so the screen reader meets a fresh notification carrying it.
 */
#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<Announcer*>(widget())->Text();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface* MakeAnnouncerAccessible(const QString& className, QObject* object)
{
    // Matched by class name; returning null leaves every other class to the interfaces Qt makes
    // itself.
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        return new AnnouncerAccessible(static_cast<Announcer*>(object));
    return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent)
{
    // A function-local static, so the factory is installed once however many announcers are made.
    static const bool accessible = [] {
        QAccessible::installFactory(MakeAnnouncerAccessible);
        return true;
    }();
    (void)accessible;
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// Hidden and shown again in one go, so nothing is painted in between; the
// screen reader hears the appearance.
void Announcer::Say(const QString& text)
{
    text_ = text;
    hide();
    show();
}

QString Announcer::Text() const { return text_; }
