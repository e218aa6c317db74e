// The main-window road without a screen: the real services against the fake HTTPS back end,
// the real broker service against mosquitto (the broker fixture), the real registry, router,
// session guard, badge and notification services. Runs inside the broker fixture's network
// namespace (tests/cmake/workspace.cmake); a plain run skips it.
#include "app/app_language_switch.h"
#include "app/app_router.h"
#include "app/chat_registration.h"
#include "app/contacts_registration.h"
#include "app/key_value_token_storage.h"
#include "app/login_registration.h"
#include "app/main_window_parts_registration.h"
#include "app/main_window_registration.h"
#include "app/page_host.h"
#include "app/router_notification_navigator.h"
#include "app/service_registrations.h"
#include "app/workspace_registration.h"
#include "broker/broker_peer.h"
#include "business/ai_host_service.h"
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/conversation_service.h"
#include "business/followup_local_store.h"
#include "business/project_service.h"
#include "controllers/chat_controller.h"
#include "controllers/chat_ports.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "controllers/session_teardown.h"
#include "controllers/workspace_feeds.h"
#include "framework/app_dependencies.h"
#include "framework/router.h"
#include "kit/fake_backend.h"
#include "kit/fake_feed_server.h"
#include "kit/korva_buttons.h"
#include "kit/loading_overlay.h"
#include "kit/test_ca.h"
#include "kit/test_tls.h"
#include "kit/uniform_list_view.h"
#include "l10n/app_translations.h"
#include "live/badge_backend.h"
#include "live/badge_service.h"
#include "live/banner_presenter.h"
#include "live/mqtt_service.h"
#include "live/notification_service.h"
#include "live/session_guard.h"
#include "network/api_provider.h"
#include "storage/followup_file.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "support/business_services.h"
#include "support/ci.h"
#include "support/plain_window_parts.h"
#include "support/route_pages.h"
#include "support/small_disk.h"
#include "support/task_runner.h"
#include "theme/korva_colors.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/bubble_layout.h"
#include "views/chat/chat_body.h"
#include "views/chat/chat_pane.h"
#include "views/chat/chat_rows_model.h"
#include "views/chat/chat_view.h"
#include "views/chat/chat_view_port.h"
#include "views/chat/elided_text_label.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_input_bar.h"
#include "views/chat/message_list_view.h"
#include "views/chat/sent_status_icon.h"
#include "views/contacts/contact_editor_drawer.h"
#include "views/contacts/contacts_page.h"
#include "views/contacts/followup_identity.h"
#include "views/contacts/followup_timeline_card.h"
#include "views/contacts/followup_todo_card.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/conversations/conversation_row_delegate.h"
#include "views/conversations/conversation_search_model.h"
#include "views/login/login_page.h"
#include "views/login/password_line_edit.h"
#include "views/main/chat_page.h"
#include "views/main/desktop_project_popover.h"
#include "views/main/desktop_rail.h"
#include "views/main/main_page_desktop.h"
#include "views/main/main_window_parts.h"
#include "views/main/motion.h"
#include "views/main/pane_parts.h"
#include "views/pages/page_parts.h"
#include "views/pages/profile_page.h"
#include "views/pages/settings_page.h"
#include "workspace_fakes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

// Takes the place of the system badge. It keeps the numbers in the order they were set, so a test
// can wait until a value has turned up at some point or look at the last one.
class RecordingBadge : public BadgeBackend {
public:
    QList<int> counts;
    // QCoro tasks start running when they are called, so the number is in the list before the
    // caller gets its task back. With nothing to await inside, the task is also finished by then.
    QCoro::Task<void> setCount(int count) override {
        counts.append(count);
        co_return;
    }
};

// Takes the place of the desktop banner. Title and body are joined into one string, so a test
// compares both at once, as in "Customer Two: Is it in stock?". The callback handed over with a
// banner is dropped; tests that need a click on a banner call navigateToChat themselves.
class RecordingBanner : public BannerPresenter {
public:
    QStringList shown;
    void show(const QString& title, const QString& body, std::function<void()>) override {
        shown.append(title + QStringLiteral(": ") + body);
    }
};

// Builds one entry of the projects answer. The user id belongs to the membership, not to the
// account: it is member-a in project A and member-b in project B. The request feed names agents by
// this id, which is how a request with member-a among its participants ends up under assigned.
QJsonObject projectMembership(const QString& projectId, const QString& userId, const QString& name) {
    return QJsonObject{{"_id", QStringLiteral("m-") + projectId.right(2)},
                       {"id_user", userId},
                       {"role", "agent"},
                       {"id_project", QJsonObject{{"id", projectId}, {"name", name}, {"status", 100}}}};
}

// Wraps rows in the envelope that the chat API's list calls answer with. An empty array gives a
// successful answer without rows, not an error.
QJsonObject chatList(const QJsonArray& rows) {
    return QJsonObject{{"success", true}, {"code", 200}, {"result", rows}};
}

// A row whose last message came from the customer, hence the same id as partner, recipient and
// sender. The channel is filled in on purpose: a row without one sets off a channel look-up, and
// the first test counts those requests exactly.
QJsonObject conversationRow(const QString& customer, const QString& text, qint64 ts) {
    return QJsonObject{{"conversWith", customer}, {"recipient", customer},
                       {"sender", customer},      {"text", text},
                       {"timestamp", ts},         {"channel_type", "whatsapp"}};
}

// Each test gets its own fake back end, feed server, broker client and router, but these are
// plugged into process-wide places: storage, the registry, the contexts, the badge and
// notification services. SetUp fills those places and TearDown empties them again, so an addition
// to one usually needs its counterpart in the other.
class MainWindowRoad : public ::testing::Test {
protected:
    // The order matters. Leftovers of an earlier test go first, then the back end gets its
    // answers, then the services are pointed at it, and the router opens "/login" last, when
    // everything a page could ask for is in place.
    void SetUp() override {
        // Only inside the fixture's network namespace is its broker reachable; there, a
        // broker.env that cannot be read is a broken fixture, not a reason to skip.
        if (!qEnvironmentVariableIsSet("KORVA_IN_BROKER_NAMESPACE"))
            GTEST_SKIP() << "needs the broker fixture (ctest runs it as controllers.MainWindowRoad)";
        // Loaded before anything else is set up because TearDown asks env.valid() whether there is
        // anything to take down. On a skipped test env stays as constructed and TearDown returns
        // at once.
        env = BrokerEnv::load();
        ASSERT_TRUE(env.valid()) << "the broker fixture's broker.env cannot be read: " KORVA_BROKER_DIR
                                    "/broker.env";
        // The fake servers listen on the loopback address, which a proxy configured on the machine
        // could not reach. Both spellings are set because programs differ in which one they read.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        TestCa::trustInThisProcess();
        // The store, the project cache and the fresh-login flag live as long as the process.
        // Without these three resets a test would start with the session or the project list of
        // the one before it.
        resetStore();
        ProjectController::resetCacheForTesting();
        MainController::setFreshLoginFlag(false);

        // The inbox topics are derived from this id. A new one for each test keeps messages of an
        // earlier test on the same broker away from this one.
        backend.account.imUserId = uniqueId(QStringLiteral("agent"));
        ASSERT_TRUE(backend.start());
        // The exchange hands out the broker's password as the IM token.
        backend.on("POST", QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"),
                   [this](const FakeRequest&, FakeBackend& be) {
                       // This handler does its own counting. The tests read the counter to prove
                       // that an exchange took place once, however many requests were waiting for
                       // the token.
                       ++be.imExchanges;
                       // The fake back end's own record of the token follows the one handed out,
                       // so both sides agree on the current token after every exchange.
                       be.account.imToken = env.token;
                       return FakeReply::json(
                           QJsonObject{{"code", 200}, {"token", env.token}, {"userid", be.account.imUserId}});
                   });
        // Both projects have status 100 and A stands first, which is why A is the project the
        // tests find selected after signing in.
        backend.reply(
            "GET", QStringLiteral("/gateway-api/api/projects"),
            FakeReply::json(QJsonArray{projectMembership(kProjectA, QStringLiteral("member-a"), "A"),
                                       projectMembership(kProjectB, QStringLiteral("member-b"), "B")}));
        // The archived and favourite lists are empty for all tests of this fixture, so the rows a
        // test sees come from the plain conversations path, which each test answers for itself.
        backend.reply("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/archived"),
                      FakeReply::json(chatList({})));
        backend.reply("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/favorites"),
                      FakeReply::json(chatList({})));

        // The start-up registrations, pointed at the fake back end.
        registerBusinessServices(backend.baseUrl());
        // The teardown and the guard are installed after the services are registered and before
        // any sign-in, so a logout or an ended session finds its whole chain in place from the
        // first request on.
        installSessionTeardown();
        SessionGuard::install();

        // Short waits keep the tests quick, and other places lean on them: 25 polls of 20 ms make
        // half a second, the logout test pauses 800 ms to outlast the 300 ms reconnect delay, and
        // TearDown pauses 300 ms to outlast the 200 ms closing grace. Change them together.
        MqttService::Timing timing;
        timing.connectWait = 3s;
        timing.pollInterval = 20ms;
        timing.pollCount = 25;
        timing.reconnectDelay = 300ms;
        timing.closeGrace = 200ms;
        mqtt = std::make_unique<MqttService>(MqttService::Options{env.wssUrl(), env.caFile, timing});
        // The guard ends a session without knowing which broker client is in use, so it is told
        // here how to disconnect this one. The lambda holds the fixture, which is why TearDown
        // replaces it before the client is destroyed.
        SessionGuard::setBrokerDisconnect([this] { mqtt->disconnect(); });
        // The request feed: on a subscription to a project's requests, one waiting request
        // and one the agent serves.
        ASSERT_TRUE(feed.listen());
        // Answers a subscription the way the feed does, with one publish frame holding the whole
        // first batch. Frames that are not a subscribe, or that name another topic, are ignored;
        // so after a switch to project B no requests arrive.
        feed.onFrame = [this](QWebSocket*, const QString& frame) {
            const QString topic = QStringLiteral("/") + kProjectA + QStringLiteral("/requests");
            if (!frame.contains(QStringLiteral("\"subscribe\"")) || !frame.contains(topic))
                return;
            // Status and participants together decide the category: status 100 with nobody taking
            // part shows up under waiting, and status 200 with member-a under assigned. The first
            // test checks one of each.
            const auto request = [](const char* id, int status, QJsonArray participants) {
                return QJsonObject{{"request_id", id},
                                   {"status", status},
                                   {"preflight", false},
                                   {"id_project", kProjectA},
                                   {"participants", participants}};
            };
            const QJsonObject publish{
                {"action", "publish"},
                {"payload",
                 QJsonObject{
                     {"topic", topic},
                     {"method", "CREATE"},
                     {"message", QJsonArray{request("support-group-5f0c0ffee0000000000000a0-w1", 100, {}),
                                            request("support-group-5f0c0ffee0000000000000a0-s1", 200,
                                                    {QStringLiteral("member-a")})}}}}};
            feed.sendToAll(QString::fromUtf8(QJsonDocument(publish).toJson(QJsonDocument::Compact)));
        };
        RequestSubscriptionService::Options feedOptions;
        feedOptions.socket.baseUrl = feed.baseUrl().toString();
        feedOptions.socket.sslConfiguration = TestTls::instance().clientConfiguration();
        feedOptions.snapshotTimeout = 5s;
        // The controllers take their broker and their request feed from this context, so it has to
        // be set before the first page or test asks for a controller. The two empty braces leave
        // those members at their default.
        WorkspaceContext::setForTesting(
            WorkspaceContext{{}, makeMqttHubBroker(mqtt.get()), {}, requestSubscriptionFeeds(feedOptions)});
        BadgeService::instance().setBackend(badge);
        NotificationService::instance().setBannerPresenter(banner);
        installNotificationNavigator();
        registerWorkspaceControllers();
        // The router is made installed as the shared instance before the first navigation, so the
        // guard, the notification navigator and the pages all move the same router whose current
        // entry the tests look at.
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kLogin);
    }
    // Undoes SetUp from the outside in: connection and router first, then the hooks and providers,
    // then the services, and the broker client at the very end, because hooks and controllers
    // refer to it by plain pointer or through the fixture.
    void TearDown() override {
        if (!env.valid())
            return;
        // The client can be missing here: a failed assertion in SetUp, such as a back end that
        // does not start, ends SetUp before the client is made, and TearDown still runs.
        if (mqtt)
            mqtt->disconnect();
        router.reset();
        Router::setInstance(nullptr);
        WorkspaceContext::resetForTesting();
        AppRouter::resetProvidersForTesting();
        BadgeService::instance().setBackend(nullptr);
        NotificationService::instance().setBannerPresenter(nullptr);
        // These hooks outlive the test unless they are replaced. Empty functions go in while the
        // broker client still exists, so no later call can reach a client or fixture that is gone.
        SessionGuard::setBrokerDisconnect({});
        AppDependencies::setImTokenExchange({});
        AppDependencies::setBrokerReconnect({});
        AppDependencies::dispose();
        // The next test registers the services anew, pointed at its own back end.
        DependencyRegistry::instance().clear();
        // A condition that is never true turns waitUntil into a plain pause that lets events run.
        // The same idiom is used throughout to give something unwanted the time to happen before a
        // check that it did not.
        waitUntil([] { return false; }, 300ms); // the broker client's close grace
        mqtt.reset();
    }

    // As the sign-in form does: sign in over REST, store the token and the user, open "/main";
    // then build the four controllers as the main page would.
    void signInAndOpenMain() {
        auto auth = DependencyRegistry::instance().find<AuthService>();
        // The account's password goes through the real AuthService to the fake back end. runTask
        // waits for the coroutine, here for at most five seconds.
        const LoginModel login = runTask(auth->login(backend.account.email, backend.account.password), 5s);
        ASSERT_TRUE(login.token);
        StorageService::saveToken(*login.token);
        ASSERT_TRUE(login.user);
        StorageService::saveUserInfo(*login.user);
        // Token and user have to be stored before this line, because opening "/main" starts the
        // controllers and they read the session from storage.
        router->replaceAll(AppRouter::kMain);
        auto& registry = DependencyRegistry::instance();
        // When a PageHost is showing, the main page has already been built by the navigation
        // above, and find hands out the instances that page uses. Without a host these calls are
        // what creates them. The fixture keeps shared pointers so that a test can still ask
        // isClosed after the registry has let them go.
        hub = registry.find<MainController>();
        projects = registry.find<ProjectController>();
        store = registry.find<ContactsController>();
        profile = registry.find<ProfileController>();
    }
    // The user's topic root on the broker. Tests append "/#" for the whole inbox or
    // "/messages/<customer>/clientadded" for a single incoming message.
    QString inbox() const { return MqttService::topicRoot(backend.account.imUserId); }

    BrokerEnv env;
    FakeBackend backend;
    FakeFeedServer feed;
    std::unique_ptr<MqttService> mqtt;
    // Held by the fixture as well as handed to the service, so a test can read what was recorded.
    std::shared_ptr<RecordingBadge> badge = std::make_shared<RecordingBadge>();
    std::shared_ptr<RecordingBanner> banner = std::make_shared<RecordingBanner>();
    std::unique_ptr<Router> router;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ProjectController> projects;
    std::shared_ptr<ContactsController> store;
    std::shared_ptr<ProfileController> profile;
};

