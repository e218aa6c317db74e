#pragma once

#include "live/mqtt_topic_info.h"
#include "live/paho_client.h"
#include "utils/ordered_json.h"
#include "utils/recent_ids.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace korva {

// The application's one connection to the chat back end's message broker: MQTT 3.1 inside
// a secure WebSocket, signed in with the IM token. Routes received publications to callbacks
// registered per event kind, acknowledges received messages and publishes the agent's
// messages. This is the connection state machine and the routing; the MQTT library itself
// sits behind PahoClient. Everything runs on the UI thread.
class MqttService : public QObject {
    Q_OBJECT
public:
    // How many acknowledged message ids are remembered (hours of a busy project's redeliveries).
    static constexpr std::size_t kAckedIdsKept = 20000;
    struct Timing {
        std::chrono::milliseconds connectWait{15000}; // how long connect() waits for an attempt
        std::chrono::milliseconds pollInterval{100};  // then polls this often...
        int pollCount = 50;                           // ...this many times
        // The first steadyReconnectAttempts reconnections come reconnectDelay apart; each
        // later one waits twice the one before, less up to reconnectJitter of it (so clients
        // that dropped together spread out), never more than maxReconnectDelay. A wait counts
        // from the start of the attempt before it, so slow failures do not stretch the schedule:
        // a broker back after 75 s is tried again within 5 s, after any longer outage within 30 s.
        std::chrono::milliseconds reconnectDelay{5000};
        int steadyReconnectAttempts = 10;
        std::chrono::milliseconds maxReconnectDelay{30000};
        double reconnectJitter = 0.1;
        int maxReconnectAttempts = -1;  // below 0: never give up while signed in
        int connectTimeoutSeconds = 10; // the client's wait for the broker's acceptance
        int keepAliveSeconds = 30;
        std::chrono::milliseconds closeGrace{1000}; // a closed client is freed after this
    };

    struct Options {
        QString serverUrl;  // empty: AppConfig::mqttUrl(); port 443 unless the URL names one
        QString trustStore; // PEM file of trusted CAs; empty: the system's default trust
        Timing timing;
        // Reconnect at once when the system reports the network reachable again (where Qt has
        // a network-information backend). The process-wide instance does.
        bool followNetwork = false;
    };

    using Hook = std::function<void()>;
    using ErrorHook = std::function<void(const QString& error)>;

    // The process-wide instance; created on first use and never destroyed.
    static MqttService& instance();

    // Frees at once the closed clients still in their grace. The application's teardown calls
    // it by itself, before Qt goes.
    static void releaseClosingClients();

    // A separate instance with its own server and trust (tests).
    explicit MqttService(Options options, QObject* parent = nullptr);
    ~MqttService() override;
    MqttService(const MqttService&) = delete;
    MqttService& operator=(const MqttService&) = delete;

    // Connection. Hooks given with a guard object are never called once it is gone.
    QCoro::Task<void> connect(Hook onConnected, Hook onDisconnected, ErrorHook onError,
                              QObject* guard = nullptr);
    void disconnect();
    QCoro::Task<void> reconnectWithFreshToken();
    // An attempt at once (the application became active, the network came back, the agent
    // sent while down). Nothing while connected, while an attempt runs or after a logout. The
    // timed reconnections keep their schedule: one on demand that fails changes no wait.
    void reconnectNow();
    // The wait before reconnection number `attempt` (from 1); `unit` in [0, 1) picks the jitter.
    static std::chrono::milliseconds reconnectDelayFor(const Timing& timing, int attempt, double unit);
    void setPresence();
    void removePresence();
    static QString generateClientId();

