/*
 * Keeps the listed requests of one project as raw JSON, with _order holding the sequence of ids
 * and _requests the object for each id; the two must always change together. Frames pass through
 * _handleFrame() to _handlePublish(), which merges into copies of both and stores them only once
 * the models are built. A rejected publication therefore leaves the former list in place.
 */
#include "live/request_subscription_service.h"

#include "utils/logger.h"

namespace korva {

RequestSubscriptionService::RequestSubscriptionService(QObject* parent)
    : RequestSubscriptionService(Options{}, parent) {}

RequestSubscriptionService::RequestSubscriptionService(Options options, QObject* parent)
    : SnapshotFeed(options, parent) {}

RequestSubscriptionService::~RequestSubscriptionService() {
    stop();
}

// The status must be a number strictly between 50 and 1000, but not 150. A missing preflight
// excludes the request, while a missing or null draft does not: {"status": 100, "preflight":
// false} passes, and the same with "100" as a string fails.
bool RequestSubscriptionService::_eligible(const QJsonObject& request) {
    const QJsonValue status = request.value(QLatin1String("status"));
    if (!status.isDouble())
        return false;
    const double s = status.toDouble();
    if (!(s > 50 && s < 1000 && s != 150))
        return false;
    const QJsonValue preflight = request.value(QLatin1String("preflight"));
    if (!preflight.isBool() || preflight.toBool())
        return false;
    const QJsonValue draft = request.value(QLatin1String("draft"));
    return draft.isUndefined() || draft.isNull() || (draft.isBool() && !draft.toBool());
}

QCoro::Task<void> RequestSubscriptionService::start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot,
                                                    const QString& projectId, const QString& token,
                                                    const QString& userId) {
    // The user id only has to be non-empty; it takes no part in the topic.
    if (!_beginStart(std::move(onFail), std::move(onWaiting), std::move(onSnapshot),
                     !projectId.isEmpty() && !userId.isEmpty() && !token.trimmed().isEmpty()))
        co_return;
    _projectId = projectId;
    co_await _open(QStringLiteral("/") + projectId + QStringLiteral("/requests"), token);
}

void RequestSubscriptionService::_clearItems() {
    _order.clear();
    _requests.clear();
}

void RequestSubscriptionService::_snapshotExpired() {
    if (_socket.isConnected()) {
        // The server sent nothing: an empty list rather than an endless wait.
        _snapshotArrived();
        _clearItems();
        if (_onSnapshot)
            _onSnapshot({});
    } else {
        // Without an open connection the silence says nothing about the list, so this is a
        // failure, not an empty result.
        _fail(_generation.current());
    }
}

void RequestSubscriptionService::_handleFrame(const WebSocketClient::Frame& read) {
    const auto frame = _readFrame(read);
    if (!frame || !frame->aboutTopic)
        return;
    if (frame->action == QLatin1String("publish"))
        _handlePublish(frame->payload.toObject());
    else if (frame->action == QLatin1String("error"))
        _fail(_generation.current());
}

void RequestSubscriptionService::_handlePublish(const QJsonObject& payload) {
    const std::optional<QJsonArray> published = _publishedItems(payload);
    if (!published)
        return;
    const QJsonArray& items = *published;

    QStringList order = _waitingForSnapshot ? QStringList() : _order;
    QHash<QString, QJsonObject> requests = _waitingForSnapshot ? QHash<QString, QJsonObject>() : _requests;
    for (const QJsonValue& value : items) {
        if (!value.isObject())
            throw FeedFrameRejected("Invalid request item");
        const QJsonObject item = value.toObject();
        QJsonValue project = item.value(QLatin1String("id_project"));
        if (project.isObject())
            project = project.toObject().value(QLatin1String("_id"));
        // An item that names no project is accepted as belonging to this one.
        if (!project.isUndefined() && !project.isNull() && project != _projectId)
            continue;
        const auto id = ContactsModel::fromRequest(item)->requestId();
        if (!id || id->isEmpty())
            throw FeedFrameRejected("Missing request id");
        // Eligibility is judged on the merged object, because an update may carry only some
        // fields. If {status: 100, preflight: false} is stored, an update with status 1000 alone
        // removes the request; its old fields are then forgotten.
        QJsonObject merged = requests.value(*id);
        for (auto it = item.begin(); it != item.end(); ++it)
            merged.insert(it.key(), it.value());
        if (_eligible(merged)) {
            // A known request keeps its place; only a new one goes to the end.
            if (!requests.contains(*id))
                order.append(*id);
            requests.insert(*id, merged);
        } else if (requests.remove(*id)) {
            order.removeOne(*id);
        }
    }
    // The earliest inserted go first: with 103 ids the first three are dropped from both
    // containers.
    while (order.size() > kMaxRequests)
        requests.remove(order.takeFirst());

    QList<ContactsModelPtr> list;
    list.reserve(order.size());
    for (const QString& id : order)
        list.append(ContactsModel::fromRequest(requests.value(id)));

    // Reached even when no item was kept, so a snapshot of foreign or ineligible requests ends the
    // wait with an empty list.
    _order = std::move(order);
    _requests = std::move(requests);
    _snapshotArrived();
    if (_onSnapshot)
        _onSnapshot(list);
}

} // namespace korva
