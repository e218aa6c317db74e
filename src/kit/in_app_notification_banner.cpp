/*
 * Shows a notification card at the top of a host widget and takes it away again after a delay or a
 * tap. One animation value, eased into a progress from 0 to 1, drives the card's position, its
 * opacity and its shadow, which is a separate layer beneath it. The host, the current banner and
 * its timer form one process-wide state. When the timer fires, the banner first leaves that state
 * and then plays its exit, so a newer banner does not cut the exit short.
 */
#include "kit/in_app_notification_banner.h"

#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korva {

namespace {

// Card content sizes (design units, through the radius factor; fonts through the font factor).
constexpr double kSide = 12;
constexpr double kPadX = 14;
constexpr double kPadY = 12;
constexpr double kRadius = 14;
constexpr double kSquare = 40;
constexpr double kSquareRadius = 10;
constexpr double kGap = 12;
constexpr double kTitleFont = 14;
constexpr double kBodyFont = 13;

QList<BoxShadow> shadowsFor(const KorvaColors& c) {
    // The dark theme is recognised by its exact background colour; if that colour changes in the
    // theme, this value has to follow, or dark mode gets the light shadow.
    return c.background.rgba() == 0xFF0A0A0A ? KorvaMotion::shadowPopDark() : KorvaMotion::shadowPop();
}

// Both widgets belong to Qt parents, so they are held by QPointer and read as null once deleted,
// for instance together with the root window.
struct BannerState {
    QPointer<QWidget> host;
    QPointer<InAppBannerWidget> current;
    std::unique_ptr<TimerSource::Timer> timer;
};

BannerState& state() {
    static BannerState s;
    return s;
}

// Hides at once but defers the deletion, because callers may be running inside the banner's own
// mouse handler or its animation's finished signal.
void removeNow(InAppBannerWidget* w) {
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

} // namespace

// The card's shadow, painted under the card by a layer that lets clicks through, so the
// shadow's area never catches a tap meant for the page.
class BannerShadowLayer : public QWidget {
public:
    // Parented to the host rather than the card, since a child widget would be clipped to the
    // card's rectangle.
    BannerShadowLayer(InAppBannerWidget* card, QWidget* host)
        : QWidget(host)
        , _card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    static constexpr int kExtent = 64; // room for a 32 blur offset by 8

    void follow() {
        if (!_card)
            return;
        // The layer exceeds the card by kExtent on every side, so painting at (kExtent, kExtent)
        // lands on the card's corner: for a card at x = 462 the layer starts at 398.
        setGeometry(_card->geometry().adjusted(-kExtent, -kExtent, kExtent, kExtent));
        setVisible(_card->isVisible());
        stackUnder(_card);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_card)
            return;
        QPainter painter(this);
        painter.setOpacity(_card->progress());
        const double r = LayoutScale::instance().r(kRadius);
        paintBoxShadows(painter, QRectF(kExtent, kExtent, _card->width(), _card->height()), r,
                        shadowsFor(KorvaColors::of()));
    }

private:
    QPointer<InAppBannerWidget> _card;
};

// --- banner widget ---------------------------------------------------------------------

InAppBannerWidget::InAppBannerWidget(const QString& title, const QString& body, std::function<void()> onTap,
                                     QWidget* host)
    : QWidget(host)
    , _title(title)
    , _body(body)
    , _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    _shadow = new BannerShadowLayer(this, host);
    _ctrl.setDuration(transitionMs);
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    _ctrl.setEasingCurve(QEasingCurve::Linear);
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, &InAppBannerWidget::relayout);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        update();
        if (_shadow)
            _shadow->update();
    });
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, &InAppBannerWidget::relayout);
    host->installEventFilter(this);
    // Progress is still 0 here, which places the card above the host's top edge before it is first
    // shown, so it does not flash at its resting place.
    relayout();
    QWidget::show();
    raise();
    // The follow() inside relayout() ran while the card was hidden and so hid the layer; this call
    // shows it and stacks it under the raised card.
    _shadow->follow();
    _ctrl.start();
}