    bool isConnected() const { return _isConnected; }
    std::optional<QString> clientId() const { return _clientId; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool isReconnectPending() const { return _reconnectTimer.isActive() || _reconnectDue; }
    std::chrono::milliseconds lastReconnectDelay() const { return _lastReconnectDelay; }

    // Topics and routing.
    static QString topicRoot(const QString& imUserId); // apps/didoduvu/users/<id>
    // A segment built from outside data: non-empty, without "/", "+", "#" or NUL.
    static bool isSafeTopicSegment(QStringView segment);
    static std::optional<MqttTopicInfo> parseTopic(const QString& topic);
    static bool topicMatches(MqttCallbackType type, const QString& topic);

    // `onSubscribed` runs once the broker has taken the subscription (at once when it already
    // has it); never when it is refused or the connection goes first.
    void subscribe(const QString& topic, std::function<void()> onSubscribed = {});
    void unsubscribe(const QString& topic);
    QSet<QString> subscribedTopics() const { return _subscribedTopics; }

    // A callback for every event of one kind.
    int onEvent(MqttCallbackType type, MqttEventCallback callback, QObject* guard = nullptr);
    int onMessageAdded(MqttEventCallback callback, QObject* guard = nullptr);
    int onMessageAddedInConversation(const QString& conversWith, MqttEventCallback callback,
                                     QObject* guard = nullptr);
    int onMessageUpdated(MqttEventCallback callback, QObject* guard = nullptr);
    int onConversationAdded(MqttEventCallback callback, QObject* guard = nullptr);
    int onConversationUpdated(MqttEventCallback callback, QObject* guard = nullptr);
    int onConversationDeleted(MqttEventCallback callback, QObject* guard = nullptr);
    int onArchivedConversationAdded(MqttEventCallback callback, QObject* guard = nullptr);
    int onArchivedConversationDeleted(MqttEventCallback callback, QObject* guard = nullptr);
    int onGroupUpdated(MqttEventCallback callback, QObject* guard = nullptr);
    int onPresenceChanged(MqttEventCallback callback, QObject* guard = nullptr);
    int onTypingChanged(MqttEventCallback callback, QObject* guard = nullptr);
    void removeHandler(int id);
    int handlerCount() const { return int(_handlers.size()); }

    void ackReceivedMessage(const QString& conversation, const QString& messageId,
                            const std::optional<QString>& sender);
    bool isAcknowledged(const QString& messageId) const { return _ackedMessageIds.contains(messageId); }
    void updateMessageStatus(MqttPublishCallback callback, const QString& conversation,
                             const QString& messageId);
    // The callback is called before this returns.
    void publishMessage(MqttPublishCallback callback, const QString& recipient,
                        const std::optional<QString>& senderFullName, const QString& text,
                        const QString& type, const std::optional<OrderedJson>& metadata = std::nullopt);

    // The publish primitive: QoS 0, not retained.
    void _publish(const QString& topic, const QString& text, MqttPublishCallback callback = {});

private:
    struct Handler {
        MqttCallbackType type;
        std::optional<QString> conversWith;
        MqttEventCallback callback;
        // The owner given at registration: the handler goes with it.
        std::optional<WaitGuard> owner;
    };
    struct Attempt;

    enum class AttemptKind { requested, timed };
    QCoro::Task<void> _doConnect(AttemptKind kind = AttemptKind::requested);
    void _scheduleReconnect();
    void _reconnectTimerFired();
    bool _attemptRunning() const;
    void _onMqttConnected();
    void _onMqttDisconnected();
    void _closeClient();
    void _followNetwork();
    int _addHandler(MqttCallbackType type, MqttEventCallback callback, std::optional<QString> conversWith,
                    QObject* guard);
    void _onMessage(const QList<MqttPublication>& batch);
    void _routeMessage(const QString& topic, const MqttPayload& payload, const MqttTopicInfo& info);

    // Events of the MQTT library, already on the UI thread; those of a closed client are dropped.
    void _clientConnected(quint64 generation);
    void _clientConnectFailed(quint64 generation, const QString& error);
    void _clientLost(quint64 generation);
    void _clientMessage(quint64 generation, const MqttPublication& publication);
    void _clientSubscribeFailed(quint64 generation, int token);
    void _clientSubscribed(quint64 generation, int token);

    Options _options;
    std::shared_ptr<PahoClient> _client;
    quint64 _clientGeneration = 0;
    quint64 _lastGeneration = 0;
    std::shared_ptr<Attempt> _attempt;
    bool _isConnected = false;
    bool _signedOut = false; // set by disconnect(); only connect() clears it
    std::optional<QString> _clientId;
    QSet<QString> _subscribedTopics;
    QHash<int, QString> _pendingSubscriptions;          // token -> topic, for the refusal log
    QHash<int, std::function<void()>> _subscribedHooks; // token -> what waits for the broker
    QSet<QString> _confirmedTopics;                     // of this connection
    // Acknowledged ids, so a message delivered again is not acknowledged twice; the newest only,
    // or a day of traffic would keep every id.
    RecentIds _ackedMessageIds{kAckedIdsKept};
    OneShotTimer _reconnectTimer;
    bool _reconnectDue = false; // the timer fired while another attempt ran
    int _reconnectAttempts = 0;
    std::chrono::milliseconds _lastReconnectDelay{0};
    bool _followingNetwork = false;
    Hook _onConnected;
    Hook _onDisconnected;
    ErrorHook _onError;
    std::map<int, Handler> _handlers; // ids only grow, so key order is registration order
    int _lastHandlerId = 0;
};

} // namespace korva
