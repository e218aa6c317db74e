#pragma once

// Shared pieces of the widget tests: a hand-driven clock for animations and one-shot
// timers, the palette switch, and pixel and picture helpers.
#include "support/manual_timers.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace korva::test {

// While alive, every Qt animation and every TimerSource timer moves only when advance() is
// called, so timings are checked to the millisecond without waiting.
class ManualClock : public QAnimationDriver, public ManualTimerQueue {
public:
    ManualClock() {
        QAnimationDriver::install();
        TimerSource::install(this);
        // Qt resets its animation time base whenever no animation runs; one endless
        // animation keeps that base steady, so a newly started animation never jumps.
        _keepAlive.setStartValue(0.0);
        _keepAlive.setEndValue(1.0);
        _keepAlive.setDuration(1000);
        _keepAlive.setLoopCount(-1);
        _keepAlive.start();
        advance(4);
    }
    ~ManualClock() override {
        TimerSource::install(nullptr);
        QAnimationDriver::uninstall();
    }

    // Animation time restarts at 0 whenever Qt restarts its animation timer.
    qint64 elapsed() const override { return _now - _base; }

    // Moves time on in small steps, firing due timers and ticking animations on the way.
    void advance(int ms) {
        QCoreApplication::processEvents();
        const qint64 end = _now + ms;
        while (_now < end) {
            const qint64 step = std::min<qint64>(end, _now + 4);
            fireDue(step);
            _now = step;
            advanceAnimation();
            QCoreApplication::processEvents();
        }
    }

protected:
    void advance() override {} // time moves only through advance(ms)
    void start() override {
        _base = _now;
        QAnimationDriver::start();
    }

private:
    qint64 _base = 0;
    QVariantAnimation _keepAlive;
};

inline void usePalette(Brightness brightness) {
    Theme::instance().setBrightness(brightness);
}

// What the widget paints, on a transparent ground (no window background).
inline QImage grabImage(QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

inline QRgb pixelAt(const QImage& image, QPoint p) {
    return image.pixel(p) | 0; // keeps alpha
}

// Writes the widget's picture into the build tree for a reviewer to look at.
inline QString savePicture(QWidget* w, const QString& name) {
    const QString dir = QStringLiteral(KORVA_TEST_BINARY_DIR) + QStringLiteral("/widget-pictures");
    QDir().mkpath(dir);
    const QString suffix = Theme::instance().isDark() ? QStringLiteral("-dark") : QStringLiteral("-light");
    const QString path = dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
    QCoreApplication::processEvents(); // pending layouts settle first
    w->grab().save(path);
    return path;
}

} // namespace korva::test

namespace korva::test {

// Every widget test starts from the light palette and the 1280 x 800 design size.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Theme::instance().setApplyToApplication(false);
        usePalette(Brightness::light);
        LayoutScale::instance().setSizes({1280, 800}, {1280, 800});
    }
    void TearDown() override {
        usePalette(Brightness::light);
        LayoutScale::instance().setSizes({1280, 800}, {1280, 800});
        flushDeletes();
    }
    static void flushDeletes() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A page-coloured surface to put widgets on for pictures and pixel checks.
class Page : public QWidget {
public:
    explicit Page(QWidget* parent = nullptr)
        : QWidget(parent) {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), KorvaColors::of().background); }
};

inline bool near(QRgb a, QRgb b, int tolerance = 3) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// How many pixels of the region are (nearly) the colour.
inline int countColor(const QImage& image, QRgb color, QRect region = {}, int tolerance = 3) {
    if (region.isNull())
        region = image.rect();
    int n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (near(image.pixel(x, y), color, tolerance))
                ++n;
    return n;
}

} // namespace korva::test
