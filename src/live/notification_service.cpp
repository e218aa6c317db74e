#include "live/notification_service.h"

#include "live/platform_channel.h"
#include "storage/storage_service.h"
#include "utils/logger.h"

#include <QCoroTimer>
#include <QJsonObject>

#include <chrono>
#include <optional>

namespace korva {

namespace {
const LogTag kNotificationTag{QStringLiteral("Notification"), &lcLiveNotification};
const LogTag kFcmTag{QStringLiteral("FCM"), &lcLiveNotification};

std::optional<QString> textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QString> projectIdOf(const QVariantMap& data) {
    if (auto own = textOf(data.value(QStringLiteral("projectId"))))
        return own;
    const QVariant attributes = data.value(QStringLiteral("attributes"));
    if (attributes.typeId() == QMetaType::QVariantMap)
        return textOf(attributes.toMap().value(QStringLiteral("projectId")));
    if (attributes.typeId() == QMetaType::QJsonObject)
        return textOf(attributes.toJsonObject().value(QStringLiteral("projectId")).toVariant());
    return std::nullopt;
}

bool signedIn() {
    const auto token = StorageService::stringOrNone(QString::fromLatin1(StorageService::kAuthToken));
    return token && !token->trimmed().isEmpty();
}
} // namespace

NotificationService& NotificationService::instance() {
    static NotificationService* service = new NotificationService();
    return *service;
}

QCoro::Task<void> NotificationService::init() {
    _initialised = true;
    _sessionEnding = false;
    co_return;
}

void NotificationService::endSession() {
    _sessionEnding = true;
    if (const auto presenter = _presenter)
        presenter->dismiss();
}

void NotificationService::setBannerPresenter(std::shared_ptr<BannerPresenter> presenter) {
    _presenter = std::move(presenter);
}

void NotificationService::setNavigator(std::shared_ptr<NotificationNavigator> navigator) {
    _navigator = std::move(navigator);
}

void NotificationService::setConversationFinder(ConversationFinder finder) {
    _finder = std::move(finder);
}

void NotificationService::showBanner(const QString& title, const QString& body, std::function<void()> onTap) {
    // Before the first route is shown there is nothing to show it over.
    const auto navigator = _navigator;
    if (!navigator || !navigator->showsPage())
        return;
    // A message that comes while the session ends, or after it (the broker's last deliveries),
    // would stand over the login page.
    if (_sessionEnding || !signedIn())
        return;
    // Held for the call: a presenter replaced from inside show() stays alive until it returns.
    if (const auto presenter = _presenter)
        presenter->show(title, body, std::move(onTap));
}

ContactsModelPtr NotificationService::findConversation(const QString& recipient) const {
    if (!_finder)
        return nullptr;
    try {
        return _finder(recipient);
    } catch (...) {
        return nullptr;
    }
}

void NotificationService::navigateToChat(const QVariantMap& data) {
    if (!signedIn())
        return;
    // Held for the call, as the presenter is.
    const auto navigator = _navigator;
    if (!navigator)
        return;
    const auto recipient = textOf(data.value(QStringLiteral("recipient")));
    const auto projectId = projectIdOf(data);
    // Reached from a tap handler: a failed navigation is logged, never thrown into the widget.
    try {
        if (!recipient || !projectId) {
            navigator->openMain();
            return;
        }
        if (const ContactsModelPtr row = findConversation(*recipient)) {
            navigator->openChat({{QStringLiteral("projectId"), *projectId},
                                 {QStringLiteral("contact"), QVariant::fromValue(row)}});
            return;
        }
        navigator->openMain();
    } catch (const std::exception& error) {
        Logger::e(kNotificationTag, QStringLiteral("navigateToChat failed"), error);
    }
}

QCoro::Task<void> NotificationService::resetForLogout() {
    // Let the caller's current step finish first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    _initialised = false;
    try {
        co_await PlatformChannel(kChannel).invokeMethod(QStringLiteral("clearAll"));
    } catch (const PlatformException& error) {
        Logger::e(kFcmTag, QStringLiteral("logout_notifications result=failed code=") + error.code());
    } catch (const MissingPluginException&) {
        // No notifications shown by this platform: nothing to clear.
    }
}

} // namespace korva