// One long run on purpose: every numbered stage starts from the state the one before it left, so
// project A's rows, the unread count of cust-a2 and the live connection are all carried forward.
// Moving a stage means setting up that state again.
TEST_F(MainWindowRoad, FromSignInToLogout) {
    // 1. Sign in: the IM token is exchanged, the first active project selected, the cached
    //    list shown before the REST list replaces it.
    // The cache of an earlier session of this user (its scope is the user's id); the REST list
    // comes a little late.
    UserInfoModel earlier;
    earlier.id = backend.account.userId;
    // Has to come before the cache is written: the cache is filed under the stored user, so rows
    // saved without one would not be found by the session that signs in below.
    StorageService::saveUserInfo(earlier);
    StorageService::saveCachedConversations(kProjectA, QStringLiteral("member-a"),
                                            {row(QStringLiteral("cached-c"))});
    // Project B is answered at once and project A after 1.5 seconds. The delay serves twice: at
    // the start it leaves time to see the cached row before the REST list arrives, and in stage 4
    // it makes A's refresh answer after the switch to B.
    backend.on(
        "GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"),
        [](const FakeRequest& rq, FakeBackend&) {
            const bool a = rq.queryItem(QStringLiteral("projectId")) == kProjectA;
            if (!a)
                return FakeReply::json(chatList({conversationRow(QStringLiteral("cust-b1"), "hola", 20)}));
            // Two rows of no known channel whose ids must not bend the look-up's path.
            QJsonObject dots = conversationRow(QStringLiteral(".."), "x", 2);
            // Without a channel type the row makes the store ask the back end for the channel,
            // with the conversation id as part of the path. That is the request these two odd ids
            // are meant to test.
            dots.remove(QStringLiteral("channel_type"));
            QJsonObject slash = conversationRow(QStringLiteral("odd/../id"), "y", 1);
            slash.remove(QStringLiteral("channel_type"));
            return FakeReply::json(
                       chatList({conversationRow(QStringLiteral("cust-a1"), "hello", 10), dots, slash}))
                .after(1500ms);
        });
    signInAndOpenMain();
    // The list holds a row while the REST answer is still held back, so this row can only be the
    // cached one. The list must not count as loading then, since there is something to show.
    ASSERT_TRUE(waitUntil([&] { return !store->activeConversations().isEmpty(); }, 5s));
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("cached-c"));
    EXPECT_FALSE(store->activeLoading());
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 8s));
    // Several parts need the IM token during the start, and they have to share one exchange. The
    // unique user id stored with it shows that the answer of this back end was used.
    EXPECT_EQ(backend.imExchanges, 1);
    EXPECT_EQ(StorageService::readString(QString::fromLatin1(StorageService::kImUserId)),
              backend.account.imUserId);
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 8s));
    ASSERT_TRUE(
        waitUntil([&] { return mqtt->subscribedTopics().contains(inbox() + QStringLiteral("/#")); }, 5s));
    // Pins the number of message handlers on the one shared broker client. A controller that
    // registers twice, or does not register at all, changes the number; a handler added on purpose
    // means changing it here too.
    EXPECT_EQ(mqtt->handlerCount(), 10);
    ASSERT_TRUE(waitUntil([&] { return store->projectId() == kProjectA; }, 5s));
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectA);
    // Three rows with cust-a1 on top show that the server's list took the place of the cached row
    // instead of being merged with it, which would give four. The timestamps 10, 2 and 1 give the
    // order.
    ASSERT_TRUE(waitUntil(
        [&] {
            return store->activeConversations().count() == 3 &&
                   store->activeConversations().at(0)->recipient == QStringLiteral("cust-a1");
        },
        5s));
    EXPECT_FALSE(store->activeLoading());
    // The channel look-ups: ".." is refused before anything is sent; "odd/../id" stays one segment.
    const QString channelInfo =
        QStringLiteral("/gateway-api/bsapi/conversations/{conversationId}/channel-info");
    // First wait for the one expected look-up, then pause, then count again. Checking straight
    // away would miss a second request, the one for "..", that was merely slower.
    ASSERT_TRUE(waitUntil([&] { return backend.count("GET", channelInfo) == 1; }, 5s));
    waitUntil([] { return false; }, 300ms);
    ASSERT_EQ(backend.count("GET", channelInfo), 1);
    EXPECT_EQ(backend.requestsTo("GET", channelInfo).first().params.value(QStringLiteral("conversationId")),
              L1("odd/../id"));
    // The slashes of the id travel as %2F, so the server sees one path segment "odd%2F..%2Fid".
    // Sent raw, the ".." in it would climb to another path.
    EXPECT_TRUE(backend.requestsTo("GET", channelInfo).first().path.contains(L1("odd%2F..%2Fid")));
    // The support requests come from the feed.
    ASSERT_TRUE(waitUntil([&] { return store->requests().count() == 2; }, 5s));
    EXPECT_FALSE(store->requestsLoading());
    // Of the two requests in the feed's batch, w1 has nobody taking part and s1 is served by
    // member-a, this agent's membership id in project A. Each must land in its own category and in
    // no more than one.
    EXPECT_EQ(store->conversationsFor(DesktopConversationCategory::waiting).size(), 1);
    ASSERT_EQ(store->conversationsFor(DesktopConversationCategory::assigned).size(), 1);
    EXPECT_EQ(store->conversationsFor(DesktopConversationCategory::assigned).first()->requestId(),
              QStringLiteral("support-group-5f0c0ffee0000000000000a0-s1"));
    EXPECT_FALSE(feed.requestUrls().first().query().contains(QStringLiteral("JWT")));

    // 2. A customer's message from a second client: acknowledged once, its row on top with its
    //    text, its count and the badge at 1, the banner raised (another conversation is open).
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    // The peer has to listen before the message is published, because the acknowledgement it must
    // count is sent in answer to that message.
    ASSERT_TRUE(peer.subscribe(inbox() + QStringLiteral("/#")));
    // A message for the open conversation is neither counted nor announced. Making another one the
    // open conversation is what lets cust-a2's message reach the count, the badge and the banner.
    hub->setOpenConversationKey(QStringLiteral("cust-other"));
    badge->counts.clear();
    const QString topic = inbox() + QStringLiteral("/messages/cust-a2/clientadded");
    const QByteArray message =
        R"({"message_id":"m1","sender":"cust-a2","sender_fullname":"Customer Two","recipient":"cust-a2",)"
        R"("text":"Is it in stock?","timestamp":100,"type":"text","status":150})";
    ASSERT_EQ(peer.publish(topic, message), 0);
    ASSERT_TRUE(waitUntil([&] { return hub->unreadCounts()->value(QStringLiteral("cust-a2")) == 1; }, 5s));
    // Brokers may deliver a message more than once. The same message id must not be acknowledged
    // again, and the half second after the first acknowledgement gives a second one time to appear
    // before they are counted.
    ASSERT_EQ(peer.publish(topic, message), 0); // the same message again: no second acknowledgement
    ASSERT_TRUE(waitUntil(
        [&] { return !peer.messagesOn(inbox() + QStringLiteral("/messages/cust-a2/m1/update")).isEmpty(); },
        5s));
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(peer.messagesOn(inbox() + QStringLiteral("/messages/cust-a2/m1/update")).size(), 1);
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("cust-a2"));
    EXPECT_EQ(store->activeConversations().at(0)->text, L1("Is it in stock?"));
    ASSERT_TRUE(waitUntil([&] { return badge->counts.contains(1); }, 2s));
    EXPECT_TRUE(banner->shown.contains(QStringLiteral("Customer Two: Is it in stock?")));

    // 3. A status update changes the row's status without counting.
    const qint64 before = hub->unreadCounts()->total();
    ASSERT_EQ(peer.publish(inbox() + QStringLiteral("/messages/cust-a2/clientupdated"),
                           R"({"message_id":"m1","sender":"cust-a2","recipient":"cust-a2","status":250})"),
              0);
    ASSERT_TRUE(waitUntil([&] { return store->activeConversations().at(0)->localSendStatus == 250; }, 5s));
    EXPECT_EQ(hub->unreadCounts()->total(), before);

    // 4. Switching to B clears lists, counts and badge and refetches; A's late answer is dropped.
    auto lateRefresh = store->refresh(); // project A's list answers after the switch
    // Cleared so that the 0 awaited below is the one set by the switch and not one recorded
    // earlier in the session.
    badge->counts.clear();
    runTask(projects->selectProject(membership(kProjectB, QStringLiteral("member-b")), false), 2s);
    EXPECT_EQ(hub->unreadCounts()->total(), 0);
    ASSERT_TRUE(waitUntil([&] { return badge->counts.contains(0); }, 2s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return store->activeConversations().count() == 1 &&
                   store->activeConversations().at(0)->recipient == QStringLiteral("cust-b1");
        },
        5s));
    runTask(std::move(lateRefresh), 3s);
    // One row for cust-b1 means A's answer was thrown away. Had it been applied, the three rows of
    // project A would be here.
    EXPECT_EQ(store->activeConversations().count(), 1);
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("cust-b1"));

    // 5. The agent's logout: broker disconnected, session cleared (settings stay), the
    //    controllers gone, "/login", and no reconnection.
    StorageService::saveTranslateTarget(QStringLiteral("fr"));
    StorageService::saveLocale(QStringLiteral("fr"), QStringLiteral("FR"));
    runTask(profile->logout(), 5s);
    EXPECT_EQ(router->current().name, AppRouter::kLogin);
    EXPECT_FALSE(mqtt->isConnected());
    EXPECT_FALSE(StorageService::readString(QString::fromLatin1(StorageService::kAuthToken)));
    EXPECT_FALSE(StorageService::readString(QString::fromLatin1(StorageService::kImAuthToken)));
    EXPECT_EQ(StorageService::translateTarget(), L1("fr"));
    EXPECT_EQ(StorageService::locale(), L1("fr_FR"));
    // The fixture's own pointers keep the four controllers alive so that their closed state can be
    // asked for. The registry must have dropped its instance by now, or the next sign-in would get
    // a closed controller.
    EXPECT_TRUE(hub->isClosed() && store->isClosed() && profile->isClosed() && projects->isClosed());
    EXPECT_FALSE(DependencyRegistry::instance().hasInstance<MainController>());
    // Longer than the 300 ms reconnect delay set in SetUp, so a reconnection wrongly left planned
    // would have started or still be pending when the two checks run.
    waitUntil([] { return false; }, 800ms);
    EXPECT_FALSE(mqtt->isConnected());
    EXPECT_FALSE(mqtt->isReconnectPending());
    EXPECT_TRUE(waitUntil([&] { return feed.openClients() == 0; }, 3s)); // the feed closed with its store
}

