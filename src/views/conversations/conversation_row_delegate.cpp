#include "views/conversations/conversation_row_delegate.h"

#include "kit/korva_avatar.h"
#include "kit/korva_channel_badge.h"
#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "utils/korva_channel.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_row_format.h"

#include <QCache>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <cmath>

namespace korva {

namespace {

constexpr int kPad = 12;
constexpr int kGap = 8;
constexpr int kMark = 16;
constexpr int kStar = 16;
constexpr int kPillHeight = 18;
constexpr double kNameFont = 14;
constexpr double kSmallFont = 12;

QFont nameFont() {
    static const QFont f = text::font(kNameFont, 600);
    return f;
}
QFont smallFont() {
    static const QFont f = text::font(kSmallFont, 400);
    return f;
}
QFont pillFont() {
    static const QFont f = text::font(11, 600);
    return f;
}

int pillWidth(const QString& label) {
    static const QFontMetrics fm(pillFont());
    return std::max(kPillHeight, fm.horizontalAdvance(label) + 10);
}

QFont markFont() {
    static const QFont f = text::font(10, 700);
    return f;
}

// One line in the rect, vertically centred and elided at its end, as text::drawElided draws
// it, but shaped once per text, width and font: every new message repaints the rows in view,
// and eliding and shaping the same texts again was most of a row's paint.
void drawRowText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                 Qt::Alignment horizontal = Qt::AlignLeft) {
    static QCache<QString, QStaticText> cache(4000);
    const QString key = font.key() + QChar(0x1f) + QString::number(rect.width()) + QChar(0x1f) + text;
    QStaticText* shaped = cache.object(key);
    if (!shaped) {
        shaped = new QStaticText(QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
        shaped->setTextFormat(Qt::PlainText);
        QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        shaped->setTextOption(option);
        shaped->setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->prepare(QTransform(), font);
        cache.insert(key, shaped);
    }
    const QSizeF size = shaped->size();
    const QRectF r(rect);
    const double x = horizontal & Qt::AlignRight ? r.right() - size.width() : r.left();
    p.save();
    p.setPen(color);
    p.setFont(font);
    p.drawStaticText(QPointF(x, r.top() + (r.height() - size.height()) / 2), *shaped);
    p.restore();
}

QPainterPath starPath(const QRectF& box) {
    QPainterPath path;
    const QPointF c = box.center();
    const double outer = box.width() / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

ConversationRowDelegate::Layout ConversationRowDelegate::layoutFor(const QRect& row,
                                                                   const QModelIndex& index) {
    Layout l;
    const int top = row.top() + (row.height() - kAvatar) / 2;
    l.avatar = QRect(row.left() + kPad, top, kAvatar, kAvatar);
    l.channelMark = QRect(l.avatar.right() + 1 - kMark + 3, l.avatar.bottom() + 1 - kMark + 3, kMark, kMark);
    const int textLeft = l.avatar.right() + 1 + 10;
    const int right = row.right() + 1 - kPad;
    const int lineH = 20;
    const int firstTop = row.top() + row.height() / 2 - lineH - 1;
    const int secondTop = row.top() + row.height() / 2 + 1;

    static const QFontMetrics smallMetrics(smallFont());
    const QString time = index.data(ConversationListModel::TimeRole).toString();
    const int timeW = time.isEmpty() ? 0 : smallMetrics.horizontalAdvance(time) + 3;
    l.time = QRect(right - timeW, firstTop, timeW, lineH);
    l.name = QRect(textLeft, firstTop, std::max(0, l.time.left() - (timeW ? kGap : 0) - textLeft), lineH);

    int x = right;
    const QString pill = unreadBadgeText(index.data(ConversationListModel::UnreadRole).toLongLong());
    if (!pill.isEmpty()) {
        const int w = pillWidth(pill);
        l.unread = QRect(x - w, secondTop + (lineH - kPillHeight) / 2, w, kPillHeight);
        x = l.unread.left() - 6;
    }
    if (index.data(ConversationListModel::StarVisibleRole).toBool()) {
        l.star = QRect(x - kStar, secondTop + (lineH - kStar) / 2, kStar, kStar);
        x = l.star.left() - 6;
    }
    if (index.data(ConversationListModel::FailedSendRole).toBool()) {
        l.failedMark = QRect(x - 14, secondTop + 3, 14, 14);
        x = l.failedMark.left() - 6;
    }
    l.preview = QRect(textLeft, secondTop, std::max(0, x - textLeft), lineH);
    return l;
}

QSize ConversationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 280, kRowHeight};
}

void ConversationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const KorvaColors& c = KorvaColors::of();
    const QRect r = option.rect;
    p->save();
    const bool selected = index.data(ConversationListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->fillRect(r, selected || hovered ? c.muted : c.background);

    const Layout l = layoutFor(r, index);
    p->setRenderHint(QPainter::Antialiasing);

    // Avatar: the name's colour and initial, as the shared avatar paints it.
    const QString name = index.data(ConversationListModel::NameRole).toString();
    const std::optional<QString> avatarName =
        index.data(ConversationListModel::RecipientRole).isNull() ? std::nullopt : std::optional(name);
    p->setPen(Qt::NoPen);
    p->setBrush(KorvaAvatar::colorFor(avatarName, c));
    p->drawEllipse(l.avatar);
    p->setPen(Qt::white);
    p->setFont(nameFont());
    p->drawText(l.avatar, Qt::AlignCenter | Qt::TextSingleLine, KorvaAvatar::initialOf(avatarName));

    const auto channel = KorvaChannel(index.data(ConversationListModel::ChannelRole).toInt());
    if (channel != KorvaChannel::unknown) {
        p->setPen(QPen(c.border, 1));
        p->setBrush(c.background);
        p->drawEllipse(QRectF(l.channelMark).adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF glyph = QRectF(l.channelMark).adjusted(2, 2, -2, -2);
        if (channel == KorvaChannel::site)
            paintChannelGlyph(*p, channel, glyph, c.textSecondary);
        else
            paintChannelGlyph(*p, channel, glyph, channel == KorvaChannel::whatsapp ? c.whatsapp : c.line);
    }

    drawRowText(*p, l.name, name, nameFont(), c.primary);
    const QString time = index.data(ConversationListModel::TimeRole).toString();
    if (!time.isEmpty())
        drawRowText(*p, l.time, time, smallFont(), c.textSecondary, Qt::AlignRight);
    drawRowText(*p, l.preview, index.data(ConversationListModel::PreviewRole).toString(), smallFont(),
                c.textSecondary);

    if (!l.failedMark.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(c.danger);
        p->drawEllipse(l.failedMark);
        p->setPen(Qt::white);
        p->setFont(markFont());
        p->drawText(l.failedMark, Qt::AlignCenter, QStringLiteral("!"));
    }
    if (!l.star.isEmpty()) {
        if (index.data(ConversationListModel::FavoriteBusyRole).toBool()) {
            // A spinner while the toggle runs; the pane repaints the rows while any is busy.
            const int angle = int((QDateTime::currentMSecsSinceEpoch() % 1000) * 360 / 1000);
            p->setPen(QPen(c.primary, 2, Qt::SolidLine, Qt::RoundCap));
            p->setBrush(Qt::NoBrush);
            p->drawArc(QRectF(l.star).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
        } else {
            const QPainterPath star = starPath(QRectF(l.star).adjusted(0.5, 0.5, -0.5, -0.5));
            p->setPen(QPen(c.primary, 1.4));
            p->setBrush(index.data(ConversationListModel::FavoritedRole).toBool() ? QBrush(c.primary)
                                                                                  : QBrush(Qt::NoBrush));
            p->drawPath(star);
        }
    }
    if (!l.unread.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(c.primary);
        p->drawRoundedRect(l.unread, kPillHeight / 2.0, kPillHeight / 2.0);
        p->setPen(c.onPrimary);
        p->setFont(pillFont());
        p->drawText(l.unread, Qt::AlignCenter | Qt::TextSingleLine,
                    unreadBadgeText(index.data(ConversationListModel::UnreadRole).toLongLong()));
    }
    p->restore();
}

bool ConversationRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Layout l = layoutFor(option.rect, index);
        if (!l.star.isEmpty() && l.star.adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint())) {
            // The star takes its own clicks: they neither select the row nor reach the view.
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                !index.data(ConversationListModel::FavoriteBusyRole).toBool())
                Q_EMIT favoriteToggled(index);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            option.rect.contains(mouse->position().toPoint()))
            Q_EMIT rowClicked(index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korva
