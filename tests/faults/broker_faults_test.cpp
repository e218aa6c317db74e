// Faults of the broker channel, against the local back end's real mosquitto: killed during a
// stream, frozen, killed in the middle of a message, and refused for minutes. Each case runs
// the live parts as the main window wires them (the broker service with the product's delays,
// the hub, the conversation-list store and the open conversation's chat controller, over TLS to
// the back end) while the customer writes and the agent sends. Once the connection is back,
// every text the agent sent is in the back end's history once and shown once with the back
// end's status, after the agent resent what turned failed; what the customer wrote meanwhile is
// in the open conversation and its list row.
//
// KORVA_FAULTS_LONG=1 runs the long forms: a 150 s freeze, 10 minutes refused.
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/project_service.h"
#include "controllers/chat_controller.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/workspace_feeds.h"
#include "controllers/workspace_ports.h"
#include "framework/dependency_registry.h"
#include "live/mqtt_service.h"
#include "storage/storage_service.h"
#include "support/business_services.h"
#include "support/fault_form.h"
#include "support/local_backend_process.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/types.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

void figure(const std::string& line) {
    std::cout << "[ figure ] " << line << std::endl;
}

class QuietShell final : public WorkspaceShell {
public:
    void updateBadge(qint64) override {}
    void clearBadge() override {}
    void initNotifications() override {}
    QCoro::Task<void> resetNotificationsForLogout() override { co_return; }
    void navigateToChat(const QVariantMap&) override {}
    void showBanner(const QString&, const QString&, std::function<void()>) override {}
};

// The back end's mosquitto: its child of that name.
pid_t mosquittoOf(qint64 backendPid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(backendPid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QString& child :
             QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(child));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mosquitto")
                return pid_t(child.toLongLong());
        }
    }
    return 0;
}

