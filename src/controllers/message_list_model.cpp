#include "controllers/message_list_model.h"

#include <algorithm>

namespace korva {

namespace {
QString textOr(const OptText& text) {
    return text.value_or(QString());
}
} // namespace

MessageListModel::MessageListModel(QObject* parent)
    : QAbstractListModel(parent) {}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageModelPtr& m = _items.at(index.row());
    if (!m)
        return {};
    switch (role) {
    case MessageRole:
        return QVariant::fromValue(m);
    case KeyRole:
        return rowKey(*m, index.row());
    case Qt::DisplayRole:
    case TextRole:
        return textOr(m->text);
    case TypeRole:
        return m->resolvedType();
    case StatusRole:
        return m->status ? QVariant(*m->status) : QVariant();
    case DeliveryStateRole:
        return int(m->deliveryState());
    case IsOwnRole:
        return !_ownSenderId.isEmpty() && m->sender && *m->sender == _ownSenderId;
    case IsTemporaryRole:
        return m->id && m->id->startsWith(QLatin1String("temp_"));
    case SenderNameRole:
        return textOr(m->senderFullname);
    case TimestampRole: {
        const auto t = m->effectiveTimestamp();
        return t ? QVariant(*t) : QVariant();
    }
    case MediaUrlRole:
        return m->metadata ? textOr(m->metadata->src) : QString();
    case QuotedIdRole:
        return m->metadata && m->metadata->context ? textOr(m->metadata->context->messageId) : QString();
    case TranslatedTextRole:
        return textOr(m->translatedText);
    case TranslatedFromRole:
        return textOr(m->translatedFrom);
    case TranslatedToRole:
        return textOr(m->translatedTo);
    case IsTranslatingRole:
        return m->isTranslating.value_or(false);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {
        {Qt::DisplayRole, "display"},
        {MessageRole, "message"},
        {KeyRole, "key"},
        {TextRole, "text"},
        {TypeRole, "type"},
        {StatusRole, "status"},
        {DeliveryStateRole, "deliveryState"},
        {IsOwnRole, "isOwn"},
        {IsTemporaryRole, "isTemporary"},
        {SenderNameRole, "senderName"},
        {TimestampRole, "timestamp"},
        {MediaUrlRole, "mediaUrl"},
        {QuotedIdRole, "quotedId"},
        {TranslatedTextRole, "translatedText"},
        {TranslatedFromRole, "translatedFrom"},
        {TranslatedToRole, "translatedTo"},
        {IsTranslatingRole, "isTranslating"},
    };
}

MessageModelPtr MessageListModel::messageAt(int row) const {
    return row >= 0 && row < count() ? _items.at(row) : nullptr;
}

QString MessageListModel::rowKey(const MessageModel& message, int row) {
    if (message.messageId)
        return *message.messageId;
    if (message.id)
        return *message.id;
    return QStringLiteral("idx_") + QString::number(row);
}

void MessageListModel::setOwnSenderId(const QString& imUserId) {
    if (imUserId == _ownSenderId)
        return;
    _ownSenderId = imUserId;
    if (!_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {IsOwnRole});
}

QStringList MessageListModel::_ids(const MessageModel& message) {
    // identityIds() already holds the WhatsApp echo id, which a quote may name.
    return message.identityIds();
}

MessageModelPtr MessageListModel::find(const QString& id) const {
    if (id.isEmpty())
        return nullptr;
    const auto it = _byId.constFind(id);
    if (it == _byId.constEnd() || it->isEmpty())
        return nullptr;
    // The earliest row of those known by the id.
    const MessageModel* best = nullptr;
    qint64 bestOrdinal = 0;
    for (const MessageModel* m : *it) {
        const qint64 o = _ordinal.value(m);
        if (!best || o < bestOrdinal) {
            best = m;
            bestOrdinal = o;
        }
    }
    const int row = rowOf(best);
    return row >= 0 ? _items.at(row) : nullptr;
}

int MessageListModel::rowOf(const MessageModel* message) const {
    if (!message)
        return -1;
    const auto it = _ordinal.constFind(message);
    if (it == _ordinal.constEnd())
        return -1;
    const qint64 wanted = it.value();
    const auto pos =
        std::lower_bound(_items.cbegin(), _items.cend(), wanted,
                         [this](const MessageModelPtr& m, qint64 o) { return _ordinal.value(m.get()) < o; });
    if (pos == _items.cend() || pos->get() != message)
        return -1;
    return int(pos - _items.cbegin());
}

void MessageListModel::_index(const MessageModelPtr& message) {
    const QStringList ids = _ids(*message);
    for (const QString& id : ids)
        _byId[id].append(message.get());
    _idsOf.insert(message.get(), ids);
}

void MessageListModel::_unindex(const MessageModel* message) {
    const QStringList ids = _idsOf.take(message);
    for (const QString& id : ids) {
        auto it = _byId.find(id);
        if (it == _byId.end())
            continue;
        it->removeOne(const_cast<MessageModel*>(message));
        if (it->isEmpty())
            _byId.erase(it);
    }
}

void MessageListModel::_renumber() {
    _ordinal.clear();
    _ordinal.reserve(_items.size());
    qint64 o = 0;
    for (const auto& m : _items)
        _ordinal.insert(m.get(), o++);
    _top = 0;
    _bottom = o - 1;
}

void MessageListModel::prepend(const MessageModelPtr& message) {
    prependRows({message});
}

void MessageListModel::prependRows(const QList<MessageModelPtr>& rows) {
    QList<MessageModelPtr> fresh;
    for (const auto& m : rows)
        if (m && !_ordinal.contains(m.get()) && !fresh.contains(m))
            fresh.append(m);
    if (fresh.isEmpty())
        return;
    const qint64 n = fresh.size();
    if (_items.isEmpty()) {
        _top = 0;
        _bottom = n - 1;
    } else {
        _top -= n;
    }
    beginInsertRows({}, 0, int(n) - 1);
    qint64 o = _top;
    for (const auto& m : fresh) {
        _ordinal.insert(m.get(), o++);
        _index(m);
    }
    // QList keeps room at its front: no copy of the rows below.
    for (auto it = fresh.crbegin(); it != fresh.crend(); ++it)
        _items.prepend(*it);
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::appendPage(const QList<MessageModelPtr>& page) {
    QList<MessageModelPtr> fresh;
    for (const auto& m : page)
        if (m && !_ordinal.contains(m.get()) && !fresh.contains(m))
            fresh.append(m);
    if (fresh.isEmpty())
        return;
    if (_items.isEmpty()) {
        _top = 0;
        _bottom = -1;
    }
    const int first = count();
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (const auto& m : fresh) {
        _ordinal.insert(m.get(), ++_bottom);
        _index(m);
        _items.append(m);
    }
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::insertRows(int row, const QList<MessageModelPtr>& rows) {
    if (row <= 0) {
        prependRows(rows);
        return;
    }
    if (row >= count()) {
        appendPage(rows);
        return;
    }
    QList<MessageModelPtr> fresh;
    for (const auto& m : rows)
        if (m && !_ordinal.contains(m.get()) && !fresh.contains(m))
            fresh.append(m);
    if (fresh.isEmpty())
        return;
    beginInsertRows({}, row, row + int(fresh.size()) - 1);
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        _items.insert(row + i, fresh.at(i));
        _index(fresh.at(i));
    }
    // Rare (a catch-up after a reconnection): numbering the rows again is fine here.
    _renumber();
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::replaceAll(QList<MessageModelPtr> messages) {
    beginResetModel();
    _items.clear();
    _byId.clear();
    _idsOf.clear();
    for (auto& m : messages)
        if (m && !_idsOf.contains(m.get())) {
            _items.append(m);
            _index(m);
        }
    _renumber();
    ++_membership;
    endResetModel();
    Q_EMIT countChanged();
}

void MessageListModel::clear() {
    if (_items.isEmpty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    _items.clear();
    _byId.clear();
    _idsOf.clear();
    _ordinal.clear();
    _top = _bottom = 0;
    ++_membership;
    endRemoveRows();
    Q_EMIT countChanged();
}

void MessageListModel::removeRow(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    const MessageModelPtr m = _items.takeAt(row);
    _unindex(m.get());
    _ordinal.remove(m.get());
    ++_membership;
    endRemoveRows();
    Q_EMIT countChanged();
}

bool MessageListModel::remove(const MessageModel* message) {
    const int row = rowOf(message);
    if (row < 0)
        return false;
    removeRow(row);
    return true;
}

void MessageListModel::messageChanged(const MessageModel* message) {
    const int row = rowOf(message);
    if (row < 0)
        return;
    const MessageModelPtr& m = _items.at(row);
    if (_ids(*m) != _idsOf.value(m.get())) {
        _unindex(m.get());
        _index(m);
    }
    Q_EMIT dataChanged(index(row), index(row));
}

} // namespace korva
