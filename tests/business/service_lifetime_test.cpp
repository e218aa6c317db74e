/*
 * Starts three slow calls on three services, destroys the services and the test's own client
 * pointer, and only then waits for the results. It passes only if a running call uses nothing that
 * belongs to the service object it was started from.
 */
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/conversation_service.h"

#include "business_fixture.h"
#include "storage/storage_service.h"

using namespace korva;
using namespace korva::test;

namespace {

using ServiceLifetimeTest = BusinessFixture;

// A logout disposes the services while their calls may still run: each call keeps its own
// hold on the HTTP client and completes with its answer.
TEST_F(ServiceLifetimeTest, CallsOutliveTheirServiceAndClient) {
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(backend.account.loginToken);
    // Long enough that no answer has arrived when the services are destroyed below.
    const auto slow = std::chrono::milliseconds(150);
    backend.on("GET", "/chatapi/api/didoduvu/{userId}/conversations",
               [slow](const FakeRequest&, FakeBackend&) {
                   return FakeReply::json(parse(R"({"result":[{"recipient":"r1"},{"recipient":"r2"}]})"))
                       .after(slow);
               });
    backend.on("GET", "/chatapi/api/didoduvu/{userId}/conversations/{id}/messages",
               [slow](const FakeRequest&, FakeBackend&) {
                   return FakeReply::json(parse(R"({"result":[{"_id":"m1"}]})")).after(slow);
               });
    backend.on("POST", "/gateway-api/api/dire21/native/auth/createCustomToken",
               [slow](const FakeRequest&, FakeBackend&) {
                   return FakeReply::json(parse(R"({"token":"im-new","userid":"im-user"})")).after(slow);
               });

    auto conversations = std::make_unique<ConversationService>(api);
    auto chat = std::make_unique<ChatService>(api);
    auto auth = std::make_unique<AuthService>(api);
    // QCoro tasks start running when they are called, not when awaited, so all three calls are
    // under way before the resets.
    auto rows = conversations->getConversations("p1", "u1");
    auto history = chat->getMessages("c1", std::nullopt, "u1");
    auto exchanged = auth->ensureImToken();
    conversations.reset();
    chat.reset();
    auth.reset();
    // Gives up the fixture's own pointer too, so the test no longer keeps the client alive.
    api.reset();

    EXPECT_EQ(runTask(std::move(rows)).size(), 2);
    EXPECT_EQ(runTask(std::move(history)).constFirst()->id, "m1");
    EXPECT_TRUE(runTask(std::move(exchanged)));
    // Saving the new token happens after the answer arrives, so this shows that the rest of the
    // call also ran without its service.
    EXPECT_EQ(StorageService::readString(StorageService::kImAuthToken), "im-new");
    StorageService::setBoxForTesting(nullptr);
}

} // namespace