class BrokerFault : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        clock.start();
        ASSERT_TRUE(state.isValid() && cache.isValid());
        ASSERT_TRUE(backend.start(QStringLiteral(KORVA_LOCAL_BACKEND), state.path(),
                                  {QStringLiteral("--customer-every"), QStringLiteral("0"),
                                   QStringLiteral("--status-step"), QStringLiteral("200")}))
            << "the local back end did not start";
        backend.trustInThisProcess();
        StorageService::setBoxForTesting(nullptr);
        MainController::setFreshLoginFlag(false);
        registerBusinessServices(backend.baseUrl());
        signIn();

        mqtt = std::make_unique<MqttService>(MqttService::Options{
            QString(backend.baseUrl()).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
                QStringLiteral("/mqws/ws"),
            backend.caFile(), MqttService::Timing{}});
        WorkspaceContext context = WorkspaceContext::application();
        context.broker = makeMqttHubBroker(mqtt.get());
        context.shell = std::make_shared<QuietShell>();
        RequestSubscriptionService::Options feed;
        feed.socket.baseUrl =
            QString(backend.baseUrl()).replace(QStringLiteral("https://"), QStringLiteral("wss://")) +
            QStringLiteral("/ws/");
        context.makeRequestFeed = requestSubscriptionFeeds(feed);
        auto& registry = DependencyRegistry::instance();
        hub = registry.put<MainController>(std::make_shared<MainController>(context));
        ASSERT_TRUE(waitUntil([&] { return hub->isLiveConnected(); }, 30s)) << "never connected";
        // Every change of the live connection, with its moment.
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (hub && hub->isLiveConnected() != wasUp) {
                wasUp = !wasUp;
                transitions << QStringLiteral("%1 at %2 s")
                                   .arg(wasUp ? QStringLiteral("up") : QStringLiteral("down"))
                                   .arg(double(clock.elapsed()) / 1000, 0, 'f', 1);
            }
        });
        watch.start(100);
        store = registry.put<ContactsController>(std::make_shared<ContactsController>(context));
        ASSERT_TRUE(waitUntil([&] { return !store->activeConversations().isEmpty(); }, 20s));
        // The newest row: a conversation the agent can answer.
        conversation = store->activeConversations().at(0);
        ASSERT_TRUE(conversation->conversWith);
        conversationId = *conversation->conversWith;
        openChat();

        // The back end's customer answers in the conversation the agent last wrote in.
        send(QStringLiteral("warm-up"));
        ASSERT_TRUE(waitUntil([&] { return shownStatus(QStringLiteral("warm-up")) == kRead; }, 20s));
        since = QDateTime::currentMSecsSinceEpoch();
    }

    void TearDown() override {
        watch.stop();
        figure("live connection: " + transitions.join(QStringLiteral(", ")).toStdString());
        if (HasFailure() && chat) {
            std::cout << "the open conversation's newest rows:\n";
            for (qsizetype i = 0; i < chat->messages().count() && i < 60; ++i) {
                const auto& m = chat->messages().at(i);
                std::cout << "  " << m->messageId.value_or(QString()).toStdString() << " "
                          << m->sender.value_or(QString()).toStdString() << " " << m->status.value_or(-1)
                          << " " << m->timestamp.value_or(0) << " "
                          << m->text.value_or(QString()).left(24).toStdString() << "\n";
            }
        }
        if (HasFailure()) {
            QFile log(state.path() + QStringLiteral("/broker/mosquitto.log"));
            if (log.open(QIODevice::ReadOnly))
                std::cout << "mosquitto's log:\n" << log.readAll().right(6000).toStdString() << std::endl;
        }
        agentStream.stop();
        customerStream.stop();
        if (mosquitto > 0)
            ::kill(mosquitto, SIGCONT);
        if (chat)
            chat->close();
        std::weak_ptr<ChatController> gone = chat;
        chat.reset();
        waitUntil([&] { return gone.expired(); }, 3s);
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        store.reset();
        hub.reset();
        if (mqtt)
            mqtt->disconnect();
        AppDependencies::dispose();
        registry.clear();
        waitUntil([] { return false; }, 1500ms); // the broker client's close grace
        mqtt.reset();
        backend.stop();
        figure(std::string("case took ") + std::to_string(clock.elapsed() / 1000) + " s");
    }

    // As the sign-in form and the project choice do.
    void signIn() {
        auto& registry = DependencyRegistry::instance();
        auto auth = registry.find<AuthService>();
        const LoginModel login =
            runTask(auth->login(QStringLiteral("demo@korva.example"), QStringLiteral("korva-demo")), 20s);
        ASSERT_TRUE(login.token && login.user && login.user->id);
        StorageService::saveToken(*login.token);
        StorageService::saveUserInfo(*login.user);
        userId = *login.user->id;
        ASSERT_TRUE(runTask(auth->ensureImToken(), 20s));
        imUserId =
            StorageService::readString(QString::fromLatin1(StorageService::kImUserId)).value_or(QString());
        ASSERT_FALSE(imUserId.isEmpty());
        const auto projects = runTask(registry.find<ProjectService>()->getProjects(), 20s);
        ASSERT_FALSE(projects.isEmpty());
        StorageService::saveSelectedProject(projects.first());
    }

    void openChat() {
        ChatContext c;
        c.api = makeRegistryChatApi();
        c.broker = makeMqttChatBroker(mqtt.get());
        c.hub = [this] { return hub; };
        c.cacheFolder = cache.path();
        chat = std::make_shared<ChatController>(c);
        chat->init();
        runTask(chat->loadForContact(conversation), 30s);
        ASSERT_FALSE(chat->messages().isEmpty());
    }

    // ---- the agent and the customer ----

    void send(const QString& text) {
        sent.append(text);
        chat->changeInputText(text);
        chat->sendMessage();
    }
    void startStreams(const QString& prefix) {
        QObject::disconnect(&agentStream, nullptr, nullptr, nullptr);
        QObject::disconnect(&customerStream, nullptr, nullptr, nullptr);
        QObject::connect(&agentStream, &QTimer::timeout,
                         [this, prefix] { send(prefix + QStringLiteral(" #%1").arg(sent.size())); });
        QObject::connect(&customerStream, &QTimer::timeout,
                         [this] { ::kill(pid_t(backend.pid()), SIGRTMIN); });
        agentStream.start(1500);
        customerStream.start(700);
    }
    void stopStreams() {
        agentStream.stop();
        customerStream.stop();
    }
    void pause(std::chrono::milliseconds span) {
        waitUntil([] { return false; }, span);
    }

    // ---- the broker ----

    pid_t currentMosquitto() {
        mosquitto = mosquittoOf(backend.pid());
        return mosquitto;
    }
    void killBroker() {
        ASSERT_GT(currentMosquitto(), 0) << "no mosquitto under the back end";
        ASSERT_EQ(::kill(mosquitto, SIGKILL), 0);
        const pid_t gone = mosquitto;
        ASSERT_TRUE(waitUntil([&] { return mosquittoOf(backend.pid()) != gone; }, 5s));
        mosquitto = 0;
    }
    // The back end starts its broker again on the same port (SIGUSR2).
    void restartBroker() {
        ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR2), 0);
        ASSERT_TRUE(waitUntil([&] { return currentMosquitto() > 0; }, 10s));
    }
    // Connected again, then the catch-up's pages and the sends that waited for them.
    void waitForReconnection(std::chrono::milliseconds bound) {
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(waitUntil([&] { return hub->isLiveConnected(); }, bound))
            << "still down " << back.elapsed() << " ms after the broker came back";
        figure("from the broker's return to the reconnection: " + std::to_string(back.elapsed()) + " ms");
    }

    // ---- what the back end and the window hold ----

    // The open conversation's history since the case began, newest first. Pages are "older
    // than" a moment and several messages can share one millisecond: each page starts at the
    // last one's moment again, and what was read already is skipped.
    QList<MessageModelPtr> history() {
        auto service = DependencyRegistry::instance().find<ChatService>();
        QList<MessageModelPtr> out;
        QSet<QString> read;
        std::optional<qint64> before;
        for (int page = 0; page < 60; ++page) {
            const auto batch = runTask(service->getMessages(conversationId, before, userId), 20s);
            bool older = batch.isEmpty();
            int added = 0;
            for (const auto& m : batch) {
                if (m->timestamp.value_or(0) < since) {
                    older = true;
                    break;
                }
                const QString id = m->messageId.value_or(QString());
                if (read.contains(id))
                    continue;
                read.insert(id);
                out.append(m);
                ++added;
            }
            if (older || added == 0)
                break;
            before = batch.last()->timestamp.value_or(0) + 1;
        }
        return out;
    }
    QList<MessageModelPtr> shownWithText(const QString& text) const {
        QList<MessageModelPtr> out;
        for (const auto& m : chat->messages().items())
            if (m->text == text)
                out.append(m);
        return out;
    }
    std::optional<qint64> shownStatus(const QString& text) const {
        const auto rows = shownWithText(text);
        return rows.size() == 1 ? rows.first()->status : std::nullopt;
    }
    int pendingRows() const {
        int n = 0;
        for (const auto& m : chat->messages().items())
            n += m->status == 0 && m->id && m->id->startsWith(QLatin1String("temp_")) ? 1 : 0;
        return n;
    }

    struct Mismatch {
        QStringList lines;
        bool empty() const { return lines.isEmpty(); }
    };
    Mismatch compare() {
        Mismatch out;
        const auto server = history();
        for (const QString& text : std::as_const(sent)) {
            int onServer = 0;
            std::optional<qint64> serverStatus;
            for (const auto& m : server)
                if (m->sender == imUserId && m->text == text) {
                    ++onServer;
                    serverStatus = m->status;
                }
            const auto shown = shownWithText(text);
            if (text == QLatin1String("warm-up"))
                continue;
            if (onServer != 1 || shown.size() != 1 || !serverStatus ||
                shown.first()->status != serverStatus || serverStatus != kRead)
                out.lines << QStringLiteral("\"%1\": %2 on the back end (status %3), shown %4 (status %5)")
                                 .arg(text.left(40))
                                 .arg(onServer)
                                 .arg(serverStatus.value_or(-1))
                                 .arg(shown.size())
                                 .arg(shown.isEmpty() ? -1 : shown.first()->status.value_or(-1));
        }
        for (const auto& m : server) {
            if (m->sender == imUserId || m->isSystemMessage() || !m->messageId)
                continue;
            int shown = 0;
            for (const auto& row : chat->messages().items())
                shown += row->messageId == m->messageId ? 1 : 0;
            if (shown != 1)
                out.lines << QStringLiteral("the customer's %1 shown %2 times").arg(*m->messageId).arg(shown);
        }
        if (!server.isEmpty()) {
            const auto& newest = server.first();
            if (conversation->text != newest->text || conversation->timestamp != newest->timestamp)
                out.lines << QStringLiteral("the list row shows \"%1\" (%2), the newest is \"%3\" (%4)")
                                 .arg(conversation->text.value_or(QString()).left(40))
                                 .arg(conversation->timestamp.value_or(0))
                                 .arg(newest->text.value_or(QString()).left(40))
                                 .arg(newest->timestamp.value_or(0));
            if (store->activeConversations().at(0) != conversation)
                out.lines << QStringLiteral("the conversation's row is not on top");
        }
        QSet<QString> ids;
        for (const auto& row : chat->messages().items()) {
            if (!row->messageId)
                continue;
            if (ids.contains(*row->messageId))
                out.lines << QStringLiteral("%1 shown twice").arg(*row->messageId);
            ids.insert(*row->messageId);
        }
        return out;
    }

    // After the fault: the sends still waiting are settled (found by the catch-up, or failed
    // when their limit ran out), the agent resends what failed, and then the back end and the
    // window agree.
    void settleAndCheck() {
        ASSERT_TRUE(hub->isLiveConnected());
        const ChatTiming timing;
        ASSERT_TRUE(waitUntil([&] { return pendingRows() == 0; }, timing.deliveryLimit + 20s))
            << pendingRows() << " sends still waiting";
        pause(2s); // late copies of sends that turned failed take their rows
        QList<MessageModelPtr> failed;
        for (const auto& m : chat->messages().items())
            if (m->status == ContactsModel::kFailedSendStatus)
                failed.append(m);
        figure(std::to_string(sent.size() - 1) + " texts sent around the fault, " +
               std::to_string(failed.size()) + " failed and resent");
        for (const auto& m : std::as_const(failed))
            chat->resendMessage(m);
        Mismatch last = compare();
        for (int i = 0; i < 30 && !last.empty(); ++i) {
            pause(1s);
            last = compare();
        }
        EXPECT_TRUE(last.empty()) << last.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(hub->isReconnecting());
    }

    static constexpr qint64 kRead = 250;

    QElapsedTimer clock;
    QTemporaryDir state;
    QTemporaryDir cache;
    LocalBackendProcess backend;
    std::unique_ptr<MqttService> mqtt;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ContactsController> store;
    std::shared_ptr<ChatController> chat;
    ContactsModelPtr conversation;
    QString conversationId;
    QString userId;
    QString imUserId;
    qint64 since = 0;
    QStringList sent;
    QTimer watch;
    bool wasUp = true;
    QStringList transitions;
    QTimer agentStream;
    QTimer customerStream;
    pid_t mosquitto = 0;
};

