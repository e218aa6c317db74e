/*
 * Checks two outputs of the client: the multipart body of an image upload, as the fake backend
 * received it, and the diagnostic log written while requests run. parseMultipart() takes a
 * recorded body apart so that the tests can compare file name, type and bytes part by part. The
 * log tests first make their calls, some answered and some refused, and then read the log text
 * through the fixture to check its line count, its form and the absence of tokens, ids and local
 * folders.
 */
#include "client_fixture.h"

#include "core/network_exception.h"
#include "network/http_exchange.h"
#include "network/targets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace korva;
using namespace korva::test;

namespace {
const QString kUploadPath = QStringLiteral("/gateway-api/api/newFiles/upload");

// One part of a multipart body. The blank line between headers and body belongs to neither.
struct Part {
    QByteArray headers;
    QByteArray body;
};

// Splits a multipart/form-data body on its boundary.
QList<Part> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    // The boundary parameter has to be present and last in the header, because everything after
    // the nine characters of "boundary=" is taken as its value.
    const qsizetype at = contentType.indexOf("boundary=");
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's body. The last part is found only if the body ends
        // with a closing delimiter.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        const QByteArray chunk = body.mid(pos, next - pos);
        // The first blank line ends the headers; later ones, which binary content may hold, stay
        // in the body.
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        parts.append({chunk.left(split), chunk.mid(split + 4)});
        pos = next + 2;
    }
    return parts;
}
} // namespace

class UploadAndLog : public ClientFixture {};

// A 3 MiB upload goes as multipart/form-data: the file under its base name with the type of its
// extension, then "userId" and "platform"; never with a JSON content type.
TEST_F(UploadAndLog, MultipartUploadOfThreeMebibytes) {
    // 3,145,728 bytes, left uninitialized because fillRange writes all of them as 786,432
    // four-byte values. The fixed seed gives the same content in each run.
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString localPath = QStringLiteral("/home/agent/Pictures/holiday photo.png");
    const ApiResponse r = send(UploadImageTarget(bytes, localPath, backend.account.userId, "whatsapp"));
    EXPECT_EQ(r.object().value("data").toObject().value("uid").toString(), QStringLiteral("up-1"));

    ASSERT_EQ(backend.count("POST", kUploadPath), 1);
    const FakeRequest rq = backend.requestsTo("POST", kUploadPath).first();
    const QByteArray type = rq.header("Content-Type");
    EXPECT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
    EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
    const QList<Part> parts = parseMultipart(type, rq.body);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].headers.contains("form-data; name=\"file\"; filename=\"holiday photo.png\""));
    EXPECT_TRUE(parts[0].headers.contains("image/png"));
    EXPECT_EQ(parts[0].body, bytes);
    EXPECT_TRUE(parts[1].headers.contains("name=\"userId\""));
    EXPECT_EQ(parts[1].body, backend.account.userId.toUtf8());
    EXPECT_TRUE(parts[2].headers.contains("name=\"platform\""));
    EXPECT_EQ(parts[2].body, QByteArray("whatsapp"));
    // The folder of the local file must reach neither the server nor the log; only the base name
    // is sent.
    EXPECT_FALSE(rq.body.contains("/home/agent"));
    EXPECT_FALSE(diagnosticText().contains(QStringLiteral("/home/agent")));
}

// The file name: base name only (either separator), unknown extensions are octet-stream, and
// quotes or line breaks cannot break out of the part header.
TEST_F(UploadAndLog, UploadFileNames) {
    EXPECT_EQ(uploadBaseName(QStringLiteral("C:\\Users\\agent\\clip.mp4")), QStringLiteral("clip.mp4"));
    EXPECT_EQ(uploadBaseName(QStringLiteral("plain.jpg")), QStringLiteral("plain.jpg"));

    // The base name here holds a quote and a line break, which must arrive as %22 and %0D%0A,
    // while the colon and the space stay. Its extension is unknown, which gives
    // application/octet-stream.
    send(UploadImageTarget("abc", QStringLiteral("/tmp/x/a\"b\r\nX-Evil: 1.weird"), "u", "whatsapp"));
    const FakeRequest rq = backend.requests().last();
    const QList<Part> parts = parseMultipart(rq.header("Content-Type"), rq.body);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].headers.contains("filename=\"a%22b%0D%0AX-Evil: 1.weird\""))
        << parts[0].headers.constData();
    EXPECT_TRUE(parts[0].headers.contains("application/octet-stream"));
    // parseMultipart() has cut off the blank line, so two header lines leave one line break
    // between them; an unescaped name would add a second.
    EXPECT_EQ(parts[0].headers.count("\r\n"), 1); // two header lines, nothing injected

    send(UploadImageTarget("v", QStringLiteral("clip.mp4"), "u", "whatsapp"));
    EXPECT_TRUE(
        parseMultipart(backend.requests().last().header("Content-Type"), backend.requests().last().body)[0]
            .headers.contains("video/mp4"));
}

