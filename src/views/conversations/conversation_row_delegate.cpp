/*
 * Lays out and paints a conversation row and turns mouse events on it into signals. layoutFor
 * works out the rectangles from the row's rectangle and the model's roles; paint and editorEvent
 * both call it, so a click is tested against the places that were drawn. Discs, marks, stars and
 * pills go through keptPicture under a look that names what they depend on. What a row says about
 * its conversation comes from model roles, while hovering comes from the view's option.
 */
#include "views/conversations/conversation_row_delegate.h"

#include "kit/kept_picture.h"
#include "kit/korva_avatar.h"
#include "kit/korva_channel_badge.h"
#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "utils/korva_channel.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_row_format.h"

#include <QDateTime>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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

// Built at the first call rather than at program start, when there is no application object yet
// for fonts to rely on. Copies of a QFont share their data, so returning by value is cheap.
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

// Text width plus 5 on each side, but never narrower than the pill is high: a digit 6 wide would
// give 16 and gets 18, a circle, while a text 14 wide gives 24.
int pillWidth(const QString& label) {
    static const QFontMetrics fm(pillFont());
    return std::max(kPillHeight, fm.horizontalAdvance(label) + 10);
}

QFont markFont() {
    static const QFont f = text::font(10, 700);
    return f;
}

// The time's width in the small font: a list shows few distinct times, each measured once.
int timeWidth(const QString& time) {
    static const QFontMetrics metrics(smallFont());
    // One table for each thread, so no lock is needed.
    thread_local QHash<QString, int> widths;
    if (const auto it = widths.constFind(time); it != widths.constEnd())
        return *it;
    // Keeps the table from growing without end as times change. It is emptied before the insert,
    // so the new entry is there to be returned.
    if (widths.size() >= 2000)
        widths.clear();
    return *widths.insert(time, metrics.horizontalAdvance(time));
}

// Ten points, 36 degrees apart, take turns on an outer and an inner circle, beginning straight up
// at -90 degrees since y grows downwards. A box 15 wide gives radii of 7.5 and 3.375. Only the
// width is used, so the box should be square.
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

// Works from both edges inwards: avatar on the left, time and marks on the right, and the name and
// preview get what is left between. Parts that do not apply keep their default, empty rectangle,
// which paint and editorEvent take as absent.
ConversationRowDelegate::Layout ConversationRowDelegate::layoutFor(const QRect& row,
                                                                   const QModelIndex& index) {
    Layout l;
    const int top = row.top() + (row.height() - kAvatar) / 2;
    l.avatar = QRect(row.left() + kPad, top, kAvatar, kAvatar);
    // QRect::right() is the last pixel inside, hence the + 1 to get the edge. The mark reaches 3
    // pixels past the avatar's lower right corner.
    l.channelMark = QRect(l.avatar.right() + 1 - kMark + 3, l.avatar.bottom() + 1 - kMark + 3, kMark, kMark);
    const int textLeft = l.avatar.right() + 1 + 10;
    const int right = row.right() + 1 - kPad;
    const int lineH = 20;
    // The two lines of 20 sit around the middle with 2 pixels between them: in a row 64 high at
    // top 0 they start at 11 and 33.
    const int firstTop = row.top() + row.height() / 2 - lineH - 1;
    const int secondTop = row.top() + row.height() / 2 + 1;

    l.timeText = index.data(ConversationListModel::TimeRole).toString();
    const QString& time = l.timeText;
    // The 3 spare pixels keep a time from being cut by rounding. In a row 280 wide from 0, right
    // is 268; a time measured as 32 starts at 233 and the name ends at 225. Without a time the
    // name also gets the gap.
    const int timeW = time.isEmpty() ? 0 : timeWidth(time) + 3;
    l.time = QRect(right - timeW, firstTop, timeW, lineH);
    l.name = QRect(textLeft, firstTop, std::max(0, l.time.left() - (timeW ? kGap : 0) - textLeft), lineH);

    // x is the free right end of the second line and moves left past each part present. From 268,
    // a pill 18 wide starts at 250, the star at 228 and the failed mark at 208, so the preview
    // ends at 202. An absent part takes no space.
    int x = right;
    l.unreadText = unreadBadgeText(index.data(ConversationListModel::UnreadRole).toLongLong());
    const QString& pill = l.unreadText;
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
    // In a very narrow row the width stops at 0 instead of going negative.
    l.preview = QRect(textLeft, secondTop, std::max(0, x - textLeft), lineH);
    return l;
}

// One height for each row, which the uniform list relies on; the width of 280 stands in while the
// option has none.
QSize ConversationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : 280, kRowHeight};
}

