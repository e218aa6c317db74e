#pragma once

// Paints one conversation row (avatar with channel mark, name, time, preview, failed-send
// mark, favourite star, unread pill) straight from the model's roles: no widget per row, so
// thousands of rows cost no more than the rows on screen.

#include "models/contacts_model.h"

#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace korva {

class ConversationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatar = 36;

    // Where the parts of a row go, for painting and for hit tests.
    struct Layout {
        QRect avatar;
        QRect channelMark;
        QRect name;
        QRect time;
        QRect preview;
        QRect failedMark; // empty when the send did not fail
        QRect star;       // empty when the row shows no star
        QRect unread;     // empty without unread messages
        QString timeText;
        QString unreadText;
    };
    static Layout layoutFor(const QRect& row, const QModelIndex& index);

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void favoriteToggled(const QModelIndex& index);
    // A left click on the row outside its star.
    void rowClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace korva
