#include "client_fixture.h"

#include "network/http_diagnostic_file.h"
#include "network/targets.h"
#include "utils/app_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace korva;
using namespace korva::test;

namespace {
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
void writeAll(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}
bool appended(HttpDiagnosticFile& file, const QString& line) {
    return runTask(awaitFuture(file.append(line)));
}
ApiResponse json(const char* text, int status = 200) {
    return ApiResponse(status, QJsonDocument::fromJson(text).isArray()
                                   ? QJsonValue(QJsonDocument::fromJson(text).array())
                                   : QJsonValue(QJsonDocument::fromJson(text).object()));
}
} // namespace

// Ids after the listed words are masked, decoded segment by segment; no query is written.
TEST(HttpDiagnosticFormat, MaskedPaths) {
    const QList<QPair<QString, QString>> cases = {
        {"/gateway-api/uaa-api/auth/login", "/gateway-api/uaa-api/auth/login"},
        {"/gateway-api/api/projects", "/gateway-api/api/***"},
        {"/gateway-api/api/dire21/native/auth/createCustomToken",
         "/gateway-api/api/***/native/auth/createCustomToken"},
        {"/chatapi/api/didoduvu/U1/conversations/C1/messages?timestamp=5",
         "/chatapi/api/***/***/conversations/***/messages"},
        {"/chatapi/api/didoduvu/a%2Fb/conversations/x%2F..%2Fy/favorite?projectId=p",
         "/chatapi/api/***/***/conversations/***/favorite"},
        {"/gateway-api/bsapi/contacts/by-lead/L1?projectId=p", "/gateway-api/bsapi/contacts/by-lead/***"},
        {"/gateway-api/api/P/requests/R", "/gateway-api/api/***/requests/***"},
        {"/gateway-api/bsapi/conversations/C/channel-info",
         "/gateway-api/bsapi/conversations/***/channel-info"},
        {"/gateway-api/bsapi/google/translate/text", "/gateway-api/bsapi/google/translate/text"},
        {"/api/x", "/api/***"},
    };
    for (const auto& [url, masked] : cases)
        EXPECT_EQ(HttpDiagnosticFile::diagnosticPath(QUrl(QStringLiteral("https://h") + url)), masked)
            << url.toStdString();
}

// The header form names the scheme word only; the channel mark looks at the body, its
// "data" and "result", and its own values.
TEST(HttpDiagnosticFormat, AuthFormAndChannelMark) {
    EXPECT_EQ(HttpDiagnosticFile::authFormat(std::nullopt), QStringLiteral("none"));
    EXPECT_EQ(HttpDiagnosticFile::authFormat(QByteArray("  ")), QStringLiteral("none"));
    EXPECT_EQ(HttpDiagnosticFile::authFormat(QByteArray("JWT abc")), QStringLiteral("jwt-prefix"));
    EXPECT_EQ(HttpDiagnosticFile::authFormat(QByteArray("Bearer abc")), QStringLiteral("bearer"));
    EXPECT_EQ(HttpDiagnosticFile::authFormat(QByteArray("abc")), QStringLiteral("raw"));

    const QList<QPair<const char*, const char*>> marks = {
        {R"({"channel":"line"})", "yes"},
        {R"({"channel_type":null,"channel":null})", "no"},
        {R"({"data":[{"x":1},{"channel_type":"waba"}]})", "yes"},
        {R"({"data":{"row":{"channel":"site"}}})", "yes"},
        {R"({"result":[{"channel":1}]})", "yes"},
        {R"({"row":{"channel_type":"x"}})", "yes"},
        {R"({"data":{"channel":"x"}})", "yes"}, // the body's own value "data" names one
        {R"({"data":{"row":{"x":1}},"result":[1]})", "no"},
        {R"([{"channel":"x"}])", "no"},
    };
    for (const auto& [body, mark] : marks)
        EXPECT_EQ(HttpDiagnosticFile::channelPresence(json(body).data()), QLatin1String(mark)) << body;
    EXPECT_EQ(HttpDiagnosticFile::channelPresence(QString("text")), QStringLiteral("no"));
}

