#include "views/main/desktop_rail.h"

#include "config/app_links.h"
#include "kit/korva_brand_mark.h"
#include "kit/link_opener.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "views/main/motion.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <chrono>

namespace korva {

using namespace std::chrono_literals;

namespace {

constexpr int kButtonSize = 48;
constexpr int kBoxSize = 40;
constexpr double kBoxRadius = 10;

// The glyphs are drawn from paths so that they follow the palette exactly.
void chatGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    const QRectF r = box.adjusted(1, 2, -1, -2);
    QPainterPath back;
    back.addRoundedRect(QRectF(r.left() + r.width() * 0.35, r.top(), r.width() * 0.65, r.height() * 0.6), 4,
                        4);
    QPainterPath front;
    front.addRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.3, r.width() * 0.7, r.height() * 0.55), 4,
                         4);
    front.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.8);
    front.lineTo(r.left() + r.width() * 0.05, r.bottom());
    front.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.84);
    p.setPen(Qt::NoPen);
    QColor faded = color;
    faded.setAlphaF(0.55 * color.alphaF());
    p.fillPath(back, faded);
    p.fillPath(front.simplified(), color);
}

void contactsGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    const double w = box.width();
    p.drawEllipse(QPointF(box.left() + w * 0.38, box.top() + w * 0.32), w * 0.17, w * 0.17);
    p.drawArc(QRectF(box.left() + w * 0.08, box.top() + w * 0.58, w * 0.6, w * 0.6), 0, 180 * 16);
    p.drawEllipse(QPointF(box.left() + w * 0.7, box.top() + w * 0.36), w * 0.13, w * 0.13);
    p.drawArc(QRectF(box.left() + w * 0.5, box.top() + w * 0.62, w * 0.45, w * 0.45), 0, 120 * 16);
}

void profileGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF r = box.adjusted(1, 1, -1, -1);
    p.drawEllipse(r);
    const double w = r.width();
    p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.38), w * 0.16, w * 0.16);
    QPainterPath shoulders;
    shoulders.moveTo(r.left() + w * 0.2, r.top() + w * 0.84);
    shoulders.quadTo(r.center().x(), r.top() + w * 0.5, r.right() - w * 0.2, r.top() + w * 0.84);
    p.drawPath(shoulders);
}

void gearGlyph(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double outer = box.width() * 0.46;
    const double inner = box.width() * 0.34;
    QPainterPath gear;
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double radius = (i % 2 == 0) ? outer : inner;
        const QPointF point(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(c, box.width() * 0.14, box.width() * 0.14);
}

void whatsappGlyph(QPainter& p, const QRectF& box, const QColor&) {
    // The mark keeps its own green whatever the button's colour.
    KorvaWhatsAppMark mark(box.width());
    mark.resize(box.size().toSize());
    p.save();
    p.translate(box.topLeft());
    mark.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

} // namespace

RailTooltip::RailTooltip(const QString& text, QWidget* window)
    : QWidget(window)
    , _text(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void RailTooltip::setText(const QString& text) {
    _text = text;
    resize(sizeHint());
    update();
}

QSize RailTooltip::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(_text) + 20, RailButton::kTooltipHeight};
}

void RailTooltip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = KorvaColors::of();
    p.setPen(Qt::NoPen);
    p.setBrush(colors.primary);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(colors.onPrimary);
    // Plain text: the painter never interprets markup.
    p.drawText(rect(), Qt::AlignCenter, _text);
}

