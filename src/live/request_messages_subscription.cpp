/*
 * Keeps one request's messages as raw JSON objects and hands them out as a list of models. start()
 * stores the ids and opens the topic; frames then pass through _handleFrame() to _handlePublish(),
 * which filters the items and merges them by id. The merge works on a local list that replaces
 * _items only after all items and models have gone through, so a rejected publication leaves the
 * former list whole.
 */
#include "live/request_messages_subscription.h"

#include <QJsonArray>

namespace korva {

namespace {
// False, zero and an empty string count as present; only a missing key or an explicit null does
// not.
bool present(const QJsonValue& v) {
    return !v.isUndefined() && !v.isNull();
}
} // namespace

RequestMessagesSubscription::RequestMessagesSubscription(QObject* parent)
    : RequestMessagesSubscription(Options{}, parent) {}

// No snapshot in time is a failure, open socket or not (the base's rule).
RequestMessagesSubscription::RequestMessagesSubscription(Options options, QObject* parent)
    : SnapshotFeed(options, parent) {}

RequestMessagesSubscription::~RequestMessagesSubscription() {
    // Stopped here, while the object is still of this class, so that virtual calls made on the way
    // can reach its overrides.
    stop();
}

// Rejects a message only when it names another project or request; one that names neither passes.
// For project p1 and request r1, {"projectId": "p1", "recipient": "r2"} is out and {} is in.
bool RequestMessagesSubscription::_inScope(const QJsonObject& message, const QString& projectId,
                                           const QString& requestId) {
    QList<QJsonValue> projects{message.value(QLatin1String("id_project")),
                               message.value(QLatin1String("projectId")),
                               message.value(QLatin1String("project_id"))};
    const QJsonValue attributes = message.value(QLatin1String("attributes"));
    if (attributes.isObject())
        projects.append(attributes.toObject().value(QLatin1String("projectId")));
    for (QJsonValue candidate : projects) {
        if (candidate.isObject()) {
            // An embedded project is reduced to its id; with neither key it becomes undefined and
            // is not held against the message.
            const QJsonObject o = candidate.toObject();
            candidate = present(o.value(QLatin1String("_id"))) ? o.value(QLatin1String("_id"))
                                                               : o.value(QLatin1String("id"));
        }
        if (present(candidate) && candidate != projectId)
            return false;
    }
    for (const char* key : {"request_id", "requestId", "recipient", "conversWith"}) {
        const QJsonValue candidate = message.value(QLatin1String(key));
        if (present(candidate) && candidate != requestId)
            return false;
    }
    return true;
}

// A message may carry either id or both, so both are collected and one in common is enough for a
// match.
QSet<QString> RequestMessagesSubscription::_ids(const QJsonObject& message) {
    QSet<QString> ids;
    for (const char* key : {"message_id", "_id"}) {
        const QJsonValue v = message.value(QLatin1String(key));
        if (v.isString() && !v.toString().isEmpty())
            ids.insert(v.toString());
    }
    return ids;
}

QCoro::Task<void> RequestMessagesSubscription::start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot,
                                                     const QString& projectId, const QString& requestId,
                                                     const QString& token) {
    if (!_beginStart(std::move(onFail), std::move(onWaiting), std::move(onSnapshot),
                     !projectId.trimmed().isEmpty() && !requestId.trimmed().isEmpty() &&
                         !token.trimmed().isEmpty()))
        co_return;
    // Set before the topic is opened, because incoming items are checked against these ids.
    _projectId = projectId;
    _requestId = requestId;
    co_await _open(QStringLiteral("/") + projectId + QStringLiteral("/requests/") + requestId +
                       QStringLiteral("/messages"),
                   token);
}

void RequestMessagesSubscription::_handleFrame(const WebSocketClient::Frame& read) {
    const auto frame = _readFrame(read);
    if (!frame)
        return;
    if (frame->action == QLatin1String("error")) {
        // An error that names no topic is taken as this feed's own and fails it.
        if (frame->payload.isObject()) {
            const QJsonValue topic = frame->payload.toObject().value(QLatin1String("topic"));
            if (present(topic) && topic != *_topic)
                return; // another subscription's trouble
        }
        _fail(_generation.current());
        return;
    }
    if (frame->action == QLatin1String("publish") && frame->aboutTopic)
        _handlePublish(frame->payload.toObject());
}

void RequestMessagesSubscription::_handlePublish(const QJsonObject& payload) {
    const std::optional<QJsonArray> published = _publishedItems(payload);
    if (!published)
        return;
    const QJsonArray& items = *published;

    // While waiting, the publication is the snapshot and starts from nothing; later ones build on
    // the stored list.
    QList<QJsonObject> working = _waitingForSnapshot ? QList<QJsonObject>() : _items;
    int accepted = 0;
    for (const QJsonValue& value : items) {
        if (!value.isObject())
            throw FeedFrameRejected("Invalid message item");
        QJsonObject item = value.toObject();
        if (!_inScope(item, _projectId, _requestId))
            continue;
        // Copied to the key that _ids() reads; a message_id already present wins.
        const QJsonValue alias = item.value(QLatin1String("messageId"));
        if (present(alias) && !present(item.value(QLatin1String("message_id"))))
            item.insert(QLatin1String("message_id"), alias);
        const QSet<QString> ids = _ids(item);
        if (ids.isEmpty())
            throw FeedFrameRejected("Missing message id");

        // Folds every stored message that shares an id with the item into one, at the place of the
        // first match. With A {message_id: 1}, B {_id: 2} and C stored, an item carrying both ids
        // gives [merged, C]. The item's fields go in last and so win, nulls included; nested
        // objects are replaced whole.
        qsizetype position = -1;
        QJsonObject merged;
        QList<QJsonObject> kept;
        kept.reserve(working.size());
        for (const QJsonObject& existing : working) {
            if (_ids(existing).intersects(ids)) {
                if (position < 0)
                    position = kept.size();
                for (auto it = existing.begin(); it != existing.end(); ++it)
                    merged.insert(it.key(), it.value());
            } else {
                kept.append(existing);
            }
        }
        for (auto it = item.begin(); it != item.end(); ++it)
            merged.insert(it.key(), it.value());
        kept.insert(position < 0 ? kept.size() : position, merged);
        working = std::move(kept);
        ++accepted;
    }
    // A publication made up only of foreign messages changes nothing and does not end the wait,
    // whereas an empty one counts as a snapshot without messages.
    if (!items.isEmpty() && accepted == 0)
        return;
    // Only the snapshot is cut, to its first entries: of 320 messages the last 20 are dropped.
    if (_waitingForSnapshot && working.size() > kSnapshotCap)
        working = working.mid(0, kSnapshotCap);

    QList<MessageModelPtr> models;
    models.reserve(working.size());
    for (const QJsonObject& o : working)
        models.append(MessageModel::fromJson(o));

    _items = std::move(working);
    _snapshotArrived();
    if (_onSnapshot)
        _onSnapshot(models);
}

} // namespace korva
