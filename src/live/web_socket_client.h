#pragma once

#include "utils/generation.h"
#include "utils/ordered_json.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QWebSocket;

namespace korva {

// One connection to the request feed: JSON frames over a secure WebSocket, authorised by
// the login token in the URL's query. Keeps the connection alive with a heartbeat, answers
// the server's pings, and reconnects after a failure. It does not read publications; its
// owner does.
class WebSocketClient : public QObject {
    Q_OBJECT
public:
    // The feed's lists hold at most 100 items: a larger message is not a feed's, and closes
    // the connection as a failed attempt.
    static constexpr qint64 kMaxIncomingMessageBytes = 4 * 1024 * 1024;

    struct Timing {
        std::chrono::milliseconds heartbeat{15000};
        std::chrono::milliseconds reconnectDelay{5000};
        int maxReconnectAttempts = 10;
        // After connections that ended on an oversized message the wait grows: reconnectDelay,
        // then twice the one before, less up to reconnectJitter of it, at most maxReconnectDelay.
        // Those reconnections are not counted against maxReconnectAttempts.
        std::chrono::milliseconds maxReconnectDelay{60000};
        double reconnectJitter = 0.2;
        // An opening that is not ready by then counts as failed (the socket has no limit).
        std::chrono::milliseconds openTimeout{15000};
    };

    struct Options {
        QString baseUrl;                                   // empty: AppConfig::wsUrl()
        std::optional<QSslConfiguration> sslConfiguration; // empty: the default, system trust
        Timing timing;
        qint64 maxIncomingMessageBytes = kMaxIncomingMessageBytes;
    };

    using Hook = std::function<void()>;
    using ErrorHook = std::function<void(const QString& message)>;
    // A received text frame, parsed once: json is empty when the text is not JSON.
    struct Frame {
        QString text;
        std::optional<QJsonDocument> json;
    };
    using FrameHook = std::function<void(const Frame& frame)>;

    // Frames larger than this are parsed off the UI thread.
    static constexpr qsizetype kOffThreadParseChars = 256 * 1024;

    explicit WebSocketClient(QObject* parent = nullptr);
    explicit WebSocketClient(Options options, QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Finishes when the first opening has succeeded or failed.
    QCoro::Task<void> connect(Hook onConnected, Hook onDone, ErrorHook onError, FrameHook onMessage,
                              const QString& token);
    void disconnect();
    void send(const QString& text);
    void sendJson(const OrderedJson& object);
    void subscribe(const QString& topic);
    void unsubscribe(const QString& topic);

    // The base URL with the query parameter "token": the token trimmed, less one leading
    // "JWT" and white space. The result holds a secret: never log it.
    static QUrl connectionUri(const QString& base, const QString& token);

    bool isConnected() const { return _isConnected; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool isReconnectPending() const { return _reconnectTimer.isActive(); }
    std::chrono::milliseconds lastReconnectDelay() const { return _lastReconnectDelay; }

private:
    QCoro::Task<void> _connect();
    void _cleanup();
    void _scheduleReconnect();
    void _startHeartbeat();
    void _handleHeartbeatResponse(const Frame& frame);
    void _receive(Generation::Ticket generation, const QString& text);
    QCoro::Task<void> _drainInbox(Generation::Ticket generation);
    void _endOversized();
    bool _isCurrent(Generation::Ticket generation) const {
        return _generation.isCurrent(generation) && _shouldReconnect;
    }

    Options _options;
    QPointer<QWebSocket> _channel;
    QTimer _heartbeatTimer;
    QTimer _reconnectTimer;
    bool _isConnected = false;
    bool _shouldReconnect = false;
    Generation _generation;
    std::optional<QString> _token;
    FrameHook _onMessage;
    ErrorHook _onError;
    Hook _onConnected;
    Hook _onDone;
    int _reconnectAttempts = 0;
    std::deque<QString> _inbox; // frames waiting for the one before them to be parsed
    bool _draining = false;
    bool _endedOversized = false; // the connection that just ended did so on an oversized message
    int _oversizedInARow = 0;     // connections ended so since the last frame taken in
    std::chrono::milliseconds _lastReconnectDelay{0};
};

// The name the request-feed subscriptions know it by.
using WebSocketService = WebSocketClient;

} // namespace korva
