/*
 * Converts an agent's project memberships, and the project nested in each, between received JSON
 * and the ordered JSON written back. A read enters through ProjectInfoModel::fromJson and goes
 * down through IdProject to the small proj records, passing a JsonReader along; a write goes down
 * the same tree by each record's toJson. Each toJson adds its keys in the order its fromJson reads
 * them. A new field therefore needs its line in both, at the same place.
 */
#include "models/project_info_model.h"

namespace korva {

using L1 = QLatin1String;

namespace {
// Callers test the optional first, because an empty one would still produce a default-constructed
// OrderedJson and so put the key into the output.
OrderedJson optionalList(const std::optional<QJsonArray>& list) {
    return list ? OrderedJson::fromJsonValue(*list) : OrderedJson();
}
} // namespace

namespace proj {

// Starts a reader at this object, labelled with the record's name, and leaves the fields to the
// reader overload, so both ways in share one list of keys. The other records with two overloads do
// the same.
Profile Profile::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Profile")));
}

Profile Profile::fromJson(const JsonReader& r) {
    // Initialised by position, so the order must match the declaration: name, agents, type.
    // Swapping the two texts would still compile and silently exchange them.
    return Profile{r.text(L1("name")), r.integer(L1("agents")), r.text(L1("type"))};
}

OrderedJson Profile::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("name"), name);
    o.add(L1("agents"), agents);
    o.add(L1("type"), type);
    return o;
}

Channels Channels::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Channels")));
}

Channels Channels::fromJson(const JsonReader& r) {
    return Channels{r.text(L1("name"))};
}

OrderedJson Channels::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("name"), name);
    return o;
}

UserPreferences UserPreferences::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("UserPreferences")));
}

UserPreferences UserPreferences::fromJson(const JsonReader& r) {
    UserPreferences p;
    p.name = r.text(L1("name"));
    p.email = r.text(L1("email"));
    p.logins = r.integer(L1("logins"));
    return p;
}

OrderedJson UserPreferences::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("name"), name);
    o.add(L1("email"), email);
    o.add(L1("logins"), logins);
    return o;
}

Attributes Attributes::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Attributes")));
}

Attributes Attributes::fromJson(const JsonReader& r) {
    // An empty result stays empty in the field, which lets toJson tell an absent record from a
    // present one whose own fields are all empty.
    return Attributes{r.record<UserPreferences>(L1("userPreferences"))};
}

OrderedJson Attributes::toJson() const {
    OrderedJson o = OrderedJson::object();
    // The test also guards the arrow: dereferencing an empty optional is undefined behaviour.
    if (userPreferences)
        o.add(L1("userPreferences"), userPreferences->toJson());
    return o;
}

} // namespace proj

IdProject IdProject::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("IdProject")));
}

IdProject IdProject::fromJson(const JsonReader& r) {
    IdProject p;
    p.status = r.integer(L1("status"));
    p.ipFilterEnabled = r.boolean(L1("ipFilterEnabled"));
    p.ipFilter = r.list(L1("ipFilter"));
    p.ipFilterDenyEnabled = r.boolean(L1("ipFilterDenyEnabled"));
    p.ipFilterDeny = r.list(L1("ipFilterDeny"));
    // "_id" and "id" are separate keys kept in separate fields; neither stands in for the other.
    p.recordId = r.text(L1("_id"));
    p.name = r.text(L1("name"));
    p.activeOperatingHours = r.boolean(L1("activeOperatingHours"));
    p.createdBy = r.text(L1("createdBy"));
    p.companyId = r.text(L1("companyId"));
    p.profile = r.record<proj::Profile>(L1("profile"));
    p.versions = r.integer(L1("versions"));
    // Read by hand, since the result is a typed list and not a raw array. Without a list the block
    // is skipped and p.channels stays empty.
    if (const auto channels = r.list(L1("channels"))) {
        // Has no keys of its own: it stands between r and the item readers, so that an item is
        // placed under "channels" and then "[]".
        const JsonReader list(QJsonObject(), r, L1("channels"));
        QList<proj::Channels> out;
        out.reserve(channels->size());
        for (qsizetype i = 0; i < channels->size(); ++i) {
            const QJsonValue item = channels->at(i);
            // The check must come before toObject(), which turns a non-object into an empty
            // object: in [{"name":"a"}, 5] the 5 would otherwise become a channel without a name.
            if (!item.isObject())
                r.fail(L1("channels"), "a list of objects");
            out.append(proj::Channels::fromJson(JsonReader(item.toObject(), list, L1("[]"))));
        }
        // Set even when no item was read, so "channels": [] becomes a present, empty list and is
        // written as [] again, while an absent key stays absent.
        p.channels = std::move(out);
    }
    p.bannedUsers = r.list(L1("bannedUsers"));
    p.createdAt = r.text(L1("createdAt"));
    p.updatedAt = r.text(L1("updatedAt"));
    p.recordVersion = r.integer(L1("__v"));
    p.attributes = r.record<proj::Attributes>(L1("attributes"));
    // ProjectInfoModel::projectId() returns this value, not the "_id" above.
    p.id = r.text(L1("id"));
    return p;
}