// a. The broker killed during a stream of customer lines and agent texts, then started again.
class BrokerKilledFault : public BrokerFault {};

TEST_F(BrokerKilledFault, KilledDuringAStreamThenRestarted) {
    startStreams(QStringLiteral("kill"));
    pause(4s);
    killBroker();
    ASSERT_TRUE(waitUntil([&] { return !hub->isLiveConnected(); }, 10s)) << "the drop went unnoticed";
    pause(3s);
    restartBroker();
    waitForReconnection(MqttService::Timing{}.reconnectDelay + 15s);
    pause(4s);
    stopStreams();
    settleAndCheck();
}

// b. The broker frozen (SIGSTOP), the streams going on, then resumed.
class BrokerFrozenFault : public BrokerFault {};

TEST_F(BrokerFrozenFault, FrozenThenResumed) {
    const MqttService::Timing timing;
    // The keep-alive asks after a quiet keep-alive period and gives up after another, so a
    // freeze needs more than two of them to be noticed; the short form lasts until it is
    // noticed (at most three periods and 10 s), the long form 150 s whatever comes.
    const std::chrono::seconds keepAlive(timing.keepAliveSeconds);
    const std::chrono::seconds noticeBound = 3 * keepAlive + 10s;
    const auto frozen = longFaultForm() ? 150s : noticeBound;
    startStreams(QStringLiteral("freeze"));
    pause(3s);
    ASSERT_GT(currentMosquitto(), 0);
    ASSERT_EQ(::kill(mosquitto, SIGSTOP), 0);
    QElapsedTimer held;
    held.start();
    qint64 noticedAt = -1;
    waitUntil(
        [&] {
            if (noticedAt < 0 && !hub->isLiveConnected())
                noticedAt = held.elapsed();
            if (!longFaultForm() && noticedAt >= 0 && held.elapsed() >= noticedAt + 2000)
                return true;
            return held.elapsed() >= qint64(frozen.count()) * 1000;
        },
        frozen + 5s);
    ASSERT_EQ(::kill(mosquitto, SIGCONT), 0);
    figure("frozen " + std::to_string(held.elapsed() / 1000) + " s; the drop noticed after " +
           (noticedAt < 0 ? std::string("(not noticed)") : std::to_string(noticedAt) + " ms"));
    EXPECT_GE(noticedAt, 0) << "the keep-alive never noticed the frozen broker";
    EXPECT_LE(noticedAt, std::chrono::milliseconds(noticeBound).count());
    waitForReconnection(timing.maxReconnectDelay + 15s);
    pause(4s);
    stopStreams();
    settleAndCheck();
}

