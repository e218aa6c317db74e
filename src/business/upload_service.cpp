/*
 * Uploads a media file and reads the links the server gives back. uploadImage hands everything by
 * value to uploadWith, which reduces the file name, sends the form, checks the answer and filters
 * its links.
 */
#include "business/upload_service.h"

#include "business/response_shapes.h"
#include "network/api_provider.h"
#include "network/targets.h"

namespace korva {

namespace {

QCoro::Task<UploadImageModel> uploadWith(std::shared_ptr<ApiProvider> api, QByteArray bytes, QString filename,
                                         QString userId) {
    const ApiResponse response = co_await api->request(UploadImageTarget(
        bytes, UploadService::uploadFileName(filename), userId, QStringLiteral("whatsapp")));
    response.checkBusinessCode();
    const QJsonObject body = business::requireObjectBody(response);
    // The model is read from "data", else "result", else the body itself, so a flat answer works
    // too.
    UploadImageModel uploaded =
        UploadImageModel::fromJson(business::firstPresentObject(body, {"data", "result"}, "uploadImage"));
    // The two links are judged apart: a rejected preview leaves the main url in place.
    if (uploaded.url && !business::isWebUrl(*uploaded.url))
        uploaded.url.reset();
    if (uploaded.previewUrl && !business::isWebUrl(*uploaded.previewUrl))
        uploaded.previewUrl.reset();
    co_return uploaded;
}

} // namespace

UploadService::UploadService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

QCoro::Task<UploadImageModel> UploadService::uploadImage(QByteArray bytes, QString filename, QString userId) {
    return uploadWith(_api, std::move(bytes), std::move(filename), std::move(userId));
}

QString UploadService::uploadFileName(const QString& filename) {
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last separator of
    // either kind. For "C:\a/b.png" the indexes are 4 and 2, and the name is "b.png"; a path
    // ending in a separator gives an empty name.
    const qsizetype cut =
        std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    QString name = cut >= 0 ? filename.mid(cut + 1) : filename;
    // Control characters such as line breaks and tabs are legal in some file systems' names, so
    // cutting the path doesn't remove them.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name;
}

} // namespace korva
