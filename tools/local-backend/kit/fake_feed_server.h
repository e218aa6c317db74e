#pragma once

// A request-feed server for the tests: QWebSocketServer over TLS on 127.0.0.1 with the test
// certificate. It records every frame and request URL and can push frames or drop clients.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>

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
    quint16 port() const { return _server.serverPort(); }

    // Called with each text frame a client sends (after it is recorded).
    std::function<void(QWebSocket* client, const QString& frame)> onFrame;

    QList<QString> frames() const { return _frames; }
    QList<QString> framesMatching(const QString& needle) const;
    QList<QUrl> requestUrls() const { return _requestUrls; }
    int connectionCount() const { return _requestUrls.size(); }
    int openClients() const { return int(_clients.size()); }
    void clearFrames() { _frames.clear(); }

    void sendToAll(const QString& frame);
    void closeAll(); // a clean server close

private:
    QWebSocketServer _server;
    bool _secure;
    QList<QWebSocket*> _clients;
    QList<QString> _frames;
    QList<QUrl> _requestUrls;
};

} // namespace korva::test
