/*
 * Checks the JSON contract of the project membership, user, login and small result records. Reads
 * are strict, so a wrong type at the tested depths throws an error naming the key, and unknown
 * keys are dropped. Writes use a fixed key order in which an absent field is null, except for
 * certain lists and nested records that are left out. The tests feed literals to fromJson and
 * compare the text from toJson, often reading it back to show that it is stable.
 */
#include "models/im_user_info_model.h"
#include "models/login_model.h"
#include "models/project_info_model.h"
#include "models/translate_model.h"
#include "models/upload_image_model.h"
#include "models/user_info_model.h"

#include "model_test_support.h"

using namespace korva;
using korva::test::expectDecodeErrorNaming;
using korva::test::json;

namespace {

// A well-filled membership with one unknown key. The ids at the different levels all differ, so a
// test can tell which one an accessor returned.
const char* const kMembership = R"({
    "user_available": true, "number_assigned_requests": 3, "last_login_at": "2024-01-01T00:00:00Z",
    "status": "active", "_id": "rec", "id_user": "u1", "role": "agent", "createdBy": "c",
    "tags": ["a", "b"], "__v": 0, "createdAt": "c1", "updatedAt": "u1", "isAuthenticated": true, "id": "mid",
    "ignored": 1,
    "id_project": {"status": 100, "ipFilterEnabled": false, "ipFilter": ["1.2.3.4", {"x": 1}],
        "ipFilterDenyEnabled": true, "ipFilterDeny": [], "_id": "prec", "name": "Shop",
        "activeOperatingHours": true, "createdBy": "cb", "companyId": "co",
        "profile": {"name": "free", "agents": 5, "type": "t"}, "versions": 2,
        "channels": [{"name": "whatsapp"}, {"name": "line"}], "bannedUsers": ["x"],
        "createdAt": "pc", "updatedAt": "pu", "__v": 1,
        "attributes": {"userPreferences": {"name": "n", "email": "e", "logins": 9}},
        "id": "0123456789abcdef01234567"}})";

ProjectInfoModel membership(const char* text) {
    return ProjectInfoModel::fromJson(json(text));
}

} // namespace

// Strict types at every depth; the error names the key path.
TEST(ProjectInfoModel, StrictTypesFailNamingTheKey) {
    // A wrong element in the channels list is reported under the list's key, while a wrong field
    // inside a channel object is matched just by its last part, "name".
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"tags": "a"})", "tags"},
        {R"({"id_user": 7})", "id_user"},
        {R"({"__v": 0.5})", "__v"},
        {R"({"id_project": "p"})", "id_project"},
        {R"({"id_project": {"status": "100"}})", "id_project.status"},
        {R"({"id_project": {"channels": {"name": "x"}}})", "id_project.channels"},
        {R"({"id_project": {"channels": [{"name": "x"}, "line"]}})", "id_project.channels"},
        {R"({"id_project": {"channels": [{"name": 1}]}})", "name"},
        {R"({"id_project": {"ipFilter": "x"}})", "id_project.ipFilter"},
        {R"({"id_project": {"profile": {"agents": "5"}}})", "id_project.profile.agents"},
        {R"({"id_project": {"attributes": {"userPreferences": {"logins": true}}}})",
         "id_project.attributes.userPreferences.logins"},
    };
    for (const auto& c : cases)
        expectDecodeErrorNaming([&] { membership(c.text); }, QString::fromLatin1(c.key), c.text);
    // A correct value at the same depth must still arrive; otherwise a decoder that refused every
    // project would pass the table.
    EXPECT_EQ(membership(R"({"id_project": {"status": 100}})").idProject->status, 100);
}

