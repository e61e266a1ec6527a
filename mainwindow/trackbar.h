// TTrackBar: the window's horizontal slider.  Its maximum and position are a
// RecordIndices, so the navigation slider is where LastIndex and CurrentIndex
// live; the slider on screen only mirrors them.
//
// Change() is the one notification.  A program change (SetMax, SetPosition or
// through Indices()) sends it once, before the setter returns, when the
// position really moved, and never otherwise.  A user action sends it for
// every key, click, drag step, release and wheel step, even when the position
// stayed, because the window shows the record again on each of them.  A
// value set through the accessibility interface (a screen reader) is such a
// user action too.
#pragma once

#include <QSlider>
#include <QString>
#include <functional>

#include "recordindices.h"

class TTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Max() const;
    int Position() const;
    void SetMax(int value);
    void SetPosition(int value);

    // For stop-data operations that change LastIndex and CurrentIndex.
    stopdata::RecordIndices& Indices();

    // A position the user chose other than by mouse, key or wheel: the thumb
    // goes there (within the range) and Change() is sent as for a key.
    void MoveByUser(int value);

    // What a screen reader says of the position besides the number, as a
    // person counts: the slider's accessible description, asked for afresh
    // each time it is read.
    void SetSpokenPosition(std::function<QString()> text);
    QString SpokenPosition() const;

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowIndices();
    void NotifyUserAction();
    int ValueAt(QPoint point) const;
    void StopPagingAtTarget();

    stopdata::RecordIndices indices_;
    bool takingUserPosition_ = false;
    // The value under the mouse held beside the thumb.
    int pagingTarget_ = 0;
    std::function<QString()> spokenPosition_;
};