// Plain values go to add() as optionals, set or not; lists and nested records are tested first and
// their keys left out when empty.
OrderedJson IdProject::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("status"), status);
    o.add(L1("ipFilterEnabled"), ipFilterEnabled);
    if (ipFilter)
        o.add(L1("ipFilter"), optionalList(ipFilter));
    o.add(L1("ipFilterDenyEnabled"), ipFilterDenyEnabled);
    if (ipFilterDeny)
        o.add(L1("ipFilterDeny"), optionalList(ipFilterDeny));
    o.add(L1("_id"), recordId);
    o.add(L1("name"), name);
    o.add(L1("activeOperatingHours"), activeOperatingHours);
    o.add(L1("createdBy"), createdBy);
    o.add(L1("companyId"), companyId);
    if (profile)
        o.add(L1("profile"), profile->toJson());
    o.add(L1("versions"), versions);
    if (channels) {
        OrderedJson list = OrderedJson::array();
        for (const proj::Channels& c : *channels)
            list.append(c.toJson());
        o.add(L1("channels"), std::move(list));
    }
    if (bannedUsers)
        o.add(L1("bannedUsers"), optionalList(bannedUsers));
    o.add(L1("createdAt"), createdAt);
    o.add(L1("updatedAt"), updatedAt);
    o.add(L1("__v"), recordVersion);
    if (attributes)
        o.add(L1("attributes"), attributes->toJson());
    o.add(L1("id"), id);
    return o;
}

ProjectInfoModel ProjectInfoModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("ProjectInfoModel"));
    ProjectInfoModel m;
    m.userAvailable = r.boolean(L1("user_available"));
    m.numberAssignedRequests = r.integer(L1("number_assigned_requests"));
    m.lastLoginAt = r.text(L1("last_login_at"));
    m.status = r.text(L1("status"));
    m.recordId = r.text(L1("_id"));
    // When this stays empty, projectId() has no value either, so users of a membership must allow
    // for one without a project.
    m.idProject = r.record<IdProject>(L1("id_project"));
    m.idUser = r.text(L1("id_user"));
    m.role = r.text(L1("role"));
    m.createdBy = r.text(L1("createdBy"));
    // The received tags are not taken over: a list becomes an empty list.
    if (r.list(L1("tags")))
        m.tags = QJsonArray();
    m.recordVersion = r.integer(L1("__v"));
    m.createdAt = r.text(L1("createdAt"));
    m.updatedAt = r.text(L1("updatedAt"));
    m.isAuthenticated = r.boolean(L1("isAuthenticated"));
    m.id = r.text(L1("id"));
    return m;
}

QList<ProjectInfoModel> ProjectInfoModel::listFromJson(const QJsonArray& items) {
    // ProjectInfoModel has a single fromJson, so its address names one function without a cast; a
    // second overload would end that.
    return jsonObjectList(items, QStringLiteral("ProjectInfoModel"), &ProjectInfoModel::fromJson);
}

OrderedJson ProjectInfoModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("user_available"), userAvailable);
    o.add(L1("number_assigned_requests"), numberAssignedRequests);
    o.add(L1("last_login_at"), lastLoginAt);
    o.add(L1("status"), status);
    o.add(L1("_id"), recordId);
    if (idProject)
        o.add(L1("id_project"), idProject->toJson());
    o.add(L1("id_user"), idUser);
    o.add(L1("role"), role);
    o.add(L1("createdBy"), createdBy);
    // After a read this is an empty array at most: a membership received with "tags": ["a","b"] is
    // written with "tags": [].
    if (tags)
        o.add(L1("tags"), optionalList(tags));
    o.add(L1("__v"), recordVersion);
    o.add(L1("createdAt"), createdAt);
    o.add(L1("updatedAt"), updatedAt);
    o.add(L1("isAuthenticated"), isAuthenticated);
    o.add(L1("id"), id);
    return o;
}

} // namespace korva