// The shadow is the host's child and would outlive the card. The pointer is already null when the
// host deleted the layer first.
InAppBannerWidget::~InAppBannerWidget() {
    if (_shadow)
        _shadow->deleteLater();
}

QString InAppBannerWidget::initialOf(const QString& title) {
    if (title.isEmpty())
        return QStringLiteral("K");
    return QString(title.at(0)).toUpper();
}

double InAppBannerWidget::progress() const {
    static const QEasingCurve curve = KorvaMotion::easeOut();
    return curve.valueForProgress(std::clamp(_ctrl.currentValue().toDouble(), 0.0, 1.0));
}

double InAppBannerWidget::topMargin() const {
    // The desktop window reports no top inset.
    return LayoutScale::instance().r(kSide);
}

QRect InAppBannerWidget::restingGeometry() const {
    const auto& s = LayoutScale::instance();
    QWidget* host = parentWidget();
    const double hostW = host ? host->width() : 0;
    // With a scale factor of 1 and a 1280 wide host this is 380 - 24 = 356, at x = 462. A host
    // narrower than both margins gives 0, not a negative width.
    const double side = s.r(kSide);
    // The side margins fall inside the maximum width.
    const double width = std::max(0.0, std::min(maxWidth, hostW) - 2 * side);
    // Has to match the line heights and the gap of 2 in paintEvent(). Unscaled, the text needs
    // 16.8 + 2 + 16.9 = 35.7, less than the square's 40, so the card is 24 + 40 = 64 high.
    const double lines = s.sp(kTitleFont) * 1.2 + 2 + s.sp(kBodyFont) * 1.3;
    const double height = 2 * s.r(kPadY) + std::max(s.r(kSquare), lines);
    return QRectF((hostW - width) / 2, topMargin(), width, height).toAlignedRect();
}

void InAppBannerWidget::relayout() {
    const QRect rest = restingGeometry();
    // Slides from one banner height (margin included) above its place.
    const double offset = (1 - progress()) * (rest.bottom() + 1);
    setGeometry(rest.translated(0, -static_cast<int>(std::lround(offset))));
    update();
    if (_shadow)
        _shadow->follow();
}

void InAppBannerWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Its shadow goes with it, not a turn later with its deletion.
    if (_shadow)
        _shadow->hide();
}

bool InAppBannerWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void InAppBannerWidget::animateOut(std::function<void()> done) {
    if (!isVisible()) {
        // Called synchronously here, so done may run before animateOut() returns.
        done();
        return;
    }
    _leaving = true;
    // A banner still entering turns back from its present position; one at rest plays the whole
    // exit.
    const int from = _ctrl.state() == QAbstractAnimation::Running ? _ctrl.currentTime() : transitionMs;
    _ctrl.stop();
    _ctrl.setDirection(QAbstractAnimation::Backward);
    // Nothing listens to finished during the entrance, so done runs only at the end of the exit.
    connect(&_ctrl, &QVariantAnimation::finished, this, [done = std::move(done)] { done(); });
    _ctrl.start();
    // Has to follow start(), which rewinds a stopped backward animation to its full duration.
    _ctrl.setCurrentTime(from);
}

void InAppBannerWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        _pressed = true;
    event->accept();
}

void InAppBannerWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The widget that took the press also receives the release, even outside its bounds, so the
    // position is checked: dragging off the card cancels the tap.
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap && _onTap) {
        auto onTap = _onTap; // the handler may remove this banner
        onTap();
    }
}

