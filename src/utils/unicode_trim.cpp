/*
 * Trims by moving two indexes inward over a view, so characters are copied only when the final
 * string is made.
 */
#include "utils/unicode_trim.h"

namespace korva {

bool isTrimmableSpace(char16_t c) {
    // Other control characters stay: 0x1F is not trimmable, while tab to carriage return is.
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

QStringView trimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmableSpace(text[begin].unicode()))
        ++begin;
    // Stopping at begin leaves an all-blank text as an empty view, not a negative length.
    while (end > begin && isTrimmableSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

QString unicodeTrim(QStringView text) {
    return trimmedView(text).toString();
}

QString unicodeTrim(const QString& text) {
    const QStringView trimmed = trimmedView(text);
    // Trimming only shortens, so equal sizes mean nothing was removed.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    QString trimmed = unicodeTrim(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace korva