// 6. The server ends the session (code 301): the device-conflict message, a forced logout, "/login".
// A 401 on a chat path through the real services and the product's refresher wiring: the IM
// token is exchanged once, the request repeated with the fresh token, and the broker connects
// again with it (the stale one would not get in).
TEST_F(MainWindowRoad, ChatPathRefusalRefreshesTheImToken) {
    // Done after SetUp and only in this test; the others run without the refresh that follows a
    // refused token. It takes the broker client because a new token also means a new connection.
    installImTokenRefresh(*mqtt);
    backend.on("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"),
               [this](const FakeRequest& rq, FakeBackend& be) {
                   // Refuses a request that does not carry the broker's current token. The handler
                   // therefore sees the stale token fail and the exchanged one succeed without any
                   // switch inside the test.
                   if (auto refused = be.requireToken(rq, env.token))
                       return *refused;
                   return FakeReply::json(
                       chatList({conversationRow(QStringLiteral("cust-a1"), "hello", 10)}));
               });
    signInAndOpenMain();
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 8s));
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 8s));
    // The start's list fetch (and the first connection's catch-up, when that connection took
    // after the list was asked for) are in before the token goes stale.
    ASSERT_TRUE(waitUntil(
        [&] {
            return store->isStarted() &&
                   !backend.requestsTo("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"))
                        .isEmpty();
        },
        8s));
    // Requests of the start that are still under way would otherwise pick up the stale token
    // stored below and blur the counts of requests and exchanges.
    waitUntil([] { return false; }, 300ms);
    // The exchanges and the client id are noted before the token is spoilt. What follows is judged
    // against them: one more exchange, and a client id that differs because the broker was
    // connected anew.
    const int exchanges = backend.imExchanges;
    const auto connectionBefore = mqtt->clientId();
    ASSERT_TRUE(connectionBefore);

    // The stored token no longer matches what the back end accepts. The next request is refused,
    // the refresher fetches env.token through the exchange, and the same request goes out again.
    // The caller sees nothing but the rows.
    StorageService::saveImToken(QStringLiteral("im-token-stale"));
    // Empties the request log, so the two entries checked below are the refused request and its
    // repetition, in that order.
    backend.clearRequests();
    auto conversations = DependencyRegistry::instance().find<ConversationService>();
    const auto rows = runTask(conversations->getConversations(kProjectA, backend.account.userId), 8s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->recipient, QStringLiteral("cust-a1"));
    EXPECT_EQ(backend.imExchanges, exchanges + 1);
    const auto asked =
        backend.requestsTo("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(0).header("Authorization"), QByteArray("im-token-stale"));
    EXPECT_EQ(asked.at(1).header("Authorization"), env.token.toUtf8());
    EXPECT_EQ(StorageService::imToken(), env.token);

    // Being connected is not enough, since the old connection may still be up at this moment. A
    // different client id shows that it is the new one.
    ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected() && mqtt->clientId() != connectionBefore; }, 8s));
    ASSERT_TRUE(
        waitUntil([&] { return mqtt->subscribedTopics().contains(inbox() + QStringLiteral("/#")); }, 5s));
    // Leaves time for a second exchange, which the new connection or the repeated request might
    // set off, before the counter is read for the last time.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(backend.imExchanges, exchanges + 1) << "one exchange, not one per request";
}

TEST_F(MainWindowRoad, ServerEndsTheSession) {
    backend.reply("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"),
                  FakeReply::json(chatList({})));
    // Catches the toasts, so the test can check that the agent is told why the session ended. It
    // is made before the sign-in in order to miss none of them.
    RecordingOverlay overlay;
    signInAndOpenMain();
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted() && mqtt->isConnected(); }, 8s));
    // Put in place after a normal start, so the session is fully running when it is ended. The 301
    // is the code inside the JSON answer; fetchProject below is just the request that happens to
    // meet it.
    backend.reply("GET", QStringLiteral("/gateway-api/api/projects"),
                  FakeReply::json(QJsonObject{{"code", 301}, {"message", "signed in elsewhere"}}));
    runTask(projects->fetchProject(), 5s);
    // The way out runs from the guard over the teardown to the router, partly after the failed
    // call has returned, hence the wait. Once "/login" is showing, the tokens, the broker
    // connection and the hub must all be gone.
    ASSERT_TRUE(waitUntil([&] { return router->current().name == AppRouter::kLogin; }, 5s));
    EXPECT_TRUE(overlay.events.contains(QStringLiteral("toast:") +
                                        AppTranslations::tr(QStringLiteral("error_device_conflict"))));
    EXPECT_FALSE(StorageService::readString(QString::fromLatin1(StorageService::kAuthToken)));
    EXPECT_FALSE(mqtt->isConnected());
    EXPECT_TRUE(hub->isClosed());
}

