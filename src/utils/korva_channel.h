#pragma once

#include <QString>

#include <optional>

namespace korva {

// The messaging channel of a conversation; never stored, always resolved from the texts.
enum class KorvaChannel { whatsapp = 0, line = 1, site = 2, unknown = 3 };

// The first of the three texts that names a known channel wins.
KorvaChannel resolveChannel(const std::optional<QString>& first, const std::optional<QString>& second = {},
                            const std::optional<QString>& requestChannel = {});

// "whatsapp", "line", "site" or "unknown".
QString korvaChannelName(KorvaChannel channel);
// The enumeration's text form: "KorvaChannel." and the value name.
QString korvaChannelText(KorvaChannel channel);

} // namespace korva
