#pragma once

// The desktop's application-badge facility. On Linux docks and task bars that follow the Unity
// launcher API read the count from the launcher-entry signal on the session bus; where there
// is no session bus there is no badge, and every request fails.

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <memory>
#include <stdexcept>

namespace korva {

// The platform has no badge facility, or it refused the request.
class BadgeUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BadgeBackend {
public:
    virtual ~BadgeBackend() = default;
    // Shows the count; 0 removes the badge. Throws when the badge cannot be set.
    virtual QCoro::Task<void> setCount(int count) = 0;

    // The facility of this desktop: the launcher entry when a session bus is reachable, else
    // one that fails every request.
    static std::unique_ptr<BadgeBackend> platformDefault();
};

// Fails every request: a platform without a badge.
class UnsupportedBadgeBackend final : public BadgeBackend {
public:
    QCoro::Task<void> setCount(int count) override;
};

// Emits com.canonical.Unity.LauncherEntry.Update for the application's desktop entry.
class LauncherEntryBadgeBackend final : public BadgeBackend {
public:
    static inline const QString kAppUri = QStringLiteral("application://korva.desktop");
    static inline const QString kObjectPath = QStringLiteral("/com/canonical/unity/launcherentry/korva");
    static inline const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
    static inline const QString kMember = QStringLiteral("Update");

    explicit LauncherEntryBadgeBackend(QDBusConnection connection);
    QCoro::Task<void> setCount(int count) override;

    // The signal for a count: (app URI, {"count": int64, "count-visible": count > 0}).
    static QDBusMessage updateSignal(int count);

private:
    QDBusConnection _connection;
};

} // namespace korva
