#pragma once

// A test server that lives and works on a thread of its own, so that the UI thread's waits do
// not slow it and its own work does not count as the client's.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QSslSocket;
class QTcpServer;
class QThread;

namespace korva::test {

class ServerThread {
public:
    ServerThread();
    // Deletes the listener on its thread, then ends the thread.
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Runs `make` on the thread: it gives the listener, listening on 127.0.0.1, or nullptr.
    // Gives the listener's port, 0 when there is none.
    quint16 start(const std::function<QTcpServer*()>& make);
    // "https://127.0.0.1:" and the port.
    QString baseUrl() const;

private:
    std::unique_ptr<QThread> _thread;
    QObject* _context = nullptr;     // lives on _thread
    QTcpServer* _listener = nullptr; // lives on _thread
    quint16 _port = 0;
};

// A connection the server accepted, as a TLS socket child of the server with the test CA's
// server side, encryption not yet started; nullptr when the descriptor cannot be taken.
QSslSocket* acceptTestTls(QTcpServer* server, qintptr descriptor);

} // namespace korva::test
