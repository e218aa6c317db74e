#pragma once

#include <QString>

#include <optional>

namespace korva {

// A conversation's channel as the server names it, and the WhatsApp Business number that
// serves it. The tests are exact (lower-cased, untrimmed): narrower than resolveChannel.
struct ConversationChannelInfo {
    QString channel{};
    std::optional<QString> wabaPhone{};

    bool isWhatsApp() const { return channel.toLower() == QLatin1String("whatsapp"); }
    bool isLine() const { return channel.toLower() == QLatin1String("line"); }
    bool isUnknown() const { return !isWhatsApp() && !isLine(); }
};

// The WhatsApp reply-window check: read timedOut first (expired), then conversationClosed.
struct MessageWindowCheckResult {
    bool timedOut = false;
    bool conversationClosed = false;
};

} // namespace korva
