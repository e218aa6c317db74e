#pragma once

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>

class QSslSocket;
class QTcpSocket;

namespace korva::local {

// The one TLS port the application reaches for REST, the request feed and the broker (its
// server host names one address for all three). Each connection is decrypted here and its
// bytes are carried, both ways, to the plain loopback listener its first request's path
// chooses: the longest matching prefix wins, "" catches the rest.
class TlsGateway : public QObject {
    Q_OBJECT
public:
    explicit TlsGateway(QSslConfiguration tls, QObject* parent = nullptr);

    void route(const QString& pathPrefix, quint16 plainPort);
    // 127.0.0.1 only; port 0 picks a free one. False when it cannot listen.
    bool listen(quint16 port);
    quint16 port() const { return _server.serverPort(); }
    int openConnections() const { return _open; }

private:
    void _accept();
    void _readHead(QSslSocket* client);
    void _connect(QSslSocket* client, quint16 port);
    quint16 _portFor(const QByteArray& head) const;

    struct Route {
        QString prefix;
        quint16 port;
    };
    QSslServer _server;
    QList<Route> _routes;
    int _open = 0;
};

} // namespace korva::local
