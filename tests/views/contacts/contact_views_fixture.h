/*
 * Gives each test a fake back end and connects the real token storage, API client and conversation
 * service to it through the dependency registry. SetUp prepares the environment and storage,
 * starts the back end, and only then registers the providers, which need its address. Tests script
 * replies, build rows, run the event loop through waitUntil and read back the recorded requests.
 * TearDown lets late answers land before it takes the registry apart.
 */
#pragma once

// The contacts views against the fake back end: the real API client and conversation
// service over TLS on 127.0.0.1, registered as the application registers them.
#include "app/key_value_token_storage.h"
#include "business/conversation_service.h"
#include "business/followup_local_store.h"
#include "framework/app_dependencies.h"
#include "framework/dependency_registry.h"
#include "kit/fake_backend.h"
#include "kit/test_ca.h"
#include "kit/widget_test_support.h"
#include "live/session_guard.h"
#include "models/user_info_model.h"
#include "network/api_provider.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "views/contacts/followup_identity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

namespace korva::test {

// GoogleTest builds a new object for each test, so the back end and folder start fresh. The
// registry, storage and follow-up settings are reached through statics and outlive the object, so
// they are set and reset by hand.
class ContactViewsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Keeps loopback requests off any proxy configured on the machine; both spellings are set
        // because programs differ in which one they read.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        TestCa::trustInThisProcess();
        // The store is replaced before the token is saved, so the test's token stays in memory.
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
        StorageService::setBoxForTesting(nullptr);
        StorageService::saveToken(backend.account.loginToken);
        ASSERT_TRUE(folder.isValid());
        FollowupLocalStore::setFilePathForTesting(folder.filePath(QStringLiteral("korva-followup-v1.json")));
        FollowupIdentity::setUserIdSource([] { return std::optional<QString>(QStringLiteral("im-user-1")); });
        ASSERT_TRUE(backend.start());

        AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
                                               [] { return std::make_unique<KeyValueTokenStorage>(); });
        // Read after start(), and copied into the provider's lambda so that it does not refer back
        // to the fixture.
        const QString base = backend.baseUrl();
        AppDependencies::provide<ApiProvider>(QStringLiteral("ApiProvider"), [base] {
            ApiProvider::Options options;
            options.baseUrl = base;
            return ApiProvider::create(DependencyRegistry::instance().find<TokenStorage>(),
                                       AppDependencies::imTokenRefresher(), SessionGuard::instance(),
                                       options);
        });
        AppDependencies::provide<ConversationService>(QStringLiteral("ConversationService"), [] {
            return std::make_shared<ConversationService>(DependencyRegistry::instance().find<ApiProvider>());
        });
        AppDependencies::setup(DependencyRegistry::instance());
    }
    // The condition never holds, so this wait runs events for about 50 ms and its false result
    // means nothing. Dispose and clear come after it, then the static settings are emptied for the
    // next test.
    void TearDown() override {
        // Answers still on their way land before the registry goes.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));
        AppDependencies::dispose();
        DependencyRegistry::instance().clear();
        FollowupLocalStore::setFilePathForTesting({});
        FollowupIdentity::setUserIdSource({});
        WidgetTest::TearDown();
    }

    // The service the views are handed, as the application hands it: the registered one,
    // looked up at each request.
    static std::shared_ptr<ConversationService> registeredService() {
        // Being static, it can be passed to a view as a plain function pointer.
        return DependencyRegistry::instance().find<ConversationService>();
    }

    // Runs the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        QElapsedTimer clock;
        clock.start();
        // The condition is tested before the clock, so one that already holds returns true without
        // running any event.
        while (!done()) {
            if (clock.elapsed() > limit.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // The success wrapper of the contact routes; an empty object gives a success without data.
    static QJsonObject envelope(const QJsonObject& data) {
        return QJsonObject{
            {QStringLiteral("status"), true}, {QStringLiteral("code"), 200}, {QStringLiteral("data"), data}};
    }
    // The route is a template, so one reply serves whatever lead id is asked for. A delay keeps
    // the load in flight while a test acts.
    void answerContact(const QJsonObject& details,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        backend.reply("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
                      FakeReply::json(envelope(details)).after(delay));
    }
    int contactLoads() const {
        return backend.count("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"));
    }
    // Waits until the API client has no request to the fake back end in flight: every answer
    // on its way has come and been handed to whoever asked.
    bool answersArrived(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        // False if no client is registered or the time runs out. With nothing sent yet it succeeds
        // at once, so wait for contactLoads() first when a request is expected.
        const auto api = DependencyRegistry::instance().find<ApiProvider>();
        const QString host = QStringLiteral("https://127.0.0.1:") + QString::number(backend.port());
        if (!api || !waitUntil([&] { return api->limiter().inFlight(host) == 0; }, limit))
            return false;
        QCoreApplication::processEvents(); // what the answer's handler posted
        return true;
    }
    QList<FakeRequest> updates() const {
        return backend.requestsTo("PUT", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"));
    }

    // contactPhone stays unset, so a value found there later came from a load or from the test
    // itself. The request id is stored in conversWith.
    static ContactsModelPtr row(const char* recipient, std::optional<QString> name,
                                std::optional<QString> leadId,
                                std::optional<QString> requestId = std::nullopt) {
        auto r = std::make_shared<ContactsModel>();
        r->recipient = QString::fromLatin1(recipient);
        r->recipientFullname = std::move(name);
        r->leadId = std::move(leadId);
        r->conversWith = std::move(requestId);
        r->channelType = QStringLiteral("whatsapp");
        return r;
    }

    FakeBackend backend;
    // Holds the follow-up file. The directory is removed when the fixture is destroyed, after
    // TearDown has cleared the path.
    QTemporaryDir folder;
};

} // namespace korva::test