// The real main window on the road: its badge follows a message published by a second broker
// client, a banner naming another project leaves the window as it was, and after an accepted
// "/chat" page the conversation on screen is the open one again.
TEST_F(MainWindowRoad, TheWindowFollowsTheBrokerAndTheBannerPages) {
    backend.reply("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"),
                  FakeReply::json(chatList({conversationRow(QStringLiteral("cust-a1"), "hello", 10)})));
    // With animations off, a page or pane is at its final place right after a change, and the test
    // need not wait for movement to end.
    MotionPolicy::setAnimationsDisabledForTesting(true);
    // Restores through a destructor because a failed ASSERT returns from the test at once, and the
    // setting would otherwise leak into the tests that follow.
    struct RestoreMotion {
        ~RestoreMotion() { MotionPolicy::resetForTesting(); }
    } restoreMotion;
    // The window's own pages over plain ones: the logout opens "/login".
    test::provideRoutePages();
    registerMainWindowPages();
    test::installPlainWindowParts();
    struct RestoreParts {
        ~RestoreParts() { MainWindowParts::resetForTesting(); }
    } restoreParts;
    // Declared after the two restoring objects, so it is destroyed before them: the window goes
    // first, and the parts and the motion setting it used are reset afterwards.
    PageHost host(*router);
    host.resize(1100, 700);
    host.show();
    signInAndOpenMain();
    auto* main = qobject_cast<MainPageDesktop*>(host.currentPage());
    ASSERT_TRUE(main) << "\"/main\" shows the main window";
    // The id of the stack entry, not the page's name. It tells "the same window again" apart from
    // a second "/main" opened in its place.
    const auto mainEntry = router->current().id;
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted() && mqtt->isConnected(); }, 8s));
    ASSERT_TRUE(
        waitUntil([&] { return mqtt->subscribedTopics().contains(inbox() + QStringLiteral("/#")); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return store->projectId() == kProjectA; }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            return main->selectedContact() && main->selectedContact()->recipient == QStringLiteral("cust-a1");
        },
        5s))
        << "the first conversation is selected when the list arrives";

    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    const QByteArray message =
        R"({"message_id":"w1","sender":"cust-a2","sender_fullname":"Customer Two","recipient":"cust-a2",)"
        R"("text":"Still there?","timestamp":200,"type":"text","status":150})";
    ASSERT_EQ(peer.publish(inbox() + QStringLiteral("/messages/cust-a2/clientadded"), message), 0);
    ASSERT_TRUE(waitUntil([&] { return hub->unreadCounts()->value(QStringLiteral("cust-a2")) == 1; }, 5s));
    // The new message moved cust-a2 above cust-a1 in the list, yet the selection stays with
    // cust-a1, as the checks further down rely on.
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("cust-a2"));
    EXPECT_EQ(main->rail()->chatsButton()->badgeText(), QStringLiteral("1"));

    // A banner naming another project: back to the same window, nothing loaded.
    NotificationService::instance().navigateToChat(
        {{QStringLiteral("recipient"), QStringLiteral("cust-a2")}, {QStringLiteral("projectId"), kProjectB}});
    // The banner names project B while A is selected, so the page must not be accepted. Only the
    // "/main" entry with its old id may be left on the stack.
    ASSERT_TRUE(
        waitUntil([&] { return router->current().id == mainEntry && router->stack().size() == 1; }, 3s));
    EXPECT_EQ(host.currentPage(), main);
    EXPECT_EQ(main->selectedContact()->recipient, L1("cust-a1"));

    // An accepted page over the window; when it goes, the window's conversation is open again.
    NotificationService::instance().navigateToChat(
        {{QStringLiteral("recipient"), QStringLiteral("cust-a2")}, {QStringLiteral("projectId"), kProjectA}});
    ASSERT_EQ(router->current().name, AppRouter::kChat);
    hub->setOpenConversationKey(std::nullopt); // as the page's controller leaves it
    // The plain parts have no chat controller of their own, so the line above clears the key by
    // hand. After the pop nothing but the window itself can set it back to cust-a1.
    ASSERT_TRUE(router->pop());
    ASSERT_TRUE(waitUntil([&] { return hub->openConversationKey() == QStringLiteral("cust-a1"); }, 2s));
}

// The whole window on the road, every part the app mounts: the real list pane, the chat pane
// with the chat view on its own chat controller (the test's broker service), the contacts
// section and the contact editor.
class WholeWindowRoad : public MainWindowRoad {
protected:
    // Adds the real panes to the base fixture. Contexts and registrations have to be ready before
    // a window is made, since the panes fetch their controllers while they are built.
    void SetUp() override {
        MainWindowRoad::SetUp();
        // A skip or a failed assertion inside the base SetUp leaves only that function. Without
        // this check the code below would go on with a broker client that was never made.
        if (IsSkipped() || HasFatalFailure())
            return;
        MotionPolicy::setAnimationsDisabledForTesting(true);
        // The chat controllers the panes make for themselves talk to this test's broker.
        ChatContext chat = ChatContext::application();
        // Starts from a copy of the application's context and swaps the broker and the cache
        // folder, so the chat panes keep all their other real services.
        chat.broker = makeMqttChatBroker(mqtt.get());
        ASSERT_TRUE(cacheFolder.isValid());
        chat.cacheFolder = cacheFolder.path(); // no history of another test
        ChatContext::setApplicationForTesting(chat);
        registerMainWindowParts();
        registerLoginPages();
        registerChatController();
        registerMainWindowPages();
        router->replaceAll(AppRouter::kLogin); // again, now with the login page's binding
        // Only project A has conversations here. The timestamps 20 and 10 put Ann One above Bob
        // Two, and the tests count on this order when they pick row 0 or row 1.
        backend.on("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"),
                   [](const FakeRequest& rq, FakeBackend&) {
                       if (rq.queryItem(QStringLiteral("projectId")) != kProjectA)
                           return FakeReply::json(chatList({}));
                       return FakeReply::json(
                           chatList({lead(QStringLiteral("cust-a1"), "Ann One", "hello", 20),
                                     lead(QStringLiteral("cust-a2"), "Bob Two", "ok", 10)}));
                   });
        // Every conversation gets a history of three messages made from its own id, so a test can
        // tell from the texts whose history is showing. For cust-a1 the page holds "cust-a1 says
        // 3", then 2, then 1, at the times 3000, 2000 and 1000.
        backend.on("GET",
                   QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages"),
                   [](const FakeRequest& rq, FakeBackend&) {
                       const QString c = rq.params.value(QStringLiteral("conversationId"));
                       QJsonArray page; // newest first, as the server pages
                       for (int i = 3; i >= 1; --i)
                           page.append(QJsonObject{{"message_id", c + QStringLiteral("-h%1").arg(i)},
                                                   {"sender", c},
                                                   {"recipient", c},
                                                   {"text", QStringLiteral("%1 says %2").arg(c).arg(i)},
                                                   {"type", "text"},
                                                   {"timestamp", 1000 * i},
                                                   {"status", 250}});
                       return FakeReply::json(chatList(page));
                   });
    }
    void TearDown() override {
        if (env.valid()) {
            // The window goes while router, services and broker client are still there, because
            // its pages use them up to their end. The base TearDown takes those away afterwards.
            host.reset();
            MainWindowParts::resetForTesting();
            ChatContext::resetApplicationForTesting();
            MotionPolicy::resetForTesting();
        }
        MainWindowRoad::TearDown();
    }
    // Adds a name and a lead id to a plain row. The contact editor saves by lead id, so cust-a2
    // turns into "lead-cust-a2" in the path of the update request.
    static QJsonObject lead(const QString& customer, const char* name, const char* text, qint64 ts) {
        QJsonObject row = conversationRow(customer, text, ts);
        row.insert(QStringLiteral("recipient_fullname"), name);
        row.insert(QStringLiteral("lead_id"), QStringLiteral("lead-") + customer);
        return row;
    }
    // The host has to exist before the sign-in, since it builds the window when the router reaches
    // "/main". The result is null when another page is showing, so callers assert it first.
    MainPageDesktop* openWindow() {
        host = std::make_unique<PageHost>(*router);
        host->resize(1200, 760);
        host->show();
        signInAndOpenMain();
        auto* main = qobject_cast<MainPageDesktop*>(host->currentPage());
        if (main) {
            // An expectation and not an assertion, because gtest's fatal assertions can only be
            // used in functions that return void.
            EXPECT_TRUE(waitUntil([&] { return hub->isStarted() && mqtt->isConnected(); }, 8s));
        }
        return main;
    }
    // As the agent does: the login page's form, then "/main" once the IM token is there.
    MainPageDesktop* signInThroughTheLoginPage() {
        // Unlike openWindow this goes through the form, so storing the token and opening "/main"
        // is the login page's own work. It fetches hub and store but leaves projects and profile
        // unset.
        host = std::make_unique<PageHost>(*router);
        host->resize(1200, 760);
        host->show();
        auto* login = qobject_cast<LoginPage*>(host->currentPage());
        EXPECT_TRUE(login) << "\"/login\" shows the login page";
        if (!login)
            return nullptr;
        QTest::keyClicks(login->emailField(), backend.account.email);
        QTest::keyClicks(login->passwordField(), backend.account.password);
        // The button becomes usable once both fields are filled. The check explains a failure
        // better than the timeout that a click without effect would end in.
        EXPECT_TRUE(login->loginButton()->isEnabled());
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        if (!waitUntil([&] { return router->current().name == AppRouter::kMain; }, 8s))
            return nullptr;
        auto* main = qobject_cast<MainPageDesktop*>(host->currentPage());
        auto& registry = DependencyRegistry::instance();
        hub = registry.find<MainController>();
        store = registry.find<ContactsController>();
        EXPECT_TRUE(waitUntil([&] { return hub->isStarted() && mqtt->isConnected(); }, 8s));
        return main;
    }
    ChatView* chatViewOf(MainPageDesktop* main) const {
        // Both casts give null for a pane or view of another type, a missing one included. A test
        // thus learns from one null check that the real parts are not mounted.
        auto* pane = qobject_cast<ChatPane*>(main->chatPane());
        return pane ? qobject_cast<ChatView*>(pane->chatView()) : nullptr;
    }
    // The topic on which the agent's messages to the customer go out.
    QString outgoingTo(const QString& customer) const {
        // For a customer cust-a1 this ends in "/messages/cust-a1/outgoing". It is a different tree
        // from the inbox: the client publishes here, and the server's copies come back under the
        // inbox.
        return QStringLiteral("apps/didoduvu/outgoing/users/") + backend.account.imUserId +
               QStringLiteral("/messages/") + customer + QStringLiteral("/outgoing");
    }
    // The peer sees what goes out on the topic from now on.
    static bool watch(BrokerPeer& peer, const QString& topic) {
        // Call this before the action whose message is awaited. The short pause lets the
        // subscription take hold at the broker; a message published earlier would not be delivered
        // to the peer.
        if (!peer.connect() || !peer.subscribe(topic))
            return false;
        waitUntil([] { return false; }, 200ms);
        return true;
    }
    // Reads the texts from top to bottom as the body holds them. Rows without a message are left
    // out, and a message without text counts as an empty string, so the size is the number of
    // messages and not of rows.
    static QStringList bodyTexts(ChatView* view) {
        QStringList texts;
        for (int r = 0; r < view->body()->rows()->rowCount(); ++r)
            if (const auto& m = view->body()->rows()->messageAt(r))
                texts.append(m->text.value_or(QString()));
        return texts;
    }

    QTemporaryDir cacheFolder;
    std::unique_ptr<PageHost> host;
};