// c. The broker killed in the middle of a message: a large text on its way, then a short one
// handed over right before the kill, and a customer line on its way.
class BrokerMidMessageFault : public BrokerFault {};

TEST_F(BrokerMidMessageFault, KilledWhileAPublicationIsInFlight) {
    const MqttService::Timing timing;
    // Half a megabyte: the kill comes while its bytes cross the bridge, the gateway and the relay.
    send(QStringLiteral("large ") + QString(512 * 1024, QLatin1Char('x')));
    ASSERT_EQ(shownWithText(sent.last()).size(), 1);
    killBroker();
    ::kill(pid_t(backend.pid()), SIGRTMIN);
    ASSERT_TRUE(waitUntil([&] { return !hub->isLiveConnected(); }, 10s));
    restartBroker();
    waitForReconnection(timing.reconnectDelay + 15s);
    pause(1s);

    send(QStringLiteral("handed over right before the kill"));
    ::kill(pid_t(backend.pid()), SIGRTMIN);
    killBroker();
    ASSERT_TRUE(waitUntil([&] { return !hub->isLiveConnected(); }, 10s));
    pause(2s);
    restartBroker();
    waitForReconnection(timing.reconnectDelay + 15s);
    settleAndCheck();
}

// d. The broker stopped and its port closed for minutes: the short form stays down until a
// reconnection at the 30 s cap has been refused (about two minutes), so the one that gets
// through is the second at the cap; the long form ten minutes.
class BrokerRefusedFault : public BrokerFault {};

