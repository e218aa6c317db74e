#pragma once

// A request-feed server for the tests: QWebSocketServer over TLS on 127.0.0.1 with the test
// certificate. It records every frame and request URL and can push frames or drop clients.
// It accepts TLS itself and hands the connection to the WebSocket server, so it can also
// write on a client's connection below the WebSocket layer.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QString>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>

class QSslSocket;
class QWebSocket;

namespace korva::test {

class FakeFeedServer : public QObject {
    Q_OBJECT
public:
    // Secure by default; plain behind a TLS front that hands the decrypted bytes on.
    explicit FakeFeedServer(bool secure = true);
    ~FakeFeedServer() override;

    bool listen();
    QUrl baseUrl() const; // wss://localhost:PORT/ws/
    quint16 port() const { return _secure ? _tls.serverPort() : _server.serverPort(); }

    // Called with each text frame a client sends (after it is recorded).
    std::function<void(QWebSocket* client, const QString& frame)> onFrame;

    QList<QString> frames() const { return _frames; }
    QList<QString> framesMatching(const QString& needle) const;
    QList<QUrl> requestUrls() const { return _requestUrls; }
    int connectionCount() const { return _requestUrls.size(); }
    // When each connection was taken, in ms since the server was made.
    QList<qint64> connectionTimesMs() const { return _connectionTimesMs; }
    int openClients() const { return int(_clients.size()); }
    void clearFrames() { _frames.clear(); }

    void sendToAll(const QString& frame);
    void closeAll(); // a clean server close
    // Secure only: writes the first part of a text frame on every client's connection, then
    // drops the connection (no close frame, no TLS close).
    void dropMidFrame();

private:
    QSslSocket* _connectionOf(QWebSocket* client) const;

    QSslServer _tls;
    QWebSocketServer _server;
    bool _secure;
    QList<QWebSocket*> _clients;
    QList<QPointer<QSslSocket>> _connections; // the TLS connections handed to _server
    QList<QString> _frames;
    QList<QUrl> _requestUrls;
    QList<qint64> _connectionTimesMs;
    QElapsedTimer _clock;
};

} // namespace korva::test
