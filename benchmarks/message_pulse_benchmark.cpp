// The message pulse on the UI thread: broker messages (JSON payloads, as the broker hands them
// over) spread over the conversations of the list, pushed through the hub's message callback
// (decode, acknowledgement, row sync, pulse, banner test, unread count, badge) and the list
// store's pulse handler (project filter, row move, request merge, stored unread count).
// Prints messages per second and the median and worst time per message, for lists of several
// sizes, so that a cost growing with the list shows; once with all messages handled in one
// event-loop turn (a broker batch) and once with a turn per message.
//   message_pulse_benchmark [messages] [conversations...]
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "framework/dependency_registry.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace korva;

namespace {

const QString kProject = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");

class BenchBroker : public HubBroker {
public:
    QCoro::Task<void> connect(std::function<void()> connected, std::function<void()>,
                              std::function<void(const QString&)>, QObject*) override {
        onConnected = std::move(connected);
        co_return;
    }
    void disconnect() override {}
    void subscribe(const QString&) override {}
    void ackReceivedMessage(const QString&, const QString&, const std::optional<QString>&) override {
        ++acks;
    }
    int registerHandler(MqttCallbackType kind, BrokerCallback callback, QObject*) override {
        handlers[++lastId] = {kind, std::move(callback)};
        return lastId;
    }
    void removeHandler(int id) override { handlers.erase(id); }
    void deliver(const QJsonValue& payload, const QString& conversation) {
        for (auto& [id, h] : handlers)
            if (h.first == MqttCallbackType::messageAdded)
                h.second(payload, conversation);
    }

    std::function<void()> onConnected;
    std::map<int, std::pair<MqttCallbackType, BrokerCallback>> handlers;
    int lastId = 0;
    long acks = 0;
};

class QuietShell : public WorkspaceShell {
public:
    void updateBadge(qint64 count) override { last = count; }
    void clearBadge() override {}
    void initNotifications() override {}
    QCoro::Task<void> resetNotificationsForLogout() override { co_return; }
    void navigateToChat(const QVariantMap&) override {}
    void showBanner(const QString&, const QString&, std::function<void()>) override { ++banners; }
    qint64 last = 0;
    long banners = 0;
};

class ListApi : public WorkspaceApi {
public:
    QList<ContactsModelPtr> rows;
    QCoro::Task<bool> ensureImToken() override { co_return true; }
    QCoro::Task<void> logout() override { co_return; }
    QCoro::Task<QList<ProjectInfoModel>> getProjects() override { co_return {}; }
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString, QString) override { co_return rows; }
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString, QString) override { co_return {}; }
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString, QString) override { co_return {}; }
    QCoro::Task<void> setConversationFavorite(QString, bool, QString, QString) override { co_return; }
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString) override {
        co_return ConversationChannelInfo{QStringLiteral("whatsapp"), std::nullopt};
    }
    QCoro::Task<QStringList> getFullManagedList(QString) override { co_return {}; }
};

struct Result {
    double perSecond;
    double medianUs;
    double worstUs;
};

Result run(int messages, int conversations, bool turnPerMessage) {
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(QStringLiteral("JWT bench"));
    StorageService::saveImToken(QStringLiteral("im"));
    StorageService::saveImUserId(QStringLiteral("agent-im"));
    UserInfoModel user;
    user.id = QStringLiteral("agent");
    StorageService::saveUserInfo(user);
    ProjectInfoModel membership;
    IdProject project;
    project.id = kProject;
    project.status = 100;
    membership.idProject = project;
    membership.idUser = QStringLiteral("member");
    StorageService::saveSelectedProject(membership);

    auto api = std::make_shared<ListApi>();
    for (int i = 0; i < conversations; ++i) {
        auto row = std::make_shared<ContactsModel>();
        row->recipient = QStringLiteral("wab-%1").arg(i);
        row->conversWith = row->recipient;
        row->sender = row->recipient;
        row->channelType = QStringLiteral("whatsapp");
        row->timestamp = i;
        api->rows.append(row);
    }
    auto broker = std::make_shared<BenchBroker>();
    auto shell = std::make_shared<QuietShell>();
    WorkspaceContext context{api, broker, shell, {}};
    auto& registry = DependencyRegistry::instance();
    auto hub = registry.put<MainController>(std::make_shared<MainController>(context));
    auto store = registry.put<ContactsController>(std::make_shared<ContactsController>(context));
    QCoreApplication::processEvents();
    broker->onConnected();
    hub->setOpenConversationKey(QStringLiteral("wab-0"));

    std::vector<std::pair<QJsonObject, QString>> payloads;
    payloads.reserve(std::size_t(messages));
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < messages; ++i) {
        const QString c = QStringLiteral("wab-%1").arg(rng->bounded(conversations));
        payloads.push_back(
            {QJsonObject{{"message_id", QStringLiteral("m%1").arg(i)},
                         {"sender", c},
                         {"sender_fullname", QStringLiteral("Customer")},
                         {"recipient", c},
                         {"text", QStringLiteral("Hello, is the blue jacket still available?")},
                         {"type", "text"},
                         {"timestamp", 1700000000000LL + i},
                         {"status", 150},
                         {"channel_type", "whatsapp"}},
             c});
    }

    std::vector<qint64> times;
    times.reserve(payloads.size());
    QElapsedTimer total;
    total.start();
    QElapsedTimer one;
    for (const auto& [payload, conversation] : payloads) {
        one.start();
        broker->deliver(payload, conversation);
        // Each message in an event-loop turn of its own: the store's stored counts are then
        // written once per message rather than once per broker batch.
        if (turnPerMessage)
            QCoreApplication::processEvents();
        times.push_back(one.nsecsElapsed());
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    if (store->activeConversations().count() != conversations || hub->unreadCounts()->total() == 0)
        std::fprintf(stderr, "unexpected state: %d rows, %lld unread\n", store->activeConversations().count(),
                     static_cast<long long>(hub->unreadCounts()->total()));

    registry.remove<ContactsController>();
    registry.remove<MainController>();
    QCoreApplication::processEvents();

    std::sort(times.begin(), times.end());
    return {double(messages) / seconds, double(times[times.size() / 2]) / 1000.0,
            double(times.back()) / 1000.0};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    int messages = 10000;
    std::vector<int> sizes{100, 1000, 10000};
    if (argc > 1)
        messages = std::atoi(argv[1]);
    if (argc > 2) {
        sizes.clear();
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
    }
    run(1000, 100, false); // warm-up
    std::printf("%10s %14s %16s %12s %12s %12s\n", "messages", "conversations", "turns", "msg/s", "median us",
                "worst us");
    for (bool perTurn : {false, true}) {
        for (int size : sizes) {
            const Result r = run(messages, size, perTurn);
            std::printf("%10d %14d %16s %12.0f %12.2f %12.1f\n", messages, size,
                        perTurn ? "one per message" : "one batch", r.perSecond, r.medianUs, r.worstUs);
        }
    }
    return 0;
}
