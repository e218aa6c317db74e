#pragma once

#include "models/contacts_model.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korva {

// The server's echo of a conversation's AI-hosting setting.
struct AiHostSettingsModel {
    std::optional<QString> leadId{};
    std::optional<bool> autoEnableAiChatbot{};

    // "agentIds" must be a list when present; it is not kept.
    static AiHostSettingsModel fromJson(const QJsonObject& object);
};

// The outcome of an AI-hosting switch: applied with the server's echo, or not ready
// (business code 7021). No other shape exists.
struct AiHostToggleResult {
    bool success = false;
    bool notReady = false;
    std::optional<AiHostSettingsModel> data{};

    static AiHostToggleResult applied(AiHostSettingsModel echo) { return {true, false, std::move(echo)}; }
    static const AiHostToggleResult& notReadyResult();
};

// Values that, when given, take the place of the entry's own.
struct LeadIdOverrides {
    std::optional<QString> leadId{};
    std::optional<QString> recipient{};
    std::optional<QString> requestId{};
};

// The lead id that stands for a conversation: its own lead id (untrimmed) when not blank;
// else, for a WhatsApp conversation whose recipient is a phone number ("+" and digits),
// "wab-" and that number; never for LINE. The entry may be null.
std::optional<QString> resolveLeadId(const ContactsModel* entry, const LeadIdOverrides& given = {});
inline std::optional<QString> resolveLeadId(const ContactsModelPtr& entry,
                                            const LeadIdOverrides& given = {}) {
    return resolveLeadId(entry.get(), given);
}

} // namespace korva