RailButton::RailButton(Glyph glyph, const QString& labelKey, QWidget* parent)
    : QAbstractButton(parent)
    , _glyph(std::move(glyph))
    , _labelKey(labelKey)
    , _hover(new Motion(100ms, 100ms, this))
    , _press(new Motion(60ms, 60ms, this)) {
    setCheckable(true);
    setChecked(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    retranslate();
    // A tap is a tap, not a toggle: the owner decides what "active" means.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(_active); });
    connect(_hover, &Motion::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_press, &Motion::valueChanged, this, qOverload<>(&QWidget::update));
}

RailButton::~RailButton() {
    hideTip();
}

QSize RailButton::sizeHint() const {
    return {kButtonSize, kButtonSize};
}

void RailButton::retranslate() {
    _label = AppTranslations::tr(_labelKey);
    setAccessibleName(_label);
    if (_tip)
        _tip->setText(_label);
}

void RailButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

void RailButton::setActive(bool active) {
    _active = active;
    setChecked(active);
    update();
}

void RailButton::setBadge(std::optional<qint64> count) {
    const QString text = count ? DesktopRail::badgeText(*count).value_or(QString()) : QString();
    if (text == _badgeText)
        return;
    _badgeText = text;
    update();
}

void RailButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = KorvaColors::of();
    const QRectF box(QPointF((width() - kBoxSize) / 2.0, (height() - kBoxSize) / 2.0),
                     QSizeF(kBoxSize, kBoxSize));
    QColor fill = Qt::transparent;
    QColor iconColor = colors.textSecondary;
    if (_active) {
        fill = colors.primary;
        iconColor = colors.onPrimary;
    } else if (_hover->value() > 0) {
        fill = lerpColor(QColor(colors.muted.red(), colors.muted.green(), colors.muted.blue(), 0),
                         colors.muted, _hover->value());
        iconColor = colors.primary;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
    if (_press->value() > 0) {
        QColor overlay = colors.primary;
        overlay.setAlphaF(0.08 * _press->value());
        p.setBrush(overlay);
        p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
    }
    if (_focused) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors.accent, 2));
        p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), kBoxRadius + 2, kBoxRadius + 2);
    }
    const QRectF icon(box.center() - QPointF(10, 10), QSizeF(20, 20));
    if (_glyph)
        _glyph(p, icon, iconColor);
    if (!_badgeText.isEmpty()) {
        // The reverse of the button's colours, over the box's top right corner in every
        // layout direction.
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QFontMetricsF metrics(f);
        const double h = 16;
        const double w = std::max(h, metrics.horizontalAdvance(_badgeText) + 8);
        const QRectF pill(QPointF(icon.right() - w / 2 + 2, icon.top() - h / 2 - 1), QSizeF(w, h));
        // An idle box has no fill of its own: it shows the rail's surface.
        const QColor ground = _active ? fill : lerpColor(colors.surface, colors.muted, _hover->value());
        p.setPen(Qt::NoPen);
        p.setBrush(iconColor);
        p.drawRoundedRect(pill, h / 2, h / 2);
        p.setPen(ground);
        p.drawText(pill, Qt::AlignCenter, _badgeText);
    }
}

void RailButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    _hovered = true;
    MotionPolicy::animationsDisabled() ? _hover->setValue(1) : _hover->forward();
    scheduleTip();
}

void RailButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    _hovered = false;
    MotionPolicy::animationsDisabled() ? _hover->setValue(0) : _hover->reverse();
    hideTip();
}

void RailButton::mousePressEvent(QMouseEvent* event) {
    hideTip();
    MotionPolicy::animationsDisabled() ? _press->setValue(1) : _press->forward();
    QAbstractButton::mousePressEvent(event);
    connect(
        this, &QAbstractButton::released, _press, [this] { _press->setValue(0); }, Qt::SingleShotConnection);
}

void RailButton::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain && !event->isAutoRepeat()) {
            click();
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Space:
        if (!plain) {
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void RailButton::keyReleaseEvent(QKeyEvent* event) {
    QAbstractButton::keyReleaseEvent(event);
}

void RailButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The ring is for keyboard focus only.
    _focused = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
               event->reason() == Qt::ShortcutFocusReason;
    update();
}

void RailButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    _focused = false;
    update();
}

void RailButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    hideTip();
}

void RailButton::scheduleTip() {
    _tipTimer.reset();
    _tipTimer = TimerSource::current().singleShot(kTooltipDelayMs, this, [this] { showTip(); });
}

