#include "support/threaded_answer_server.h"

#include "kit/test_ca.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

namespace korva::test {

class ThreadedAnswerServer::Listener : public QTcpServer {
public:
    explicit Listener(QByteArray answer)
        : _answer(std::move(answer)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(TestCa::instance().serverConfiguration());
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            request->clear();
            socket->write(_answer);
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray _answer;
};

ThreadedAnswerServer::ThreadedAnswerServer(QByteArray body, QByteArray contentType)
    : _thread(std::make_unique<QThread>()) {
    _answer = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
              "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

ThreadedAnswerServer::~ThreadedAnswerServer() {
    if (_context)
        QMetaObject::invokeMethod(
            _context, [this] { delete _listener; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _context;
}

bool ThreadedAnswerServer::start() {
    TestCa::instance(); // made here, not on the server thread
    _context = new QObject;
    _context->moveToThread(_thread.get());
    _thread->start();
    QMetaObject::invokeMethod(
        _context,
        [this] {
            _listener = new Listener(_answer);
            if (_listener->listen(QHostAddress::LocalHost, 0))
                _port = _listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return _port != 0;
}

QString ThreadedAnswerServer::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(_port);
}

} // namespace korva::test
