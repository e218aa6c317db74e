/*
 * Hosts a test server on its own thread by running its creation and its deletion there through a
 * context object that lives on that thread. The calls block, so start() returns with the port
 * known and the destructor goes on only once the listener is gone. acceptTestTls() prepares the
 * server side of one accepted connection.
 */
#include "support/server_thread.h"

#include "kit/test_ca.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

namespace korva::test {

ServerThread::ServerThread()
    : _thread(std::make_unique<QThread>()) {}

ServerThread::~ServerThread() {
    // The listener must go while its thread still runs an event loop, hence before quit(). Without
    // a start() there is no context and nothing to delete.
    if (_context)
        QMetaObject::invokeMethod(
            _context, [this] { delete _listener; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    // The thread has finished by now, so the context can be deleted from here.
    delete _context;
}

quint16 ServerThread::start(const std::function<QTcpServer*()>& make) {
    TestCa::instance(); // made here, not on the server thread
    _context = new QObject;
    _context->moveToThread(_thread.get());
    _thread->start();
    QMetaObject::invokeMethod(
        _context,
        [this, &make] {
            // The caller waits until this has run, which keeps the captured reference to make
            // valid. A null or non-listening server leaves _port at 0.
            _listener = make();
            if (_listener && _listener->isListening())
                _port = _listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return _port;
}

QString ServerThread::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(_port);
}

QSslSocket* acceptTestTls(QTcpServer* server, qintptr descriptor) {
    auto* socket = new QSslSocket(server);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return nullptr;
    }
    socket->setSslConfiguration(TestCa::instance().serverConfiguration());
    return socket;
}

} // namespace korva::test
