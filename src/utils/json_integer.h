#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QVariant>

#include <climits>
#include <optional>

namespace korva {

// An integral JSON number ("200", "200.0", "1e3"); a number with a fraction is not one.
inline std::optional<qint64> jsonInteger(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const QVariant var = v.toVariant();
    if (var.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return var.toLongLong();
}

// The same, limited to the range of int (codes and statuses).
inline std::optional<int> jsonInt(const QJsonValue& v) {
    const auto n = jsonInteger(v);
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*n);
}

} // namespace korva
