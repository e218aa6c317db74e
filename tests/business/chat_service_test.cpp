/*
 * Runs ChatService against the scripted back end and checks both directions of its two calls: what
 * the history read and the message send put on the wire, and how each reply ends, as a model or as
 * a failure in the short text of outcomeOf. History uses a /chatapi path with the IM token,
 * sending a /gateway-api path with the login token, and the guard's recorded calls show that code
 * 3014 is reported for the second and not for the first. The service is built on the fixture's
 * shared client, so tests script a reply, call, and then read the recorded requests.
 */
#include "business/chat_service.h"

#include "business_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace korva;
using namespace korva::test;

namespace {

// The ids u1 and c1 are written into the path, so getMessages must be called with the same two for
// a scripted reply to meet the request.
const QString kHistory = QStringLiteral("/chatapi/api/didoduvu/u1/conversations/c1/messages");
// Here p1 and r1 are the first two arguments of sendMessage.
const QString kSend = QStringLiteral("/gateway-api/api/p1/requests/r1/messages");

class ChatServiceTest : public BusinessFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first: it fills api, which the service is built on in the
        // next step.
        BusinessFixture::SetUp();
        service = std::make_unique<ChatService>(api);
    }
    // SendBodyKeepsItsKeyOrder compares this object as text, so a changed key, value or position
    // here needs the same change there.
    static OrderedJson imageMetadata() {
        return OrderedJson::object({{QStringLiteral("name"), QStringLiteral("a.png")},
                                    {QStringLiteral("src"), QStringLiteral("https://cdn.example.com/a.png")},
                                    {QStringLiteral("type"), QStringLiteral("image")},
                                    {QStringLiteral("width"), 640}});
    }
    std::unique_ptr<ChatService> service;
};

TEST_F(ChatServiceTest, HistoryRequest) {
    // The timestamp does not fit in 32 bits, so a value cut short on its way to the query text
    // would show.
    runTask(service->getMessages("c1", 1700000000123, "u1"));
    FakeRequest rq = onlyRequest();
    EXPECT_EQ(rq.method, "GET");
    EXPECT_EQ(rq.path, kHistory);
    EXPECT_EQ(rq.query, "timestamp=1700000000123");
    EXPECT_EQ(rq.header("Authorization"), backend.account.imToken.toUtf8());

    // onlyRequest expects exactly one recorded request and returns the first, so without this the
    // second half would read the request made above.
    backend.clearRequests();
    runTask(service->getMessages("c1", std::nullopt, "u1"));
    rq = onlyRequest();
    EXPECT_EQ(rq.path, kHistory);
    // Without a timestamp the parameter is left out altogether, not sent with an empty value.
    EXPECT_EQ(rq.query, "");
}

TEST_F(ChatServiceTest, HistoryAnswers) {
    // A body that is not an object ends in Server 500, while an object whose result is absent or
    // mistyped ends in Decode. A code inside the body is judged too, so 403 there becomes
    // Forbidden with the server's msg.
    const QList<AnswerCase> cases = {
        {"empty", FakeReply::json(parse(R"({"result":[]})")), "ok"},
        {"messages",
         FakeReply::json(parse(R"({"code":200,"result":[{"_id":"m1","text":"hi","status":250}]})")), "ok"},
        {"list body", FakeReply::json(parse(R"([{"_id":"m1"}])")), "Server 500 Invalid response format"},
        {"text body", FakeReply::text(200, "oops"), "Server 500 Invalid response format"},
        {"no result", FakeReply::json(parse(R"({"code":200})")), "Decode"},
        {"status as text", FakeReply::json(parse(R"({"result":[{"status":"100"}]})")), "Decode"},
        {"item not an object", FakeReply::json(parse(R"({"result":["m1"]})")), "Decode"},
        {"forbidden", FakeReply::json(parse(R"({"code":403,"msg":"not yours"})")), "Forbidden 403 not yours"},
        // The chat server's own token code is not the end of the agent's session.
        {"chat-path 3014", FakeReply::json(parse(R"({"code":3014})")), "Server 3014 <error_server>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", kHistory, c.reply);
        EXPECT_EQ(outcomeOf(service->getMessages("c1", std::nullopt, "u1")), c.outcome);
    }
    // None of the rows may reach the guard, the 3014 one included.
    EXPECT_TRUE(guard->calls.isEmpty());
}

// Media links are kept only when they are web links.
TEST_F(ChatServiceTest, HistoryKeepsOnlyWebMediaLinks) {
    backend.reply("GET", kHistory, FakeReply::json(parse(R"({"result":[
        {"_id":"m1","type":"image","metadata":{"src":"https://cdn.example.com/a.png","type":"image"}},
        {"_id":"m2","type":"image","metadata":{"src":"HTTP://cdn.example.com/b.png","type":"image"}},
        {"_id":"m3","type":"image","metadata":{"src":"file:///home/agent/.ssh/id_rsa","type":"image"}},
        {"_id":"m4","type":"video","metadata":{"src":"data:video/mp4;base64,AAAA","type":"video"}},
        {"_id":"m5","type":"audio","metadata":{"src":"qrc:/assets/x.mp3","type":"audio"}},
        {"_id":"m6","type":"audio","metadata":{"src":"/relative/x.mp3","type":"audio"}},
        {"_id":"m7","type":"text","text":"no media"}]})")));
    const auto messages = runTask(service->getMessages("c1", std::nullopt, "u1"));
    // Seven messages in, seven out: a refused link costs a message its src, not its place in the
    // list. The assert also keeps the indexes below in range.
    ASSERT_EQ(messages.size(), 7);
    EXPECT_EQ(messages[0]->metadata->src, "https://cdn.example.com/a.png");
    // The scheme is matched without regard to case, and the link is kept as it was written.
    EXPECT_EQ(messages[1]->metadata->src, "HTTP://cdn.example.com/b.png");
    // Indexes 2 to 5 are m3 to m6, the file, data, qrc and relative links. Their metadata must
    // survive with its type, and only src is empty.
    for (int i = 2; i < 6; ++i) {
        EXPECT_FALSE(messages[i]->metadata->src.has_value()) << i;
        EXPECT_EQ(messages[i]->metadata->type, messages[i]->type) << i;
    }
    EXPECT_EQ(messages[6]->text, "no media");
}

