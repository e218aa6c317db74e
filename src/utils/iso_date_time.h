#pragma once

#include <QStringView>

#include <optional>

namespace korva {

// Milliseconds since the Unix epoch of an ISO-8601 date-time text, rounded down from the
// microsecond (so 1969-12-31T23:59:59.9995Z gives -1). Accepted: "YYYY-MM-DD", optionally
// followed by "T" (or a blank) and "HH:MM", ":SS" and a fraction of any length (digits past
// the microsecond are ignored), then "Z" or an offset "+HH", "+HHMM" or "+HH:MM". A text
// without a zone is local time. Anything else gives none.
std::optional<qint64> parseIso8601ToMs(QStringView text);

} // namespace korva
