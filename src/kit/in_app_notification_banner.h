#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace korva {

class BannerShadowLayer;

// One banner card: slides down and fades in when created, and back out on request.
class InAppBannerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int transitionMs = 280;
    static constexpr double maxWidth = 380; // the side margins included

    InAppBannerWidget(const QString& title, const QString& body, std::function<void()> onTap, QWidget* host);
    ~InAppBannerWidget() override;

    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    QString title() const { return _title; }
    QString body() const { return _body; }
    // "K" for an empty title, else its first UTF-16 unit upper-cased.
    static QString initialOf(const QString& title);

    // Runs the entrance backwards, then calls done; at once when not on screen.
    void animateOut(std::function<void()> done);
    bool isLeaving() const { return _leaving; }
    double progress() const; // eased: 0 hidden, 1 fully in
    // The card's place when fully in, in host coordinates.
    QRect restingGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BannerShadowLayer;
    void relayout();
    double topMargin() const;

    QString _title;
    QString _body;
    std::function<void()> _onTap;
    QVariantAnimation _ctrl;
    QPointer<BannerShadowLayer> _shadow;
    bool _leaving = false;
    bool _pressed = false;
};

// The process-wide in-app notification: at most one banner is current. Each banner is
// removed only by its own timer (after its exit) or its own tap (at once), or at once
// when a newer banner replaces it while it is still current.
class InAppNotificationBanner {
public:
    static constexpr int dismissMs = 3000;

    // The overlay above all routes (the root window). Without one, show() shows nothing.
    static void setOverlayHost(QWidget* host);
    static QWidget* overlayHost();

    static void show(const QString& title, const QString& body, std::function<void()> onTap);
    static InAppBannerWidget* current();
    // Every banner off the screen at once, the current one and one still leaving.
    static void dismissAll();

private:
    static void cancelImmediately();
    static void animateOut();
};

} // namespace korva
