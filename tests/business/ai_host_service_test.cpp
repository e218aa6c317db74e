/*
 * Runs AiHostService against the fixture's fake backend and compares what it sends and how it
 * reads the answers. Each answer case installs a canned reply for the one path, makes the call and
 * reduces the result or the thrown exception to a short text, so a whole table can be checked by
 * string comparison. Requests are checked separately, byte for byte, together with the arguments
 * refused before sending. The last test makes no request: it feeds contact rows and overrides
 * straight to the static function that works out a lead id.
 */
#include "business/ai_host_service.h"

#include "business_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace korva;
using namespace korva::test;

namespace {

const QString kAiHost = QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed");

class AiHostServiceTest : public BusinessFixture {
protected:
    void SetUp() override {
        BusinessFixture::SetUp();
        service = std::make_unique<AiHostService>(api);
    }
    // Turns one switch call into text, with fixed project and request ids. A missing lead id
    // prints as "-" and a missing flag as "off", so an answer with the flag true and no lead
    // becomes "applied - on". Exceptions go through outcomeOf, which lets failures share the table
    // with successes.
    QString toggleOutcome(bool enabled, std::optional<QString> leadId) {
        try {
            const AiHostToggleResult r = runTask(service->setFullManaged(enabled, leadId, "p1", "r1"));
            // A not-ready result must carry neither success nor data; any other normal result must
            // carry both. A mix gives "bad shape", which no case expects.
            if (r.notReady)
                return r.success || r.data ? QStringLiteral("bad shape") : QStringLiteral("not ready");
            if (!r.success || !r.data)
                return QStringLiteral("bad shape");
            return QStringLiteral("applied %1 %2")
                .arg(r.data->leadId.value_or(QStringLiteral("-")), r.data->autoEnableAiChatbot.value_or(false)
                                                                       ? QStringLiteral("on")
                                                                       : QStringLiteral("off"));
        } catch (...) {
            return outcomeOf(std::current_exception());
        }
    }
    std::unique_ptr<AiHostService> service;
};

TEST_F(AiHostServiceTest, Requests) {
    runTask(service->getFullManagedList("p1"));
    FakeRequest rq = onlyRequest();
    EXPECT_EQ(rq.method, "GET");
    EXPECT_EQ(rq.path, kAiHost);
    EXPECT_EQ(rq.query, "projectId=p1");
    EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());

    // Bodies are compared as bytes, so key order and spacing count too. A missing lead id has to
    // be sent as an explicit null, not left out.
    const QList<std::tuple<bool, std::optional<QString>, QByteArray>> writes = {
        {true, QStringLiteral("L1"),
         R"({"projectId":"p1","leadId":"L1","enabled":true,"requestId":"r1","agentIds":[]})"},
        {false, std::nullopt,
         R"({"projectId":"p1","leadId":null,"enabled":false,"requestId":"r1","agentIds":[]})"},
        // A blank lead id is the caller's matter: it is sent as it is.
        {true, QStringLiteral(" "),
         R"({"projectId":"p1","leadId":" ","enabled":true,"requestId":"r1","agentIds":[]})"},
    };
    for (const auto& [enabled, leadId, body] : writes) {
        SCOPED_TRACE(body.toStdString());
        backend.clearRequests();
        runTask(service->setFullManaged(enabled, leadId, "p1", "r1"));
        rq = onlyRequest();
        EXPECT_EQ(rq.method, "PUT");
        EXPECT_EQ(rq.path, kAiHost);
        EXPECT_EQ(rq.query, "");
        EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
        EXPECT_EQ(rq.body, body);
    }