// Received tags are not kept: a list becomes an empty list, no key stays absent.
TEST(ProjectInfoModel, TagsAndPresentOnlyKeys) {
    // Presence and content are separate: the key makes the list exist, but "a" and "b" are gone,
    // so it is written back as [].
    const auto withTags = membership(R"({"tags": ["a", "b"]})");
    ASSERT_TRUE(withTags.tags);
    EXPECT_TRUE(withTags.tags->isEmpty());
    EXPECT_TRUE(withTags.toJson().toJsonText().contains(R"("createdBy":null,"tags":[],"__v":null)"));

    const auto bare = membership("{}");
    EXPECT_FALSE(bare.tags || bare.idProject);
    // The tags and id_project keys are missing here, while the other absent fields are written as
    // null.
    EXPECT_EQ(bare.toJson().toJsonText(),
              QByteArray(R"({"user_available":null,"number_assigned_requests":null,"last_login_at":null,)"
                         R"("status":null,"_id":null,"id_user":null,"role":null,"createdBy":null,"__v":null,)"
                         R"("createdAt":null,"updatedAt":null,"isAuthenticated":null,"id":null})"));
    // A null counts as no key, unlike a list, which would give a present but empty one.
    EXPECT_EQ(membership(R"({"tags": null})").tags, std::nullopt);

    // The attributes object is present but has no userPreferences, so it is written as {}. The two
    // filter lists, the profile, the channels and the banned users are left out instead of
    // becoming null.
    const auto noFilters = membership(R"({"id_project": {"attributes": {}}})");
    EXPECT_EQ(noFilters.idProject->toJson().toJsonText(),
              QByteArray(R"({"status":null,"ipFilterEnabled":null,"ipFilterDenyEnabled":null,"_id":null,)"
                         R"("name":null,"activeOperatingHours":null,"createdBy":null,"companyId":null,)"
                         R"("versions":null,"createdAt":null,"updatedAt":null,"__v":null,"attributes":{},)"
                         R"("id":null})"));
}

// A membership written and read again has the same values; channels keep their order.
TEST(ProjectInfoModel, RoundTripAndChannels) {
    const auto m = membership(kMembership);
    ASSERT_TRUE(m.idProject && m.idProject->channels);
    // Fatal, because both positions are read next.
    ASSERT_EQ(m.idProject->channels->size(), 2);
    EXPECT_EQ(m.idProject->channels->at(0).name, QStringLiteral("whatsapp"));
    EXPECT_EQ(m.idProject->channels->at(1).name, QStringLiteral("line"));
    // The expected value is the "id" inside id_project, not the project's "_id" ("prec") nor the
    // membership's own "id" ("mid").
    EXPECT_EQ(m.projectId(), QStringLiteral("0123456789abcdef01234567"));
    EXPECT_EQ(m.idProject->attributes->userPreferences->logins, 9);

    const QByteArray text = m.toJson().toJsonText();
    EXPECT_TRUE(text.contains(R"("channels":[{"name":"whatsapp"},{"name":"line"}],"bannedUsers":["x"])"));
    // Filter entries are kept as they came, whether string or object, unlike channels, which must
    // be objects.
    EXPECT_TRUE(text.contains(R"("ipFilter":["1.2.3.4",{"x":1}])"));
    EXPECT_FALSE(text.contains("ignored"));
    const auto back = ProjectInfoModel::fromJson(QJsonDocument::fromJson(text).object());
    // The tags do not disturb this comparison: they were already emptied by the first read, so
    // both texts hold [].
    EXPECT_EQ(back.toJson().toJsonText(), text);

    const auto list =
        ProjectInfoModel::listFromJson(QJsonDocument::fromJson("[{\"id\": \"a\"}, {}]").array());
    // An empty object is a valid membership with its fields absent; a number is not, and the error
    // gives its index.
    EXPECT_EQ(list.size(), 2);
    expectDecodeErrorNaming([] { ProjectInfoModel::listFromJson(QJsonDocument::fromJson("[1]").array()); },
                            QStringLiteral("[0]"), "list");
}

