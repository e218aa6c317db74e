/*
 * Reads the record of an uploaded file from JSON and writes it back with its keys in the same
 * order.
 */
#include "models/upload_image_model.h"

#include "utils/json_reader.h"

namespace korva {

using L1 = QLatin1String;

UploadImageModel UploadImageModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("UploadImageModel"));
    UploadImageModel m;
    // No field is required here, so a record without a url is still returned and the caller must
    // test for it.
    m.url = r.text(L1("url"));
    m.previewUrl = r.text(L1("preview_url"));
    m.width = r.integer(L1("width"));
    m.height = r.integer(L1("height"));
    m.uid = r.text(L1("uid"));
    return m;
}

OrderedJson UploadImageModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("url"), url);
    o.add(L1("preview_url"), previewUrl);
    o.add(L1("width"), width);
    o.add(L1("height"), height);
    o.add(L1("uid"), uid);
    return o;
}

} // namespace korva
