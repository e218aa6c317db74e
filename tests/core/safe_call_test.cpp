#include "core/business_exception.h"
#include "core/exception_handler_mixin.h"
#include "core/network_exception.h"
#include "support/api_fakes.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include "l10n/app_translations.h"
#include "network/api_provider.h"
#include "network/targets.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace korva;
using namespace korva::test;

namespace {

class SafeCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadingIndicator::setInstance(overlay);
        SessionGuardHook::setInstance(guard);
    }
    void TearDown() override {
        LoadingIndicator::setInstance(nullptr);
        SessionGuardHook::setInstance(nullptr);
    }
    std::shared_ptr<RecordingIndicator> overlay = std::make_shared<RecordingIndicator>();
    std::shared_ptr<RecordingSessionGuard> guard = std::make_shared<RecordingSessionGuard>();
};

QCoro::Task<int> failWith(std::function<void()> thrower) {
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    co_await nothing();
    thrower();
    co_return 1;
}

QCoro::Task<ApiResponse> fetchDetail(ApiProvider* api, QString requestId) {
    co_return co_await api->request(ConversationDetailTarget(QStringLiteral("p1"), requestId));
}

// A controller using the mixin as the product's controllers will.
class Controller : public ExceptionHandlerMixin {
public:
    QCoro::Task<std::optional<int>> load(std::function<void()> thrower, bool showError) {
        const auto action = [thrower]() { return failWith(thrower); };
        auto result = co_await safeCall(action, std::nullopt, showError);
        co_return result;
    }
};

} // namespace

// Each failure class is handled its own way: the guard for the two session-ending ones (with
// notify = showError), a toast with the message for other business failures, the translated
// key for network failures, a log line and "networkError" for anything else.
TEST_F(SafeCallTest, FailuresByClass) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        QList<int> guardCodes;
        QStringList toasts;
        bool logged;
    };
    const QList<Case> cases = {
        {"device", [] { throw DeviceConflictException(); }, {301}, {}, false},
        {"expired", [] { throw TokenExpiredException(QStringLiteral("x")); }, {401}, {}, false},
        {"server-text",
         [] { throw ServerException(500, QStringLiteral("Project data is null")); },
         {},
         {"Project data is null"},
         false},
        {"server-key", [] { throw ServerException(500); }, {}, {"error_server"}, false},
        {"forbidden", [] { throw ForbiddenException(); }, {}, {"error_forbidden"}, false},
        {"auth", [] { throw AuthenticationException(3011); }, {}, {"invalid_credentials"}, false},
        {"network", [] { throw NetworkException::overallTimeout(); }, {}, {"network_timeout"}, false},
        {"plain", [] { throw std::runtime_error("bad cast"); }, {}, {"networkError"}, true},
        {"non-std", [] { throw 42; }, {}, {"networkError"}, true},
    };
    Controller controller;
    for (bool showError : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (showError ? " shown" : " silent"));
            overlay->events.clear();
            guard->calls.clear();
            LogCapture logs;
            EXPECT_FALSE(runTask(controller.load(c.thrower, showError)).has_value());
            EXPECT_EQ(guard->codes(), c.guardCodes);
            for (const auto& call : guard->calls)
                EXPECT_EQ(call.second, showError);
            QStringList shown; // a key shows as its translation; a server's text as it came
            for (const QString& t : c.toasts)
                shown << AppTranslations::tr(t);
            EXPECT_EQ(overlay->toasts(), showError ? shown : QStringList());
            EXPECT_EQ(overlay->events.last(), QStringLiteral("dismiss"));
            EXPECT_EQ(logs.records().size(), c.logged ? 1 : 0);
            if (c.logged) {
                EXPECT_TRUE(logs.records().first().text.startsWith(
                    QStringLiteral("❌ ExceptionHandler: Unknown exception: ")));
            }
        }
    }
}

// A path id the client refuses to send shows a translated text, never the developer's
// description, which goes to the log; through the real client, before anything is sent.
TEST_F(SafeCallTest, RefusedPathIdShowsTranslatedText) {
    ApiProvider::Options options;
    options.baseUrl = QStringLiteral("https://127.0.0.1:9");
    auto tokens = std::make_shared<MemoryTokenStorage>();
    tokens->authToken = QStringLiteral("JWT t");
    tokens->imToken = QStringLiteral("im-t");
    const auto api = ApiProvider::create(tokens, {}, guard, options);
    const QList<QPair<QString, QString>> cases = {
        {QString(), QStringLiteral("empty path parameter")},
        {QStringLiteral(".."), QStringLiteral("dot path parameter")},
        {QStringLiteral("a\x01"), QStringLiteral("control character")}};
    for (const auto& [id, problem] : cases) {
        SCOPED_TRACE(problem.toStdString());
        overlay->events.clear();
        LogCapture logs;
        // Trivial captures only: g++ 12 destroys a coroutine argument's non-trivial captures twice.
        const auto result =
            runTask(runSafeCall([raw = api.get(), key = &id] { return fetchDetail(raw, *key); }));
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(overlay->toasts(), QStringList{AppTranslations::tr(QStringLiteral("error_server"))});
        for (const QString& toast : overlay->toasts())
            EXPECT_FALSE(toast.contains(QLatin1String("path parameter")));
        ASSERT_EQ(logs.records().size(), 1);
        EXPECT_TRUE(logs.records().first().error.value_or(QString()).startsWith(problem));
        EXPECT_TRUE(guard->calls.isEmpty());
    }
}

// The loading text is shown while the action runs; success dismisses and gives the result;
// the overlay is dismissed even when this call did not show it.
TEST_F(SafeCallTest, OverlayAndResult) {
    auto value =
        runTask(runSafeCall([]() -> QCoro::Task<int> { co_return 7; }, QStringLiteral("login_loading")));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(overlay->events, (QStringList{"show:login_loading", "dismiss"}));

    overlay->events.clear();
    EXPECT_TRUE(runTask(runSafeCall([]() -> QCoro::Task<void> { co_return; })));
    EXPECT_EQ(overlay->events, QStringList{"dismiss"});
    EXPECT_FALSE(runTask(runSafeCall([]() -> QCoro::Task<void> {
        throw ServerException(1);
        co_return;
    })));
}

// A failure inside the handling (the guard) reaches the caller, and the overlay still goes.
TEST_F(SafeCallTest, FailureOfTheHandlingPassesOn) {
    guard->onInvalidate = [] { throw std::logic_error("guard broke"); };
    EXPECT_THROW(runTask(runSafeCall([]() { return failWith([] { throw TokenExpiredException(); }); },
                                     QStringLiteral("busy"))),
                 std::logic_error);
    EXPECT_EQ(overlay->events, (QStringList{"show:busy", "dismiss"}));
}
