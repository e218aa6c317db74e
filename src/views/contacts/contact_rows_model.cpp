/*
 * Mirrors the conversations that pass the search as a Qt list model and tells the view about
 * changes in small steps. sync() filters the source, lets RowSteps edit _rows through the
 * begin/end hooks at the bottom, then compares each row with its stamp to find the roles to
 * announce. _stamps runs parallel to _rows, so whatever inserts, removes or moves a row must do
 * the same to its stamp. setSource() and setQuery() rebuild both inside a model reset.
 */
#include "views/contacts/contact_rows_model.h"

#include "l10n/app_translations.h"

namespace korva {

namespace {

// Compares buffers, not characters: the stamp holds a share of the text, so editing the row's
// string detaches it to another buffer. A different buffer may still hold equal text, which
// contactParts() checks afterwards.
bool sameContactText(const std::optional<QString>& stamp, const std::optional<QString>& now) {
    if (stamp.has_value() != now.has_value())
        return false;
    return !stamp || (stamp->constData() == now->constData() && stamp->size() == now->size());
}

// Two objects with the same recipient are one contact; without a recipient on both sides, just the
// same object matches.
bool sameContact(const ContactsModelPtr& a, const ContactsModelPtr& b) {
    return a == b || (a->recipient && b->recipient && *a->recipient == *b->recipient);
}

// Agrees with sameContact(): equal recipients give equal keys. A row without one is keyed by its
// address, which is not 0, so it can't collide with a recipient key.
std::pair<quintptr, QString> contactKey(const ContactsModelPtr& row) {
    if (row->recipient)
        return {0, *row->recipient};
    return {quintptr(row.get()), QString()};
}

QString contactName(const ContactsModel& row) {
    return row.recipientFullname ? *row.recipientFullname : AppTranslations::tr(QStringLiteral("unknown"));
}

enum ContactPart : unsigned {
    kContactName = 1u << 0,
    kContactRecipient = 1u << 1,
    kContactChannel = 1u << 2
};

// Which parts differ: `stale` when any text no longer shares its data with the stamp.
unsigned contactParts(const ContactRowsModel::Stamp& s, const ContactsModel& row, bool& stale) {
    unsigned parts = 0;
    const auto text = [&](const std::optional<QString>& was, const std::optional<QString>& now,
                          ContactPart part) {
        if (sameContactText(was, now))
            return;
        // Set even when the texts are equal, so that sync() renews the stamp and the next pass can
        // stop at the buffer comparison.
        stale = true;
        if (was != now)
            parts |= part;
    };
    text(s.name, row.recipientFullname, kContactName);
    text(s.recipient, row.recipient, kContactRecipient);
    text(s.channelType, row.channelType, kContactChannel);
    // Another attributes object counts as a channel change without a look at its texts. The same
    // object may have been edited in place, so its two texts are compared with the copies in the
    // stamp.
    if (s.attributes != row.attributes) {
        stale = true;
        parts |= kContactChannel;
    } else if (row.attributes) {
        text(s.channel, row.attributes->channel, kContactChannel);
        text(s.requestChannel, row.attributes->requestChannel, kContactChannel);
    }
    return parts;
}

// A mask of 3 (name and recipient) gives display, accessible text, masked phone and selected:
// selection goes by recipient, so a new recipient can change it too.
QList<int> contactRoles(unsigned parts) {
    QList<int> roles;
    if (parts & kContactName)
        roles << Qt::DisplayRole << Qt::AccessibleTextRole;
    if (parts & kContactRecipient)
        roles << ContactRowsModel::MaskedPhoneRole << ContactRowsModel::SelectedRole;
    if (parts & kContactChannel)
        roles << ContactRowsModel::ChannelRole;
    return roles;
}

} // namespace

ContactRowsModel::Stamp ContactRowsModel::Stamp::of(const ContactsModel& row) {
    Stamp s;
    s.name = row.recipientFullname;
    s.recipient = row.recipient;
    s.channelType = row.channelType;
    s.attributes = row.attributes;
    // Copied out of the shared object, because an edit in place would leave the stamp's pointer
    // unchanged.
    if (row.attributes) {
        s.channel = row.attributes->channel;
        s.requestChannel = row.attributes->requestChannel;
    }
    return s;
}

ContactRowsModel::ContactRowsModel(QObject* parent)
    : QAbstractListModel(parent) {}

void ContactRowsModel::setSource(ObservableList<ContactsModel>* conversations) {
    // setQuery() comes here with the same list; without the disconnect each search would add one
    // more sync() per change.
    QObject::disconnect(_changed);
    _conversations = conversations;
    if (conversations)
        _changed = connect(conversations, &ObservableListBase::changed, this, &ContactRowsModel::sync);
    beginResetModel();
    _rows = conversations ? filtered(conversations->items(), _query) : QList<ContactsModelPtr>();
    _stamps.clear();
    for (const auto& row : std::as_const(_rows))
        _stamps.append(Stamp::of(*row));
    endResetModel();
}

void ContactRowsModel::setQuery(const QString& query) {
    // Normalised before the comparison, so going from "li" to " Li " is no new query and causes no
    // reset.
    const QString q = query.trimmed().toLower();
    if (q == _query)
        return;
    _query = q;
    setSource(_conversations);
}

void ContactRowsModel::sync() {
    const QList<ContactsModelPtr> next =
        _conversations ? filtered(_conversations->items(), _query) : QList<ContactsModelPtr>();
    struct Edit {
        QList<Stamp>& stamps;
        const QList<ContactsModelPtr>& rows;
        // Reads the rows at their new positions, so it has to run after they are in place.
        void inserted(qsizetype at, qsizetype n) {
            stamps.insert(at, n, Stamp());
            for (qsizetype k = at; k < at + n; ++k)
                stamps[k] = Stamp::of(*rows.at(k));
        }
        void removed(qsizetype at, qsizetype n) { stamps.remove(at, n); }
        void moved(qsizetype from, qsizetype to) { stamps.move(from, to); }
        void replaced() {
            stamps.clear();
            for (const auto& row : rows)
                stamps.append(Stamp::of(*row));
        }
    } edit{_stamps, _rows};
    RowSteps::apply(_rows, next, sameContact, contactKey, edit, *this);
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        // Relies on apply() having left _rows with the same contacts in the same order as next.
        const ContactsModelPtr& now = next.at(i);
        // Rows match by recipient, so a new object can stand for an old contact. The pointer is
        // swapped quietly, and the stamp decides whether the view hears of it.
        if (_rows.at(i) != now)
            _rows[i] = now;
        bool stale = false;
        const unsigned parts = contactParts(_stamps.at(i), *now, stale);
        if (stale)
            _stamps[i] = Stamp::of(*now);
        if (parts)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), contactRoles(parts));
    }
}

