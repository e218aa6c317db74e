/*
 * Converts the sign-in result to and from JSON, leaving the nested user to UserInfoModel.
 */
#include "models/login_model.h"

namespace korva {

using L1 = QLatin1String;

LoginModel LoginModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("LoginModel"));
    LoginModel m;
    m.success = r.boolean(L1("success"));
    m.msg = r.text(L1("msg"));
    m.token = r.text(L1("token"));
    m.user = r.record<UserInfoModel>(L1("user"));
    return m;
}

OrderedJson LoginModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    // These three are handed to add even when they hold nothing; only user is skipped when absent.
    o.add(L1("success"), success);
    o.add(L1("msg"), msg);
    o.add(L1("token"), token);
    if (user)
        o.add(L1("user"), user->toJson());
    return o;
}

} // namespace korva