// "code=" is any value in a response line but only an integer in an error line; a failure
// before any answer has no status and no code.
TEST(HttpDiagnosticFormat, CodesInResponseAndErrorLines) {
    const QUrl url(QStringLiteral("https://chat.example/gateway-api/api/projects?x=1"));
    EXPECT_EQ(
        HttpDiagnosticFile::responseText("GET", url, json(R"({"code":"0"})"), QByteArray("JWT t")),
        QStringLiteral(
            "Response: GET chat.example/gateway-api/api/*** | http=200 code=0 auth=jwt-prefix channel=no"));
    ClientError bad{ClientErrorKind::badResponse, json(R"({"code":"0"})", 500), "GET", url};
    EXPECT_EQ(HttpDiagnosticFile::errorText(bad, std::nullopt),
              QStringLiteral(
                  "Error: GET chat.example/gateway-api/api/*** | type=ClientErrorKind.badResponse http=500 "
                  "code=null auth=none channel=no"));
    ClientError down{ClientErrorKind::connectionError, std::nullopt, "POST", url};
    EXPECT_EQ(
        HttpDiagnosticFile::errorText(down, QByteArray("x")),
        QStringLiteral("Error: POST chat.example/gateway-api/api/*** | type=ClientErrorKind.connectionError "
                       "http=null code=null auth=raw channel=no"));
    EXPECT_EQ(
        HttpDiagnosticFile::responseText("GET", url, json(R"([1])"), std::nullopt),
        QStringLiteral(
            "Response: GET chat.example/gateway-api/api/*** | http=200 code=null auth=none channel=no"));
}

// Past 262,144 characters only the last 131,072 remain; up to the limit the file stays whole.
TEST(HttpDiagnosticFileTest, SizeRule) {
    QTemporaryDir dir;
    HttpDiagnosticFile file(dir.path());
    const QString line = QStringLiteral("HTTP: Request: GET h /x");
    const QString path = file.filePath();

    writeAll(path, QString(262100, QLatin1Char('a')));
    ASSERT_TRUE(appended(file, line + QString(60, QLatin1Char('b'))));
    QString text = readAll(path);
    EXPECT_EQ(text.size(), HttpDiagnosticFile::kKeptChars);
    EXPECT_TRUE(text.endsWith(line + QString(60, QLatin1Char('b')) + QLatin1Char('\n')));
    EXPECT_TRUE(text.startsWith(QLatin1Char('a')));

    // An entry is stamp, blank, line, newline; the stamp has 27 characters (microseconds) or
    // 24 when the microseconds are zero. Appends to a file of `fill` characters until the
    // entry got the long stamp (a few tries at most), so the sum is known to the character.
    const QRegularExpression entry(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z ") +
                                   QRegularExpression::escape(line) + QStringLiteral("\n$"));
    const qsizetype entryChars = 27 + 1 + line.size() + 1;
    const auto appendAfter = [&](qsizetype fill) {
        QString result;
        for (int tries = 0; tries < 5; ++tries) {
            writeAll(path, QString(fill, QLatin1Char('c')));
            if (!appended(file, line))
                return QString();
            result = readAll(path);
            if (entry.match(result).hasMatch())
                break;
        }
        return result;
    };
    // Exactly at the limit the file stays whole; one character more and it is cut.
    text = appendAfter(HttpDiagnosticFile::kMaxChars - entryChars);
    EXPECT_EQ(text.size(), HttpDiagnosticFile::kMaxChars);
    EXPECT_TRUE(entry.match(text).hasMatch());
    EXPECT_EQ(text.left(HttpDiagnosticFile::kMaxChars - entryChars),
              QString(HttpDiagnosticFile::kMaxChars - entryChars, QLatin1Char('c')));

    text = appendAfter(HttpDiagnosticFile::kMaxChars - entryChars + 1);
    EXPECT_EQ(text.size(), HttpDiagnosticFile::kKeptChars);
    EXPECT_TRUE(entry.match(text).hasMatch());
    EXPECT_EQ(text.left(HttpDiagnosticFile::kKeptChars - entryChars),
              QString(HttpDiagnosticFile::kKeptChars - entryChars, QLatin1Char('c')));
}

// Appends made together land complete and in order; a missing folder is created private and
// the file is owner-only.
TEST(HttpDiagnosticFileTest, OrderFolderAndModes) {
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/not/yet/there");
    HttpDiagnosticFile file(dir);
    QList<QFuture<bool>> writes;
    for (int i = 0; i < 40; ++i)
        writes.append(file.append(QStringLiteral("HTTP: line %1").arg(i)));
    ASSERT_TRUE(runTask(awaitFuture(writes.last())));
    const QStringList lines = readAll(file.filePath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" HTTP: line %1").arg(i))) << lines[i].toStdString();
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFileInfo(dir).permissions() & others);
    EXPECT_FALSE(QFileInfo(file.filePath()).permissions() & others);
    EXPECT_TRUE(QFileInfo(file.filePath()).permissions() & QFile::WriteOwner);
}

// A log that cannot be written fails only its own write: the request goes on, and the next
// write works once the folder can be made.
class DiagnosticFailures : public ClientFixture {};

