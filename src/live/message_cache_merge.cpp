/*
 * Works out, purely in memory, how a conversation's stored rows and a batch of incoming messages
 * combine, and returns the outcome as a plan without touching the database. Stored payloads are
 * decoded into entries, incoming messages are folded into the entries they match by id or client
 * id, and a second pass unites entries that still share an identity. The survivors are sorted, cut
 * to the wanted number and compared with what was stored, so that unchanged rows can be left
 * alone. One vector owns the entries until the end while the indexes hold plain pointers into it,
 * so a folded entry is only marked as removed. Messages merge through their JSON form, the later
 * one winning.
 */
#include "live/message_cache_merge.h"

#include "live/message_cache_errors.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace korva {

namespace {
namespace cachemerge {

// Zero, false and an empty array count as values, so they do replace an older one.
bool isEmptyValue(const QJsonValue& value) {
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty());
}

// The newer object's keys over the older ones; null and empty texts never erase a value,
// and two objects under one key are merged key by key.
QJsonObject mergeJson(QJsonObject older, const QJsonObject& newer) {
    for (auto it = newer.constBegin(); it != newer.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (isEmptyValue(value))
            continue;
        // Only objects are merged inside; an array replaces the older one whole.
        // {"a":{"x":1,"y":2}} with a newer {"a":{"x":5,"y":""}} gives {"a":{"x":5,"y":2}}.
        if (value.isObject()) {
            const QJsonValue old = older.value(it.key());
            if (old.isObject()) {
                older.insert(it.key(), mergeJson(old.toObject(), value.toObject()));
                continue;
            }
        }
        older.insert(it.key(), value);
    }
    return older;
}

// Failed beats pending; otherwise delivery progress never goes back.
OptInt mergeStatus(const OptInt& older, const OptInt& newer) {
    if (!older)
        return newer;
    if (!newer)
        return older;
    // A plain maximum would let pending (0) hide a failure: -1 and 0 give -1 in either order.
    // Progress does override a failure, since -1 and 1 reach the maximum and give 1.
    if (*older < 0 && *newer == 0)
        return older;
    if (*newer < 0 && *older == 0)
        return newer;
    return std::max(*older, *newer);
}

QJsonObject jsonOf(const MessageModel& message) {
    return message.toJson().toJsonObject();
}

MessageModel decoded(const QJsonObject& object) {
    return std::move(*MessageModel::fromJson(object));
}

// The status is set again after the JSON merge, because there a newer 0 is not empty and would
// replace an older 2.
MessageModel mergeMessages(const MessageModel& older, const MessageModel& newer) {
    MessageModel merged = decoded(mergeJson(jsonOf(older), jsonOf(newer)));
    merged.status = mergeStatus(older.status, newer.status);
    return merged;
}

// An empty client id counts as none; otherwise all messages carrying an empty one would match each
// other.
std::optional<QString> clientIdOf(const MessageModel& message) {
    if (message.clientMessageId && !message.clientMessageId->isEmpty())
        return message.clientMessageId;
    return std::nullopt;
}

// Keeps the order of first appearance, which matters because identity lists are later compared
// with the stored ones element by element.
void appendNew(QStringList& to, const QStringList& from) {
    for (const QString& id : from)
        if (!to.contains(id))
            to.append(id);
}

struct Entry {
    // Empty for a message that has no stored row yet.
    std::optional<qint64> rowKey;
    MessageModel message;
    QStringList identities;
    // False for a message with neither an id nor a client id: it still appears in the result, but
    // nothing could match it to a later copy.
    bool persistable = true;
    // Set once the entry is folded into another; it stays allocated, so pointers to it remain
    // valid.
    bool removed = false;
};

// What a stored row holds, to write only what a merge changes.
struct StoredRow {
    CachedColumns columns;
    QStringList identities; // in storage order
};

QString sortIdOf(const MessageModel& message) {
    const QStringList ids = message.identityIds();
    if (!ids.isEmpty())
        return ids.front();
    return clientIdOf(message).value_or(QString());
}

// The ordered set of records that a list of keys finds in an index.
template <typename Key>
void collect(std::vector<Entry*>& matches, const QHash<Key, Entry*>& index, const Key& key) {
    // Matches stay in the order found, and the first one becomes the entry that the others are
    // folded into.
    const auto it = index.constFind(key);
    if (it != index.constEnd() && std::find(matches.begin(), matches.end(), *it) == matches.end())
        matches.push_back(*it);
}

// Erases the key only while it still points to this entry, since another record may have taken
// over a shared key.
template <typename Key> void unindex(QHash<Key, Entry*>& index, const Key& key, const Entry* entry) {
    const auto it = index.find(key);
    if (it != index.end() && *it == entry)
        index.erase(it);
}

// Folds every match after the first into the first and returns it; forget takes each folded
// entry out of the caller's indexes.
template <typename Forget> Entry* foldMatches(const std::vector<Entry*>& matches, Forget forget) {
    // Needs at least one match. The target keeps its own row key, so the row of a folded entry is
    // not marked as written and ends up among the deleted ones. The forget call relies on the
    // folded entry's message and identities still being intact.
    Entry* target = matches.front();
    for (std::size_t i = 1; i < matches.size(); ++i) {
        Entry* other = matches[i];
        target->message = mergeMessages(target->message, other->message);
        appendNew(target->identities, other->identities);
        forget(other);
        other->removed = true;
    }
    return target;
}

} // namespace cachemerge
} // namespace

