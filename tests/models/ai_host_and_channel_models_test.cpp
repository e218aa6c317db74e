/*
 * Checks how channel names are classified, how strictly AI host settings are read from JSON, and
 * how a conversation's lead id is chosen. The channel and lead id tests walk tables of inputs,
 * while the settings test also compares the two toggle results. Lead id rows turn JSON text into a
 * contact entry and pass it with overrides to resolveLeadId, whose channel matching is broader
 * than the exact checks of ConversationChannelInfo: "waba" is unknown to the latter, yet a
 * request_channel of "WABA" leads to a WhatsApp lead id.
 */
#include "models/ai_host_settings_model.h"
#include "models/conversation_channel_info.h"

#include "model_test_support.h"

using namespace korva;
using korva::test::expectDecodeErrorNaming;
using korva::test::json;

// The exact tests: lower-cased but not trimmed, and no synonyms.
TEST(ConversationChannelInfo, ExactChannelTests) {
    // "LINE" matches after lower-casing, but " whatsapp" keeps its leading space and matches
    // nothing. The empty string is unknown too.
    const struct {
        const char* channel;
        bool whatsapp, line;
    } cases[] = {
        {"WhatsApp", true, false},   {"LINE", false, true},           {"waba", false, false},
        {" whatsapp", false, false}, {"line_official", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        const ConversationChannelInfo info{QString::fromLatin1(c.channel), std::nullopt};
        EXPECT_EQ(info.isWhatsApp(), c.whatsapp) << c.channel;
        EXPECT_EQ(info.isLine(), c.line) << c.channel;
        // Unknown is expected exactly when neither other test holds, so the table needs no third
        // column.
        EXPECT_EQ(info.isUnknown(), !c.whatsapp && !c.line) << c.channel;
    }
}

TEST(AiHostSettingsModel, StrictReadAndResults) {
    const auto m = AiHostSettingsModel::fromJson(
        json(R"({"leadId": "L1", "autoEnableAiChatbot": true, "agentIds": []})"));
    EXPECT_EQ(m.leadId, QStringLiteral("L1"));
    EXPECT_EQ(m.autoEnableAiChatbot, true);
    // A null agentIds is accepted like an empty array, and the absent leadId becomes an empty
    // optional instead of an error.
    EXPECT_FALSE(AiHostSettingsModel::fromJson(json(R"({"agentIds": null})")).leadId);
    // A present value of the wrong type must raise an error naming its field. Nothing is
    // converted: the number 1 is no lead id, and the string "true" is no flag.
    expectDecodeErrorNaming([] { AiHostSettingsModel::fromJson(json(R"({"agentIds": "a"})")); },
                            QStringLiteral("agentIds"), "agentIds");
    expectDecodeErrorNaming([] { AiHostSettingsModel::fromJson(json(R"({"leadId": 1})")); },
                            QStringLiteral("leadId"), "leadId");
    expectDecodeErrorNaming([] { AiHostSettingsModel::fromJson(json(R"({"autoEnableAiChatbot": "true"})")); },
                            QStringLiteral("autoEnableAiChatbot"), "flag");

    const auto applied = AiHostToggleResult::applied(m);
    EXPECT_TRUE(applied.success);
    EXPECT_FALSE(applied.notReady);
    EXPECT_TRUE(applied.data);
    // Bound by reference so that the address comparison below can show that repeated calls return
    // one shared object.
    const auto& notReady = AiHostToggleResult::notReadyResult();
    EXPECT_FALSE(notReady.success);
    EXPECT_TRUE(notReady.notReady);
    EXPECT_FALSE(notReady.data);
    EXPECT_EQ(&notReady, &AiHostToggleResult::notReadyResult());
}

// The lead id of a conversation: its own when not blank, else a WhatsApp phone recipient.
TEST(ResolveLeadId, Table) {
    using Opt = std::optional<QString>;
    // Rows cover the lead id, then the channel, then the recipient. A non-blank id is returned
    // untrimmed, as " L9 " shows. An attributes channel of "Line_OA" outweighs a channel_type of
    // "whatsapp". A request id counts when "wab-" follows a hyphen, but "xwab-1" and "WAB-1" do
    // not. "+123" becomes "wab-+123", while a lone "+", inner spaces, letters and non-ASCII digits
    // give no id.
    const struct {
        const char* entry; // nullptr: no entry
        // An override that is set displaces the entry's value even when null or blank: with
        // lead_id "L1", a null leadId falls through to the recipient and gives "wab-1". A
        // recipient override of "99" likewise beats the entry's "1".
        LeadIdOverrides given;
        Opt expected;
    } cases[] = {
        {R"({"lead_id": " L9 "})", {}, QStringLiteral(" L9 ")},
        {R"({"channel_type": "WhatsApp", "recipient": "+123"})", {}, QStringLiteral("wab-+123")},
        {R"({"channel_type": "LINE", "recipient": "123"})", {}, std::nullopt},
        {R"({"channel_type": "online", "recipient": "123"})", {}, std::nullopt},
        {R"({"attributes": {"channel": "Line_OA"}, "channel_type": "whatsapp", "recipient": "123"})",
         {},
         std::nullopt},
        {R"({"attributes": {"request_channel": "WABA"}, "recipient": "77"})", {}, QStringLiteral("wab-77")},
        {R"({"attributes": {"request_channel": " waba"}, "recipient": "77"})", {}, std::nullopt},
        {R"({"recipient": "456"})",
         {.requestId = QStringLiteral("support-group-p-wab-1")},
         QStringLiteral("wab-456")},
        {R"({"conversWith": "wab-456", "recipient": "456"})", {}, QStringLiteral("wab-456")},
        {R"({"recipient": "456"})", {.requestId = QStringLiteral("xwab-1")}, std::nullopt},
        {R"({"recipient": "456"})", {.requestId = QStringLiteral("WAB-1")}, std::nullopt},
        {R"({"channel_type": "whatsapp", "recipient": "45 6"})", {}, std::nullopt},
        {R"({"channel_type": "whatsapp", "recipient": "abc"})", {}, std::nullopt},
        {R"({"channel_type": "whatsapp", "recipient": "+"})", {}, std::nullopt},
        {R"({"channel_type": "whatsapp", "recipient": "١٢٣"})", {}, std::nullopt}, // non-ASCII digits
        {R"({"channel_type": "whatsapp", "recipient": "1"})",
         {.recipient = QStringLiteral("99")},
         QStringLiteral("wab-99")},
        {nullptr,
         {.recipient = QStringLiteral("123"), .requestId = QStringLiteral("wab-123")},
         QStringLiteral("wab-123")},
        {nullptr, {}, std::nullopt},
        {R"({"lead_id": "L1", "channel_type": "whatsapp", "recipient": "1"})",
         {.leadId = QString()},
         QStringLiteral("wab-1")},
        {R"({"lead_id": "L1"})", {.leadId = QStringLiteral("  ")}, std::nullopt},
        {R"({"lead_id": "L1"})", {.leadId = QStringLiteral("G2")}, QStringLiteral("G2")},
    };
    for (const auto& c : cases) {
        // A null row passes a null entry without parsing anything, which checks that overrides
        // alone can yield an id.
        const ContactsModelPtr entry = c.entry ? ContactsModel::fromJson(json(c.entry)) : nullptr;
        // The placeholder text is needed because streaming a null char pointer is undefined
        // behaviour.
        EXPECT_EQ(resolveLeadId(entry, c.given), c.expected) << (c.entry ? c.entry : "<no entry>");
    }
}