TEST_F(WholeWindowRoad, ListSelectionOpensTheConversationWithItsHistory) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    ASSERT_TRUE(list) << "the real list pane is mounted";
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }, 8s));
    // Ann One comes first because of her later timestamp. The click further down goes to row 1 and
    // expects Bob Two there.
    EXPECT_EQ(list->model()->index(0).data(ConversationListModel::NameRole).toString(), L1("Ann One"));
    EXPECT_EQ(list->model()->index(1).data(ConversationListModel::NameRole).toString(), L1("Bob Two"));

    auto* pane = qobject_cast<ChatPane*>(main->chatPane());
    ASSERT_TRUE(pane) << "the real chat pane is mounted";
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(view) << "the chat view sits in the chat pane";
    // The first row is chosen by itself; its history fills the body.
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s));
    EXPECT_EQ(bodyTexts(view),
              (QStringList{"cust-a1 says 1", "cust-a1 says 2", "cust-a1 says 3"})); // newest at the bottom

    // A click on the second row opens that conversation in the same pane.
    QAbstractItemView* rows = list->listView();
    const QRect second = rows->visualRect(list->model()->index(1));
    ASSERT_TRUE(second.isValid());
    // The click goes to the viewport, as mouse events of an item view do. It lands a quarter of
    // the row's width left of the middle: in a row 320 wide that is x = 80.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, second.center() + QPoint(-second.width() / 4, 0));
    ASSERT_TRUE(waitUntil(
        [&] { return main->selectedContact() && main->selectedContact()->recipient == L1("cust-a2"); }, 3s));
    // value(0) gives an empty string while the body has no rows, as may happen between the two
    // conversations. at(0) would stop the test there.
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).value(0) == L1("cust-a2 says 1"); }, 8s))
        << bodyTexts(view).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bodyTexts(view), (QStringList{"cust-a2 says 1", "cust-a2 says 2", "cust-a2 says 3"}));
    // The pane and its view stay the same objects and take on the new conversation. The pointer
    // taken at the start is therefore still good for the checks below.
    EXPECT_EQ(chatViewOf(main), view);
    EXPECT_EQ(view->body()->area(), ChatBody::Area::list);
    EXPECT_EQ(hub->openConversationKey(), L1("cust-a2"));

    // A customer's message on the open conversation reaches the body.
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    const QByteArray message =
        R"({"message_id":"live-1","sender":"cust-a2","sender_fullname":"Bob Two","recipient":"cust-a2",)"
        R"("text":"are you there?","timestamp":5000,"type":"text","status":150})";
    ASSERT_EQ(peer.publish(inbox() + QStringLiteral("/messages/cust-a2/clientadded"), message), 0);
    // Three messages of history fill the places 0 to 2, so the live one belongs at 3. Its time of
    // 5000 is later than the 3000 of the newest message before it.
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).value(3) == L1("are you there?"); }, 5s));
    EXPECT_EQ(bodyTexts(view).size(), 4);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("cust-a2")), 0)
        << "the open conversation is not counted";
}

TEST_F(WholeWindowRoad, ContactsSectionAndItsEditor) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitUntil([&] { return store->activeConversations().count() == 2; }, 8s));
    QTest::mouseClick(main->rail()->contactsButton(), Qt::LeftButton);
    ASSERT_EQ(main->section(), MainSection::contacts);
    auto* page = qobject_cast<ContactsPage*>(main->contactsPage());
    ASSERT_TRUE(page) << "the real contacts page is mounted";
    EXPECT_TRUE(page->isVisible());
    ASSERT_TRUE(waitUntil([&] { return page->shownRows().size() == 2; }, 3s));
    // Row 1 is Bob Two, that is cust-a2. The update path, the new name and the store's row checked
    // below all belong to this choice.
    page->select(page->shownRows().at(1));
    ASSERT_TRUE(page->detailPane());
    auto* details =
        page->detailPane()->findChild<QAbstractButton*>(QStringLiteral("desktopContactDetailsButton"));
    ASSERT_TRUE(details);
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(main->editorOpen());
    auto* drawer = qobject_cast<ContactEditorDrawer*>(main->editorDrawer());
    ASSERT_TRUE(drawer) << "the real editor drawer is mounted";
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->conversation()->recipient, L1("cust-a2"));
    // Wait for the details before typing, so that the name set below goes into a form that has
    // already been filled from the server.
    ASSERT_TRUE(waitUntil([&] { return drawer->hasDetails() && !drawer->isLoading(); }, 5s));

    drawer->nameField()->setText(QStringLiteral("Roberta Two"));
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    // The fake back end counts by pattern, not by the path itself. The actual lead id is read from
    // the params of the recorded request.
    const QString update = QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}");
    ASSERT_TRUE(waitUntil([&] { return backend.count("PUT", update) == 1; }, 5s));
    const FakeRequest put = backend.requestsTo("PUT", update).first();
    EXPECT_EQ(put.params.value(QStringLiteral("leadId")), L1("lead-cust-a2"));
    EXPECT_TRUE(put.body.contains("Roberta Two")) << put.body.toStdString();
    // Saved: the drawer goes, and the section shows the new name.
    ASSERT_TRUE(waitUntil([&] { return !main->editorOpen() && !main->editorDrawer(); }, 5s));
    EXPECT_EQ(page->detailPane()->shownName(), L1("Roberta Two"));
    // Looks at the labels themselves in addition to shownName. Hidden labels are skipped, since
    // they may hold an older text that nobody sees; the old name must not be left on any visible
    // one.
    QStringList shown;
    for (const QLabel* label : page->detailPane()->findChildren<QLabel*>())
        if (label->isVisibleTo(page))
            shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("Roberta Two"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Bob Two")));
    // The change reaches the shared store as well, so the conversation list shows the new name
    // without fetching again. The row is still at place 1, because a new name is no new message.
    EXPECT_EQ(store->activeConversations().at(1)->recipientFullname, L1("Roberta Two"));
}

TEST_F(WholeWindowRoad, SignInThroughTheLoginPageToTheProfileAndSettings) {
    MainPageDesktop* main = signInThroughTheLoginPage();
    ASSERT_TRUE(main);
    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }, 8s));

    QTest::mouseClick(main->rail()->profileButton(), Qt::LeftButton);
    ASSERT_EQ(main->section(), MainSection::profile);
    auto* profilePage = qobject_cast<DesktopProfilePage*>(main->profilePage());
    ASSERT_TRUE(profilePage) << "the real profile page is mounted";
    EXPECT_TRUE(profilePage->isVisible());
    // The name is filled in after the page is shown, so it is waited for. By the time it has come,
    // the address can be compared directly.
    EXPECT_TRUE(waitUntil([&] { return profilePage->nameLabel()->text().contains(L1("Ada")); }, 3s))
        << profilePage->nameLabel()->text().toStdString();
    EXPECT_EQ(profilePage->emailLabel()->text(), backend.account.email);

    QTest::mouseClick(main->rail()->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(main->settingsOpen());
    auto* settings = qobject_cast<DesktopSettingsPage*>(main->settingsPage());
    ASSERT_TRUE(settings) << "the real settings page is mounted";
    EXPECT_TRUE(settings->isVisible());
    // Escape closes the settings, which lie over the section and are no section of their own.
    main->handleEscape();
    EXPECT_FALSE(main->settingsOpen());
}

// A "/chat" page over the window: what arrives meanwhile for the window's conversation is
// counted; when the page goes, that conversation is open again and neither the count, nor the
// stored count, nor the badge keeps it.
TEST_F(WholeWindowRoad, BackFromAChatPageTheWindowsConversationIsReadAgain) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitUntil(
        [&] { return main->selectedContact() && main->selectedContact()->recipient == L1("cust-a1"); }, 8s));
    // The selection is made first and the open key follows. Both have to be there before the chat
    // page covers the window, or there would be nothing to come back to.
    ASSERT_TRUE(waitUntil([&] { return hub->openConversationKey() == QStringLiteral("cust-a1"); }, 5s));
    NotificationService::instance().navigateToChat(
        {{QStringLiteral("recipient"), QStringLiteral("cust-a2")}, {QStringLiteral("projectId"), kProjectA}});
    ASSERT_EQ(router->current().name, AppRouter::kChat);
    // The page's own chat controller claims the open key for cust-a2. From here on cust-a1, still
    // selected in the window underneath, is treated as not open.
    ASSERT_TRUE(waitUntil([&] { return hub->openConversationKey() == QStringLiteral("cust-a2"); }, 5s));

    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    badge->counts.clear();
    const QByteArray message = R"({"message_id":"while-away","sender":"cust-a1","recipient":"cust-a1",)"
                               R"("text":"hello?","timestamp":7000,"type":"text","status":150})";
    ASSERT_EQ(peer.publish(inbox() + QStringLiteral("/messages/cust-a1/clientadded"), message), 0);
    ASSERT_TRUE(waitUntil([&] { return hub->unreadCounts()->value(QStringLiteral("cust-a1")) == 1; }, 5s));
    // Looks at the last number and not at any number, because the same list is used again below,
    // where the badge has to end at 0 after this 1.
    ASSERT_TRUE(waitUntil([&] { return !badge->counts.isEmpty() && badge->counts.last() == 1; }, 3s));

    ASSERT_TRUE(router->pop());
    ASSERT_TRUE(waitUntil([&] { return hub->openConversationKey() == QStringLiteral("cust-a1"); }, 3s));
    // Checked without waiting: the count has to be cleared by the time the key is back, not at
    // some later moment.
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("cust-a1")), 0);
    EXPECT_TRUE(waitUntil([&] { return !badge->counts.isEmpty() && badge->counts.last() == 0; }, 3s))
        << "the badge follows the cleared count";
    // The counts are also stored for each project and read at the next start. A cleared count in
    // memory with a 1 left in storage would bring the badge back.
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA).value(QStringLiteral("cust-a1"), 0), 0)
        << "nor is it counted after a restart";
}

