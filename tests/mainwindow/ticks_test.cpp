// The sliders' tick marks stay visible in light and dark palettes: the
// records can be counted by them.
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>
#include <map>

#include "form1_fixture.h"

namespace {

// Relative luminance and contrast ratio as WCAG 2 defines them.
double Luminance(QColor color)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The columns of the tick marks below the bar, each with the contrast of
// its faintest pixel against the window colour behind.
std::map<int, double> TickColumns(TTrackBar* bar, QColor window)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.tickPosition = bar->tickPosition();
    option.tickInterval = bar->tickInterval();
    option.sliderPosition = option.sliderValue = bar->value();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(0, image.height() - 1)), window);  // what lies behind

    std::map<int, double> columns;
    for (int y = std::max(handle.bottom(), groove.bottom()) + 1; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (pixel == window)
                continue;
            const double contrast = Contrast(pixel, window);
            const auto [it, fresh] = columns.emplace(x, contrast);
            if (!fresh)
                it->second = std::min(it->second, contrast);
        }
    return columns;
}

TEST_F(Form1Test, TickMarksStandOutFromTheWindowInEveryPalette)
{
    struct Case {
        const char* name;
        QPalette palette;
    };
    const Case cases[] = {
        {"light", QApplication::style()->standardPalette()},
        {"dark", QPalette(QColor(53, 53, 53), QColor(34, 32, 32))},
        {"Adwaita dark", QPalette(QColor(48, 48, 48), QColor(36, 36, 36))},
        {"mid grey", QPalette(QColor(128, 128, 128), QColor(128, 128, 128))},
    };
    form->GroupBox2->setVisible(true);
    form->TrackBar1->SetMax(4);
    form->TrackBar2->SetMax(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->setPalette(c.palette);
        for (TTrackBar* bar : {form->TrackBar1, form->TrackBar2}) {
            SCOPED_TRACE(bar->objectName().toStdString());
            const std::map<int, double> ticks = TickColumns(bar, c.palette.color(QPalette::Window));
            // One mark a value, each one pixel wide.
            EXPECT_EQ(static_cast<int>(ticks.size()), bar->maximum() + 1);
            for (const auto& [x, contrast] : ticks)
                EXPECT_GE(contrast, 3.0) << "tick at x " << x;
        }
    }
}

}  // namespace
