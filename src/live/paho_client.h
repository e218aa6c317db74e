#pragma once

#include "live/mqtt_topic_info.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QThread;

#include <memory>
#include <optional>

namespace korva {

class MqttWebSocketBridge;

// A received publication, copied out of the MQTT library. Large payloads come already
// decoded, off the UI thread.
struct MqttPublication {
    QString topic;
    QByteArray payload;
    std::optional<MqttPayload> decoded;
};

// "Any JSON value, else the text": the decoded payload handed to the callbacks.
MqttPayload decodeMqttPayload(const QByteArray& bytes);

// One client of the MQTT library for one connection: MQTT 3.1 to the broker through its own
// WebSocket bridge. The library's threads only copy their events and queue them here; once
// closed, a client reports nothing more. Lives on the UI thread.
class PahoClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QUrl url;           // wss://host:port/path
        QString trustStore; // PEM file of trusted CAs; empty: the system's default trust
        QByteArray clientId, username, password, willTopic, willPayload;
        int keepAliveSeconds = 30;
        int connectTimeoutSeconds = 10;
    };

    // Payloads larger than this are decoded on the library's thread, in arrival order.
    static constexpr qsizetype kOffThreadDecodeBytes = 256 * 1024;
    // The longest topic MQTT can carry: its length is written in 16 bits.
    static constexpr qsizetype kMaxTopicBytes = 65535;
    // The most a packet can carry after its fixed header (MQTT's "remaining length").
    static constexpr qsizetype kMaxPacketBytes = 268435455;

    explicit PahoClient(Settings settings, QObject* parent = nullptr);
    ~PahoClient() override;
    PahoClient(const PahoClient&) = delete;
    PahoClient& operator=(const PahoClient&) = delete;

    // Starts connecting; the outcome comes as connected() or connectFailed(). An error when
    // nothing could be started.
    std::optional<QString> start();
    bool isConnected() const;
    // QoS 0, not retained: none when the library took it, else why not.
    std::optional<QString> publish(const QByteArray& topic, const QByteArray& payload);
    // The library's token for the subscription, none when it refused at once.
    std::optional<int> subscribe(const QByteArray& topic);
    void unsubscribe(const QByteArray& topic);
    // Says goodbye without waiting and reports nothing more; the library may still send what
    // it has queued until this object is destroyed.
    void close();

Q_SIGNALS:
    void connected();
    void connectFailed(const QString& error);
    void lost();
    void message(const korva::MqttPublication& publication);
    void subscribeFailed(int token);
    // The broker took the subscription: what it routes from now on reaches this client.
    void subscribed(int token);

private:
    struct Callbacks;
    friend struct Callbacks;

    Settings _settings;
    void* _handle = nullptr;
    quint64 _generation = 0;
    bool _closed = false;
    MqttWebSocketBridge* _bridge = nullptr; // lives on _bridgeThread
    std::unique_ptr<QThread> _bridgeThread;
};

} // namespace korva
