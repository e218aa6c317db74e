#pragma once

// Between the application and the desktop's notifications: the in-app banner with its tap
// that opens the tapped conversation, and the reset of the notification state at the agent's
// logout, which asks the platform to clear every notification the application has shown.

#include "live/banner_presenter.h"
#include "live/notification_navigator.h"
#include "models/contacts_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace korva {

class NotificationService {
public:
    static inline const QString kChannel = QStringLiteral("korva/notifications");

    // The process-wide instance, created on first use.
    static NotificationService& instance();

    QCoro::Task<void> init();
    bool isInitialised() const { return _initialised; }

    // Opens the conversation the data names ("recipient", and "projectId" or
    // "attributes"."projectId"): "/chat" with {"projectId", "contact"} when the conversation
    // is in the active list, else a fresh "/main"; nothing while signed out or without a
    // navigator. "contact" holds the row as a ContactsModelPtr.
    void navigateToChat(const QVariantMap& data);
    void setNavigator(std::shared_ptr<NotificationNavigator> navigator);

    // At the agent's logout. Completes once the platform has answered; a platform without the
    // channel's handler is not an error, a platform error is logged. Any other failure reaches
    // the caller.
    QCoro::Task<void> resetForLogout();

    // Raises the in-app banner through the bound presenter; nothing without one, before the
    // navigator shows any page, while signed out or while a session ends.
    void showBanner(const QString& title, const QString& body, std::function<void()> onTap);
    // A logout begins: the banner on screen goes at once and no other is raised until the
    // next session's init().
    void endSession();
    void setBannerPresenter(std::shared_ptr<BannerPresenter> presenter);

    // Finds the first row of the conversation-list store's active list with the recipient;
    // none when there is no store or no such row. May throw: that counts as no row.
    using ConversationFinder = std::function<ContactsModelPtr(const QString& recipient)>;
    void setConversationFinder(ConversationFinder finder);

    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

private:
    NotificationService() = default;
    ContactsModelPtr findConversation(const QString& recipient) const;

    bool _initialised = false;
    bool _sessionEnding = false;
    std::shared_ptr<BannerPresenter> _presenter;
    std::shared_ptr<NotificationNavigator> _navigator;
    ConversationFinder _finder;
};

} // namespace korva
