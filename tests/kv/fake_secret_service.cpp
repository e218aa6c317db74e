// A stand-in for a Secret Service on the session bus, for the credential-store tests.
//   silent     owns the name and answers nothing at all (a hung keyring daemon)
//   prompting  answers plain questions at once, but holds the answer to opening a session
//              for a while, as a keyring waiting for the user to type a password does;
//              the answer then is a refusal (the stand-in stores nothing)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kPromptMs = 1500;

class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public Q_SLOTS:
    QDBusVariant OpenSession(const QString&, const QDBusVariant&, const QDBusMessage& call) {
        call.setDelayedReply(true);
        QTimer::singleShot(kPromptMs, [call] {
            QDBusConnection::sessionBus().send(
                call.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
                                      QStringLiteral("the user dismissed the prompt")));
        });
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode != QLatin1String("silent") && mode != QLatin1String("prompting")) {
        std::fprintf(stderr, "usage: %s silent|prompting\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Service service;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/secrets"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.secrets\n");
        return 1;
    }
    if (mode == QLatin1String("silent")) {
        // Calls to the object are handed to this thread, which never takes them.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return QCoreApplication::exec();
}

#include "fake_secret_service.moc"
