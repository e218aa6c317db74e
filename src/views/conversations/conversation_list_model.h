#pragma once

// The rows the conversation list shows: one category (or the archive) of the list store,
// narrowed by the search. It follows the store's lists as they change and tells the view the
// smallest change it can name (a row inserted, removed or moved, rows changed in place);
// only a different category or search resets it.

#include "models/contacts_model.h"
#include "utils/observable_list.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korva {

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the name, or the translated "unknown"
        PreviewRole,
        TimeRole,
        UnreadRole,      // the count (qint64)
        ChannelRole,     // KorvaChannel as int
        SelectedRole,    // bool
        FailedSendRole,  // bool
        StarVisibleRole, // bool: stars enabled and a request id
        FavoritedRole,   // bool
        FavoriteBusyRole,
        RequestIdRole,
        RecipientRole,
    };
    using RowsProvider = std::function<QList<ContactsModelPtr>()>;

    explicit ConversationListModel(QObject* parent = nullptr);

    // Where the rows come from, and the lists whose changes make it look again.
    void setSource(RowsProvider rows, const std::vector<ObservableListBase*>& watched);
    void setSearchText(const QString& text); // trimmed here
    QString searchText() const { return _search; }
    void setUnreadCounts(ObservableCountMap* counts);
    void setFavoriteBusyIds(const QSet<QString>& ids);
    void setStarsEnabled(bool on);
    void setSelected(ContactsModelPtr selected);
    void setImUserId(std::optional<QString> id);
    // The clock for the time texts (tests); the wall clock by default.
    void setNow(std::function<qint64()> now);
    // Looks at the source again and tells the view what changed.
    void sync();

    const ContactsModelPtr& rowAt(int row) const { return _rows.at(row); }
    const QList<ContactsModelPtr>& rows() const { return _rows; }
    // Rows held by the source before the search narrows them.
    int sourceCount() const { return _sourceCount; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // After every sync: the source's and the shown counts may have changed.
    void synced();

private:
    void _apply(QList<ContactsModelPtr> next, bool forceReset);
    void _allChanged();

    RowsProvider _provider;
    std::vector<QMetaObject::Connection> _connections;
    QMetaObject::Connection _countsConnection;
    ObservableCountMap* _counts = nullptr;
    QList<ContactsModelPtr> _rows;
    int _sourceCount = 0;
    QString _search;
    QSet<QString> _busy;
    bool _starsEnabled = true;
    ContactsModelPtr _selected;
    std::optional<QString> _imUserId;
    std::function<qint64()> _now;
};

} // namespace korva