// Paints from back to front: ground, avatar, the channel mark over its corner, then texts and
// marks. The view uses one painter for many rows, so its state is saved here and restored at the
// end.
void ConversationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const KorvaColors& c = KorvaColors::of();
    const QRect r = option.rect;
    p->save();
    // Taken from the model, not from the option's state, because the pane's list runs without a
    // selection.
    const bool selected = index.data(ConversationListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->fillRect(r, selected || hovered ? c.muted : c.background);

    const Layout l = layoutFor(r, index);
    p->setRenderHint(QPainter::Antialiasing);

    // Avatar: the name's colour and initial, as the shared avatar paints it.
    const QString name = index.data(ConversationListModel::NameRole).toString();
    // Without a recipient the avatar is given no name, though the row still shows the text of
    // NameRole.
    const std::optional<QString> avatarName =
        index.data(ConversationListModel::RecipientRole).isNull() ? std::nullopt : std::optional(name);
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QColor disc = KorvaAvatar::colorFor(avatarName, c);
    const QString initial = KorvaAvatar::initialOf(avatarName);
    // The look holds the disc's colour, the initial, the size and the pixel ratio, which is what
    // the drawing uses. Anything variable added to the drawing must go into the look too, or rows
    // that differ could share a picture.
    p->drawPixmap(l.avatar.topLeft(),
                  keptPicture({PictureLook::avatar, disc.rgba(), 0, 0, 0, initial, l.avatar.size(), ratio},
                              [&](QPainter& q, const QRectF& box) {
                                  q.setPen(Qt::NoPen);
                                  q.setBrush(disc);
                                  q.drawEllipse(box);
                                  q.setPen(Qt::white);
                                  q.setFont(nameFont());
                                  q.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, initial);
                              }));

    const auto channel = KorvaChannel(index.data(ConversationListModel::ChannelRole).toInt());
    if (channel != KorvaChannel::unknown) {
        // The last colour serves each known channel other than site and whatsapp, so a new channel
        // would get it as well.
        const QColor ink = channel == KorvaChannel::site       ? c.textSecondary
                           : channel == KorvaChannel::whatsapp ? c.whatsapp
                                                               : c.line;
        const PictureLook look{PictureLook::channelMark,
                               c.border.rgba(),
                               c.background.rgba(),
                               ink.rgba(),
                               int(channel),
                               {},
                               l.channelMark.size(),
                               ratio};
        p->drawPixmap(l.channelMark.topLeft(), keptPicture(look, [&](QPainter& q, const QRectF& box) {
                          q.setPen(QPen(c.border, 1));
                          // The filled disc separates the glyph from the avatar that lies beneath
                          // it.
                          q.setBrush(c.background);
                          q.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
                          paintChannelGlyph(q, channel, box.adjusted(2, 2, -2, -2), ink);
                      }));
    }

    text::drawElided(*p, l.name, name, nameFont(), c.primary);
    if (!l.timeText.isEmpty())
        text::drawElided(*p, l.time, l.timeText, smallFont(), c.textSecondary, Qt::AlignRight);
    text::drawElided(*p, l.preview, index.data(ConversationListModel::PreviewRole).toString(), smallFont(),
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
            // Drawn directly, as the arc differs from frame to frame. The angle makes one turn a
            // second: 250 ms into a second gives 90 degrees.
            p->setPen(QPen(c.primary, 2, Qt::SolidLine, Qt::RoundCap));
            p->setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree and anticlockwise, so the minus sign makes
            // the spinner turn clockwise. 270 degrees leave a quarter open.
            p->drawArc(QRectF(l.star).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
        } else {
            // Goes into the look as 0 or 1, so the outlined and the filled star are kept apart.
            const bool filled = index.data(ConversationListModel::FavoritedRole).toBool();
            p->drawPixmap(
                l.star.topLeft(),
                keptPicture(
                    {PictureLook::star, c.primary.rgba(), 0, 0, int(filled), {}, l.star.size(), ratio},
                    [&](QPainter& q, const QRectF& box) {
                        q.setPen(QPen(c.primary, 1.4));
                        q.setBrush(filled ? QBrush(c.primary) : QBrush(Qt::NoBrush));
                        q.drawPath(starPath(box.adjusted(0.5, 0.5, -0.5, -0.5)));
                    }));
        }
    }
    if (!l.unread.isEmpty()) {
        // The text is part of the look, so rows with the same count, colours and size can share
        // one picture.
        const PictureLook look{PictureLook::unreadPill,
                               c.primary.rgba(),
                               c.onPrimary.rgba(),
                               0,
                               0,
                               l.unreadText,
                               l.unread.size(),
                               ratio};
        p->drawPixmap(l.unread.topLeft(), keptPicture(look, [&](QPainter& q, const QRectF& box) {
                          q.setPen(Qt::NoPen);
                          q.setBrush(c.primary);
                          q.drawRoundedRect(box, kPillHeight / 2.0, kPillHeight / 2.0);
                          q.setPen(c.onPrimary);
                          q.setFont(pillFont());
                          q.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, l.unreadText);
                      }));
    }
    p->restore();
}

// The star is tested first, on press, release and double click alike. A release elsewhere in the
// row sends rowClicked and still goes on to the base class.
bool ConversationRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                          const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Layout l = layoutFor(option.rect, index);
        // The star's 16 pixels grow to 24 for easier hits. The area still ends 2 pixels short of
        // the pill, which lies 6 away.
        if (!l.star.isEmpty() && l.star.adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint())) {
            // The star takes its own clicks: they neither select the row nor reach the view.
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                !index.data(ConversationListModel::FavoriteBusyRole).toBool())
                Q_EMIT favoriteToggled(index);
            // Also reached for a busy star or another button: the click is taken without a signal,
            // so a second toggle cannot start and the row is not chosen by mistake.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            option.rect.contains(mouse->position().toPoint()))
            Q_EMIT rowClicked(index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace korva
