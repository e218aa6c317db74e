/*
 * Exercises the notification service through its one process-wide instance: taps routed through
 * the application's route table, a logout sent over a platform channel, and banners handed to a
 * presenter. Results are read back from the router's stack, from the calls and log records a fake
 * handler produces, or from what a recording presenter kept. The service, the stored token, the
 * current router and the channel handler are shared state, so a value set by one test stays for
 * the next unless it is reset.
 */
#include "live/notification_service.h"

#include "app/app_router.h"
#include "app/router_notification_navigator.h"
#include "live/platform_channel.h"
#include "storage/storage_service.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korva {
namespace {

// Only the recipient is filled in. The tests tell rows apart by pointer, so two rows with the same
// recipient are still distinct.
ContactsModelPtr row(const QString& recipient) {
    return ContactsModel::fromJson(QJsonObject{{QStringLiteral("recipient"), recipient}});
}

// A banner tap with the application's real route table on a signed-in store.
class BannerTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        StorageService::setBoxForTesting(nullptr);
        StorageService::saveToken(QStringLiteral("JWT login-1"));
        // Two rows share "conv-b" on purpose: the case that taps it expects index 1, so a look-up
        // that returned the later duplicate would fail.
        rows = {row(QStringLiteral("conv-a")), row(QStringLiteral("conv-b")), row(QStringLiteral("conv-b"))};
        useFinder(Finder::rows);
        installNotificationNavigator();
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kMain);
        // The id of this entry is the baseline by which outcome() knows whether the main window
        // was replaced.
        mainEntry = router->current().id;
    }
    // The finder captures the fixture, so it has to be dropped before the fixture goes. Deferred
    // deletions normally wait for an event loop; sending them by hand here keeps them from running
    // into a later test.
    void TearDown() override {
        NotificationService::instance().setConversationFinder({});
        router.reset();
        DependencyRegistry::instance().clear();
        StorageService::setBoxForTesting(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // "chat <projectId>" with the row's address checked, "fresh main", or "unchanged".
    QString outcome(const ContactsModelPtr& expectedRow) const {
        const auto& stack = router->stack();
        if (stack.size() == 2 && stack[0].id == mainEntry && stack[1].name == AppRouter::kChat) {
            const QVariantMap& args = stack[1].arguments;
            // The chat route must get exactly two arguments, and the contact must be the very row
            // expected, not an equal copy.
            if (args.size() != 2 ||
                args.value(QStringLiteral("contact")).value<ContactsModelPtr>() != expectedRow)
                return QStringLiteral("chat with wrong arguments");
            return QStringLiteral("chat ") + args.value(QStringLiteral("projectId")).toString();
        }
        // Both results show one main entry with the same name; only the entry id separates a main
        // window left alone from a newly opened one.
        if (stack.size() == 1 && stack[0].name == AppRouter::kMain)
            return stack[0].id == mainEntry ? QStringLiteral("unchanged") : QStringLiteral("fresh main");
        return QStringLiteral("other");
    }

    // "none" leaves the service with an empty function, while "throwing" gives it one that fails
    // when called, so a missing look-up and a failing one are tested apart.
    enum class Finder { rows, throwing, none };
    void useFinder(Finder kind) {
        auto& service = NotificationService::instance();
        if (kind == Finder::none)
            service.setConversationFinder({});
        else if (kind == Finder::throwing)
            service.setConversationFinder(
                [](const QString&) -> ContactsModelPtr { throw std::runtime_error("no list store"); });
        else
            service.setConversationFinder([this](const QString& recipient) -> ContactsModelPtr {
                // The rows are read through the captured fixture at each call, so the finder sees
                // the list as it is at the tap.
                for (const auto& r : rows)
                    if (r->recipient == recipient)
                        return r; // the first match
                return nullptr;
            });
    }

    QList<ContactsModelPtr> rows;
    std::unique_ptr<Router> router;
    RouteEntryId mainEntry = 0;
};

// The tapped conversation opens on "/chat" when it is in the active list, else a fresh main
// window comes; signed out, nothing moves.
TEST_F(BannerTapTest, RoutesByDataAndActiveList) {
    const QString pid = QStringLiteral("5f0c0ffee0000000000000b2");
    // Held as a variant map here; the "attributes as JSON" case passes a QJsonObject instead, so
    // both shapes must yield the project id.
    const QVariantMap attrs{{QStringLiteral("projectId"), QStringLiteral("from-attributes")}};
    const struct {
        const char* name;
        QVariantMap data;
        // No value removes the stored token, while an empty QString is saved as a token; both must
        // count as signed out.
        std::optional<QString> token; // none: signed out
        Finder finder;
        int expectedRow; // index into rows, or -1
        QString expected;
    } cases[] = {
        {"own project id",
         {{"recipient", "conv-b"}, {"projectId", pid}},
         "JWT t",
         Finder::rows,
         1,
         "chat " + pid},
        {"project id in attributes",
         {{"recipient", "conv-a"}, {"attributes", attrs}},
         "JWT t",
         Finder::rows,
         0,
         "chat from-attributes"},
        {"own id wins over attributes",
         {{"recipient", "conv-a"}, {"projectId", pid}, {"attributes", attrs}},
         "JWT t",
         Finder::rows,
         0,
         "chat " + pid},
        {"attributes as JSON",
         {{"recipient", "conv-a"},
          {"attributes", QJsonObject{{QStringLiteral("projectId"), QStringLiteral("j")}}}},
         "JWT t",
         Finder::rows,
         0,
         "chat j"},
        {"not in the active list",
         {{"recipient", "conv-z"}, {"projectId", pid}},
         "JWT t",
         Finder::rows,
         -1,
         "fresh main"},
        {"no project id", {{"recipient", "conv-a"}}, "JWT t", Finder::rows, -1, "fresh main"},
        {"no recipient", {{"projectId", pid}}, "JWT t", Finder::rows, -1, "fresh main"},
        {"recipient not a text",
         {{"recipient", 42}, {"projectId", pid}},
         "JWT t",
         Finder::rows,
         -1,
         "fresh main"},
        {"list store look-up fails",
         {{"recipient", "conv-a"}, {"projectId", pid}},
         "JWT t",
         Finder::throwing,
         -1,
         "fresh main"},
        {"no list store",
         {{"recipient", "conv-a"}, {"projectId", pid}},
         "JWT t",
         Finder::none,
         -1,
         "fresh main"},
        {"signed out",
         {{"recipient", "conv-a"}, {"projectId", pid}},
         std::nullopt,
         Finder::rows,
         -1,
         "unchanged"},
        {"empty token",
         {{"recipient", "conv-a"}, {"projectId", pid}},
         QString(),
         Finder::rows,
         -1,
         "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left a chat or a fresh main window, so each case starts from a
        // new single entry and its id is read again. With a stale id, "unchanged" would be
        // reported as "fresh main".
        router->replaceAll(AppRouter::kMain);
        mainEntry = router->current().id;
        if (c.token)
            StorageService::saveToken(*c.token);
        else
            StorageService::removeToken();
        useFinder(c.finder);
        // The stack is checked straight after this call with no event loop turn between, so the
        // navigation has to be done by the time it returns.
        NotificationService::instance().navigateToChat(c.data);
        EXPECT_EQ(outcome(c.expectedRow >= 0 ? rows[c.expectedRow] : nullptr), c.expected);
    }
}

// The handler set in the test captures that test's locals by reference; removing it here also
// covers an early return from a failed assertion.
class NotificationsChannelTest : public ::testing::Test {
protected:
    void TearDown() override { PlatformChannel::setMethodCallHandler(NotificationService::kChannel, {}); }
};

// At logout the platform is asked to clear every notification, after the caller's current
// step; a platform without the handler is no error, a platform error is logged with its code.
TEST_F(NotificationsChannelTest, ClearAllAtLogout) {
    auto& service = NotificationService::instance();
    QStringList calls;
    // Captured by reference, so changing it alters the handler's next answer without registering
    // it again.
    int mode = 0; // 0 answer, 1 platform error, 2 other failure
    PlatformChannel::setMethodCallHandler(
        NotificationService::kChannel, [&](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
            // Recorded before any throw, so failed calls count too. An unexpected argument would
            // change the text and break the comparison with "clearAll".
            calls.append(method + (arguments.isValid() ? QStringLiteral(" with arguments") : QString()));
            if (mode == 1)
                throw PlatformException(QStringLiteral("E_DENIED"), QStringLiteral("no permission"));
            if (mode == 2)
                throw std::runtime_error("channel broke");
            // This makes the lambda a coroutine, so the exceptions above travel in the returned
            // task and surface when it is awaited, not at the call.
            co_return QVariant();
        });

    test::LogCapture logs;
    test::runTask(service.init());
    EXPECT_TRUE(service.isInitialised());
    // The task is kept instead of run at once, so the next check can show that the platform has
    // not been called yet.
    auto reset = service.resetForLogout();
    EXPECT_TRUE(calls.isEmpty()) << "runs in a later task";
    test::runTask(std::move(reset));
    EXPECT_EQ(calls, QStringList{QStringLiteral("clearAll")});
    EXPECT_FALSE(service.isInitialised());
    EXPECT_TRUE(logs.records().isEmpty());

    mode = 1;
    // The service was not initialised again after the first logout, yet the platform is still
    // asked. The run must also end without throwing, since a platform error is only logged.
    test::runTask(service.resetForLogout());
    ASSERT_EQ(logs.records().size(), 1);
    EXPECT_EQ(logs.records()[0].text,
              QStringLiteral("❌ FCM: logout_notifications result=failed code=E_DENIED"));

    mode = 2;
    // A failure that is not a PlatformException is passed on to the caller.
    EXPECT_THROW(test::runTask(service.resetForLogout()), std::runtime_error);

    logs.clear();
    // An empty handler stands for a platform that does not implement the channel.
    PlatformChannel::setMethodCallHandler(NotificationService::kChannel, {});
    test::runTask(service.init());
    test::runTask(service.resetForLogout());
    EXPECT_FALSE(service.isInitialised());
    EXPECT_TRUE(logs.records().isEmpty());
    // One call for each of the modes 0, 1 and 2; the last logout had no handler to record it.
    EXPECT_EQ(calls.size(), 3);
}

// Stands in for the screen: it keeps each banner as "title | body", counts dismissals and holds
// only the latest tap action, which it never runs itself.
class RecordingPresenter : public BannerPresenter {
public:
    QStringList shown;
    std::function<void()> tap;
    int dismissals = 0;
    void show(const QString& title, const QString& body, std::function<void()> onTap) override {
        shown.append(title + QStringLiteral(" | ") + body);
        tap = std::move(onTap);
    }
    void dismiss() override { ++dismissals; }
};

// The banner goes to the bound presenter with its tap action; without a presenter, before
// any route is shown, or while signed out, nothing is shown.
TEST(BannerRaise, GoesToThePresenterOnceARouteIsShown) {
    auto& service = NotificationService::instance();
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(QStringLiteral("JWT login-1"));
    int tapped = 0;
    // Shared ownership lets the test read the presenter after the service has been unbound from
    // it.
    auto presenter = std::make_shared<RecordingPresenter>();
    Router router(AppRouter::routes());
    Router::setInstance(&router);
    installNotificationNavigator();
    service.setBannerPresenter(presenter);
    // The router exists but has no entry yet, so this banner must be dropped, and it must not turn
    // up once the main route is shown.
    service.showBanner(QStringLiteral("Early"), QStringLiteral("no route yet"), [&] { ++tapped; });
    router.replaceAll(AppRouter::kMain);
    // The markup and the non-ASCII text must reach the presenter unchanged.
    service.showBanner(QStringLiteral("<b>Ana</b>"), QStringLiteral("[图片]"), [&] { ++tapped; });
    StorageService::removeToken();
    service.showBanner(QStringLiteral("Ana"), QStringLiteral("signed out"), [&] { ++tapped; });
    // Signing in again leaves the missing presenter as the only reason for the next banner not to
    // show.
    StorageService::saveToken(QStringLiteral("JWT login-1"));
    service.setBannerPresenter(nullptr);
    service.showBanner(QStringLiteral("Ana"), QStringLiteral("unbound"), [&] { ++tapped; });
    // The router is a local, so it is unregistered before it is destroyed.
    Router::setInstance(nullptr);

    EXPECT_EQ(presenter->shown, QStringList{QStringLiteral("<b>Ana</b> | [图片]")});
    ASSERT_TRUE(presenter->tap);
    presenter->tap();
    // All four banners carry an action on the same counter, so a total of one also proves that
    // showing or dropping a banner runs no action.
    EXPECT_EQ(tapped, 1);
    StorageService::setBoxForTesting(nullptr);
}

// A session that ends takes its banner off the screen and raises none until the next one
// starts, though its login token is still stored meanwhile.
TEST(BannerRaise, NoneFromTheEndOfASessionToTheNextStart) {
    auto& service = NotificationService::instance();
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(QStringLiteral("JWT login-1"));
    auto presenter = std::make_shared<RecordingPresenter>();
    Router router(AppRouter::routes());
    Router::setInstance(&router);
    installNotificationNavigator();
    router.replaceAll(AppRouter::kMain);
    service.setBannerPresenter(presenter);
    service.showBanner(QStringLiteral("Ana"), QStringLiteral("before"), {});
    service.endSession();
    EXPECT_EQ(presenter->dismissals, 1);
    // Token, route and presenter are the same as for the first banner, so only the ended session
    // can hold this one back.
    service.showBanner(QStringLiteral("Ana"), QStringLiteral("while it ends"), {});
    test::runTask(service.init());
    service.showBanner(QStringLiteral("Ana"), QStringLiteral("next session"), {});
    // The banner raised in between is lost, not queued: starting the next session does not bring
    // it back.
    EXPECT_EQ(presenter->shown,
              (QStringList{QStringLiteral("Ana | before"), QStringLiteral("Ana | next session")}));
    service.setBannerPresenter(nullptr);
    Router::setInstance(nullptr);
    StorageService::setBoxForTesting(nullptr);
}

} // namespace
} // namespace korva
