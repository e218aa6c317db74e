#include "app/single_instance.h"

#include "utils/log_categories.h"
#include "utils/logger.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace korva {

namespace {
const LogTag kTag{QStringLiteral("SingleInstance"), &lcApp};
constexpr QByteArrayView kShowRequest = "show\n";

QString serverNameFor(const QString& folder) {
    // A Unix socket path holds about 100 bytes; a longer folder gets a name of its own that
    // Qt places in the temporary folder, still reachable only by this user.
    const QString inFolder = QDir(folder).filePath(QStringLiteral("korva.sock"));
#ifndef Q_OS_WIN
    if (inFolder.toLocal8Bit().size() < 100)
        return inFolder;
#endif
    const QByteArray hash =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("korva-") + QString::fromLatin1(hash.left(24));
}
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , _lock(QDir(dataFolder).filePath(QString::fromLatin1(kLockFileName)))
    , _serverName(serverNameFor(dataFolder)) {
    // A lock is stale only when its process is gone, never by age: a copy may run for weeks.
    _lock.setStaleLockTime(0);
    _first = _lock.tryLock(0);
    if (!_first && _lock.error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock file (read-only, full): the store will say more. Better
        // to run than to refuse to start over a lock nobody else can hold either.
        Logger::e(kTag, QStringLiteral("lock file unusable"),
                  QStringLiteral("error %1").arg(int(_lock.error())));
        _first = true;
        return;
    }
    if (_first)
        _listen();
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::_listen() {
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left behind belongs to a copy that died.
    QLocalServer::removeServer(_serverName);
    if (!_server->listen(_serverName)) {
        Logger::e(kTag, QStringLiteral("cannot listen for later copies"), _server->errorString());
        _server.reset();
        return;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request is understood; anything else closes the connection.
                if (socket->bytesAvailable() < kShowRequest.size())
                    return;
                const QByteArray request = socket->read(kShowRequest.size());
                if (request == kShowRequest) {
                    socket->write("ok\n");
                    socket->flush();
                    Q_EMIT activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askFirstToShow(std::chrono::milliseconds wait) const {
    QLocalSocket socket;
    socket.connectToServer(_serverName);
    if (!socket.waitForConnected(int(wait.count())))
        return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(int(wait.count())))
        return false;
    while (socket.bytesAvailable() < 3) {
        if (!socket.waitForReadyRead(int(wait.count())))
            return false;
    }
    return socket.read(3) == "ok\n";
}

void showRunningWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || widget->isHidden() || widget->windowType() != Qt::Window)
            continue;
        widget->setWindowState((widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        widget->raise();
        widget->activateWindow();
    }
}

} // namespace korva
