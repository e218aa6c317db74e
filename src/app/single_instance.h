#pragma once

// One running copy per data folder. The key-value store, the message cache and the follow-up
// file each keep their content in the process that opened them, so a second copy on the same
// folder would overwrite the first one's writes. The first copy holds a lock file in the data
// folder and listens on a local socket; a later copy asks it to show its window and ends.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace korva {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "korva.lock";

    // Takes the folder's lock when no living copy holds it (a lock left by a copy that died is
    // taken over) and then listens for later copies.
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isFirst() const { return _first; }
    // From a later copy: asks the first one to show its window. False when it did not answer
    // within `wait` (it may be starting up or hung).
    bool askFirstToShow(std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) const;
    // The socket's name: a path in the data folder where it fits, else a name derived from it.
    QString serverName() const { return _serverName; }

Q_SIGNALS:
    // A later copy asked for the window.
    void activationRequested();

private:
    void _listen();

    QLockFile _lock;
    QString _serverName;
    bool _first = false;
    std::unique_ptr<QLocalServer> _server;
};

// Brings the application's main window to the front (restored when minimised).
void showRunningWindow();

} // namespace korva