void ContactRowsModel::setSelected(ContactsModelPtr selected) {
    const ContactsModelPtr old = std::exchange(_selected, std::move(selected));
    const auto selects = [](const ContactsModelPtr& who, const ContactsModelPtr& row) {
        return who && row && row->recipient.value_or(QString()) == who->recipient.value_or(QString());
    };
    // Announces just the rows whose mark flips; another object with the same recipient flips none.
    for (int i = 0; i < _rows.size(); ++i)
        if (selects(old, _rows.at(i)) != selects(_selected, _rows.at(i)))
            Q_EMIT dataChanged(index(i), index(i), {SelectedRole});
}

bool ContactRowsModel::isSelected(const ContactsModelPtr& row) const {
    return _selected && row && row->recipient.value_or(QString()) == _selected->recipient.value_or(QString());
}

QList<ContactsModelPtr> ContactRowsModel::filtered(const QList<ContactsModelPtr>& rows,
                                                   const QString& query) {
    const QString q = query.trimmed().toLower();
    QList<ContactsModelPtr> out;
    out.reserve(rows.size());
    // The name and the customer's number or id on the channel (the row's masked phone).
    // Not the phone of the contact's details, not the channel's name: "li" would list every
    // LINE contact.
    for (const ContactsModelPtr& row : rows) {
        // Null entries end here, which lets sync() and data() dereference the rows unchecked.
        if (!row)
            continue;
        if (q.isEmpty() || row->recipientFullname.value_or(QString()).toLower().contains(q) ||
            row->recipient.value_or(QString()).toLower().contains(q))
            out.append(row);
    }
    return out;
}

QString ContactRowsModel::maskedPhone(const std::optional<QString>& recipient) {
    const QString r = recipient.value_or(QString());
    // "abcdef1234" gives "**** 1234"; "1234" is not longer than 4 and stays whole.
    return r.size() > 4 ? QStringLiteral("**** ") + r.right(4) : r;
}

int ContactRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ContactRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const ContactsModelPtr& row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return contactName(*row);
    case ChannelRole:
        return int(row->channel());
    case MaskedPhoneRole:
        return maskedPhone(row->recipient);
    case SelectedRole:
        return isSelected(row);
    default:
        return {};
    }
}

void ContactRowsModel::beginRemove(int first, int last) {
    beginRemoveRows({}, first, last);
}
void ContactRowsModel::endRemove() {
    endRemoveRows();
}
void ContactRowsModel::beginInsert(int first, int last) {
    beginInsertRows({}, first, last);
}
void ContactRowsModel::endInsert() {
    endInsertRows();
}
// `before` counts rows as they stand before the move, as Qt wants it: taking row 0 to the end of
// three rows passes 3, not 2.
void ContactRowsModel::beginMove(int from, int before) {
    beginMoveRows({}, from, from, {}, before);
}
void ContactRowsModel::endMove() {
    endMoveRows();
}
void ContactRowsModel::beginReset() {
    beginResetModel();
}
void ContactRowsModel::endReset() {
    endResetModel();
}

} // namespace korva
