#pragma once

// The rows of one category (or the archive) of the list store, for the conversation list. It
// follows the store's lists as they change and tells the view the smallest change it can name:
// rows inserted, removed or moved, matched by the conversation (a row rebuilt as a new object
// of the same conversation stays where it is), and rows changed in place with the roles that
// can have changed (the store's rows, or the unread counts, the busy stars, the selection...).
// Only a different source resets it. The search narrows it in ConversationSearchModel.

#include "models/contacts_model.h"
#include "utils/observable_list.h"
#include "utils/row_steps.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korva {

class ConversationListModel : public QAbstractListModel, private RowSteps {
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
        PhoneRole, // the contact phone (searched, not shown)
    };
    using RowsProvider = std::function<QList<ContactsModelPtr>()>;

    explicit ConversationListModel(QObject* parent = nullptr);

    // Where the rows come from, and the lists whose changes make it look again.
    void setSource(RowsProvider rows, const std::vector<ObservableListBase*>& watched);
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // After every sync: the count may have changed.
    void synced();

private:
    void _apply(const QList<ContactsModelPtr>& next);
    void _allChanged(const QList<int>& roles);
    // The roles a change of the store's rows can touch.
    static const QList<int>& _rowRoles();

    void beginRemove(int first, int last) override;
    void endRemove() override;
    void beginInsert(int first, int last) override;
    void endInsert() override;
    void beginMove(int from, int before) override;
    void endMove() override;
    void beginReset() override;
    void endReset() override;

    RowsProvider _provider;
    std::vector<QMetaObject::Connection> _connections;
    QMetaObject::Connection _countsConnection;
    ObservableCountMap* _counts = nullptr;
    QList<ContactsModelPtr> _rows;
    QSet<QString> _busy;
    bool _starsEnabled = true;
    ContactsModelPtr _selected;
    std::optional<QString> _imUserId;
    std::function<qint64()> _now;
};

} // namespace korva
