/*
 * Reads the AI-hosting echo and works out the lead id a conversation goes by. resolveLeadId()
 * tries its sources in a fixed order: an explicit lead id, then the channel, which can rule an id
 * out, then the recipient's number. A later step runs when the earlier ones have not settled the
 * answer.
 */
#include "models/ai_host_settings_model.h"

#include "utils/unicode_trim.h"

namespace korva {

using L1 = QLatin1String;

AiHostSettingsModel AiHostSettingsModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("AiHostSettingsModel"));
    AiHostSettingsModel m;
    m.leadId = r.text(L1("leadId"));
    m.autoEnableAiChatbot = r.boolean(L1("autoEnableAiChatbot"));
    r.list(L1("agentIds"));
    return m;
}

const AiHostToggleResult& AiHostToggleResult::notReadyResult() {
    static const AiHostToggleResult result{false, true, std::nullopt};
    return result;
}

namespace {

// Accepts ASCII digits after an optional "+". Empty text and a lone "+" are refused.
bool isPhoneNumber(const QString& text) {
    qsizetype i = text.startsWith(u'+') ? 1 : 0;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

} // namespace

std::optional<QString> resolveLeadId(const ContactsModel* entry, const LeadIdOverrides& given) {
    // A given lead id hides the entry's own even when it is blank; the search then moves on to the
    // channel.
    const std::optional<QString> lead = given.leadId ? given.leadId : (entry ? entry->leadId : std::nullopt);
    if (lead && !unicodeTrim(*lead).isEmpty())
        return lead;

    QStringList channels;
    if (entry) {
        if (entry->channelType)
            channels.append(entry->channelType->toLower());
        if (entry->attributes && entry->attributes->channel)
            channels.append(entry->attributes->channel->toLower());
        if (entry->attributes && entry->attributes->requestChannel)
            channels.append(entry->attributes->requestChannel->toLower());
    }
    // Checked over all channel fields before WhatsApp, so an entry that names both gets no id.
    for (const QString& c : channels)
        if (c.contains(L1("line")))
            return std::nullopt;

    bool whatsapp = false;
    for (const QString& c : channels)
        whatsapp = whatsapp || c.contains(L1("whatsapp")) || c == L1("waba");
    if (!whatsapp) {
        // Used when no channel field names WhatsApp: an id such as "wab-1" or "x-wab-1" also marks
        // the conversation as one.
        const QString requestId =
            given.requestId ? *given.requestId : (entry ? entry->requestId().value_or(QString()) : QString());
        whatsapp = requestId.startsWith(L1("wab-")) || requestId.contains(L1("-wab-"));
    }

    const std::optional<QString> recipient =
        given.recipient ? given.recipient : (entry ? entry->recipient : std::nullopt);
    // The "+" is kept: "+123" gives "wab-+123".
    if (whatsapp && recipient && isPhoneNumber(*recipient))
        return QStringLiteral("wab-") + *recipient;
    return std::nullopt;
}

} // namespace korva