// "Contact details" on the chat page a banner opened: the contact editor of that conversation
// over the page, with the contact's details from the server.
TEST_F(WholeWindowRoad, ContactDetailsOnABannersChatPage) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitUntil([&] { return store->activeConversations().count() == 2; }, 8s));
    NotificationService::instance().navigateToChat(
        {{QStringLiteral("recipient"), QStringLiteral("cust-a2")}, {QStringLiteral("projectId"), kProjectA}});
    ASSERT_EQ(router->current().name, AppRouter::kChat);
    auto* page = qobject_cast<ChatPage*>(host->currentPage());
    // The banner names project A, the selected one, so the page is accepted and builds its pane. A
    // page that was refused would have nothing to look into.
    ASSERT_TRUE(page && page->accepted());
    // The search begins at the page's own pane. The window underneath can have a button of the
    // same object name, and a search from the host could find that one.
    auto* details = page->pane()->findChild<QAbstractButton*>(QStringLiteral("desktopContactDetailsButton"));
    ASSERT_TRUE(details);
    ASSERT_TRUE(waitUntil([&] { return details->isVisible(); }, 3s));
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(page->editorOpen());
    auto* drawer = qobject_cast<ContactEditorDrawer*>(page->editorDrawer());
    ASSERT_TRUE(drawer) << "the real editor drawer, over the page";
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->conversation()->recipient, L1("cust-a2"));
    ASSERT_TRUE(waitUntil([&] { return drawer->hasDetails() && !drawer->isLoading(); }, 5s));
    EXPECT_FALSE(main->editorOpen()) << "the window beneath opens nothing";
}

// A text typed in the window's composer goes out over the broker; the server's copy takes the
// clock's place and its status updates turn the ticks grey, then blue.
TEST_F(WholeWindowRoad, ATypedTextIsSentAndItsTicksFollowTheServer) {
    MainPageDesktop* main = signInThroughTheLoginPage();
    ASSERT_TRUE(main);
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s))
        << bodyTexts(view).join(QLatin1Char('|')).toStdString();
    auto* pane = qobject_cast<ChatPane*>(main->chatPane());
    // Sending is allowed only once the state of the reply window is known. Typing earlier would go
    // to a composer that is not shown yet.
    ASSERT_TRUE(waitUntil([&] { return pane->sendAllowed() && view->isComposerShown(); }, 5s))
        << "the reply window is open";
    auto* composer = qobject_cast<MessageInputBar*>(view->composer());
    ASSERT_TRUE(composer) << "the composer sits in the chat view";
    ASSERT_TRUE(composer->isVisible());

    BrokerPeer peer(env);
    const QString outgoing = outgoingTo(QStringLiteral("cust-a1"));
    ASSERT_TRUE(watch(peer, outgoing));

    // Clicks into the viewport, where a text edit takes its mouse events, so the field gets the
    // focus as it does for the agent.
    QTest::mouseClick(composer->textField()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->textField(), QStringLiteral("hello from the window"));
    QTest::keyClick(composer->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return peer.messagesOn(outgoing).size() == 1; }, 5s));
    const QJsonObject sent = QJsonDocument::fromJson(peer.messagesOn(outgoing).at(0).payload).object();
    EXPECT_EQ(sent.value(QStringLiteral("text")).toString(), L1("hello from the window"));
    EXPECT_TRUE(composer->textField()->toPlainText().isEmpty());

    MessageListView* list = view->body()->listView();
    const auto lastRow = [&] { return view->body()->rows()->rowCount() - 1; };
    // Reads the mark from the layout the delegate paints with, and settles pending layout first so
    // that the answer fits the current rows. The last row is worked out on every call because
    // messages are added in between. No layout counts as no mark.
    const auto markOfLast = [&] {
        list->settleLayout();
        const BubbleLayout* layout = list->bubbleDelegate()->layoutForRow(lastRow());
        return layout ? layout->mark : SentStatusMark::none;
    };
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).value(3) == L1("hello from the window"); }, 3s));
    // Keeps the very object of the sent message. Later checks compare pointers to prove that the
    // server's copy was merged into this row and did not add a second one.
    const MessageModelPtr shown = view->body()->rows()->messageAt(lastRow());
    EXPECT_EQ(markOfLast(), SentStatusMark::clock);

    // The server's copy, then its status updates as the server sends them (id and status only).
    const QString added = inbox() + QStringLiteral("/messages/cust-a1/clientadded");
    const QString updated = inbox() + QStringLiteral("/messages/cust-a1/clientupdated");
    // The copy comes with an id of the server's own, the agent as sender and status 1. From then
    // on the updates refer to the message by srv-w1.
    const QJsonObject copy{{"message_id", "srv-w1"},
                           {"sender", backend.account.imUserId},
                           {"recipient", "cust-a1"},
                           {"text", "hello from the window"},
                           {"type", "text"},
                           {"timestamp", 9000},
                           {"status", 1}};
    ASSERT_EQ(peer.publish(added, QJsonDocument(copy).toJson(QJsonDocument::Compact)), 0);
    ASSERT_TRUE(waitUntil([&] { return markOfLast() == SentStatusMark::greyTicks; }, 5s));
    EXPECT_EQ(view->body()->rows()->messageAt(lastRow()), shown) << "the copy takes the sent row's place";
    EXPECT_EQ(bodyTexts(view).size(), 4);
    // Publishes a status change for the message and hands back the broker client's result, 0
    // meaning that it was taken. No text is sent along, so the row has to keep the one it has.
    const auto update = [&](int status) {
        const QJsonObject o{
            {"message_id", "srv-w1"}, {"_id", "srv-w1"},          {"sender", backend.account.imUserId},
            {"recipient", "cust-a1"}, {"conversWith", "cust-a1"}, {"status", status}};
        return peer.publish(updated, QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    ASSERT_EQ(update(150), 0);
    // Going from 1 to 150 leaves the ticks grey, so waiting for the mark would prove nothing. The
    // message's status shows when the update has arrived; 250 then turns the ticks blue.
    ASSERT_TRUE(waitUntil([&] { return shown->status == 150; }, 5s));
    EXPECT_EQ(markOfLast(), SentStatusMark::greyTicks);
    ASSERT_EQ(update(250), 0);
    ASSERT_TRUE(waitUntil([&] { return markOfLast() == SentStatusMark::blueTicks; }, 5s));
    EXPECT_EQ(bodyTexts(view).size(), 4) << bodyTexts(view).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bodyTexts(view).value(3), L1("hello from the window"));

    // On screen: the read ticks are blue where the layout puts them.
    list->scrollToNewest();
    list->viewport()->repaint();
    const QImage shot = list->viewport()->grab().toImage();
    const BubbleLayout* layout = list->bubbleDelegate()->layoutForRow(lastRow());
    ASSERT_TRUE(layout);
    // The layout places the icon relative to its row, so the row's top left corner is added to get
    // viewport coordinates. An icon at y = 10 in a row that starts at 300 is looked for at 310.
    // toAlignedRect rounds outwards and so cuts nothing off.
    const QRect icon =
        layout->statusIcon.translated(list->visualRect(list->model()->index(lastRow(), 0)).topLeft())
            .toAlignedRect();
    ASSERT_TRUE(shot.rect().contains(icon)) << "the newest row is in view";
    // The picture is in device pixels and the rectangle in logical ones. With a ratio of 2, the
    // point (100, 50) is read at pixel (200, 100).
    const qreal dpr = shot.devicePixelRatio();
    int blue = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QColor c = shot.pixelColor(int(x * dpr), int(y * dpr));
            // Each colour part may be off by less than 40, because smoothed edges mix the blue
            // with the bubble behind it. Four such pixels are enough, as the ticks are thin lines.
            if (std::abs(c.red() - sent_status::kBlue.red()) < 40 &&
                std::abs(c.green() - sent_status::kBlue.green()) < 40 &&
                std::abs(c.blue() - sent_status::kBlue.blue()) < 40)
                ++blue;
        }
    EXPECT_GE(blue, 4) << "blue tick pixels in the mark's rectangle";
}

// A text the connection cannot take fails in the conversation, and its list row shows the
// exclamation mark after its preview without moving.
TEST_F(WholeWindowRoad, AFailedSendMarksItsListRow) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(list && view);
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s));
    auto* pane = qobject_cast<ChatPane*>(main->chatPane());
    ASSERT_TRUE(waitUntil([&] { return pane->sendAllowed() && view->isComposerShown(); }, 5s));
    auto* composer = qobject_cast<MessageInputBar*>(view->composer());
    ASSERT_TRUE(composer);
    // Both helpers ask the list's model by row. Asking for the recipient along with the mark shows
    // that it is still the same conversation at the top and not another row that moved there.
    const auto failedAt = [&](int row) {
        return list->model()->index(row).data(ConversationListModel::FailedSendRole).toBool();
    };
    const auto recipientAt = [&](int row) {
        return list->model()->index(row).data(ConversationListModel::RecipientRole).toString();
    };
    ASSERT_EQ(recipientAt(0), L1("cust-a1"));
    EXPECT_FALSE(failedAt(0));

    // The composer was seen to allow sending before the connection is cut, so the text gets past
    // it and fails on its way out. That is the path this test is about.
    mqtt->disconnect();
    QTest::mouseClick(composer->textField()->viewport(), Qt::LeftButton);
    QTest::keyClicks(composer->textField(), QStringLiteral("nobody takes this"));
    QTest::keyClick(composer->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            const MessageModelPtr last =
                view->body()->rows()->messageAt(view->body()->rows()->rowCount() - 1);
            return last && last->text == L1("nobody takes this") &&
                   last->status == ContactsModel::kFailedSendStatus;
        },
        3s))
        << "the text fails in the conversation";
    // The failure goes from the chat controller to the list, so it may show there a little later
    // than in the conversation.
    ASSERT_TRUE(waitUntil([&] { return failedAt(0); }, 3s)) << "and on its list row";
    EXPECT_EQ(recipientAt(0), L1("cust-a1"));
    EXPECT_FALSE(failedAt(1));
    // The failed text does not become the preview. The row still shows "hello", the last message
    // the server knows, with the mark next to it.
    EXPECT_EQ(list->model()->index(0).data(ConversationListModel::PreviewRole).toString(), L1("hello"))
        << "the row keeps its last message";

    // On screen: the mark in the danger colour where the row's layout puts it.
    QAbstractItemView* rows = list->listView();
    const QModelIndex first = list->model()->index(0);
    const QRect cell = rows->visualRect(first);
    // The layout is asked for a cell placed at the origin, so the mark comes back relative to its
    // row. That is why cell.left() and cell.top() are added again when the pixels are read.
    const QRect mark = ConversationRowDelegate::layoutFor(QRect(QPoint(), cell.size()), first).failedMark;
    ASSERT_FALSE(mark.isEmpty());
    rows->viewport()->repaint();
    const QImage shot = rows->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const QColor danger = KorvaColors::of().danger;
    int red = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x) {
            const QColor c = shot.pixelColor(int((cell.left() + x) * dpr), int((cell.top() + y) * dpr));
            if (std::abs(c.red() - danger.red()) < 30 && std::abs(c.green() - danger.green()) < 30 &&
                std::abs(c.blue() - danger.blue()) < 30)
                ++red;
        }
    // The mark is a filled circle, so it offers more pixels of the pure colour than the ticks do.
    // Hence the higher minimum of 20 and the narrower tolerance of 30.
    EXPECT_GE(red, 20) << "danger-coloured pixels in the mark's circle";
}