void InAppBannerWidget::paintEvent(QPaintEvent*) {
    const auto& s = LayoutScale::instance();
    const KorvaColors& c = KorvaColors::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(progress());

    // Inset by half the 0.5 pen width, so the border is not cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = s.r(kRadius);
    QColor surface = c.surface;
    surface.setAlphaF(0.97);
    painter.setPen(QPen(c.border, 0.5));
    painter.setBrush(surface);
    painter.drawRoundedRect(card, radius, radius);

    const double padX = s.r(kPadX);
    const double square = s.r(kSquare);
    const QRectF squareRect(padX, (height() - square) / 2, square, square);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.accent);
    painter.drawRoundedRect(squareRect, s.r(kSquareRadius), s.r(kSquareRadius));
    painter.setPen(Qt::white);
    painter.setFont(text::font(s.sp(18), 700));
    painter.drawText(squareRect, Qt::AlignCenter | Qt::TextSingleLine, initialOf(_title));

    const double textX = squareRect.right() + s.r(kGap);
    const double textW = std::max(0.0, width() - padX - textX);
    const double titleH = s.sp(kTitleFont) * 1.2;
    const double bodyH = s.sp(kBodyFont) * 1.3;
    // Centres title, gap and body as one block: in a 64 high card, 35.7 of text starts at 14.15.
    const double top = (height() - (titleH + 2 + bodyH)) / 2;
    text::drawElided(painter, QRectF(textX, top, textW, titleH), _title, text::font(s.sp(kTitleFont), 600),
                     c.primary);
    text::drawElided(painter, QRectF(textX, top + titleH + 2, textW, bodyH), _body,
                     text::font(s.sp(kBodyFont), 400), c.textSecondary);
}

// --- static banner ---------------------------------------------------------------------

void InAppNotificationBanner::setOverlayHost(QWidget* host) {
    state().host = host;
}

QWidget* InAppNotificationBanner::overlayHost() {
    return state().host;
}

InAppBannerWidget* InAppNotificationBanner::current() {
    return state().current;
}

void InAppNotificationBanner::cancelImmediately() {
    auto& s = state();
    // Dropped with the banner it was started for, so it cannot later dismiss a successor.
    s.timer.reset();
    removeNow(s.current);
    // Deletion is deferred, so the pointer would not turn null by itself until later.
    s.current.clear();
}

void InAppNotificationBanner::dismissAll() {
    cancelImmediately();
    // Leaving banners are no longer in the state, so they are found as the host's direct children.
    // The current one may turn up again while its deletion is pending; hiding it twice changes
    // nothing.
    if (QWidget* host = state().host)
        for (InAppBannerWidget* banner : host->findChildren<InAppBannerWidget*>(Qt::FindDirectChildrenOnly))
            removeNow(banner);
}

void InAppNotificationBanner::animateOut() {
    auto& s = state();
    s.timer.reset();
    // Taken out of the state before the exit starts, so that show() no longer finds it. The
    // QPointer covers a banner deleted before its exit ends, as removeNow() ignores null.
    QPointer<InAppBannerWidget> taken = s.current;
    s.current.clear();
    if (!taken)
        return;
    taken->animateOut([taken] { removeNow(taken); });
}

void InAppNotificationBanner::show(const QString& title, const QString& body, std::function<void()> onTap) {
    // Runs before the host check, so the previous banner goes even when no new one can be shown.
    cancelImmediately();
    auto& s = state();
    if (!s.host)
        return;
    // Created without a tap action, because the handler needs the banner's own pointer and is set
    // right after.
    auto* banner = new InAppBannerWidget(title, body, {}, s.host);
    // Only this banner's own tap removes it, and only while it is the current one; a
    // banner that is already leaving finishes its exit.
    auto handler = [banner, alive = WaitGuard::of(banner), onTap = std::move(onTap)] {
        // Removal comes first, so a current card is already off the screen when onTap runs.
        if (alive && state().current == banner)
            cancelImmediately();
        if (onTap)
            onTap();
    };
    banner->setOnTap(std::move(handler));
    // The timer's callback acts on whatever is current. Of its 3000 ms the entrance takes 280, and
    // the exit adds 280 more, so an untouched banner is gone after about 3280 ms.
    s.current = banner;
    // The 3 s count from the insertion; the entrance runs within them.
    s.timer = TimerSource::current().singleShot(dismissMs, s.host, &InAppNotificationBanner::animateOut);
}

} // namespace korva
