#include "views/conversations/conversation_list_model.h"

#include "l10n/app_translations.h"
#include "views/conversations/conversation_row_format.h"

#include <QDateTime>

namespace korva {

ConversationListModel::ConversationListModel(QObject* parent)
    : QAbstractListModel(parent)
    , _now([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

namespace {

// A row is one conversation: the same object, or one of the same recipient.
bool sameListRow(const ContactsModelPtr& a, const ContactsModelPtr& b) {
    return isSameConversation(a.get(), b.get());
}

// The hashable form of sameListRow: the recipient, or the object for a row without one.
std::pair<quintptr, QString> listRowKey(const ContactsModelPtr& row) {
    if (row->recipient)
        return {0, *row->recipient};
    return {quintptr(row.get()), QString()};
}

} // namespace

const QList<int>& ConversationListModel::_rowRoles() {
    // Not the unread count, the busy star, the stars' switch or the selection: those follow
    // other inputs and are told when they change.
    static const QList<int> roles{Qt::DisplayRole, NameRole,      PreviewRole,   TimeRole,      ChannelRole,
                                  FailedSendRole,  FavoritedRole, RequestIdRole, RecipientRole, PhoneRole};
    return roles;
}

void ConversationListModel::setSource(RowsProvider rows, const std::vector<ObservableListBase*>& watched) {
    for (const auto& c : _connections)
        QObject::disconnect(c);
    _connections.clear();
    _provider = std::move(rows);
    for (ObservableListBase* list : watched) {
        if (!list)
            continue;
        // Quiet moves and inserts of the store are always followed by changed(): one look per
        // change of the store, not one per row signal.
        _connections.push_back(connect(list, &ObservableListBase::changed, this, [this] { sync(); }));
        _connections.push_back(connect(list, &QObject::destroyed, this, [this] {
            _provider = nullptr;
            sync();
        }));
    }
    QList<ContactsModelPtr> next;
    if (_provider)
        next = _provider();
    next.removeIf([](const ContactsModelPtr& row) { return !row; });
    // Another source: another list.
    beginResetModel();
    _rows = std::move(next);
    endResetModel();
    Q_EMIT synced();
}

void ConversationListModel::setUnreadCounts(ObservableCountMap* counts) {
    QObject::disconnect(_countsConnection);
    _counts = counts;
    if (counts)
        _countsConnection =
            connect(counts, &ObservableCountMap::changed, this, [this] { _allChanged({UnreadRole}); });
    _allChanged({UnreadRole});
}

void ConversationListModel::setFavoriteBusyIds(const QSet<QString>& ids) {
    if (ids == _busy)
        return;
    _busy = ids;
    _allChanged({FavoriteBusyRole});
}

void ConversationListModel::setStarsEnabled(bool on) {
    if (on == _starsEnabled)
        return;
    _starsEnabled = on;
    _allChanged({StarVisibleRole});
}

void ConversationListModel::setSelected(ContactsModelPtr selected) {
    if (selected == _selected)
        return;
    const auto old = std::exchange(_selected, std::move(selected));
    // Only the rows that were or are now selected repaint.
    for (int i = 0; i < _rows.size(); ++i) {
        const ContactsModel* row = _rows.at(i).get();
        if (isSameConversation(row, old.get()) || isSameConversation(row, _selected.get()))
            Q_EMIT dataChanged(index(i), index(i), {SelectedRole});
    }
}

void ConversationListModel::setImUserId(std::optional<QString> id) {
    if (id == _imUserId)
        return;
    _imUserId = std::move(id);
    _allChanged({PreviewRole});
}

void ConversationListModel::setNow(std::function<qint64()> now) {
    _now = std::move(now);
    _allChanged({TimeRole});
}

void ConversationListModel::sync() {
    QList<ContactsModelPtr> next;
    if (_provider)
        next = _provider();
    next.removeIf([](const ContactsModelPtr& row) { return !row; });
    _apply(next);
    Q_EMIT synced();
}

void ConversationListModel::_apply(const QList<ContactsModelPtr>& next) {
    struct Edit {
        void inserted(qsizetype, qsizetype) {}
        void removed(qsizetype, qsizetype) {}
        void moved(qsizetype, qsizetype) {}
        void replaced() {}
    } edit;
    // The steps compare every row they keep with its next one, so a change in which each row
    // is still its own object (a message: one row moved or new) needs no second walk to take
    // rebuilt objects over. Compared inline: at each change of the store this runs for every
    // row that stayed in place.
    bool rebuilt = false;
    const auto same = [&rebuilt](const ContactsModelPtr& a, const ContactsModelPtr& b) {
        if (a && a == b)
            return true;
        const bool match = sameListRow(a, b);
        rebuilt = rebuilt || match;
        return match;
    };
    RowSteps::apply(_rows, next, same, listRowKey, edit, *this);
    // The rows now match the next ones place by place: rebuilt objects are taken over. The
    // store tells no more than that its rows changed, so every row may show other texts; the
    // view repaints the rows it shows and lays nothing out again.
    if (rebuilt) {
        const qsizetype n = _rows.size();
        for (qsizetype i = 0; i < n; ++i)
            if (_rows.at(i) != next.at(i))
                _rows[i] = next.at(i);
    }
    _allChanged(_rowRoles());
}

void ConversationListModel::beginRemove(int first, int last) {
    beginRemoveRows({}, first, last);
}
void ConversationListModel::endRemove() {
    endRemoveRows();
}
void ConversationListModel::beginInsert(int first, int last) {
    beginInsertRows({}, first, last);
}
void ConversationListModel::endInsert() {
    endInsertRows();
}
void ConversationListModel::beginMove(int from, int before) {
    beginMoveRows({}, from, from, {}, before);
}
void ConversationListModel::endMove() {
    endMoveRows();
}
void ConversationListModel::beginReset() {
    beginResetModel();
}
void ConversationListModel::endReset() {
    endResetModel();
}

void ConversationListModel::_allChanged(const QList<int>& roles) {
    // The view repaints what it shows; it lays nothing out again.
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), roles);
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const ContactsModel& row = *_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.recipientFullname && !row.recipientFullname->isEmpty()
                   ? *row.recipientFullname
                   : AppTranslations::tr(QStringLiteral("unknown"));
    case PreviewRole:
        return conversationPreview(row, _imUserId);
    case TimeRole:
        return formatConversationTime(row.timestamp, _now());
    case UnreadRole:
        return _counts ? _counts->value(row.recipient.value_or(QString())) : qint64(0);
    case ChannelRole:
        return int(row.channel());
    case SelectedRole:
        return isSameConversation(&row, _selected.get());
    case FailedSendRole:
        return row.localSendStatus == ContactsModel::kFailedSendStatus;
    case StarVisibleRole:
        return _starsEnabled && row.requestId().has_value();
    case FavoritedRole:
        return row.favorited;
    case FavoriteBusyRole: {
        const auto id = row.requestId();
        return id && _busy.contains(*id);
    }
    case RequestIdRole:
        return row.requestId().value_or(QString());
    case RecipientRole:
        return row.recipient.value_or(QString());
    case PhoneRole:
        return row.contactPhone.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{NameRole, "name"},
            {PreviewRole, "preview"},
            {TimeRole, "time"},
            {UnreadRole, "unread"},
            {ChannelRole, "channel"},
            {SelectedRole, "selected"},
            {FailedSendRole, "failedSend"},
            {StarVisibleRole, "starVisible"},
            {FavoritedRole, "favorited"},
            {FavoriteBusyRole, "favoriteBusy"},
            {RequestIdRole, "requestId"},
            {RecipientRole, "recipient"},
            {PhoneRole, "phone"}};
}

} // namespace korva