TEST(UserInfoModel, StrictReadAndExactText) {
    // A single wrong element fails the whole list, and the error path ends with the list's key,
    // without an index.
    expectDecodeErrorNaming([] { UserInfoModel::fromJson(json(R"({"roles": ["a", 1]})")); },
                            QStringLiteral("roles"), "roles");
    expectDecodeErrorNaming([] { UserInfoModel::fromJson(json(R"({"status": "1"})")); },
                            QStringLiteral("status"), "status");
    // A numeric id is refused, not turned into text.
    expectDecodeErrorNaming([] { UserInfoModel::fromJson(json(R"({"id": 42})")); }, QStringLiteral("id"),
                            "id");
    // The input order is deliberately unlike the output: "role" comes first here and last in the
    // written text. The unknown "x" disappears.
    const auto u = UserInfoModel::fromJson(json(
        R"({"role": "r", "roles": ["admin"], "id": "u1", "email": "a@b.c", "firstname": "Ann", "x": 1})"));
    EXPECT_EQ(
        u.toJson().toJsonText(),
        QByteArray(R"({"isSuperAdmin":null,"status":null,"id":"u1","email":"a@b.c","firstname":"Ann",)"
                   R"("lastname":null,"emailverified":null,"companyId":null,"roles":["admin"],"role":"r"})"));
    EXPECT_EQ(UserInfoModel::fromJson(u.toJson().toJsonObject()).toJson().toJsonText(),
              u.toJson().toJsonText());
}

// A missing user leaves its key out of the written text, while a missing msg is written as null.
TEST(LoginModel, UserIsPresentOnly) {
    const auto noUser = LoginModel::fromJson(json(R"({"success": true, "token": "JWT t"})"));
    EXPECT_FALSE(noUser.user);
    EXPECT_EQ(noUser.toJson().toJsonText(), QByteArray(R"({"success":true,"msg":null,"token":"JWT t"})"));
    const auto withUser = LoginModel::fromJson(json(R"({"token": "t", "user": {"id": "u"}})"));
    ASSERT_TRUE(withUser.user);
    EXPECT_EQ(withUser.user->id, QStringLiteral("u"));
    // The nested user is decoded just as strictly, and the path is prefixed with the outer key.
    expectDecodeErrorNaming([] { LoginModel::fromJson(json(R"({"user": {"email": 1}})")); },
                            QStringLiteral("user.email"), "user");
    expectDecodeErrorNaming([] { LoginModel::fromJson(json(R"({"user": []})")); }, QStringLiteral("user"),
                            "user");
}

// The small result records: strict types and fixed key order.
TEST(ResultModels, StrictTypesAndOrder) {
    // The token is given first but written last, so the order comes from the record and not from
    // the input.
    const auto im = IMUserInfoModel::fromJson(json(R"({"token": "t", "userid": "im1"})"));
    EXPECT_EQ(im.toJson().toJsonText(),
              QByteArray(R"({"userid":"im1","fullname":null,"firstname":null,"lastname":null,"token":"t"})"));
    expectDecodeErrorNaming([] { IMUserInfoModel::fromJson(json(R"({"token": 5})")); },
                            QStringLiteral("token"), "im");

    const auto tr =
        TranslateModel::fromJson(json(R"({"translatedText": "hola", "detectedSourceLanguage": "en"})"));
    EXPECT_EQ(tr.toJson().toJsonText(),
              QByteArray(R"({"detectedSourceLanguage":"en","success":null,"translatedText":"hola"})"));
    // The string "true" does not count as a boolean.
    expectDecodeErrorNaming([] { TranslateModel::fromJson(json(R"({"success": "true"})")); },
                            QStringLiteral("success"), "tr");

    // A number is accepted as an integer when it has no fraction: 480.0 is read as 480 and written
    // without the decimal point, while 640.5 fails below.
    const auto up =
        UploadImageModel::fromJson(json(R"({"width": 640, "height": 480.0, "url": "https://x"})"));
    EXPECT_EQ(up.width, 640);
    EXPECT_EQ(up.height, 480);
    EXPECT_EQ(up.toJson().toJsonText(),
              QByteArray(R"({"url":"https://x","preview_url":null,"width":640,"height":480,"uid":null})"));
    expectDecodeErrorNaming([] { UploadImageModel::fromJson(json(R"({"width": 640.5})")); },
                            QStringLiteral("width"), "up");
}
