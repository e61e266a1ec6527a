#include "trackbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace {

// Whatever the platform's style prefers, a click beside the thumb pages
// towards the click and never jumps there, and holding the mouse pages on
// until the thumb reaches it.
class PagingSliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        switch (hint) {
        case SH_Slider_AbsoluteSetButtons:
            return Qt::NoButton;
        case SH_Slider_PageSetButtons:
            return Qt::LeftButton;
        case SH_Slider_StopMouseOverSlider:
            return true;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    auto* style = new PagingSliderStyle;
    style->setParent(this);
    setStyle(style);

    setRange(0, 0);
    setTickPosition(TicksBelow);
    setTickInterval(1);
    setSingleStep(1);
    setPageStep(2);

    indices_.SetOnRangeChange([this] { ShowIndices(); });
    indices_.SetOnChange([this] {
        if (takingUserPosition_)
            return;
        ShowIndices();
        emit Change();
    });
}

int TTrackBar::Max() const { return indices_.LastIndex(); }

int TTrackBar::Position() const { return indices_.CurrentIndex(); }

void TTrackBar::SetMax(int value) { indices_.SetLastIndex(value); }

void TTrackBar::SetPosition(int value) { indices_.SetCurrentIndex(value); }

stopdata::RecordIndices& TTrackBar::Indices() { return indices_; }

// The numbers already obey the slider's rules; QSlider only shows them, with
// its signals blocked so that its own valueChanged never reports a program
// change.
void TTrackBar::ShowIndices()
{
    const QSignalBlocker blocker(this);
    setMaximum(indices_.LastIndex());
    setValue(indices_.CurrentIndex());
}

// The control has already moved: take its position over without a second
// notification, then notify even if nothing moved.
void TTrackBar::NotifyUserAction()
{
    {
        const QScopedValueRollback taking(takingUserPosition_, true);
        indices_.SetCurrentIndex(value());
    }
    emit Change();
}

void TTrackBar::keyPressEvent(QKeyEvent* event)
{
    QSlider::keyPressEvent(event);
    // The slider ignores the keys it does not move by.
    if (event->isAccepted())
        NotifyUserAction();
}

void TTrackBar::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    // QSlider ignores clicks while it cannot move; the click still counts.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        NotifyUserAction();
    }
}

void TTrackBar::mouseMoveEvent(QMouseEvent* event)
{
    QSlider::mouseMoveEvent(event);
    if (isSliderDown())
        NotifyUserAction();
}

void TTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    const bool thumbHeld = isSliderDown();
    QSlider::mouseReleaseEvent(event);
    if (thumbHeld)
        NotifyUserAction();
}

void TTrackBar::wheelEvent(QWheelEvent* event)
{
    QSlider::wheelEvent(event);
    // QSlider passes a step on at its ends; here it still counts.
    event->accept();
    NotifyUserAction();
}

// A mouse held beside the thumb keeps paging on QAbstractSlider's timer.
void TTrackBar::timerEvent(QTimerEvent* event)
{
    const bool repeating = repeatAction() != SliderNoAction;
    QSlider::timerEvent(event);
    if (repeating)
        NotifyUserAction();
}
