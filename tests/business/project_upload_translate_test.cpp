/*
 * Runs the project, upload and translate services against a fake backend and checks both what they
 * send and what they make of an answer. The table tests set a reply for one path, run the call to
 * its end and compare the short text from outcomeOf(), while other checks read fields of the
 * decoded model. The sending side is judged from the request the backend recorded. Failure texts
 * are compared word for word, so rewording one in a service breaks its row here.
 */
#include "business/project_service.h"
#include "business/translate_service.h"
#include "business/upload_service.h"

#include "business_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

using namespace korva;
using namespace korva::test;

namespace {

const QString kProjects = QStringLiteral("/gateway-api/api/projects");
const QString kUpload = QStringLiteral("/gateway-api/api/newFiles/upload");
const QString kTranslate = QStringLiteral("/gateway-api/bsapi/google/translate/text");

using ProjectServiceTest = BusinessFixture;

TEST_F(ProjectServiceTest, Answers) {
    ProjectService service(api);
    // The shape of the body picks the failure: an object whose data is missing or null gives
    // "Project data is null", one whose data is a list is still an invalid format, and a bad item
    // inside a proper list is a decode error. One bad item fails the whole list, even after a good
    // one.
    const QList<AnswerCase> cases = {
        {"memberships",
         FakeReply::json(parse(R"([{"id_user":"u1","id_project":{"id":"p1","name":"Shop"}}])")), "ok"},
        {"none", FakeReply::json(parse("[]")), "ok"},
        {"wrapped list", FakeReply::json(parse(R"({"data":[]})")), "Server 500 Invalid response format"},
        {"null data", FakeReply::json(parse(R"({"data":null})")), "Server 500 Project data is null"},
        {"empty object", FakeReply::json(parse("{}")), "Server 500 Project data is null"},
        {"text", FakeReply::text(200, "[]"), "Server 500 Invalid response format"},
        {"item not an object", FakeReply::json(parse(R"([{"id_user":"u1"},"p2"])")), "Decode"},
        {"mistyped item", FakeReply::json(parse(R"([{"id_project":{"status":"100"}}])")), "Decode"},
        {"refused", FakeReply::json(parse(R"({"code":500,"msg":"later"})")), "Server 500 later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous row sent, so that onlyRequest() below sees this row's request
        // alone.
        backend.clearRequests();
        backend.reply("GET", kProjects, c.reply);
        EXPECT_EQ(outcomeOf(service.getProjects()), c.outcome);
        const FakeRequest rq = onlyRequest();
        EXPECT_EQ(rq.method, "GET");
        // The login token goes out as it stands, with no scheme word put in front.
        EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
    }

    // The second membership has no id_project at all and still counts as a row, unlike the
    // mistyped one above.
    backend.reply("GET", kProjects,
                  FakeReply::json(parse(R"([{"id_user":"u1","id_project":{"id":"p1"}},{"id_user":"u2"}])")));
    const auto projects = runTask(service.getProjects());
    // Stops the test here on a short list, as the indexing below would run past its end.
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].projectId(), "p1");
    EXPECT_EQ(projects[1].idUser, "u2");
}

using UploadServiceTest = BusinessFixture;

TEST_F(UploadServiceTest, FileNameIsTheBaseNameOnly) {
    // Both kinds of slash end a directory whatever the platform, so "relative/dir\mixed/pic.jpg"
    // gives "pic.jpg". Line breaks and tabs are taken out because the name is written into a
    // header line of the multipart body, which a line break would end early.
    const QList<QPair<QString, QString>> cases = {
        {"/home/agent/Pictures/cat.png", "cat.png"}, {"C:\\Users\\agent\\Videos\\clip.mp4", "clip.mp4"},
        {"relative/dir\\mixed/pic.jpg", "pic.jpg"},  {"plain.png", "plain.png"},
        {"evil\r\nname\t.png", "evilname.png"},
    };
    for (const auto& [given, sent] : cases)
        EXPECT_EQ(UploadService::uploadFileName(given), sent) << given.toStdString();

    UploadService service(api);
    // The bytes are no real video, so the video/mp4 expected below can only come from the file
    // name's extension.
    runTask(service.uploadImage("clip-bytes", "/home/agent/Videos/clip.mp4", "u1"));
    const FakeRequest rq = onlyRequest();
    EXPECT_EQ(rq.path, kUpload);
    EXPECT_TRUE(rq.body.contains(R"(name="file"; filename="clip.mp4")"));
    EXPECT_TRUE(rq.body.contains("Content-Type: video/mp4"));
    // Searches the whole body, so the local directory may not turn up in another part either.
    EXPECT_FALSE(rq.body.contains("/home/agent"));
}

