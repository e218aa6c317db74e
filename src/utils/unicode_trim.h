#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korva {

// Unicode white space (the White_Space property) and the byte-order mark U+FEFF, which
// QString::trimmed() keeps.
bool isTrimmableSpace(char16_t c);

// The text without leading and trailing white space in the Unicode sense, BOM included.
QString unicodeTrim(QStringView text);
// The same; a text with nothing to trim comes back shared, without a copy.
QString unicodeTrim(const QString& text);

// The trimmed text when it is not empty; none for absent or blank texts.
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text);

} // namespace korva
