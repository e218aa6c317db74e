#include "live/badge_backend.h"

#include <QVariantMap>

namespace korva {

std::unique_ptr<BadgeBackend> BadgeBackend::platformDefault() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return std::make_unique<LauncherEntryBadgeBackend>(bus);
    return std::make_unique<UnsupportedBadgeBackend>();
}

QCoro::Task<void> UnsupportedBadgeBackend::setCount(int) {
    throw BadgeUnavailableError("application badge not supported on this platform");
    co_return;
}

LauncherEntryBadgeBackend::LauncherEntryBadgeBackend(QDBusConnection connection)
    : _connection(std::move(connection)) {}

QDBusMessage LauncherEntryBadgeBackend::updateSignal(int count) {
    const int shown = count > 0 ? count : 0;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, kMember);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(shown));
    properties.insert(QStringLiteral("count-visible"), shown > 0);
    signal << kAppUri << properties;
    return signal;
}

QCoro::Task<void> LauncherEntryBadgeBackend::setCount(int count) {
    if (!_connection.isConnected())
        throw BadgeUnavailableError("no session bus for the launcher entry");
    // A signal has no answer: handing it to the bus is all there is to wait for.
    if (!_connection.send(updateSignal(count)))
        throw BadgeUnavailableError(
            (QStringLiteral("launcher entry signal not sent: ") + _connection.lastError().message())
                .toStdString());
    co_return;
}

} // namespace korva
