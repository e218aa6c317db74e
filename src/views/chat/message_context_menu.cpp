/*
 * Decides which actions a message offers, works out where the card stands, and runs the
 * full-window layer that shows it. One animation drives the life of the layer: its value _t sets
 * the fade and the card's size in paintEvent(), and the same animation played backward is the way
 * out. Taps, Escape and a window resize end in dismiss(), and the layer deletes itself once the
 * backward run finishes. Drawing and hit testing share entryRect(), so they cannot disagree about
 * where an entry lies.
 */
#include "views/chat/message_context_menu.h"

#include "kit/korva_text.h"
#include "utils/layout_scale.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korva {

namespace {

// Design units. placeMessageMenu() and entryRect() scale them separately, so their sums must
// agree: the last entry has to end on the card's right edge.
constexpr double kEntryWidth = 68;
constexpr double kDivider = 0.5;
constexpr double kCardHeight = 70;

const QColor kCard(0x26, 0x26, 0x26);

void copyGlyph(QPainter& p, const QRectF& r) {
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF board = r.adjusted(r.width() * 0.15, r.height() * 0.12, -r.width() * 0.15, 0);
    p.drawRoundedRect(board, 2, 2);
    p.drawRoundedRect(
        QRectF(board.center().x() - board.width() * 0.25, board.top() - 2, board.width() * 0.5, 4), 1, 1);
    for (double f : {0.4, 0.6, 0.8})
        p.drawLine(QPointF(board.left() + 4, board.top() + board.height() * f),
                   QPointF(board.right() - 4, board.top() + board.height() * f));
}

void quoteGlyph(QPainter& p, const QRectF& r) {
    // A filled arrow turning up and left.
    QPainterPath path;
    const double w = r.width(), h = r.height();
    const auto at = [&](double x, double y) { return QPointF(r.left() + x * w, r.top() + y * h); };
    path.moveTo(at(0.1, 0.45));
    path.lineTo(at(0.45, 0.15));
    path.lineTo(at(0.45, 0.33));
    path.cubicTo(at(0.75, 0.33), at(0.92, 0.55), at(0.92, 0.88));
    path.cubicTo(at(0.8, 0.68), at(0.65, 0.58), at(0.45, 0.58));
    path.lineTo(at(0.45, 0.75));
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

void globeGlyph(QPainter& p, const QRectF& r) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    const QRectF c = r.adjusted(1, 1, -1, -1);
    p.drawEllipse(c);
    p.drawEllipse(QRectF(c.center().x() - c.width() * 0.22, c.top(), c.width() * 0.44, c.height()));
    p.drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
}

// A null picture gives a null result, which paintEvent() skips. A 1600 by 900 source goes through
// 200 by 112; the floor of 1 keeps a side under 8 pixels from shrinking to nothing.
QImage blurred(const QImage& source) {
    if (source.isNull())
        return {};
    // Down and up again: a soft blur that costs one small scaling each way.
    const QImage small = source.scaled(std::max(1, source.width() / 8), std::max(1, source.height() / 8),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QList<MessageMenuAction> messageMenuEntries(const MessageModel& m, bool translateOffered) {
    QList<MessageMenuAction> entries;
    // A message without a type counts as text. Quote is added without a condition, so the list is
    // never empty.
    const bool rawText = !m.type || *m.type == QLatin1String("text");
    if (rawText && m.text && !m.text->isEmpty())
        entries << MessageMenuAction::copy;
    entries << MessageMenuAction::quote;
    if (translateOffered)
        entries << MessageMenuAction::translate;
    return entries;
}

MessageMenuPlacement placeMessageMenu(QSizeF window, QPointF pos, int n, double topInset, double bottomInset,
                                      double sw, double sh) {
    // n entries have n - 1 dividers between them: three at scale 1 give 3 * 68 + 2 * 0.5 = 205.
    const double w = (n * kEntryWidth + (n - 1) * kDivider) * sw;
    const double h = kCardHeight * sh;
    const double W = window.width();
    const double H = window.height();
    MessageMenuPlacement placement;
    // Centred on the press, then held 12 units off both sides. In a window 400 wide, a press at x
    // 380 wants 277.5 and gets 400 - 205 - 12 = 183. The inner max is for a card too wide to fit:
    // std::clamp needs an upper bound not below the lower one, and the left margin wins.
    const double left = std::clamp(pos.x() - w / 2, 12 * sw, std::max(12 * sw, W - w - 12 * sw));
    double top;
    // A press in the lower half opens upward: at y 500 of 800 the card spans 410 to 480, 20 above
    // the press.
    placement.above = pos.y() > H / 2;
    if (placement.above)
        top = pos.y() - h - 20 * sh;
    else
        top = pos.y() + 20 * sh;
    top = std::clamp(top, topInset + 8 * sh, std::max(topInset + 8 * sh, H - h - bottomInset - 8 * sh));
    placement.card = QRectF(left, top, w, h);
    placement.growthOrigin = placement.above ? QPointF(placement.card.center().x(), placement.card.bottom())
                                             : QPointF(placement.card.center().x(), placement.card.top());
    return placement;
}

MessageContextMenu* MessageContextMenu::open(QWidget* context, QPoint globalPos, QList<Entry> entries) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window || entries.isEmpty())
        return nullptr;
    auto* menu =
        new MessageContextMenu(window, QPointF(window->mapFromGlobal(globalPos)), std::move(entries));
    menu->show();
    menu->raise();
    menu->setFocus(Qt::PopupFocusReason);
    return menu;
}

MessageContextMenu::MessageContextMenu(QWidget* window, QPointF pos, QList<Entry> entries)
    : QWidget(window)
    , _entries(std::move(entries))
    , _focusBefore(QApplication::focusWidget()) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    // Grabbed while the layer is still hidden, so the menu is not part of its own backdrop.
    // _focusBefore is read above for a like reason: open() moves the focus to the menu right after
    // construction.
    _backdrop = blurred(window->grab().toImage());
    setGeometry(window->rect());
    const LayoutScale& s = LayoutScale::instance();
    _placement =
        placeMessageMenu(QSizeF(size()), pos, int(_entries.size()), 0, 0, s.scaleWidth(), s.scaleHeight());
    window->installEventFilter(this);

    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(kAnimationMs);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _t = v.toDouble();
        update();
    });
    // Fires at the end of the opening too; only a run with _closing set tears the layer down.
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        if (_closing) {
            // Hiding the focused layer would hand the focus to the next widget of the chain.
            if (hasFocus()) {
                if (_focusBefore && _focusBefore->isVisible() && _focusBefore->isEnabled())
                    _focusBefore->setFocus(Qt::PopupFocusReason);
                else
                    clearFocus();
            }
            hide();
            Q_EMIT closed();
            deleteLater();
        }
    });
    _anim.start();
}

