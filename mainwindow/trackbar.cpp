#include "trackbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

// Whatever the platform's style prefers, a click beside the thumb pages
// towards the click and never jumps there.  Holding the mouse pages on; the
// slider itself stops it where the thumb reaches the mouse, since the style's
// own stop jumps the last stretch.
//
// The tick marks are drawn where the style puts them, but in the window's
// text colour: styles draw them in a shade of the window colour (Fusion at
// about 2:1 in light palettes and 1.1:1 in dark ones), too faint to count
// the records by.
class TrackBarStyle : public QProxyStyle {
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
            return false;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || !(slider->subControls & SC_SliderTickmarks)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The marks alone, as the style draws them, then coloured anew.
        QStyleOptionSlider marks = *slider;
        marks.subControls = SC_SliderTickmarks;
        marks.state &= ~State_HasFocus;
        const qreal ratio = painter->device()->devicePixelRatio();
        QImage image(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter markPainter(&image);
            markPainter.translate(-option->rect.topLeft());
            QProxyStyle::drawComplexControl(control, &marks, &markPainter, widget);
            markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            markPainter.fillRect(option->rect, option->palette.color(QPalette::WindowText));
        }
        painter->drawImage(option->rect.topLeft(), image);

        QStyleOptionSlider rest = *slider;
        rest.subControls &= ~SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }
};

// What a screen reader sees of the slider: its value and range, described
// by the spoken position; a value it sets is the user's move.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TTrackBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QString::number(Bar()->value());
        if (type == QAccessible::Description)
            return Bar()->SpokenPosition();
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return Bar()->value(); }
    void setCurrentValue(const QVariant& value) override { Bar()->MoveByUser(value.toInt()); }
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return Bar()->singleStep(); }

private:
    TTrackBar* Bar() const { return static_cast<TTrackBar*>(widget()); }
};

QAccessibleInterface* MakeTrackBarAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TTrackBar::staticMetaObject.className()))
        return new TrackBarAccessible(static_cast<TTrackBar*>(object));
    return nullptr;
}

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(MakeTrackBarAccessible);
        return true;
    }();
    (void)accessible;

    auto* style = new TrackBarStyle;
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

void TTrackBar::SetSpokenPosition(std::function<QString()> text) { spokenPosition_ = std::move(text); }

QString TTrackBar::SpokenPosition() const { return spokenPosition_ ? spokenPosition_() : accessibleDescription(); }

void TTrackBar::MoveByUser(int value)
{
    setValue(value);
    NotifyUserAction();
}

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

// The value whose thumb would stand centred under the point.
int TTrackBar::ValueAt(QPoint point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int thumbLeft = point.x() - (thumb.center().x() - thumb.left());
    return QStyle::sliderValueFromPosition(minimum(), maximum(), thumbLeft - groove.left(),
                                           groove.width() - thumb.width(), option.upsideDown);
}

// Paging by a held mouse goes on while the thumb is short of the value under
// the mouse and ends once it is there or past.
void TTrackBar::StopPagingAtTarget()
{
    const SliderAction action = repeatAction();
    if ((action == SliderPageStepAdd && value() >= pagingTarget_)
        || (action == SliderPageStepSub && value() <= pagingTarget_))
        setRepeatAction(SliderNoAction);
}

void TTrackBar::mousePressEvent(QMouseEvent* event)
{
    pagingTarget_ = ValueAt(event->position().toPoint());
    QSlider::mousePressEvent(event);
    StopPagingAtTarget();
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
    if (repeating) {
        StopPagingAtTarget();
        NotifyUserAction();
    }
}