void RailButton::showTip() {
    _tipTimer.reset();
    QWidget* top = window();
    if (!_hovered || _tip || width() <= 0 || height() <= 0 || !top || !isVisible())
        return;
    const QPoint at = mapTo(top, QPoint(0, 0));
    _tip = new RailTooltip(_label, top);
    // To the right of the button, also in right-to-left layouts.
    _tip->move(at.x() + width() + 8, at.y() + (height() - kTooltipHeight) / 2);
    auto* effect = new QGraphicsOpacityEffect(_tip);
    _tip->setGraphicsEffect(effect);
    if (MotionPolicy::animationsDisabled()) {
        effect->setOpacity(1);
    } else {
        effect->setOpacity(0);
        auto* fade = new QPropertyAnimation(effect, "opacity", _tip);
        fade->setDuration(120);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    _tip->show();
    _tip->raise();
}

void RailButton::hideTip() {
    _tipTimer.reset();
    if (_tip) {
        _tip->hide();
        _tip->deleteLater();
        _tip = nullptr;
    }
}

std::optional<QString> DesktopRail::badgeText(qint64 total) {
    if (total < 1)
        return std::nullopt;
    if (total >= 100)
        return QStringLiteral("99+");
    return QString::number(total);
}

DesktopRail::DesktopRail(ObservableCountMap* unreadCounts, QWidget* parent)
    : QWidget(parent)
    , _counts(unreadCounts) {
    setObjectName(QStringLiteral("desktopRail"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(6);
    auto* brand = new KorvaBrandMark(18, std::nullopt, this);
    layout->addWidget(brand, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    _chats = new RailButton(chatGlyph, QStringLiteral("tabChats"), this);
    _contacts = new RailButton(contactsGlyph, QStringLiteral("contacts"), this);
    _profile = new RailButton(profileGlyph, QStringLiteral("profile"), this);
    _support = new RailButton(whatsappGlyph, QStringLiteral("whatsappSupport"), this);
    _settings = new RailButton(gearGlyph, QStringLiteral("settings"), this);
    _chats->setObjectName(QStringLiteral("railChats"));
    _contacts->setObjectName(QStringLiteral("railContacts"));
    _profile->setObjectName(QStringLiteral("railProfile"));
    _support->setObjectName(QStringLiteral("railSupport"));
    _settings->setObjectName(QStringLiteral("railSettings"));
    for (auto* button : {_chats, _contacts, _profile})
        layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(_support, 0, Qt::AlignHCenter);
    layout->addWidget(_settings, 0, Qt::AlignHCenter);

    connect(_chats, &QAbstractButton::clicked, this, [this] { Q_EMIT sectionSelected(MainSection::chats); });
    connect(_contacts, &QAbstractButton::clicked, this,
            [this] { Q_EMIT sectionSelected(MainSection::contacts); });
    connect(_profile, &QAbstractButton::clicked, this,
            [this] { Q_EMIT sectionSelected(MainSection::profile); });
    connect(_support, &QAbstractButton::clicked, this,
            [] { spawn(LinkOpener::openOrToast(AppLinks::supportChat())); });
    connect(_settings, &QAbstractButton::clicked, this, [this] { Q_EMIT settingsToggled(); });
    if (_counts)
        connect(_counts, &ObservableCountMap::changed, this, &DesktopRail::updateBadge);
    setSection(MainSection::chats);
    updateBadge();
}

QSize DesktopRail::sizeHint() const {
    return {kWidth, 600};
}

void DesktopRail::setSection(MainSection section) {
    _chats->setActive(section == MainSection::chats);
    _contacts->setActive(section == MainSection::contacts);
    _profile->setActive(section == MainSection::profile);
}

void DesktopRail::setSettingsOpen(bool open) {
    _settings->setActive(open);
}

void DesktopRail::updateBadge() {
    _chats->setBadge(_counts ? std::optional<qint64>(_counts->total()) : std::nullopt);
}

void DesktopRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = KorvaColors::of();
    // The line along the end side is the window's separator beside the rail.
    p.fillRect(rect(), colors.surface);
}

} // namespace korva