// A log that cannot be written fails only its own write: the request goes on, and the next
// write works once the folder can be made.
TEST_F(DiagnosticFailures, UnwritableLogNeverFailsARequest) {
    const QString blocked = diagDir.path() + QStringLiteral("/blocked");
    writeAll(blocked, QStringLiteral("a file where the folder should be"));
    diagnostics = std::make_shared<HttpDiagnosticFile>(blocked + QStringLiteral("/logs"));
    EXPECT_FALSE(appended(*diagnostics, QStringLiteral("HTTP: first")));
    EXPECT_EQ(send(ProjectListTarget::instance()).statusCode(), 200);
    QFile::remove(blocked);
    EXPECT_TRUE(appended(*diagnostics, QStringLiteral("HTTP: later")));
    EXPECT_TRUE(readAll(diagnostics->filePath()).endsWith(QStringLiteral(" HTTP: later\n")));
}

// Without a folder of its own the client writes the process-wide log in the data folder.
TEST_F(DiagnosticFailures, DefaultLogLivesInTheDataFolder) {
    ApiProvider::Options options;
    options.baseUrl = backend.baseUrl();
    options.timeouts = relaxed();
    auto provider = ApiProvider::create(tokens, {}, guard, options);
    runTask(provider->request(ProjectListTarget::instance()));
    ASSERT_TRUE(runTask(awaitFuture(HttpDiagnosticFile::instance()->flush())));
    const QString path = AppPaths::dataDir() + QStringLiteral("/korva-http-diag.log");
    EXPECT_EQ(HttpDiagnosticFile::instance()->filePath(), path);
    EXPECT_TRUE(readAll(path).contains(
        QStringLiteral("HTTP: Response: GET 127.0.0.1/gateway-api/api/*** | http=200")));
}

// The log takes a bounded part of whatever an answer holds: a huge or multi-line "code"
// gives at most 64 characters of it, on one line; ordinary codes stay as they are.
TEST(HttpDiagnosticFormat, CodeTextIsCapped) {
    const QUrl url(QStringLiteral("https://chat.example/gateway-api/api/projects"));
    const QString head = QStringLiteral("Response: GET chat.example/gateway-api/api/*** | http=200 code=");
    const QString tail = QStringLiteral(" auth=none channel=no");
    const QString huge(20'000'000, QLatin1Char('x'));
    QJsonArray many;
    for (int i = 0; i < 10000; ++i)
        many.append(QStringLiteral("element %1").arg(i));
    struct Case {
        const char* name;
        QJsonValue code;
        QString written;
    };
    const QList<Case> cases = {
        {"integer", 3014, QStringLiteral("3014")},
        {"short text", QStringLiteral("E42"), QStringLiteral("E42")},
        {"64 characters", QString(64, QLatin1Char('y')), QString(64, QLatin1Char('y'))},
        {"huge text", huge, QString(64, QLatin1Char('x')) + QStringLiteral("…")},
        {"lines", QStringLiteral("a\nb") + QString(100, QLatin1Char('z')),
         QStringLiteral("a b") + QString(61, QLatin1Char('z')) + QStringLiteral("…")},
        {"small object", QJsonObject{{"a", 1}}, QStringLiteral(R"({"a":1})")},
        {"large array", many,
         QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact).left(64)) +
             QStringLiteral("…")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiResponse response(200, QJsonValue(QJsonObject{{"code", c.code}}));
        const QString line = HttpDiagnosticFile::responseText("GET", url, response, std::nullopt);
        EXPECT_EQ(line, head + c.written + tail);
    }
}

// Thousands of entries at once never pile up: the writer takes what is queued in one go and
// drops the oldest beyond its backlog, saying so in the log. Closing the log then takes well
// under a second.
TEST(HttpDiagnosticFileTest, BacklogIsBoundedAndClosingIsQuick) {
    QTemporaryDir dir;
    // A small backlog, so that the writer surely falls behind.
    auto file = std::make_unique<HttpDiagnosticFile>(dir.path(), 100);
    const QString path = file->filePath();
    QList<QFuture<bool>> writes;
    for (int i = 0; i < 10000; ++i)
        writes.append(file->append(QStringLiteral("HTTP: Error: GET h/x | failure %1").arg(i)));
    QElapsedTimer closing;
    closing.start();
    file.reset();
    EXPECT_LT(closing.elapsed(), 1000);
    for (const auto& w : writes)
        EXPECT_TRUE(w.isFinished());
    EXPECT_TRUE(writes.last().result());

    const QString text = readAll(path);
    EXPECT_TRUE(text.endsWith(QStringLiteral(" HTTP: Error: GET h/x | failure 9999\n")));
    EXPECT_LE(text.size(), HttpDiagnosticFile::kMaxChars);
    static const QRegularExpression dropped(
        QStringLiteral(R"(Log: (\d+) entries dropped, the writes fell behind)"));
    int noted = 0;
    for (auto it = dropped.globalMatch(text); it.hasNext();)
        noted += it.next().captured(1).toInt();
    EXPECT_GT(noted, 0);
    int failed = 0;
    for (const auto& w : writes)
        failed += w.result() ? 0 : 1;
    EXPECT_GE(failed, noted); // a dropped entry's future says it was not written
}