// With the data folder's disk full, the notice that nothing can be saved comes while the agent
// types: every key still reaches the composer and the text sent goes to the broker whole.
TEST_F(WholeWindowRoad, ATextTypedWhileTheDiskIsFullReachesTheServer) {
    // Eight mebibytes: room for the store and the cache of a normal start, and quickly filled
    // later on. Where such a disk cannot be mounted, the test reports the reason and does not run.
    SmallDisk disk(8 * 1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    // The whole data folder on the small disk: the key-value store and the message cache.
    StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(disk.path() + QStringLiteral("/store")));
    // Takes the context SetUp made and changes only the cache folder, so the chat still talks to
    // the test's broker. Store and cache must both be moved before the sign-in, which opens them.
    ChatContext chat = ChatContext::application();
    chat.cacheFolder = disk.path() + QStringLiteral("/databases");
    ChatContext::setApplicationForTesting(chat);
    const LoadingOverlayStyle saved = LoadingOverlay::style();
    LoadingOverlayStyle lasting = saved;
    lasting.displayDuration = 60s; // still on screen after the typing
    LoadingOverlay::setStyle(lasting);
    // A shared_ptr runs its deleter even when it holds null, so this object serves as a plain
    // action at the end of the scope. It also runs when an assertion leaves the test early.
    const std::shared_ptr<void> restore(nullptr, [saved](void*) { LoadingOverlay::setStyle(saved); });

    MainPageDesktop* main = signInThroughTheLoginPage();
    ASSERT_TRUE(main);
    // The window's overlay, as the root window carries it over its pages.
    auto* overlay = new LoadingOverlay(host.get());
    LoadingOverlayHost::install(overlay);
    const std::shared_ptr<void> uninstall(nullptr,
                                          [overlay](void*) { LoadingOverlayHost::uninstall(overlay); });
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s));
    auto* pane = qobject_cast<ChatPane*>(main->chatPane());
    ASSERT_TRUE(waitUntil([&] { return pane->sendAllowed() && view->isComposerShown(); }, 5s));
    auto* composer = qobject_cast<MessageInputBar*>(view->composer());
    ASSERT_TRUE(composer);
    BrokerPeer peer(env);
    const QString outgoing = outgoingTo(QStringLiteral("cust-a1"));
    ASSERT_TRUE(watch(peer, outgoing));
    // Keys sent to the window go to the widget that has the focus. The window therefore has to be
    // active and the field focused before the notice appears, as they would be for an agent in the
    // middle of writing.
    QApplication::setActiveWindow(host.get());
    QTest::mouseClick(composer->textField()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return composer->textField()->hasFocus(); }, 2s));

    // The customer writes while the disk is full: the message cannot be kept, the agent is told.
    disk.fill(0);
    // The text is 20,000 characters long so that keeping the message calls for more disk space.
    // Were it short, it might still fit into space the files already have, and no notice would
    // come.
    const QByteArray message = QJsonDocument(QJsonObject{{"message_id", "full-1"},
                                                         {"sender", "cust-a1"},
                                                         {"recipient", "cust-a1"},
                                                         {"text", QString(20000, QLatin1Char('f'))},
                                                         {"type", "text"},
                                                         {"timestamp", 5000}})
                                   .toJson(QJsonDocument::Compact);
    ASSERT_EQ(peer.publish(inbox() + QStringLiteral("/messages/cust-a1/clientadded"), message), 0);
    const QString notice = AppTranslations::tr(QStringLiteral("desktopLocalSaveFailed"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // All three are asked for because the overlay can also show loading states or other
            // toasts. Only this text tells that the failed save was reported.
            return overlay->isVisible() && overlay->mode() == LoadingOverlay::Mode::Toast &&
                   overlay->text() == notice;
        },
        8s));

    const QByteArray typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const char c : typed)
        QTest::keyClick(host->windowHandle(), c);
    // All 36 characters, in order. A single key lost to the notice makes the texts differ.
    EXPECT_EQ(composer->textField()->toPlainText(), QString::fromLatin1(typed));
    QTest::keyClick(host->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return peer.messagesOn(outgoing).size() == 1; }, 5s));
    const QJsonObject sent = QJsonDocument::fromJson(peer.messagesOn(outgoing).at(0).payload).object();
    EXPECT_EQ(sent.value(QStringLiteral("text")).toString(), QString::fromLatin1(typed));
    EXPECT_TRUE(composer->textField()->toPlainText().isEmpty());
    EXPECT_TRUE(composer->textField()->hasFocus());
    // Proves that typing and sending happened under the notice. That holds only because its
    // display time was raised to 60 seconds above.
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Toast) << "all of it while the notice showed";
    // The notice would otherwise stand for the rest of its minute. The disk is released
    // afterwards, so that what runs at the end of the test can write again.
    overlay->clear();
    disk.release();
}

// The follow-up cards of one contact on the contacts page and in its editor drawer over the
// real store: what is ticked and moved in the drawer stays when the page's cards are used next.
TEST_F(WholeWindowRoad, AFollowUpTickedInTheDrawerThenOnThePageKeepsBoth) {
    QTemporaryDir followups;
    ASSERT_TRUE(followups.isValid());
    const QString file = followups.filePath(QStringLiteral("korva-followup-v1.json"));
    FollowupLocalStore::setFilePathForTesting(file);
    installContactsFollowups();
    // The file path, the fallback reader and the source of the user id are shared by the whole
    // process. Declared after the temporary folder, this object runs first, so the store lets go
    // of the file before the folder is deleted.
    struct RestoreFollowups {
        ~RestoreFollowups() {
            FollowupLocalStore::setFilePathForTesting({});
            FollowupLocalStore::setFallbackReader({});
            FollowupIdentity::setUserIdSource({});
        }
    } restoreFollowups;

    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitUntil([&] { return store->activeConversations().count() == 2; }, 8s));
    QTest::mouseClick(main->rail()->contactsButton(), Qt::LeftButton);
    auto* page = qobject_cast<ContactsPage*>(main->contactsPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->shownRows().size() == 2; }, 3s));
    page->select(page->shownRows().at(1));
    FollowupTodoCard* pageTodo = page->detailPane()->todoCard();
    FollowupTimelineCard* pageStage = page->detailPane()->timelineCard();
    ASSERT_TRUE(pageTodo && pageStage);
    // Both cards read the store on their own. A click before they have finished would meet a card
    // that does not know its state yet.
    ASSERT_TRUE(waitUntil([&] { return !pageTodo->isLoading() && !pageStage->isLoading(); }, 5s));
    ASSERT_TRUE(pageTodo->acceptsTaps()) << "the agent has a follow-up identity";

    auto* details =
        page->detailPane()->findChild<QAbstractButton*>(QStringLiteral("desktopContactDetailsButton"));
    ASSERT_TRUE(details);
    QTest::mouseClick(details, Qt::LeftButton);
    auto* drawer = qobject_cast<ContactEditorDrawer*>(main->editorDrawer());
    ASSERT_TRUE(drawer);
    FollowupTodoCard* drawerTodo = drawer->todoCard();
    FollowupTimelineCard* drawerStage = drawer->timelineCard();
    ASSERT_TRUE(waitUntil([&] { return !drawerTodo->isLoading() && !drawerStage->isLoading(); }, 5s));
    QTest::mouseClick(drawerTodo->rowButton(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !drawerTodo->isSaving(); }, 5s));
    // A move is complete when the card shows the stage, the save is done and the animation drivers
    // have stopped. Waiting for the stage alone could let the next snap begin during the save.
    const auto moved = [](FollowupTimelineCard* card, int stage) {
        return waitUntil(
            [&] { return card->stage() == stage && !card->isSaving() && !card->driversRunning(); }, 5s);
    };
    // The stages are taken one at a time, 1 and then 2, each stored before the next. The page's
    // card underneath has read neither of them so far.
    drawerStage->snapTo(1);
    ASSERT_TRUE(moved(drawerStage, 1));
    drawerStage->snapTo(2);
    ASSERT_TRUE(moved(drawerStage, 2));
    // The cards store each change as it is made, so cancelling the drawer drops the edits of its
    // form but not the tick or the stage.
    QTest::mouseClick(drawer->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !main->editorOpen() && !main->editorDrawer(); }, 5s));

    // The page's cards show what the drawer stored, and the next tick there keeps it.
    EXPECT_TRUE(
        waitUntil([&] { return pageTodo->doneKeys() == QStringList{QStringLiteral("followupTodo1")}; }, 5s))
        << pageTodo->doneKeys().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(moved(pageStage, 2)) << pageStage->stage();
    QTest::mouseClick(pageTodo->rowButton(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pageTodo->isSaving(); }, 5s));
    // The tick made in the drawer comes first and the one made on the page second. A page card
    // writing back its old, empty list would leave followupTodo2 alone.
    const QStringList both{QStringLiteral("followupTodo1"), QStringLiteral("followupTodo2")};
    EXPECT_EQ(pageTodo->doneKeys(), both);
    pageStage->snapTo(1); // a card that kept what it read first would ask for Trial
    // The card knows it stands at 2 and does not go back to 1. One still at its first reading
    // would take 1 as a step forward.
    EXPECT_TRUE(moved(pageStage, 2)) << pageStage->stage();

    const OrderedJson content = FollowupFile::load(file);
    // Two entries for one contact: the list of ticks and the stage. Drawer and page must build the
    // same keys; if they differed, each would leave entries of its own and there would be more
    // than two.
    ASSERT_EQ(content.keys().size(), 2) << content.toJsonText().toStdString();
    // The keys come in the order they were written. The tick was stored before the stage, so it is
    // the first.
    const QString todoKey = content.keys().at(0);
    const QString stageKey = content.keys().at(1);
    EXPECT_TRUE(todoKey.startsWith(QLatin1String("todo_"))) << todoKey.toStdString();
    EXPECT_EQ(content.find(todoKey)->toJsonText().toStdString(), R"(["followupTodo1","followupTodo2"])");
    EXPECT_EQ(content.find(stageKey)->toJsonText().toStdString(), "2");
}

// ---- Re-choosing the project and switching the language, on the whole window ----

