#pragma once

// The open conversation's messages as the list model the chat view shows directly.
//
// Row 0 is the newest message; live messages and the agent's own temporary messages go in at
// row 0, older history pages are appended after the last row. Every change is announced by
// rows (insert at the top, a page appended, one row changed in place, a row removed); a
// replacement of the whole list (the merged server page over the cached rows) is announced
// as the rows it removes, inserts and changes, and resets only a list that was empty.
//
// Each message is indexed under every id it may be known by (its identity ids, the WhatsApp
// echo id included), so arrivals, status updates, quotes and dedupe never scan the list; a
// row's number is found from its message in logarithmic time.

#include "models/message_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace korva {

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageRole = Qt::UserRole + 1, // QVariant of MessageModelPtr (the shared message)
        KeyRole,                        // message_id, else _id, else "idx_" + row
        TextRole,                       // text ("" when none); also Qt::DisplayRole
        TypeRole,                       // resolvedType(): "text", "image", "video", "audio", ...
        StatusRole,                     // integer status, invalid when none
        DeliveryStateRole,              // int of MessageDeliveryState
        IsOwnRole,                      // sent by the agent (sender is the agent's IM user id)
        IsTemporaryRole,                // a local message not yet confirmed by the server ("temp_")
        SenderNameRole,                 // sender_fullname ("" when none)
        TimestampRole,                  // effective time in ms since the epoch, invalid when none
        MediaUrlRole,                   // metadata.src ("" when none)
        QuotedIdRole,                   // metadata.context.message_id ("" when none)
        TranslatedTextRole,             // "" when none
        TranslatedFromRole,             // "" when none
        TranslatedToRole,               // "" when none
        IsTranslatingRole,              // bool
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject* parent = nullptr);
    ~MessageListModel() override;

    // QAbstractListModel.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The messages, newest first.
    const QList<MessageModelPtr>& items() const { return _items; }
    int count() const { return int(_items.size()); }
    bool isEmpty() const { return _items.isEmpty(); }
    const MessageModelPtr& at(int row) const { return _items.at(row); }
    MessageModelPtr messageAt(int row) const;

    // The first message known by the id (an identity id or the WhatsApp echo id); none for
    // an empty id.
    MessageModelPtr find(const QString& id) const;
    bool contains(const QString& id) const { return bool(find(id)); }
    // The row of the message object, -1 when it is not in the list.
    int rowOf(const MessageModel* message) const;
    int rowOfId(const QString& id) const { return rowOf(find(id).get()); }
    // message_id, else _id, else "idx_" + row.
    static QString rowKey(const MessageModel& message, int row);

    // Whose messages count as own (IsOwnRole).
    void setOwnSenderId(const QString& imUserId);
    QString ownSenderId() const { return _ownSenderId; }

    // Changes (the controller's; views only read).
    void prepend(const MessageModelPtr& message);
    // Older messages after the last row, one insertion for the whole page.
    void appendPage(const QList<MessageModelPtr>& page);
    // Rows inserted at the top in one insertion, in the given order.
    void prependRows(const QList<MessageModelPtr>& rows);
    // The list becomes messages. Rows that continue (the same object, or one known by the
    // same id) keep their place and change in place; the rest are removed and inserted, so
    // a view keeps its reading position. Only a list that was empty is reset.
    void replaceAll(QList<MessageModelPtr> messages);
    // Rows inserted before `row` (0..count), in the given order, in one insertion.
    void insertRows(int row, const QList<MessageModelPtr>& rows);
    void clear();
    void removeRow(int row);
    bool remove(const MessageModel* message);
    // The message changed in place (status, delivery record, translation): its row is
    // announced and its ids indexed again.
    void messageChanged(const MessageModel* message);

    // How many changes of membership there were (tests and the merge's snapshot).
    quint64 membershipRevision() const { return _membership; }

Q_SIGNALS:
    void countChanged();

private:
    // The given rows that are not shown yet, each once, in their order.
    QList<MessageModelPtr> _freshRows(const QList<MessageModelPtr>& rows) const;
    void _index(const MessageModelPtr& message);
    void _unindex(const MessageModel* message);
    void _renumber();
    static QStringList _ids(const MessageModel& message);
    // Which entries form the longest increasing run of the non-negative values.
    static QList<bool> _longestIncreasing(const QList<int>& rows);

    QList<MessageModelPtr> _items;
    // id -> messages known by it, the first inserted first (usually one).
    QHash<QString, QList<MessageModel*>> _byId;
    // The ids each message was indexed under, to unindex it after its ids changed.
    QHash<const MessageModel*, QStringList> _idsOf;
    // Ascending along the rows: a binary search finds a message's row.
    QHash<const MessageModel*, qint64> _ordinal;
    qint64 _top = 0;
    qint64 _bottom = 0;
    quint64 _membership = 0;
    QString _ownSenderId;
};

} // namespace korva
