/*
 * Converts the IM identity between its JSON object and a plain struct of optional texts, using the
 * same five keys in both directions.
 */
#include "models/im_user_info_model.h"

#include "utils/json_reader.h"

namespace korva {

using L1 = QLatin1String;

IMUserInfoModel IMUserInfoModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("IMUserInfoModel"));
    IMUserInfoModel m;
    m.userid = r.text(L1("userid"));
    m.fullname = r.text(L1("fullname"));
    m.firstname = r.text(L1("firstname"));
    m.lastname = r.text(L1("lastname"));
    m.token = r.text(L1("token"));
    return m;
}

// Missing fields are handed to add as empty optionals rather than skipped. A key renamed here must
// be renamed in fromJson too.
OrderedJson IMUserInfoModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("userid"), userid);
    o.add(L1("fullname"), fullname);
    o.add(L1("firstname"), firstname);
    o.add(L1("lastname"), lastname);
    o.add(L1("token"), token);
    return o;
}

} // namespace korva