// The project already shown, chosen again in the popover: the open conversation stays whole
// (its history, the AI-hosting banner and the header's AI dot, its open key) and nothing of
// the hub is cleared beneath it.
TEST_F(WholeWindowRoad, ReChoosingTheCurrentProjectKeepsTheOpenConversationWhole) {
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    auto* pane = qobject_cast<ChatPane*>(main->chatPane());
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(pane && view);
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s));
    ASSERT_TRUE(waitUntil([&] { return hub->openConversationKey() == QStringLiteral("cust-a1"); }, 5s));
    QWidget* dot = pane->findChild<QWidget*>(QStringLiteral("desktop_chat_ai_dot"));
    ASSERT_TRUE(dot);
    ASSERT_TRUE(waitUntil([&] { return dot->isVisible(); }, 5s)) << "the AI hosting state is known";
    auto* banner = pane->findChild<AiHostBanner*>();
    ASSERT_TRUE(banner);
    const QString bannerTitle = banner->titleLabel()->text();
    const QString unavailable = AppTranslations::tr(QStringLiteral("desktopAiHostUnavailable"));
    // Makes the later comparison worth something: if the title were the unavailable text already,
    // finding it unchanged would not show that the banner had survived.
    ASSERT_NE(bannerTitle, unavailable);
    // The start's fetch (and the first connection's catch-up, when that connection took after
    // the list was asked for) are in before the choice.
    ASSERT_TRUE(waitUntil(
        [&] {
            return store->isStarted() && hub->isLiveConnected() &&
                   backend.count("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations")) >= 1;
        },
        5s));
    // Anything still being fetched from the start would raise the counter noted below and look
    // like a refetch caused by the choice.
    waitUntil([] { return false; }, 300ms);
    // Set by hand as a trace. A real switch clears the counts, so the 2 still being there
    // afterwards shows that the hub was left alone. It belongs to cust-a2, which is not open, so
    // reading cannot clear it either.
    hub->unreadCounts()->replace({{QStringLiteral("cust-a2"), 2}});
    const int listFetches =
        backend.count("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations"));

    auto* list = qobject_cast<ConversationListPane*>(main->listPane());
    ASSERT_TRUE(list);
    auto* projectButton = list->findChild<QAbstractButton*>(QStringLiteral("desktop_project_button"));
    ASSERT_TRUE(projectButton);
    QTest::mouseClick(projectButton, Qt::LeftButton);
    ASSERT_TRUE(main->popover());
    const auto rows = main->popover()->rows();
    ASSERT_EQ(rows.size(), 2);
    // Row 0 must be the project on screen. A click on any other row would be a real switch, and
    // the test would check the wrong thing.
    ASSERT_TRUE(rows.at(0)->isSelectedRow()) << "project A is the current one";
    QTest::mouseClick(rows.at(0), Qt::LeftButton);
    waitUntil([] { return false; }, 500ms); // what a switch would have set going
    EXPECT_FALSE(main->popoverOpen());
    EXPECT_EQ(main->selectedContact()->recipient, L1("cust-a1"));
    EXPECT_EQ(hub->openConversationKey(), QStringLiteral("cust-a1"));
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("cust-a2")), 2);
    EXPECT_TRUE(dot->isVisible()) << "the header's AI dot";
    EXPECT_EQ(banner->titleLabel()->text(), bannerTitle);
    EXPECT_NE(banner->descriptionLabel()->text(), unavailable);
    EXPECT_EQ(bodyTexts(view).size(), 3);
    // The choice must not send a single further request for the list. The half second above gave
    // one the time to appear.
    EXPECT_EQ(backend.count("GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations")),
              listFetches);
}

// Every text a widget offers (its text, title, placeholder, window title, tooltip and names for
// assistive tools, and the rows of the lists it shows), with the widget that offers it.
QList<std::pair<QString, QString>> walkedWindowTexts(const QList<QWidget*>& roots) {
    QList<std::pair<QString, QString>> texts;
    QList<QWidget*> all;
    for (QWidget* root : roots) {
        all.append(root);
        // findChildren returns the descendants without the widget it is called on, so the root is
        // added separately. Its window title and tooltip are texts too.
        all.append(root->findChildren<QWidget*>());
    }
    for (QWidget* w : all) {
        const QString where =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
        // Blank texts are dropped. The same text may be listed several times for one widget, as
        // text and as accessible name for instance, which does no harm: callers count matches or
        // expect none.
        const auto add = [&texts, &where](const QString& t) {
            if (!t.trimmed().isEmpty())
                texts.append({t, where});
        };
        for (const char* name : {"text", "title", "placeholderText", "windowTitle"}) {
            const int at = w->metaObject()->indexOfProperty(name);
            // Properties are looked up by name, so any class that declares one is covered without
            // a cast of its own. The type is checked because a class is free to use such a name
            // for something that is not a string.
            if (at >= 0 && w->metaObject()->property(at).metaType().id() == QMetaType::QString)
                add(w->metaObject()->property(at).read(w).toString());
        }
        if (auto* label = qobject_cast<ElidedTextLabel*>(w))
            add(label->text());
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        if (auto* items = qobject_cast<QAbstractItemView*>(w); items && items->model()) {
            QAbstractItemModel* model = items->model();
            // Rows are painted by delegates and have no widgets of their own, so their texts are
            // read from the model. Qt::UserRole is 256, which makes the roles asked for 0 to 295;
            // values that are not strings are passed over.
            for (int r = 0; r < model->rowCount(); ++r)
                for (int role = 0; role < Qt::UserRole + 40; ++role)
                    if (const QVariant v = model->index(r, 0).data(role);
                        v.metaType().id() == QMetaType::QString)
                        add(v.toString());
        }
    }
    return texts;
}

// A language switch with every page and pane mounted (the rail with a tooltip standing, the
// list, the chat pane with its view, the editor drawer; beside the window the contacts and
// profile sections, both views of the settings and the project popover) leaves no text of
// the language before it.
TEST_F(WholeWindowRoad, ALanguageSwitchLeavesNoTextOfTheOldLanguage) {
    // The language belongs to the whole process. It is put back even when an assertion ends the
    // test early, as other tests compare English texts.
    struct RestoreLanguage {
        ~RestoreLanguage() { AppTranslations::setCurrentTag(QStringLiteral("en_US")); }
    } restore;
    AppTranslations::setCurrentTag(QStringLiteral("en_US"));
    MainPageDesktop* main = openWindow();
    ASSERT_TRUE(main);
    ChatView* view = chatViewOf(main);
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return bodyTexts(view).size() == 3; }, 8s));
    main->openEditor();
    ASSERT_TRUE(main->editorDrawer());
    RailButton* support = main->rail()->supportButton();
    // No pointer moves in the test, so the button is sent an enter event directly. The tooltip has
    // to stay up through the switch, because it is a separate widget that could keep its old text.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), support->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(support, &enter);
    ASSERT_TRUE(waitUntil([&] { return support->tooltip() != nullptr; }, 2s));

    // The sections and overlays the window shows one at a time, mounted beside it at once.
    const auto& parts = MainWindowParts::instance();
    // A plain widget on the stack that owns the extra pages as its children. It comes from the
    // same factories the window uses, so these are the real pages, and they all go when the test
    // body ends.
    QWidget beside;
    beside.resize(1200, 800);
    auto* contacts = parts.makeContactsPage(
        ContactsPageArgs{[](const ContactsModelPtr&) {}, [](const ContactsModelPtr&) {}}, &beside);
    auto* profilePage = parts.makeProfilePage(&beside);
    auto* settingsHome = parts.makeSettingsPage(SettingsPageArgs{[] {}, [](const QRect&) {}}, &beside);
    auto* settingsTranslate = qobject_cast<DesktopSettingsPage*>(
        parts.makeSettingsPage(SettingsPageArgs{[] {}, [](const QRect&) {}}, &beside));
    ASSERT_TRUE(settingsTranslate);
    // The settings have two views and show one at a time. Two pages are made so that both views
    // are on screen during the switch.
    settingsTranslate->showTranslateView(true);
    auto* popover = new DesktopProjectPopover(&beside);
    popover->setProjects(projects->projectValues(), kProjectA);
    int x = 0;
    for (QWidget* part : {contacts, profilePage, settingsHome, static_cast<QWidget*>(settingsTranslate),
                          static_cast<QWidget*>(popover)}) {
        // Each part is moved 100 to the right of the one before. The fifth starts at 400 and ends
        // at 1100, inside the width of 1200, so all of them lie within the widget.
        part->setGeometry(x, 0, 700, 760);
        x += 100;
    }
    beside.show();
    QCoreApplication::processEvents();

    // The en_US texts that read otherwise in French and that no French text shares.
    QSet<QString> french;
    for (const QString& key : AppTranslations::keys(QStringLiteral("fr_FR")))
        french.insert(AppTranslations::lookup(QStringLiteral("fr_FR"), key).value_or(QString()));
    // Words that read the same in both languages are left out, since finding one after the switch
    // would say nothing. What remains are texts that can only come from the English table.
    QSet<QString> englishOnly;
    for (const QString& key : AppTranslations::keys(QStringLiteral("en_US"))) {
        const QString en = AppTranslations::lookup(QStringLiteral("en_US"), key).value_or(QString());
        if (!en.isEmpty() && !french.contains(en))
            englishOnly.insert(en);
    }
    const QList<QWidget*> roots{host.get(), &beside};
    int englishBefore = 0;
    for (const auto& [t, where] : walkedWindowTexts(roots))
        englishBefore += englishOnly.contains(t) ? 1 : 0;
    // Guards the final check against passing for the wrong reason: a walk that found no texts
    // would also find no English ones afterwards.
    ASSERT_GE(englishBefore, 40) << "the walk sees the interface's texts";

    // Goes through the app's own switch and not through setCurrentTag, because the mounted widgets
    // have to be told to read their texts anew.
    runTask(AppLanguageSwitch::apply(QStringLiteral("fr_FR")), 2s);
    QCoreApplication::processEvents();
    QStringList left;
    // The same walk over the same roots as before. Each hit is listed with class and object name,
    // so a failure points to the widget that kept its old text.
    for (const auto& [t, where] : walkedWindowTexts(roots))
        if (englishOnly.contains(t))
            left.append(t + QStringLiteral(" (") + where + QLatin1Char(')'));
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(" | ")).toStdString();
    // The tooltip must still be standing and carry the French text. Had the switch simply closed
    // it, the walk above would have found nothing wrong.
    ASSERT_NE(support->tooltip(), nullptr);
    EXPECT_EQ(support->tooltip()->text(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("whatsappSupport")));
    EXPECT_EQ(main->rail()->chatsButton()->accessibleName(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("tabChats")));
}

} // namespace
} // namespace korva
