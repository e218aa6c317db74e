/*
 * Converts the signed-in user between JSON and ordered JSON. The object overload wraps its
 * argument in a JsonReader and passes it to the reader overload, which holds the only list of keys
 * to read; toJson adds the same keys in the same order.
 */
#include "models/user_info_model.h"

namespace korva {

using L1 = QLatin1String;

UserInfoModel UserInfoModel::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("UserInfoModel")));
}

UserInfoModel UserInfoModel::fromJson(const JsonReader& r) {
    UserInfoModel u;
    u.isSuperAdmin = r.boolean(L1("isSuperAdmin"));
    u.status = r.integer(L1("status"));
    u.id = r.text(L1("id"));
    u.email = r.text(L1("email"));
    u.firstname = r.text(L1("firstname"));
    u.lastname = r.text(L1("lastname"));
    u.emailverified = r.boolean(L1("emailverified"));
    u.companyId = r.text(L1("companyId"));
    // "roles" is a list of texts and "role" a single text; each is kept as received, with neither
    // derived from the other.
    u.roles = r.textList(L1("roles"));
    u.role = r.text(L1("role"));
    return u;
}

OrderedJson UserInfoModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("isSuperAdmin"), isSuperAdmin);
    o.add(L1("status"), status);
    o.add(L1("id"), id);
    o.add(L1("email"), email);
    o.add(L1("firstname"), firstname);
    o.add(L1("lastname"), lastname);
    o.add(L1("emailverified"), emailverified);
    o.add(L1("companyId"), companyId);
    o.add(L1("roles"), roles);
    o.add(L1("role"), role);
    return o;
}

} // namespace korva