TEST_F(ChatServiceTest, SendBodyKeepsItsKeyOrder) {
    runTask(service->sendMessage("p1", "r1", "image", imageMetadata()));
    FakeRequest rq = onlyRequest();
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.path, kSend);
    EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
    // The body is compared byte for byte. A plain QJsonObject sorts its keys and would put
    // language before type, which is why the metadata is passed as OrderedJson. With no fifth
    // argument there is no context key.
    EXPECT_EQ(rq.body,
              R"({"type":"image","language":"en","userAgent":"Android","metadata":)"
              R"({"name":"a.png","src":"https://cdn.example.com/a.png","type":"image","width":640}})");

    backend.clearRequests();
    runTask(service->sendMessage(
        "p1", "r1", "video", OrderedJson::object({{QStringLiteral("type"), QStringLiteral("video/mp4")}}),
        OrderedJson::object({{QStringLiteral("message_id"), QStringLiteral("m0")}})));
    rq = onlyRequest();
    EXPECT_EQ(rq.body,
              R"({"type":"video","language":"en","userAgent":"Android","metadata":{"type":"video/mp4"},)"
              R"("context":{"message_id":"m0"}})");
}

TEST_F(ChatServiceTest, SendAnswers) {
    // A code of 400 in the body ends as Server 400, not BadRequest, and an HTTP 502 ends as a
    // network failure.
    const QList<AnswerCase> cases = {
        {"list body", FakeReply::json(parse("[]")), "Server 500 Invalid response format"},
        {"data as text", FakeReply::json(parse(R"({"code":200,"data":"m1"})")), "Decode"},
        {"refused", FakeReply::json(parse(R"({"code":400,"msg":"bad media"})")), "Server 400 bad media"},
        {"server down", FakeReply::empty(502), "Network serverError 502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", kSend, c.reply);
        EXPECT_EQ(outcomeOf(service->sendMessage("p1", "r1", "image", imageMetadata())), c.outcome);
    }

    // The stored message comes from "data", else "result", else the body itself.
    const QList<QPair<const char*, QString>> sources = {
        {R"({"code":200,"data":{"_id":"from-data"},"result":{"_id":"from-result"}})", "from-data"},
        {R"({"code":200,"data":null,"result":{"_id":"from-result"}})", "from-result"},
        {R"({"code":200,"_id":"from-body"})", "from-body"},
    };
    // A null data counts as absent, so the second body yields from-result, while the first holds
    // both and yields from-data.
    for (const auto& [body, id] : sources) {
        backend.reply("POST", kSend, FakeReply::json(parse(body)));
        EXPECT_EQ(runTask(service->sendMessage("p1", "r1", "image", imageMetadata()))->id, id);
    }
    // The stored message in a send reply goes through the same link rule as history: the file link
    // is dropped and the metadata stays.
    backend.reply(
        "POST", kSend,
        FakeReply::json(parse(R"({"code":200,"data":{"_id":"m9","metadata":{"src":"file:///x.png"}}})")));
    EXPECT_FALSE(
        runTask(service->sendMessage("p1", "r1", "image", imageMetadata()))->metadata->src.has_value());

    // A gateway path: the session-ending code ends the login session.
    EXPECT_TRUE(guard->calls.isEmpty());
    // The caller sees 401 while the guard records the server's own 3014.
    backend.reply("POST", kSend, FakeReply::json(parse(R"({"code":3014})")));
    EXPECT_EQ(outcomeOf(service->sendMessage("p1", "r1", "image", imageMetadata())),
              "TokenExpired 401 <error_token_expired>");
    EXPECT_TRUE(waitUntil([&] { return guard->codes() == QList<int>{3014}; }, std::chrono::seconds(2)));
}

// Ids from outside stay inside their path segment, or nothing is sent.
TEST_F(ChatServiceTest, OutsideIdsStayInTheirSegment) {
    // Each slash becomes %2F and the question mark %3F, so the dots cannot climb the path and no
    // query begins inside the id.
    runTask(service->getMessages("support-group-p1/../../x?y", std::nullopt, "u1"));
    EXPECT_EQ(onlyRequest().path,
              "/chatapi/api/didoduvu/u1/conversations/support-group-p1%2F..%2F..%2Fx%3Fy/messages");
    backend.clearRequests();
    EXPECT_EQ(outcomeOf(service->getMessages("", std::nullopt, "u1")), "BadRequest 400 empty path parameter");
    EXPECT_EQ(outcomeOf(service->sendMessage("", "r1", "image", imageMetadata())),
              "BadRequest 400 empty path parameter");
    EXPECT_EQ(outcomeOf(service->getMessages("c\n1", std::nullopt, "u1")),
              "BadRequest 400 control character in path parameter");
    // The recorded requests were cleared before the three refusals, so this one check covers them
    // all.
    EXPECT_TRUE(backend.requests().isEmpty());
}

} // namespace
