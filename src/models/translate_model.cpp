/*
 * Reads a translation result from JSON and writes it back under the same three keys, in the same
 * order.
 */
#include "models/translate_model.h"

#include "utils/json_reader.h"

namespace korva {

using L1 = QLatin1String;

TranslateModel TranslateModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("TranslateModel"));
    TranslateModel m;
    m.detectedSourceLanguage = r.text(L1("detectedSourceLanguage"));
    // Read independently of the text: a false success does not clear translatedText.
    m.success = r.boolean(L1("success"));
    m.translatedText = r.text(L1("translatedText"));
    return m;
}

OrderedJson TranslateModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("detectedSourceLanguage"), detectedSourceLanguage);
    o.add(L1("success"), success);
    o.add(L1("translatedText"), translatedText);
    return o;
}

} // namespace korva