TEST_F(BrokerRefusedFault, RefusedForMinutesThenBack) {
    const MqttService::Timing timing;
    startStreams(QStringLiteral("refused"));
    pause(3s);
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR1), 0);
    ASSERT_TRUE(waitUntil([&] { return !hub->isLiveConnected(); }, 10s));
    pause(3s);
    stopStreams(); // the agent waits; the customer goes on now and then
    customerStream.start(10000);
    QElapsedTimer down;
    down.start();
    QList<qint64> delays;
    const auto record = [&] {
        const qint64 ms = mqtt->lastReconnectDelay().count();
        if (mqtt->reconnectAttempts() > delays.size())
            delays.append(ms);
    };
    bool upWhileRefused = false;
    const auto longEnough = [&] {
        record();
        upWhileRefused = upWhileRefused || hub->isLiveConnected();
        if (longFaultForm())
            return down.elapsed() >= 600'000;
        // Two reconnections armed at the cap: the first of them has been refused.
        int capped = 0;
        for (const qint64 d : std::as_const(delays))
            capped += d >= timing.maxReconnectDelay.count() * 8 / 10 ? 1 : 0;
        return capped >= 2;
    };
    ASSERT_TRUE(waitUntil(longEnough, longFaultForm() ? 620s : 240s));
    EXPECT_FALSE(upWhileRefused);
    figure("refused for " + std::to_string(down.elapsed() / 1000) + " s, " + std::to_string(delays.size()) +
           " reconnections armed");
    EXPECT_TRUE(mqtt->isReconnectPending()) << "gave up while signed in";
    restartBroker();
    waitForReconnection(timing.maxReconnectDelay + 15s);
    customerStream.stop();
    std::string waits;
    for (const qint64 d : std::as_const(delays))
        waits += " " + std::to_string(d);
    figure("waits before each reconnection (ms):" + waits);
    // Ten at 5 s, then doubling less up to a tenth, never over the cap.
    ASSERT_GE(delays.size(), 13);
    for (qsizetype i = 0; i < delays.size(); ++i) {
        const int attempt = int(i) + 1;
        EXPECT_LE(delays.at(i), MqttService::reconnectDelayFor(timing, attempt, 0.0).count()) << attempt;
        EXPECT_GE(delays.at(i), MqttService::reconnectDelayFor(timing, attempt, 1.0).count()) << attempt;
    }
    for (qsizetype i = 0; i < 10; ++i)
        EXPECT_EQ(delays.at(i), timing.reconnectDelay.count()) << i + 1;
    send(QStringLiteral("after the outage"));
    settleAndCheck();
}

} // namespace
} // namespace korva