QRectF MessageContextMenu::entryRect(int i) const {
    const LayoutScale& s = LayoutScale::instance();
    const double w = kEntryWidth * s.scaleWidth();
    const double d = kDivider * s.scaleWidth();
    return QRectF(_placement.card.left() + i * (w + d), _placement.card.top(), w, _placement.card.height());
}

// Points on a divider or off the card belong to no entry and give -1.
int MessageContextMenu::entryAt(QPointF pos) const {
    for (int i = 0; i < _entries.size(); ++i)
        if (entryRect(i).contains(pos))
            return i;
    return -1;
}

void MessageContextMenu::dismiss() {
    if (_closing)
        return; // the running close ends it, once
    _closing = true;
    // Turning a running animation round continues from the current _t, so closing halfway through
    // the opening does not jump. A finished one needs start(), which in the backward direction
    // begins at the end value.
    _anim.setDirection(QAbstractAnimation::Backward);
    if (_anim.state() != QAbstractAnimation::Running)
        _anim.start();
}

void MessageContextMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_t);
    // The opacity covers the backdrop as well, so the live window shows through while the layer
    // fades.
    p.setOpacity(opacity);
    if (!_backdrop.isNull())
        p.drawImage(rect(), _backdrop);
    p.fillRect(rect(), QColor(0, 0, 0, 60));

    QEasingCurve back(QEasingCurve::OutBack);
    // OutBack passes 1 before settling, so the card grows from 0.75 to slightly over full size and
    // back to 1. The two translations around the scaling keep growthOrigin in place.
    const double scale = 0.75 + 0.25 * back.valueForProgress(_t);
    p.translate(_placement.growthOrigin);
    p.scale(scale, scale);
    p.translate(-_placement.growthOrigin);
    const QRectF card = _placement.card;
    // A soft shadow, then the card.
    for (int i = 3; i >= 1; --i) {
        // The largest layer goes first; the three overlap near the card, which makes the shadow
        // darkest there. The card drawn after the loop relies on this NoPen.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(card.adjusted(-i * 2, -i + 2, i * 2, i * 2 + 2), 12 + i, 12 + i);
    }
    p.setBrush(kCard);
    p.drawRoundedRect(card, 12, 12);
    const QFont font = text::font(12, 500);
    for (int i = 0; i < _entries.size(); ++i) {
        const QRectF r = entryRect(i);
        if (i > 0) {
            p.fillRect(QRectF(r.left() - kDivider, r.top() + 14, kDivider, r.height() - 28),
                       QColor(255, 255, 255, 60));
        }
        const QRectF glyph(r.center().x() - 10, r.top() + 13, 20, 20);
        p.save();
        switch (_entries[i].action) {
        case MessageMenuAction::copy:
            copyGlyph(p, glyph);
            break;
        case MessageMenuAction::quote:
            quoteGlyph(p, glyph);
            break;
        case MessageMenuAction::translate:
            globeGlyph(p, glyph);
            break;
        }
        p.restore();
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(QRectF(r.left() + 2, glyph.bottom() + 4, r.width() - 4, 18),
                   Qt::AlignCenter | Qt::TextSingleLine, _entries[i].label);
    }
}

void MessageContextMenu::mousePressEvent(QMouseEvent* event) {
    _pressedEntry = entryAt(event->position());
    event->accept();
}

void MessageContextMenu::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // -2 means no press reached the menu, and such a release is ignored; -1 is a press beside the
    // entries, which only closes it. Pressing one entry and letting go on another closes without
    // running either.
    const int pressed = std::exchange(_pressedEntry, -2);
    if (pressed == -2)
        return;
    const int released = entryAt(event->position());
    dismiss();
    if (released >= 0 && released == pressed) {
        // Copied out of the list, so the callable being run does not depend on the menu's own
        // storage.
        auto run = _entries[released].run;
        if (run)
            run();
    }
}

void MessageContextMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MessageContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        dismiss(); // the picture behind no longer fits
    return QWidget::eventFilter(watched, event);
}

} // namespace korva
