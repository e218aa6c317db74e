#pragma once

#include "models/upload_image_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace korva {

class ApiProvider;

// Media uploads (images and videos alike) as a multipart form with the platform "whatsapp".
class UploadService {
public:
    explicit UploadService(std::shared_ptr<ApiProvider> api);

    // `filename` may be a local path: only its base name leaves the machine. A returned link
    // that is not http(s) is dropped, so such an answer reads as a failed upload (no url).
    QCoro::Task<UploadImageModel> uploadImage(QByteArray bytes, QString filename, QString userId);

    // The last part of a path after "/" or "\", without control characters.
    static QString uploadFileName(const QString& filename);

private:
    std::shared_ptr<ApiProvider> _api;
};

} // namespace korva
