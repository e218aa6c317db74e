#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <mutex>

class QTcpServer;
class QTcpSocket;
class QWebSocket;

namespace korva {

// Carries one MQTT connection between the MQTT library and the broker: the library speaks
// plain MQTT to a listener on loopback that takes exactly one connection and closes at once,
// and the bridge forwards the bytes over a secure WebSocket (sub-protocol "mqtt") of its own.
// The library's own WebSocket layer keeps its frame buffers for the whole process, so one
// frame cut off on a dropped connection would break every later one. Runs on a thread of its
// own, so the library sees the broker's side end even while the UI thread is busy.
class MqttWebSocketBridge : public QObject {
    Q_OBJECT
public:
    MqttWebSocketBridge(QUrl brokerUrl, QSslConfiguration ssl, QObject* parent = nullptr);
    ~MqttWebSocketBridge() override;
    MqttWebSocketBridge(const MqttWebSocketBridge&) = delete;
    MqttWebSocketBridge& operator=(const MqttWebSocketBridge&) = delete;

    // Listens on a free loopback port; 0 when it cannot. On the bridge's thread.
    quint16 listen();
    // Why the connection to the broker failed or ended, if it did; empty otherwise. Any thread.
    QString failure() const {
        std::lock_guard lock(_failureMutex);
        return _failure;
    }

private:
    void _accept();
    void _fromLibrary();
    void _libraryGone();
    void _fail(const QString& why);
    void _close();

    QUrl _url;
    QSslConfiguration _ssl;
    QTcpServer* _server = nullptr;
    QPointer<QTcpSocket> _library;
    QPointer<QWebSocket> _broker;
    QByteArray _pending; // what the library sent before the broker's socket was open
    bool _open = false;
    mutable std::mutex _failureMutex;
    QString _failure;
};

} // namespace korva