    // Unlike a blank lead id, a blank request id or an empty project id is refused on the spot:
    // the call fails with BadRequest and the backend, cleared first, has still received nothing.
    backend.clearRequests();
    EXPECT_EQ(outcomeOf(service->setFullManaged(true, "L1", "p1", " ")),
              "BadRequest 400 <error_bad_request>");
    EXPECT_EQ(outcomeOf(service->setFullManaged(true, "L1", "", "r1")), "BadRequest 400 <error_bad_request>");
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AiHostServiceTest, ListAnswers) {
    // Success can be told by code 200 or by "success":true, but data must then be an array of
    // strings throughout: the single 5 in ["L1",5] fails the whole list. A refusal told by the
    // body, such as code 403, becomes an exception with that code and message.
    const QList<AnswerCase> cases = {
        {"list", FakeReply::json(parse(R"({"code":200,"data":["L1","L2","L1"]})")), "ok"},
        {"empty by success", FakeReply::json(parse(R"({"success":true,"data":[]})")), "ok"},
        {"number inside", FakeReply::json(parse(R"({"code":200,"data":["L1",5]})")),
         "Server 500 AI host list response must be a string array"},
        {"null data", FakeReply::json(parse(R"({"code":200,"data":null})")),
         "Server 500 AI host list response must be a string array"},
        {"list body", FakeReply::json(parse(R"(["L1"])")), "Server 500 Invalid response format"},
        {"forbidden", FakeReply::json(parse(R"({"code":403,"message":"no"})")), "Forbidden 403 no"},
        {"http 401", FakeReply::json(parse("{}"), 401), "TokenExpired 401 <error_token_expired>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("GET", kAiHost, c.reply);
        EXPECT_EQ(outcomeOf(service->getFullManagedList("p1")), c.outcome);
    }
    // The "ok" above says nothing about the values, so they are checked here: duplicates, order
    // and surrounding spaces come through unchanged.
    backend.reply("GET", kAiHost, FakeReply::json(parse(R"({"code":200,"data":["L1"," L2 ","L1"]})")));
    EXPECT_EQ(runTask(service->getFullManagedList("p1")), QStringList({"L1", " L2 ", "L1"}));
}

TEST_F(AiHostServiceTest, SwitchAnswers) {
    // The echoed lead id may be absent, but if present it must be the same text as the one
    // requested: the number 1 fails, and so does L1 when no lead was requested. The flag must be a
    // real boolean, so the text "true" is refused. Code 7021 is not an error but the not-ready
    // result.
    const QList<std::tuple<const char*, FakeReply, std::optional<QString>, QString>> cases = {
        {"echo", FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true,"leadId":"L1"}})")),
         "L1", "applied L1 on"},
        {"echo without lead", FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true}})")),
         "L1", "applied - on"},
        {"by status",
         FakeReply::json(parse(R"({"status":true,"data":{"autoEnableAiChatbot":false,"agentIds":[]}})")),
         "L1", "applied - off"},
        {"not ready", FakeReply::json(parse(R"({"code":7021,"msg":"not ready"})")), "L1", "not ready"},
        {"other lead",
         FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true,"leadId":"L2"}})")), "L1",
         "Server 500 AI host response leadId does not match the request"},
        {"numeric lead",
         FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true,"leadId":1}})")), "L1",
         "Server 500 AI host response leadId does not match the request"},
        {"lead for none",
         FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true,"leadId":"L1"}})")),
         std::nullopt, "Server 500 AI host response leadId does not match the request"},
        {"flag as text", FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":"true"}})")),
         "L1", "Server 500 AI host response must echo a boolean autoEnableAiChatbot"},
        {"no data", FakeReply::json(parse(R"({"code":200})")), "L1",
         "Server 500 AI host response must echo a boolean autoEnableAiChatbot"},
        {"bad agent ids",
         FakeReply::json(parse(R"({"code":200,"data":{"autoEnableAiChatbot":true,"agentIds":"a"}})")), "L1",
         "Decode"},
        {"list body", FakeReply::json(parse("[]")), "L1", "Server 500 Invalid response format"},
        {"refused", FakeReply::json(parse(R"({"code":500,"msg":"later"})")), "L1", "Server 500 later"},
        {"http 401", FakeReply::json(parse("{}"), 401), "L1", "TokenExpired 401 <error_token_expired>"},
    };
    for (const auto& [name, reply, leadId, outcome] : cases) {
        SCOPED_TRACE(name);
        backend.reply("PUT", kAiHost, reply);
        // Each case asks for the switch to be turned on, yet "by status" expects "off": the
        // reported flag comes from the answer, not from the request.
        EXPECT_EQ(toggleOutcome(true, leadId), outcome);
    }
    // The not-ready result is one shared value.
    backend.reply("PUT", kAiHost, FakeReply::json(parse(R"({"code":7021})")));
    const AiHostToggleResult notReady = runTask(service->setFullManaged(true, "L1", "p1", "r1"));
    EXPECT_TRUE(notReady.notReady);
    EXPECT_FALSE(notReady.success);
    EXPECT_FALSE(notReady.data.has_value());
}

ContactsModelPtr entry(const char* json) {
    return ContactsModel::fromJson(parse(json).toObject());
}

TEST(AiHostResolveLeadId, Cases) {
    // A given lead id replaces the row's own even when empty: with "" given, the row's "L1" is
    // passed over and its number +1 yields "wab-+1". Otherwise the row's lead_id is taken as it
    // stands, spaces included. Without one, a number gets the wab- prefix if the row counts as
    // WhatsApp and the recipient is ASCII digits with an optional plus. In "request id" the
    // conversWith text marks the row as WhatsApp, while the digits still come from the recipient:
    // 456, not 1.
    const QList<std::tuple<const char*, ContactsModelPtr, LeadIdOverrides, std::optional<QString>>> cases = {
        {"own lead untrimmed", entry(R"({"lead_id":" L9 "})"), {}, " L9 "},
        {"whatsapp number", entry(R"({"channel_type":"WhatsApp","recipient":"+123"})"), {}, "wab-+123"},
        {"waba", entry(R"({"attributes":{"channel":"waba"},"recipient":"123"})"), {}, "wab-123"},
        {"line", entry(R"({"channel_type":"LINE","recipient":"+123"})"), {}, std::nullopt},
        {"online",
         entry(R"({"attributes":{"request_channel":"online"},"conversWith":"wab-1","recipient":"1"})"),
         {},
         std::nullopt},
        {"line official", entry(R"({"channel_type":"Line_OA","recipient":"123"})"), {}, std::nullopt},
        {"request id", entry(R"({"conversWith":"support-group-p-wab-1","recipient":"456"})"), {}, "wab-456"},
        {"not a wab id", entry(R"({"conversWith":"xwab-1","recipient":"456"})"), {}, std::nullopt},
        {"spaced number", entry(R"({"channel_type":"whatsapp","recipient":"45 6"})"), {}, std::nullopt},
        {"letters", entry(R"({"channel_type":"whatsapp","recipient":"abc"})"), {}, std::nullopt},
        {"fullwidth digits", entry(R"({"channel_type":"whatsapp","recipient":"１２３"})"), {}, std::nullopt},
        {"no entry", nullptr, {std::nullopt, QStringLiteral("123"), QStringLiteral("wab-123")}, "wab-123"},
        {"blank given lead",
         entry(R"({"lead_id":"L1","channel_type":"whatsapp","recipient":"+1"})"),
         {QStringLiteral(""), std::nullopt, std::nullopt},
         "wab-+1"},
        {"given lead",
         entry(R"({"lead_id":"L1"})"),
         {QStringLiteral("L2"), std::nullopt, std::nullopt},
         "L2"},
    };
    for (const auto& [name, row, given, expected] : cases)
        EXPECT_EQ(AiHostService::resolveLeadId(row, given), expected) << name;
}

} // namespace
