// The application's implementations of the workspace interfaces.
#include "controllers/workspace_ports.h"

#include <stdexcept>

namespace korva {

namespace {

[[noreturn]] void unavailable(const char* what) {
    throw std::logic_error(std::string(what) + " is not available in this build");
}

class UnavailableApi final : public WorkspaceApi {
public:
    QCoro::Task<bool> ensureImToken() override {
        unavailable("AuthService");
        co_return {};
    }
    QCoro::Task<void> logout() override {
        unavailable("AuthService");
        co_return;
    }
    QCoro::Task<QList<ProjectInfoModel>> getProjects() override {
        unavailable("ProjectService");
        co_return {};
    }
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString, QString) override {
        unavailable("ConversationService");
        co_return {};
    }
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString, QString) override {
        unavailable("ConversationService");
        co_return {};
    }
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString, QString) override {
        unavailable("ConversationService");
        co_return {};
    }
    QCoro::Task<void> setConversationFavorite(QString, bool, QString, QString) override {
        unavailable("ConversationService");
        co_return;
    }
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString) override {
        unavailable("ConversationService");
        co_return {};
    }
    QCoro::Task<QStringList> getFullManagedList(QString) override {
        unavailable("AiHostService");
        co_return {};
    }
};

class UnavailableBroker final : public HubBroker {
public:
    QCoro::Task<void> connect(std::function<void()>, std::function<void()>,
                              std::function<void(const QString&)>, QObject*) override {
        unavailable("MqttService");
        co_return;
    }
    void disconnect() override {}
    void subscribe(const QString&) override {}
    void ackReceivedMessage(const QString&, const QString&, const std::optional<QString>&) override {}
    int registerHandler(BrokerEventKind, BrokerCallback, QObject*) override { unavailable("MqttService"); }
    void removeHandler(int) override {}
};

class UnavailableShell final : public WorkspaceShell {
public:
    void updateBadge(qint64) override {}
    void clearBadge() override {}
    void initNotifications() override {}
    QCoro::Task<void> resetNotificationsForLogout() override { co_return; }
    void navigateToChat(const QVariantMap&) override {}
    void showBanner(const QString&, const QString&, std::function<void()>) override {}
};

} // namespace

WorkspaceContext WorkspaceContext::application() {
    WorkspaceContext context;
    context.api = std::make_shared<UnavailableApi>();
    context.broker = std::make_shared<UnavailableBroker>();
    context.shell = std::make_shared<UnavailableShell>();
    return context;
}

} // namespace korva
