#pragma once

#include "live/feed_subscription.h"
#include "models/message_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>

namespace korva {

// The message history of one support request, from the request feed: waits for the
// snapshot, merges later creations and changes by message id, and hands the whole list to
// its owner after every accepted publication.
class RequestMessagesSubscription : public SnapshotFeed<MessageModelPtr> {
    Q_OBJECT
public:
    static constexpr int kSnapshotCap = 300;

    explicit RequestMessagesSubscription(QObject* parent = nullptr);
    explicit RequestMessagesSubscription(Options options, QObject* parent = nullptr);
    ~RequestMessagesSubscription() override;

    QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, const QString& projectId,
                            const QString& requestId, const QString& token);

    static bool _inScope(const QJsonObject& message, const QString& projectId, const QString& requestId);
    static QSet<QString> _ids(const QJsonObject& message);

private:
    void _clearItems() override { _items.clear(); }
    void _handleFrame(const WebSocketClient::Frame& frame) override;
    void _handlePublish(const QJsonObject& payload);

    QList<QJsonObject> _items;
    QString _projectId;
    QString _requestId;
};

} // namespace korva