TEST_F(UploadServiceTest, Answers) {
    UploadService service(api);
    // A refusal inside the body keeps its own code and message: code 413 ends as "Server 413 file
    // too large", not as a decode error for the absent url.
    const QList<AnswerCase> cases = {
        {"list body", FakeReply::json(parse("[]")), "Server 500 Invalid response format"},
        {"data as list", FakeReply::json(parse(R"({"code":200,"data":[]})")), "Decode"},
        {"width as text", FakeReply::json(parse(R"({"url":"https://x/a","width":"640"})")), "Decode"},
        {"too big", FakeReply::json(parse(R"({"code":413,"msg":"file too large"})")),
         "Server 413 file too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", kUpload, c.reply);
        EXPECT_EQ(outcomeOf(service.uploadImage("x", "a.png", "u1")), c.outcome);
    }

    // From "data", else "result", else the body; links other than http(s) are dropped, so
    // the caller sees an upload without a url.
    const QList<std::tuple<const char*, std::optional<QString>, std::optional<QString>>> reads = {
        {R"({"code":200,"data":{"url":"https://cdn/a.png","preview_url":"https://cdn/a_s.png","uid":"x"}})",
         "https://cdn/a.png", "https://cdn/a_s.png"},
        {R"({"code":200,"data":null,"result":{"url":"http://cdn/b.png"}})", "http://cdn/b.png", std::nullopt},
        {R"({"url":"https://cdn/c.png","width":1,"height":2})", "https://cdn/c.png", std::nullopt},
        {R"j({"data":{"url":"file:///etc/passwd","preview_url":"javascript:alert(1)"}})j", std::nullopt,
         std::nullopt},
        {R"({"data":{"url":"https://cdn/d.png","preview_url":"ftp://cdn/d.png"}})", "https://cdn/d.png",
         std::nullopt},
    };
    for (const auto& [body, url, preview] : reads) {
        SCOPED_TRACE(body);
        backend.reply("POST", kUpload, FakeReply::json(parse(body)));
        const UploadImageModel m = runTask(service.uploadImage("x", "a.png", "u1"));
        // The two links are judged separately: in the last row the https url stays although the
        // ftp preview is dropped. A dropped link is nullopt, not an empty string.
        EXPECT_EQ(m.url, url);
        EXPECT_EQ(m.previewUrl, preview);
    }
}

// An upload waits for its answer under its own limit, and is sent once.
TEST_F(UploadServiceTest, StalledUploadGivesUpOnItsOwnLimit) {
    HttpTimeouts timeouts = relaxed();
    // Set far above the upload limit, so that the elapsed time shows which of the two was applied.
    timeouts.receive = timeouts.receiveGet = std::chrono::milliseconds(8000);
    timeouts.receiveUpload = std::chrono::milliseconds(300);
    UploadService service(client(timeouts));
    backend.reply("POST", kUpload, FakeReply::neverAnswer());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcomeOf(service.uploadImage(QByteArray(1024, 'x'), "a.png", "u1")), "Network timeout");
    // Both limits would end in the same "Network timeout" text; only the clock tells 300 ms from
    // 8000 ms.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(backend.count("POST", kUpload), 1);
}

class TranslateServiceTest : public BusinessFixture {
protected:
    void SetUp() override {
        BusinessFixture::SetUp();
        // Stands in for language detection: it records each text it is asked about and answers
        // with guess as it is at that moment, so a test may change guess after SetUp.
        service = std::make_unique<TranslateService>(api, [this](const QString& text) {
            guessed.append(text);
            return guess;
        });
    }
    QStringList guessed;
    QString guess = QStringLiteral("fr");
    // Declared last and so destroyed first, while the members its callback uses still exist.
    std::unique_ptr<TranslateService> service;
};

// Bodies are compared byte for byte, so key order counts too; a plain QJsonObject would write its
// keys sorted and fail. A null source is left out just like one not given.
TEST_F(TranslateServiceTest, RequestBodies) {
    const QList<std::pair<std::function<QCoro::Task<void>()>, QByteArray>> cases = {
        {[this] { return discardResult(service->translate("c1", "en", "hola")); },
         R"({"id":"c1","text":"hola","target":"en"})"},
        {[this] { return discardResult(service->translate("c1", "en", "hola", QString())); },
         R"({"id":"c1","text":"hola","target":"en"})"},
        {[this] { return discardResult(service->translate("c1", "en", "hola", QStringLiteral("es"))); },
         R"({"id":"c1","text":"hola","target":"en","source":"es"})"},
        {[this] { return discardResult(service->translateWithAutoDetect("c2", "zh", "bonjour")); },
         R"({"id":"c2","text":"bonjour","target":"zh","source":"fr"})"},
    };
    // The table holds callables rather than tasks, so each request starts only after the clearing
    // below.
    for (const auto& [call, body] : cases) {
        SCOPED_TRACE(body.toStdString());
        backend.clearRequests();
        EXPECT_EQ(outcomeOf(call()), "ok");
        const FakeRequest rq = onlyRequest();
        EXPECT_EQ(rq.method, "POST");
        EXPECT_EQ(rq.path, kTranslate);
        EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
        EXPECT_EQ(rq.body, body);
    }
    // Only the auto-detect row asked for a guess; a missing or null source does not set off
    // detection.
    EXPECT_EQ(guessed, QStringList{"bonjour"});
}

TEST_F(TranslateServiceTest, Answers) {
    // Code 200 without usable data is still a failure, and a refusal with neither code nor message
    // falls back to 500 and a general text.
    const QList<AnswerCase> cases = {
        {"no data", FakeReply::json(parse(R"({"code":200})")), "Server 500 Response data is null"},
        {"null data", FakeReply::json(parse(R"({"code":200,"data":null})")),
         "Server 500 Response data is null"},
        {"data as text", FakeReply::json(parse(R"({"code":200,"data":"hello"})")), "Decode"},
        {"list body", FakeReply::json(parse("[]")), "Server 500 Invalid response format"},
        {"refused", FakeReply::json(parse(R"({"success":false})")), "Server 500 <error_server>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", kTranslate, c.reply);
        EXPECT_EQ(outcomeOf(service->translate("c1", "en", "hola")), c.outcome);
    }
    backend.reply(
        "POST", kTranslate,
        FakeReply::json(parse(
            R"({"code":200,"data":{"translatedText":"hello","detectedSourceLanguage":"es","success":true}})")));
    const TranslateModel m = runTask(service->translateWithAutoDetect("c1", "en", "hola"));
    EXPECT_EQ(m.translatedText, "hello");
    // The server's "es" wins over the local guess "fr", which only went out with the request.
    EXPECT_EQ(m.detectedSourceLanguage, "es");
    EXPECT_EQ(m.success, true);
}

} // namespace
