#pragma once

#include "models/message_model.h"
#include "services/web_socket_client.h"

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
class RequestMessagesSubscription : public QObject {
    Q_OBJECT
public:
    struct Options {
        WebSocketClient::Options socket;
        std::chrono::milliseconds snapshotTimeout{20000};
    };
    using Hook = std::function<void()>;
    using SnapshotHook = std::function<void(const QList<MessageModelPtr>& messages)>;

    static constexpr int kSnapshotCap = 300;

    explicit RequestMessagesSubscription(QObject* parent = nullptr);
    explicit RequestMessagesSubscription(Options options, QObject* parent = nullptr);
    ~RequestMessagesSubscription() override;

    QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, const QString& projectId,
                            const QString& requestId, const QString& token);
    void stop();

    static bool _inScope(const QJsonObject& message, const QString& projectId, const QString& requestId);
    static QSet<QString> _ids(const QJsonObject& message);

private:
    bool _isCurrent(int generation) const { return generation == _generation; }
    void _waitForSnapshot();
    void _fail(int generation);
    void _handleFrame(const QString& frame);
    void _handlePublish(const QJsonObject& payload);

    Options _options;
    WebSocketClient _socket;
    QTimer _snapshotTimer;
    QList<QJsonObject> _items;
    std::optional<QString> _topic;
    QString _projectId;
    QString _requestId;
    int _generation = 0;
    bool _waitingForSnapshot = true;
    Hook _onFail;
    Hook _onWaiting;
    SnapshotHook _onSnapshot;
};

} // namespace korva
