// Announcer: says a short text to a screen reader without taking the focus
// from where it is, for example "Treffer: 4" after "Suchen".
//
// Qt 6.4 has no announcement of its own, and its AT-SPI bridge sends a
// changed name or description as an object, which Orca 43 cannot speak.
// Orca does speak a notification (AT-SPI role "notification") when it
// appears, wherever the focus is; it says "Benachrichtigung" and the text.
// So the announcer is such a notification: a widget of no size, never seen,
// that appears anew with each text.
#pragma once

#include <QString>
#include <QWidget>

class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* parent);

    void Say(const QString& text);
    // The text last said, which a screen reader reads as the name.
    QString Text() const;

private:
    QString text_;
};
