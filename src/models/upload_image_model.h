#pragma once

#include "utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korva {

// A file the upload service has stored; without a url the upload counts as failed.
struct UploadImageModel {
    std::optional<QString> url{};
    std::optional<QString> previewUrl{}; // "preview_url"
    std::optional<qint64> width{};
    std::optional<qint64> height{};
    std::optional<QString> uid{};

    static UploadImageModel fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
};

} // namespace korva
