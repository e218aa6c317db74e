#pragma once

// The rows of the chat body over a message list model: the oldest message first and the
// newest last (the body's bottom), plus one "Loading..." row at the top while an older page
// loads. It follows the source's row signals (no rebuilds), so the view keeps its rows, and
// holds no copy of the list: a row's message is read from the source when it is asked for,
// so opening a long history costs nothing per message.

#include "models/message_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

#include <functional>

namespace korva {

class ChatRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class SourceOrder { newestFirst, oldestFirst };
    using MessageAt = std::function<MessageModelPtr(int sourceRow)>;

    explicit ChatRowsModel(QObject* parent = nullptr);

    // The message list: its model (flat), how to reach the message of a source row, and its
    // order (the chat controller's list is newest first).
    void setSource(QAbstractItemModel* model, MessageAt messageAt,
                   SourceOrder order = SourceOrder::newestFirst);
    QAbstractItemModel* sourceModel() const { return _source; }

    void setLoadingMore(bool on);
    bool isLoadingMore() const { return _loadingMore; }

    int messageCount() const { return _count; }
    bool isLoadingRow(int row) const { return _loadingMore && row == 0; }
    // The message at a row of this model; none for the loading row.
    MessageModelPtr messageAt(int row) const;
    // The row's local date ("2025-03-05"), worked out once per message and change.
    std::optional<QString> dateAt(int row) const;
    // The row of this model that shows a source row, and the reverse.
    int rowForSource(int sourceRow) const;
    int sourceRowFor(int row) const;
    // The row of the message that an id names, or -1 (the body's own index, for when no
    // finder is given).
    int rowOfId(const QString& id) const;
    // The newest-first index of a row's message (for "idx_" keys).
    int newestFirstIndex(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int offset() const { return _loadingMore ? 1 : 0; }
    bool reversed() const { return _order == SourceOrder::newestFirst; }
    void connectSource();
    void dropIndex() { _indexValid = false; }
    // Reads the source's row count again and forgets every worked-out date.
    void recount();
    void forgetDates(int first, int last);

    QPointer<QAbstractItemModel> _source;
    MessageAt _messageAt;
    SourceOrder _order = SourceOrder::newestFirst;
    int _count = 0;
    bool _loadingMore = false;
    QList<QMetaObject::Connection> _connections;
    mutable QHash<QString, int> _idIndex; // id -> source row
    mutable bool _indexValid = false;
    // The dates of the messages shown so far, by object (the weak pointer tells a reused
    // address from its first owner).
    struct Dated {
        std::weak_ptr<MessageModel> message;
        std::optional<QString> date;
    };
    mutable QHash<const MessageModel*, Dated> _dates;
};

} // namespace korva