CachedColumns CachedColumns::of(const MessageModel& message) {
    return {cachemerge::clientIdOf(message), message.effectiveTimestamp().value_or(-1),
            cachemerge::sortIdOf(message), message.toJson().toJsonText()};
}

// Throws for text that is not JSON and for JSON that is not an object; the merge catches this row
// by row, so one bad payload costs only its own row.
MessageModel decodeCachedPayload(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        throw MessageCacheError(
            QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset).toStdString());
    if (!doc.isObject())
        throw MessageCacheError("payload is not a JSON object");
    return cachemerge::decoded(doc.object());
}

// Later rows count as newer than earlier ones, and incoming messages as newer than both. With keep
// at zero or below nothing is kept, and every stored row is listed for deletion.
MergePlan mergeCachedConversation(const std::vector<CachedRow>& rows,
                                  const std::vector<CachedIdentity>& identities,
                                  std::vector<MessageModel> incoming, int keep) {
    using namespace cachemerge;
    MergePlan plan;

    // 1. The stored records, with the identities stored for each row.
    std::map<qint64, StoredRow> stored;
    std::vector<std::unique_ptr<Entry>> records;
    for (const CachedRow& row : rows) {
        try {
            auto entry = std::make_unique<Entry>();
            entry->rowKey = row.rowKey;
            entry->message = decodeCachedPayload(row.columns.payload);
            records.push_back(std::move(entry));
        } catch (const std::exception& error) {
            // Not read, so not written: the row goes below.
            plan.skipped << QStringLiteral("row %1: %2").arg(row.rowKey).arg(QString::fromUtf8(error.what()));
        }
        // Unreadable rows are recorded too: no entry carries their key, so the last step finds
        // them unwritten and deletes them.
        stored.emplace(row.rowKey, StoredRow{row.columns, {}});
    }
    for (const CachedIdentity& id : identities) {
        // Repeated stray keys are dropped only when adjacent, so identities should come grouped by
        // row: 7, 7, 9 gives 7, 9, but 7, 9, 7 stays as it is.
        const auto it = stored.find(id.rowKey);
        if (it != stored.end())
            it->second.identities.append(id.identity);
        else if (plan.strayIdentityRows.empty() || plan.strayIdentityRows.back() != id.rowKey)
            plan.strayIdentityRows.push_back(id.rowKey);
    }
    for (auto& entry : records) {
        // The payload's own ids come first, then stored ones it lacks. With ids a, b and a stored
        // order of b, a the list becomes a, b, which later counts as changed.
        entry->identities = entry->message.identityIds();
        appendNew(entry->identities, stored.at(*entry->rowKey).identities);
    }

    // 2. The identity and client-id indexes (a later record wins a shared key).
    QHash<QString, Entry*> byIdentity;
    QHash<QString, Entry*> byClientId;
    const auto index = [&](Entry* entry) {
        for (const QString& id : entry->identities)
            byIdentity.insert(id, entry);
        if (const auto clientId = clientIdOf(entry->message))
            byClientId.insert(*clientId, entry);
    };
    const auto unindexEntry = [&](const Entry* entry) {
        for (const QString& id : entry->identities)
            unindex(byIdentity, id, entry);
        if (const auto clientId = clientIdOf(entry->message))
            unindex(byClientId, *clientId, entry);
    };
    for (auto& entry : records)
        index(entry.get());

    // 3. Each incoming message joins every record that shares an id or its client id.
    for (MessageModel& message : incoming) {
        // Both are taken before the message is moved into a new entry below.
        const QStringList ids = message.identityIds();
        const auto clientId = clientIdOf(message);
        std::vector<Entry*> matches;
        for (const QString& id : ids)
            collect(matches, byIdentity, id);
        // Looked up after the ids, so a record found by id is the one that survives. If row 1
        // matches by id and row 2 by client id, row 2 is folded into row 1, the incoming message
        // goes on top, and row 2 is deleted.
        if (clientId)
            collect(matches, byClientId, *clientId);

        Entry* target = nullptr;
        if (matches.empty()) {
            auto entry = std::make_unique<Entry>();
            entry->message = std::move(message);
            entry->identities = ids;
            entry->persistable = !ids.isEmpty() || clientId.has_value();
            target = entry.get();
            records.push_back(std::move(entry));
        } else {
            target = foldMatches(matches, unindexEntry);
            target->message = mergeMessages(target->message, message);
            appendNew(target->identities, ids);
            target->persistable = true;
        }
        // Registers ids the target has just gained, including those of folded entries, so that a
        // later message in the same batch finds it.
        index(target);
    }

    // 4. Once more across row keys and identities, so that no two records share either.
    std::vector<Entry*> unified;
    // The previous step joins stored records only when an incoming message links them; two stored
    // rows that share an identity by themselves meet here. Client ids are not compared in this
    // pass.
    QHash<qint64, Entry*> resultByRowKey;
    QHash<QString, Entry*> resultByIdentity;
    for (auto& owned : records) {
        Entry* entry = owned.get();
        if (entry->removed)
            continue;
        std::vector<Entry*> matches;
        if (entry->rowKey)
            collect(matches, resultByRowKey, *entry->rowKey);
        for (const QString& id : entry->identities)
            collect(matches, resultByIdentity, id);
        Entry* target = entry;
        if (matches.empty()) {
            unified.push_back(entry);
        } else {
            target = foldMatches(matches, [&](const Entry* other) {
                if (other->rowKey)
                    unindex(resultByRowKey, *other->rowKey, other);
                for (const QString& id : other->identities)
                    unindex(resultByIdentity, id, other);
            });
            target->message = mergeMessages(target->message, entry->message);
            appendNew(target->identities, entry->identities);
            // When both have a row key the target's stays, and the other row is deleted in the
            // last step.
            if (!target->rowKey)
                target->rowKey = entry->rowKey;
            target->persistable = target->persistable || entry->persistable;
            entry->removed = true;
            // Drops earlier results that the fold has just absorbed; the current entry was not
            // added to the list.
            std::erase_if(unified, [](const Entry* e) { return e->removed; });
        }
        if (target->rowKey)
            resultByRowKey.insert(*target->rowKey, target);
        for (const QString& id : target->identities)
            resultByIdentity.insert(id, target);
    }

    // 5. Newest first; then sort id by UTF-16 code units; then row key, new records last.
    struct Sorted {
        Entry* entry;
        qint64 time;
        QString sortId;
    };
    // The sort keys are computed once per entry rather than in each comparison.
    std::vector<Sorted> sorted;
    sorted.reserve(unified.size());
    for (Entry* entry : unified)
        sorted.push_back({entry, entry->message.effectiveTimestamp().value_or(-1), sortIdOf(entry->message)});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.time != b.time)
            return a.time > b.time;
        if (const int c = QString::compare(a.sortId, b.sortId, Qt::CaseSensitive); c != 0)
            return c < 0;
        // The largest possible key places records without a row after stored ones; two such
        // records tie, and the stable sort keeps their arrival order.
        const qint64 ka = a.entry->rowKey.value_or(std::numeric_limits<qint64>::max());
        const qint64 kb = b.entry->rowKey.value_or(std::numeric_limits<qint64>::max());
        return ka < kb;
    });

    // 6. The newest ones.
    if (sorted.size() > std::size_t(std::max(keep, 0)))
        sorted.resize(std::size_t(std::max(keep, 0)));

    // 7. The stored rows end up exactly as a full rewrite would leave them: rows not kept go
    // (their identities with them), and only changed rows and identity lists are written.
    std::set<qint64> written;
    plan.kept.reserve(sorted.size());
    for (const Sorted& item : sorted) {
        Entry* entry = item.entry;
        MergedRecord record;
        record.columns = CachedColumns::of(entry->message);
        record.rowKey = entry->rowKey;
        record.identities = entry->identities;
        record.persistable = entry->persistable;
        // The change flags are worked out only for records that already have a row; for the others
        // there is nothing stored to compare with.
        if (entry->persistable && entry->rowKey) {
            written.insert(*entry->rowKey);
            const auto it = stored.find(*entry->rowKey);
            record.identitiesChanged = it == stored.end() || it->second.identities != entry->identities;
            record.rowChanged = it == stored.end() || it->second.columns != record.columns;
        }
        // Must follow the computing of the columns, which reads the message.
        record.message = std::move(entry->message);
        plan.kept.push_back(std::move(record));
    }
    // Whatever was not marked as written goes: unreadable rows, folded ones and those beyond the
    // limit. With rows 1, 2 and 3, where 2 was folded into 1 and 3 was cut off, the list is 2, 3.
    for (const auto& [rowKey, row] : stored)
        if (!written.count(rowKey))
            plan.deletedRows.push_back(rowKey);
    return plan;
}

} // namespace korva
