/*
 * Runs ConversationService against the scripted back end, first for the requests it makes and then
 * for how it judges each reply. A route table checks method, path, query, token and body for the
 * operations, and another checks that bad arguments end in BadRequest with nothing sent. The
 * remaining service tests script one reply per table row, compare the short text of outcomeOf, and
 * then read fields from a good reply. The operations differ in strictness: some fail with Decode,
 * some with a bare Server 500, and the query calls name their operation in the message. Where a
 * test also checks a session ending, it first checks that the guard is still untouched.
 */
#include "business/conversation_service.h"

#include "business_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace korva;
using namespace korva::test;

namespace {

const QString kUser = QStringLiteral("u1");
const QString kProject = QStringLiteral("p1");
// The last segment is the value of kUser written out, so the two must change together.
const QString kChat = QStringLiteral("/chatapi/api/didoduvu/u1");

class ConversationServiceTest : public BusinessFixture {
protected:
    void SetUp() override {
        // The base set-up fills api, so it must come before the service is built on it.
        BusinessFixture::SetUp();
        service = std::make_unique<ConversationService>(api);
    }
    std::unique_ptr<ConversationService> service;
};

// One row of the route table: an operation to run and the request it must produce. The call
// returns a task without a value so that operations with different results fit one table; those
// that return something are wrapped in discardResult.
struct RouteCase {
    const char* name;
    std::function<QCoro::Task<void>(ConversationService&)> call;
    QByteArray method;
    QString path;
    // Compared with the raw query text, still percent-encoded and without the question mark. Empty
    // means that no query may be sent.
    QString query;
    // Picks the expected Authorization value: the IM token when true, as in the /chatapi rows, and
    // the login token when false, as in the /gateway-api rows.
    bool imToken;
    QByteArray body; // compact JSON, empty for none
};

// Each operation reaches its endpoint with its method, query, token and body.
TEST_F(ConversationServiceTest, EveryOperationReachesItsEndpoint) {
    // No reply is scripted in this test, so every call has to end in ok on what the back end
    // answers by itself. The favourite switch is a single operation with two methods: true sends
    // PUT and false sends DELETE, to the same path.
    const QList<RouteCase> cases = {
        {"list",
         [](auto& s) { return discardResult(s.getConversations(kProject, kUser)); },
         "GET",
         kChat + "/conversations",
         "projectId=p1",
         true,
         {}},
        {"archive",
         [](auto& s) { return discardResult(s.getArchivedConversations(kProject, kUser)); },
         "GET",
         kChat + "/conversations/archived",
         "projectId=p1",
         true,
         {}},
        {"favourites",
         [](auto& s) { return discardResult(s.getFavoriteConversations(kProject, kUser)); },
         "GET",
         kChat + "/conversations/favorites",
         "projectId=p1",
         true,
         {}},
        {"mark",
         [](auto& s) { return s.setConversationFavorite("c1", true, kProject, kUser); },
         "PUT",
         kChat + "/conversations/c1/favorite",
         "projectId=p1",
         true,
         {}},
        {"unmark",
         [](auto& s) { return s.setConversationFavorite("c1", false, kProject, kUser); },
         "DELETE",
         kChat + "/conversations/c1/favorite",
         "projectId=p1",
         true,
         {}},
        {"detail",
         [](auto& s) { return discardResult(s.getConversationDetail(kProject, "r1")); },
         "GET",
         "/gateway-api/api/p1/requests/r1",
         {},
         false,
         {}},
        {"contact",
         [](auto& s) { return discardResult(s.getContactByLead("L1", kProject)); },
         "GET",
         "/gateway-api/bsapi/contacts/by-lead/L1",
         "projectId=p1",
         false,
         {}},
        {"contact without project",
         [](auto& s) { return discardResult(s.getContactByLead("L1", {})); },
         "GET",
         "/gateway-api/bsapi/contacts/by-lead/L1",
         {},
         false,
         {}},
        {"contact update",
         [](auto& s) {
             // The given fields become the whole body, while the lead id goes into the path and
             // the project into the query.
             return s.updateContactByLead({{"name", "Ann"}, {"phone", "+1 555"}}, "L1", kProject);
         },
         "PUT", "/gateway-api/bsapi/contacts/by-lead/L1", "projectId=p1", false,
         R"({"name":"Ann","phone":"+1 555"})"},
        {"phone",
         [](auto& s) { return discardResult(s.getContactPhoneByLead("L1", {})); },
         "GET",
         "/gateway-api/bsapi/contacts/by-lead/L1",
         {},
         false,
         {}},
        {"channel",
         [](auto& s) { return discardResult(s.getChannelInfo("c1")); },
         "GET",
         "/gateway-api/bsapi/conversations/c1/channel-info",
         {},
         false,
         {}},
        {"window",
         [](auto& s) { return discardResult(s.checkMessageWindowSingle(" +1666", "+1555")); },
         "POST",
         "/gateway-api/bsapi/contacts/message-window-check-single",
         {},
         false,
         R"({"wabaPhone":"+1555","phone":" +1666"})"},
        // Outside ids stay inside their own path segment.
        {"odd ids",
         [](auto& s) { return s.setConversationFavorite("a/b?c#d", true, "p 1", "u/../x"); },
         "PUT",
         "/chatapi/api/didoduvu/u%2F..%2Fx/conversations/a%2Fb%3Fc%23d/favorite",
         "projectId=p%201",
         true,
         {}},
        {"odd lead id",
         [](auto& s) { return discardResult(s.getChannelInfo("../../admin")); },
         "GET",
         "/gateway-api/bsapi/conversations/..%2F..%2Fadmin/channel-info",
         {},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of earlier rows must go first, since onlyRequest fails the test when more than
        // one is recorded.
        backend.clearRequests();
        EXPECT_EQ(outcomeOf(c.call(*service)), "ok");
        const FakeRequest rq = onlyRequest();
        EXPECT_EQ(rq.method, c.method);
        // The recorded path is still encoded, which lets the odd rows be checked: the user id
        // u/../x must arrive as u%2F..%2Fx, one segment, instead of climbing out of the user's
        // part of the path.
        EXPECT_EQ(rq.path, c.path);
        EXPECT_EQ(rq.query, c.query);
        EXPECT_EQ(rq.header("Authorization"),
                  (c.imToken ? backend.account.imToken : backend.account.loginToken).toUtf8());
        // Bodies are compared as exact text. In the window row the first argument goes out as
        // phone and the second as wabaPhone, and the leading space of the first is sent unchanged.
        EXPECT_EQ(rq.body, c.body);
    }
}

// Arguments that would make a request about nothing are refused before anything is sent.
TEST_F(ConversationServiceTest, ArgumentChecksSendNothing) {
    // Refusals come from two places. Some operations check their own arguments for blanks, and
    // most of those messages name the operation; getConversations with an empty user and
    // getConversationDetail with two dots are stopped by the rules for path parameters, whose
    // messages name no operation.
    const QList<QPair<std::function<QCoro::Task<void>(ConversationService&)>, QString>> cases = {
        {[](auto& s) { return discardResult(s.getArchivedConversations(kProject, " ")); },
         "BadRequest 400 getArchivedConversations: missing userId or projectId"},
        {[](auto& s) {
             return discardResult(s.getArchivedConversations(QString::fromUtf16(u"\uFEFF"), kUser));
         },
         "BadRequest 400 getArchivedConversations: missing userId or projectId"},
        {[](auto& s) {
             // An unknown field is refused, not silently left out of the update. The next row does
             // the same for an update with no fields at all.
             return s.updateContactByLead({{"nickname", "x"}}, "L1", {});
         },
         "BadRequest 400 <error_bad_request>"},
        {[](auto& s) { return s.updateContactByLead({}, "L1", {}); }, "BadRequest 400 <error_bad_request>"},
        {[](auto& s) {
             // The name field is accepted in the route table, so here it is the blank lead id that
             // causes the refusal.
             return s.updateContactByLead({{"name", "Ann"}}, "  ", {});
         },
         "BadRequest 400 <error_bad_request>"},
        {[](auto& s) { return discardResult(s.getContactPhoneByLead("\t", kProject)); },
         "BadRequest 400 getContactPhoneByLead: missing leadId"},
        {[](auto& s) { return discardResult(s.getChannelInfo(" ")); },
         "BadRequest 400 getChannelInfo: missing conversationId"},
        {[](auto& s) { return discardResult(s.checkMessageWindowSingle("+1", " ")); },
         "BadRequest 400 checkMessageWindowSingle: missing sending or customer phone"},
        {[](auto& s) { return discardResult(s.checkMessageWindowSingle("", "+1")); },
         "BadRequest 400 checkMessageWindowSingle: missing sending or customer phone"},
        // An id that cannot be a path segment never reaches the server.
        {[](auto& s) { return discardResult(s.getConversationDetail(kProject, "..")); },
         "BadRequest 400 dot path parameter"},
        {[](auto& s) { return discardResult(s.getConversations(kProject, "")); },
         "BadRequest 400 empty path parameter"},
    };
    for (const auto& [call, outcome] : cases) {
        // Rows have no name of their own, so the expected outcome marks the failing one.
        SCOPED_TRACE(outcome.toStdString());
        EXPECT_EQ(outcomeOf(call(*service)), outcome);
    }
    // Nothing is cleared inside the loop, so a request sent by any row would still be recorded
    // here.
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ConversationServiceTest, ConversationListAnswers) {
    // The envelope and its contents fail differently: a body that is no object is Server 500,
    // while a missing result, a wrong item or a mistyped field is Decode. One bad item fails the
    // whole list, as with the number 1 after a good row.
    const QList<AnswerCase> cases = {
        {"one row",
         FakeReply::json(parse(R"({"code":200,"result":[{"recipient":"r1","conversWith":"c1"}]})")), "ok"},
        {"empty", FakeReply::json(parse(R"({"result":[]})")), "ok"},
        // A body that is not an object is a failure, never an empty list that would replace
        // the cached one.
        {"list body", FakeReply::json(parse("[]")), "Server 500 Invalid response format"},
        {"html page", FakeReply::text(200, "<html>proxy</html>", "text/html"),
         "Server 500 Invalid response format"},
        {"no result", FakeReply::json(parse(R"({"code":200})")), "Decode"},
        {"result not a list", FakeReply::json(parse(R"({"result":{}})")), "Decode"},
        {"item not an object", FakeReply::json(parse(R"({"result":[{"recipient":"r"},1]})")), "Decode"},
        {"mistyped item", FakeReply::json(parse(R"({"result":[{"timestamp":1.5}]})")), "Decode"},
        {"refused", FakeReply::json(parse(R"({"code":500,"msg":"busy"})")), "Server 500 busy"},
        // The chat server's own token code is not the end of the agent's session.
        {"chat-path 3014", FakeReply::json(parse(R"({"code":3014,"msg":"im expired"})")),
         "Server 3014 im expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", kChat + "/conversations", c.reply);
        EXPECT_EQ(outcomeOf(service->getConversations(kProject, kUser)), c.outcome);
    }
    // Checked after the loop, so it holds for the 3014 row as well as for the malformed ones.
    EXPECT_TRUE(guard->calls.isEmpty());

    backend.reply("GET", kChat + "/conversations",
                  FakeReply::json(parse(R"({"result":[{"recipient":"r1","conversWith":"c1","text":"hi",
                      "metadata":{"src":"file:///etc/passwd","type":"image"}},{"recipient":"r2",
                      "metadata":{"src":"https://cdn.example.com/a.png"}}]})")));
    const auto rows = runTask(service->getConversations(kProject, kUser));
    // Stops the test before the rows are indexed if either of the two is missing.
    ASSERT_EQ(rows.size(), 2);
    // The first row has both recipient r1 and conversWith c1, and conversWith is the one that
    // gives the request id.
    EXPECT_EQ(rows[0]->requestId(), "c1");
    EXPECT_EQ(rows[0]->text, "hi");
    // Only web links are kept as media links.
    EXPECT_FALSE(rows[0]->metadata->src.has_value());
    EXPECT_EQ(rows[1]->metadata->src, "https://cdn.example.com/a.png");
}

TEST_F(ConversationServiceTest, ArchiveAnswers) {
    // The archive checks the shape itself and says which part was wrong, so a missing result is
    // Server 500 here where the conversation list gives Decode. Each item needs a recipient and a
    // sender that are not blank, and one item without them fails the list. The refusal text is
    // taken from message as well as from msg.
    const QList<AnswerCase> cases = {
        {"ok", FakeReply::json(parse(R"({"code":200,"result":[{"recipient":"r1","sender":"s1"}]})")), "ok"},
        {"list body", FakeReply::json(parse("[]")),
         "Server 500 getArchivedConversations: invalid response envelope schema"},
        {"no result", FakeReply::json(parse(R"({"code":200})")),
         "Server 500 getArchivedConversations: missing or invalid result schema"},
        {"item not an object", FakeReply::json(parse(R"({"result":["r1"]})")),
         "Server 500 getArchivedConversations: invalid conversation item schema"},
        {"no sender",
         FakeReply::json(parse(R"({"result":[{"recipient":"r1","sender":"s"},{"recipient":"r2"}]})")),
         "Server 500 getArchivedConversations: missing conversation identity schema"},
        {"blank recipient", FakeReply::json(parse(R"({"result":[{"recipient":" ","sender":"s"}]})")),
         "Server 500 getArchivedConversations: missing conversation identity schema"},
        {"chat-path 3014", FakeReply::json(parse(R"({"code":3014})")), "Server 3014 <error_server>"},
        {"forbidden", FakeReply::json(parse(R"({"code":403,"message":"no"})")), "Forbidden 403 no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", kChat + "/conversations/archived", c.reply);
        EXPECT_EQ(outcomeOf(service->getArchivedConversations(kProject, kUser)), c.outcome);
    }
    // As with the conversation list, neither the 3014 nor the 403 row may touch the login session.
    EXPECT_TRUE(guard->calls.isEmpty());
}

TEST_F(ConversationServiceTest, FavouriteAnswers) {
    // Only a boolean true in success is accepted; code 200 or the text "true" does not stand in
    // for it. Owner and project are compared when an item gives them, so the bare item passes
    // while timelineOf u2 or projectId p2 fails the list. The mistyped row has its success flag
    // and id in order and therefore gets as far as Decode.
    const QList<AnswerCase> cases = {
        {"own, bare", FakeReply::json(parse(R"({"success":true,"result":[{"conversWith":"c1"}]})")), "ok"},
        {"own, full",
         FakeReply::json(parse(
             R"({"success":true,"result":[{"key":"c1","timelineOf":"u1","attributes":{"projectId":"p1"}}]})")),
         "ok"},
        {"another agent's",
         FakeReply::json(parse(R"({"success":true,"result":[{"key":"c1","timelineOf":"u2"}]})")),
         "Server 500 <error_server>"},
        {"another project's",
         FakeReply::json(
             parse(R"({"success":true,"result":[{"key":"c1","attributes":{"projectId":"p2"}}]})")),
         "Server 500 <error_server>"},
        {"no request id", FakeReply::json(parse(R"({"success":true,"result":[{"recipient":"r1"}]})")),
         "Server 500 <error_server>"},
        {"no success", FakeReply::json(parse(R"({"code":200,"result":[]})")), "Server 500 <error_server>"},
        {"success as text", FakeReply::json(parse(R"({"success":"true","result":[]})")),
         "Server 500 <error_server>"},
        {"item not an object", FakeReply::json(parse(R"({"success":true,"result":[7]})")),
         "Server 500 <error_server>"},
        {"mistyped item",
         FakeReply::json(parse(R"({"success":true,"result":[{"key":"c1","archived":"no"}]})")), "Decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", kChat + "/conversations/favorites", c.reply);
        EXPECT_EQ(outcomeOf(service->getFavoriteConversations(kProject, kUser)), c.outcome);
    }

    backend.reply("GET", kChat + "/conversations/favorites",
                  FakeReply::json(parse(R"({"success":true,"result":[{"conversWith":"c1","favorited":false},
                      {"recipient":"support-group-p1-9"}]})")));
    const auto rows = runTask(service->getFavoriteConversations(kProject, kUser));
    ASSERT_EQ(rows.size(), 2);
    // The reply says false for the first row and nothing for the second. Being in the favourites
    // list decides the flag, not the item's own field.
    EXPECT_TRUE(rows[0]->favorited);
    EXPECT_TRUE(rows[1]->favorited);
    // With no conversWith or key, a recipient of the support-group form serves as the request id.
    // The plain recipient r1 in the table above does not, and is refused.
    EXPECT_EQ(rows[1]->requestId(), "support-group-p1-9");
}

TEST_F(ConversationServiceTest, FavouriteSwitchNeedsSuccess) {
    // Switching a favourite is done only when success is true, so a bare code 200 is still a
    // failure. A refusal shows the server's msg when there is one, as in Server 500 gone.
    const QList<AnswerCase> cases = {
        {"success", FakeReply::json(parse(R"({"success":true})")), "ok"},
        {"code only", FakeReply::json(parse(R"({"code":200})")), "Server 500 <error_server>"},
        {"success false", FakeReply::json(parse(R"({"code":200,"success":false})")),
         "Server 500 <error_server>"},
        {"refused", FakeReply::json(parse(R"({"success":false,"msg":"gone"})")), "Server 500 gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The {id} part stands for a path segment, so this reply serves the call for c1. The
        // method is DELETE because the call below passes false.
        backend.reply("DELETE", kChat + "/conversations/{id}/favorite", c.reply);
        EXPECT_EQ(outcomeOf(service->setConversationFavorite("c1", false, kProject, kUser)), c.outcome);
    }
}

TEST_F(ConversationServiceTest, RequestDetailAnswers) {
    const QString path = QStringLiteral("/gateway-api/api/p1/requests/r1");
    // The status here must be a number and is the state of the request, so 100 passes just as 200
    // does. Ids are compared only when the reply gives them: request_id r2 or project p2 is
    // refused, while a reply without ids can pass. For an HTTP 404 the msg in the body is not used
    // and the key is shown, whereas code 500 in the body shows its msg.
    const QList<AnswerCase> cases = {
        {"own request", FakeReply::json(parse(R"({"status":200,"request_id":"r1","id_project":"p1"})")),
         "ok"},
        {"other request", FakeReply::json(parse(R"({"status":200,"request_id":"r2"})")),
         "Server 500 <error_server>"},
        {"other project", FakeReply::json(parse(R"({"status":100,"attributes":{"projectId":"p2"}})")),
         "Server 500 <error_server>"},
        {"no status", FakeReply::json(parse(R"({"request_id":"r1"})")), "Server 500 <error_server>"},
        {"status as text", FakeReply::json(parse(R"({"status":"200"})")), "Server 500 <error_server>"},
        {"list body", FakeReply::json(parse("[]")), "Server 500 <error_server>"},
        {"refused", FakeReply::json(parse(R"({"code":500,"msg":"later"})")), "Server 500 later"},
        {"not found", FakeReply::json(parse(R"({"msg":"gone"})"), 404), "NotFound 404 <error_not_found>"},
        {"forbidden", FakeReply::json(parse(R"({})"), 403), "Forbidden 403 <error_forbidden>"},
        {"server down", FakeReply::empty(503), "Network serverError 503"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", path, c.reply);
        EXPECT_EQ(outcomeOf(service->getConversationDetail(kProject, "r1")), c.outcome);
    }
    // This has to come before the 401 part below, which does put a call into the guard.
    EXPECT_TRUE(guard->calls.isEmpty());

    // The reply has an _id but no request_id, to show which id the row ends up with.
    backend.reply("GET", path,
                  FakeReply::json(parse(R"({"status":100,"_id":"x1","lead":{"lead_id":"L7","fullname":"Bea"},
                      "channel":{"name":" whatsapp "}})")));
    const ContactsModelPtr row = runTask(service->getConversationDetail(kProject, "r1"));
    // The id that was asked for, r1, fills all four identity fields; the x1 of the reply is not
    // taken for any of them.
    EXPECT_EQ(row->requestId(), "r1");
    EXPECT_EQ(row->conversWith, "r1");
    EXPECT_EQ(row->key, "r1");
    EXPECT_EQ(row->recipient, "r1");
    // Taken from lead_id inside the nested lead object.
    EXPECT_EQ(row->leadId, "L7");
    EXPECT_EQ(row->requestStatus, 100);

    // The login session ends on an HTTP 401 of a gateway path.
    backend.reply("GET", path, FakeReply::json(parse("{}"), 401));
    EXPECT_EQ(outcomeOf(service->getConversationDetail(kProject, "r1")),
              "TokenExpired 401 <error_token_expired>");
    // The guard call need not have arrived when the task ends, so the test waits up to two
    // seconds. The list must be exactly one 401.
    EXPECT_TRUE(waitUntil([&] { return guard->codes() == QList<int>{401}; }, std::chrono::seconds(2)));
}

TEST_F(ConversationServiceTest, ContactAnswers) {
    const QString path = QStringLiteral("/gateway-api/bsapi/contacts/by-lead/L1");
    // In this envelope status is a boolean, unlike the numeric one of the request detail, and data
    // must be an object. A code 404 in the body keeps the server's text, no lead, while an HTTP
    // 404 shows the key.
    const QList<AnswerCase> readCases = {
        {"ok", FakeReply::json(parse(R"({"status":true,"code":200,"data":{"name":"Ann"}})")), "ok"},
        {"status false", FakeReply::json(parse(R"({"code":200,"status":false,"data":{}})")),
         "Server 500 <error_server>"},
        {"no data", FakeReply::json(parse(R"({"status":true})")), "Server 500 <error_server>"},
        {"data as list", FakeReply::json(parse(R"({"status":true,"data":[]})")), "Server 500 <error_server>"},
        {"refused", FakeReply::json(parse(R"({"code":404,"msg":"no lead"})")), "NotFound 404 no lead"},
        {"http 404", FakeReply::json(parse("{}"), 404), "NotFound 404 <error_not_found>"},
    };
    for (const auto& c : readCases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", path, c.reply);
        EXPECT_EQ(outcomeOf(service->getContactByLead("L1", {})), c.outcome);
    }
    // A number and a null in place of text check how loosely this read treats its fields.
    backend.reply(
        "GET", path,
        FakeReply::json(parse(R"({"status":true,"data":{"name":"Ann","phone":8613,"email":null}})")));
    const ContactDetailsModel contact = runTask(service->getContactByLead("L1", {}));
    EXPECT_EQ(contact.name, "Ann");
    // The number 8613 is accepted and becomes text, and the null email becomes an empty string.
    // The phone query on the same endpoint refuses a numeric phone.
    EXPECT_EQ(contact.phone, "8613");
    EXPECT_EQ(contact.email, "");

    // An update needs status true but no data. Code 200 without a status is still a failure, and
    // code 422 has no exception type of its own here, so it ends as Server 422.
    const QList<AnswerCase> writeCases = {
        {"ok", FakeReply::json(parse(R"({"status":true})")), "ok"},
        {"no status", FakeReply::json(parse(R"({"code":200})")), "Server 500 <error_server>"},
        {"refused", FakeReply::json(parse(R"({"code":422,"message":"bad phone"})")), "Server 422 bad phone"},
    };
    for (const auto& c : writeCases) {
        SCOPED_TRACE(c.name);
        backend.reply("PUT", path, c.reply);
        EXPECT_EQ(outcomeOf(service->updateContactByLead({{"phone", "+1"}}, "L1", {})), c.outcome);
    }
}

// The strict envelope of the query road, through the channel look-up.
TEST_F(ConversationServiceTest, QueryEnvelope) {
    const QString path = QStringLiteral("/gateway-api/bsapi/conversations/c1/channel-info");
    // A null or absent code is accepted, but a code given as text is not. The rows with a bad code
    // have an empty data and still fail on the code, so it is judged before the channel is looked
    // for. An empty channel passes while a missing one fails, and wabaPhone may be null or absent
    // but not a number.
    const QList<AnswerCase> cases = {
        {"null code", FakeReply::json(parse(R"({"status":true,"code":null,"data":{"channel":""}})")), "ok"},
        {"no code", FakeReply::json(parse(R"({"status":true,"data":{"channel":"LINE","wabaPhone":null}})")),
         "ok"},
        {"status as text", FakeReply::json(parse(R"({"status":"true","code":200,"data":{"channel":"x"}})")),
         "Server 500 getChannelInfo: invalid Result.status schema"},
        {"text body", FakeReply::text(200, "ok"), "Server 500 getChannelInfo: invalid Result.status schema"},
        {"code as text", FakeReply::json(parse(R"({"status":true,"code":"200","data":{}})")),
         "Server 500 getChannelInfo: invalid Result.code schema"},
        {"code 500", FakeReply::json(parse(R"({"status":true,"code":500,"data":{}})")),
         "Server 500 getChannelInfo: business query failed"},
        {"code 404", FakeReply::json(parse(R"({"status":true,"code":404,"data":{}})")),
         "NotFound 404 getChannelInfo: business query failed"},
        {"status false", FakeReply::json(parse(R"({"status":false,"code":200,"data":{"channel":"x"}})")),
         "Server 500 getChannelInfo: unsuccessful Result or invalid data schema"},
        {"data as list", FakeReply::json(parse(R"({"status":true,"code":200,"data":[]})")),
         "Server 500 getChannelInfo: unsuccessful Result or invalid data schema"},
        {"channel missing", FakeReply::json(parse(R"({"status":true,"data":{}})")),
         "Server 500 getChannelInfo: missing or invalid channel schema"},
        {"numeric waba phone",
         FakeReply::json(parse(R"({"status":true,"data":{"channel":"x","wabaPhone":123}})")),
         "Server 500 getChannelInfo: invalid wabaPhone schema"},
        {"http 404", FakeReply::json(parse("{}"), 404), "Query getChannelInfo serverError 404"},
        {"http 500", FakeReply::empty(500), "Query getChannelInfo serverError 500"},
        {"connection closed", FakeReply::closeConnection(), "Query getChannelInfo noConnection"},
        {"http 403", FakeReply::json(parse("{}"), 403), "Forbidden 403 getChannelInfo: query not authorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", path, c.reply);
        // Transport failures carry the operation's name, so HTTP 404 gives Query getChannelInfo
        // serverError 404, and a closed connection gives the same form without a number. HTTP 403
        // is the exception: it becomes Forbidden, a business failure.
        EXPECT_EQ(outcomeOf(service->getChannelInfo("c1")), c.outcome);
    }
    // The guard must still be empty here, or the exact list expected after the 401 below could not
    // match.
    EXPECT_TRUE(guard->calls.isEmpty());

    backend.reply(
        "GET", path,
        FakeReply::json(parse(R"({"status":true,"data":{"channel":"WhatsApp","wabaPhone":"+1555"}})")));
    const ConversationChannelInfo info = runTask(service->getChannelInfo("c1"));
    EXPECT_TRUE(info.isWhatsApp());
    EXPECT_EQ(info.wabaPhone, "+1555");

    // HTTP 401 ends the login session in the client; the caller sees the token expiry.
    backend.reply("GET", path, FakeReply::json(parse("{}"), 401));
    // The 401 keeps a message naming the operation, where the request detail shows only the key
    // for the same status.
    EXPECT_EQ(outcomeOf(service->getChannelInfo("c1")),
              "TokenExpired 401 getChannelInfo: business query failed");
    EXPECT_TRUE(waitUntil([&] { return guard->codes() == QList<int>{401}; }, std::chrono::seconds(2)));
}

TEST_F(ConversationServiceTest, PhoneAndWindowQueries) {
    const QString phonePath = QStringLiteral("/gateway-api/bsapi/contacts/by-lead/L1");
    // The phone is read from the contact endpoint, but by the strict query rules: it must be text
    // and not blank. The messages name getContactPhoneByLead although the path is the one
    // getContactByLead uses.
    const QList<AnswerCase> phoneCases = {
        {"blank phone", FakeReply::json(parse(R"({"status":true,"data":{"phone":"  "}})")),
         "Server 500 getContactPhoneByLead: missing or invalid customer phone"},
        {"numeric phone", FakeReply::json(parse(R"({"status":true,"data":{"phone":8613}})")),
         "Server 500 getContactPhoneByLead: missing or invalid customer phone"},
        {"http 403", FakeReply::json(parse("{}"), 403),
         "Forbidden 403 getContactPhoneByLead: query not authorized"},
    };
    for (const auto& c : phoneCases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", phonePath, c.reply);
        EXPECT_EQ(outcomeOf(service->getContactPhoneByLead("L1", {})), c.outcome);
    }
    backend.reply("GET", phonePath,
                  FakeReply::json(parse(R"({"status":true,"code":200,"data":{"phone":" +85512 "}})")));
    // Blanks are only looked at to refuse an empty phone. The value itself comes back untrimmed,
    // with both of its spaces.
    EXPECT_EQ(runTask(service->getContactPhoneByLead("L1", {})), " +85512 ");

    const QString windowPath = QStringLiteral("/gateway-api/bsapi/contacts/message-window-check-single");
    // Both timedOut and conversationClosed must be there, so a reply without the first is refused
    // instead of being read as false. The reason and the last message time may be absent, but an
    // object or a number in their place fails the call.
    const QList<AnswerCase> windowCases = {
        {"no timedOut", FakeReply::json(parse(R"({"status":true,"data":{"conversationClosed":false}})")),
         "Server 500 checkMessageWindowSingle: invalid timedOut/conversationClosed schema"},
        {"reason as object",
         FakeReply::json(
             parse(R"({"status":true,"data":{"timedOut":false,"conversationClosed":false,"reason":{}}})")),
         "Server 500 checkMessageWindowSingle: invalid reason schema"},
        {"numeric last time",
         FakeReply::json(parse(
             R"({"status":true,"data":{"timedOut":false,"conversationClosed":false,"lastUserMessageTime":5}})")),
         "Server 500 checkMessageWindowSingle: invalid lastUserMessageTime schema"},
        {"http 404", FakeReply::json(parse("{}"), 404), "Query checkMessageWindowSingle serverError 404"},
    };
    for (const auto& c : windowCases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", windowPath, c.reply);
        EXPECT_EQ(outcomeOf(service->checkMessageWindowSingle("+1666", "+1555")), c.outcome);
    }
    // The null code and null reason are allowed, and lastUserMessageTime is left out, so this is a
    // reply with little more than the two flags.
    backend.reply("POST", windowPath,
                  FakeReply::json(parse(R"({"status":true,"code":null,"data":{"timedOut":true,
                      "conversationClosed":true,"conversationId":"c1","reason":null}})")));
    const MessageWindowCheckResult window = runTask(service->checkMessageWindowSingle("+1666", "+1555"));
    // Both flags are true in the reply, so a result left at false would not pass.
    EXPECT_TRUE(window.timedOut);
    EXPECT_TRUE(window.conversationClosed);
}

// The query failure names its operation in its text form.
TEST(ConversationQueryNetworkExceptionTest, TextForm) {
    // The third argument, the message key, does not appear in the text; only the operation, the
    // error type and the HTTP status do.
    EXPECT_EQ(ConversationQueryNetworkException("getChannelInfo", NetworkErrorType::serverError,
                                                "network_server_error", 404)
                  .toString(),
              "getChannelInfo: NetworkException(NetworkErrorType.serverError, http=404)");
    // A failure without an HTTP answer has no status, and the text then says http=null instead of
    // leaving the part out.
    EXPECT_EQ(ConversationQueryNetworkException("checkMessageWindowSingle", NetworkErrorType::timeout,
                                                "network_timeout", std::nullopt)
                  .toString(),
              "checkMessageWindowSingle: NetworkException(NetworkErrorType.timeout, http=null)");
}

} // namespace
