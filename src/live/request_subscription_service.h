#pragma once

#include "live/feed_subscription.h"
#include "models/contacts_model.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace korva {

// The open support requests of one project, from the request feed: waits for the server's
// snapshot, merges later creations and changes, drops the requests that no longer belong in
// the list, and hands the whole list to its owner after every accepted publication.
class RequestSubscriptionService : public SnapshotFeed<ContactsModelPtr> {
    Q_OBJECT
public:
    static constexpr int kMaxRequests = 100;

    explicit RequestSubscriptionService(QObject* parent = nullptr);
    explicit RequestSubscriptionService(Options options, QObject* parent = nullptr);
    ~RequestSubscriptionService() override;

    // (Re)starts; callbacks of an earlier start are never called again.
    QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, const QString& projectId,
                            const QString& token, const QString& userId);

    static bool _eligible(const QJsonObject& request);

private:
    void _clearItems() override;
    void _snapshotExpired() override;
    void _handleFrame(const WebSocketClient::Frame& frame) override;
    void _handlePublish(const QJsonObject& payload);

    QStringList _order; // request ids in insertion order
    QHash<QString, QJsonObject> _requests;
    QString _projectId;
};

} // namespace korva
