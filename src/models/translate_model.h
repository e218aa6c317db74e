#pragma once

#include "utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korva {

// The result of a text translation.
struct TranslateModel {
    std::optional<QString> detectedSourceLanguage{};
    std::optional<bool> success{};
    std::optional<QString> translatedText{};

    static TranslateModel fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
};

} // namespace korva