// An upload and a query with a token holding CR, LF or a tab both refuse before anything is
// sent: a network error, nothing at the server, and one error line in the log without the
// token's text.
TEST_F(UploadAndLog, UnsafeTokenRefusedOnUploadAndQuery) {
    auto provider = client();
    const QStringList tokensWithControls = {QStringLiteral("JWT a\r\nX-Evil: 1"),
                                            QStringLiteral("JWT a\tX-Evil")};
    for (const auto& token : tokensWithControls) {
        SCOPED_TRACE(token.toStdString());
        tokens->authToken = token;
        const auto uploadFailure = expectFailure<NetworkException>(
            provider->request(UploadImageTarget("x", "p.png", backend.account.userId, "whatsapp")));
        EXPECT_EQ(uploadFailure.type(), NetworkErrorType::unknown);
        const auto queryFailure = expectFailure<NetworkException>(
            provider->requestQuery(ConversationChannelInfoTarget(QStringLiteral("c"))));
        EXPECT_EQ(queryFailure.type(), NetworkErrorType::unknown);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    const QString log = diagnosticText();
    EXPECT_FALSE(log.contains(QStringLiteral("X-Evil")));
    // A refused call writes its error line without a request line before it.
    EXPECT_FALSE(log.contains(QStringLiteral("Request:")));
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Some path segments are masked in the log: "newFiles" and the id "c" both appear as ***.
    const QStringList heads = {QStringLiteral("Error: POST 127.0.0.1/gateway-api/api/***/upload | type="),
                               QStringLiteral("Error: GET 127.0.0.1/gateway-api/bsapi/conversations/***/"
                                              "channel-info | type=")};
    // The upload comes before the query in each round, so even indexes belong to the first head
    // and odd ones to the second.
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(heads[i % 2])) << lines[i].toStdString();
        // It says auth=none although a token is stored, because that token never became a header;
        // http and code are null because no answer came.
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("unknown http=null code=null auth=none channel=no")))
            << lines[i].toStdString();
    }
}

// After a sign-in, an IM-token exchange, a history page with a query, a failure and an upload,
// the log holds one well-formed line per hook and none of the secrets or ids used.
TEST_F(UploadAndLog, DiagnosticLogHoldsNoSecrets) {
    auto provider = client();
    tokens->authToken.reset();
    const ApiResponse login =
        runTask(provider->request(AuthLoginTarget(backend.account.email, backend.account.password)));
    tokens->authToken = login.object().value("data").toObject().value("token").toString();
    const ApiResponse exchange = runTask(provider->request(AuthExchangeImTokenTarget::instance()));
    tokens->imToken = exchange.object().value("token").toString();
    runTask(provider->request(
        ChatGetMessagesTarget(backend.account.userId, "support-group-secretconv", 1700000000999)));
    runTask(provider->request(ConversationListTarget(backend.account.userId, backend.account.projectId)));
    runTask(provider->request(ContactByLeadTarget("lead-4711", backend.account.projectId)));
    runTask(provider->request(
        UploadImageTarget("x", "/home/agent/secret-folder/p.png", backend.account.userId, "whatsapp")));
    backend.reply("GET", "/gateway-api/api/projects", FakeReply::json(QJsonObject{{"code", 500}}, 500));
    EXPECT_THROW(runTask(provider->request(ProjectListTarget::instance())), std::exception);

    const QString log = diagnosticText();
    // The parameter names and "?" are listed along with the values, so a query string in the log
    // would be found even if its values were masked.
    for (const QString& secret :
         {backend.account.password, QStringLiteral("login-token-1"), tokens->imToken.value(),
          backend.account.email, backend.account.userId, backend.account.projectId,
          QStringLiteral("secretconv"), QStringLiteral("lead-4711"), QStringLiteral("projectId"),
          QStringLiteral("timestamp"), QStringLiteral("1700000000999"), QStringLiteral("secret-folder"),
          QStringLiteral("?")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 14); // seven attempts, a request line and an answer line each
    // The two literals join into one pattern, whose group opens before "Request" and closes after
    // the channel flag. A request line must end with its path, since \S* allows no space. The time
    // may have three or six decimals.
    const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z HTTP: (Request: [A-Z]+ 127\.0\.0\.1/\S*|)"
        R"((Response|Error): [A-Z]+ 127\.0\.0\.1/\S* \| .*auth=(none|jwt-prefix|bearer|raw) channel=(yes|no))$)"));
    for (const auto& line : lines)
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Response: POST 127.0.0.1/gateway-api/uaa-api/auth/login | http=200 code=200 auth=none")));
    // The second *** stands for the user id and the third for the conversation id; "didoduvu" is
    // masked too.
    EXPECT_TRUE(log.contains(
        QStringLiteral("/chatapi/api/***/***/conversations/***/messages | http=200 code=200 auth=raw")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Request: GET 127.0.0.1/gateway-api/bsapi/contacts/by-lead/***")));
    // The word "projects" is masked as well, in the place where other paths carry the project id.
    EXPECT_TRUE(log.contains(
        QStringLiteral("Error: GET 127.0.0.1/gateway-api/api/*** | type=ClientErrorKind.badResponse http=500 "
                       "code=500 auth=jwt-prefix channel=no")));
}
