/*
 * Serves scripted HTTP answers on a loopback port and records what was asked, so that client code
 * can be tested against normal and broken servers. A request reaches handle() through the server's
 * missing handler, is matched against the overrides and then the default table, and the handler
 * found returns a FakeReply. deliver() turns that value into bytes on the connection, going past
 * the HTTP layer for the modes that break the protocol. Handlers read and change the shared
 * account, so a token issued by one call decides what later calls accept.
 */
#include "kit/fake_backend.h"

#include "kit/test_ca.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace korva::test {

namespace {

// Writes past the TLS layer, straight on the connection: the header of an application-data
// record of 1,024 bytes and only the first 200 of them, then closes the TCP connection. The
// client's TLS layer holds half a record when the stream ends.
void cutTlsRecord(QTcpSocket* socket) {
    // Pushes out what Qt has already encrypted, so the raw bytes below follow whole records.
    socket->flush();
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) {
        socket->abort();
        return;
    }
    // The explicit length is needed because the header ends in a zero byte, which a plain C string
    // would lose. Its last two bytes, 0x04 0x00, give the length 1,024.
    QByteArray record("\x17\x03\x03\x04\x00", 5);
    record += QByteArray(200, '\x5a');
    qsizetype written = 0;
    while (written < record.size()) {
        // send() may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a
        // connection closed by the peer into an error return instead of a SIGPIPE that would end
        // the process.
        const ssize_t n =
            ::send(int(fd), record.constData() + written, size_t(record.size() - written), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        written += n;
    }
    ::shutdown(int(fd), SHUT_RDWR);
    socket->abort();
}

} // namespace

// ---- requests and replies ------------------------------------------------------------------

QByteArray FakeRequest::header(const QByteArray& name) const {
    // Names compare without regard to case, and the last of several equal headers wins. An absent
    // header and an empty one both give an empty value; hasHeader() tells them apart.
    QByteArray value;
    for (const auto& [key, v] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            value = v;
    return value;
}

bool FakeRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, v] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A key without a value gives an empty string, a missing key gives nullopt. Percent escapes are
// decoded but a plus sign stays: "a%20b+c" becomes "a b+c".
std::optional<QString> FakeRequest::queryItem(const QString& key) const {
    const QUrlQuery q(query);
    if (!q.hasQueryItem(key))
        return std::nullopt;
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

// Undefined means the body did not parse, which includes an empty body. Callers that go on with
// toObject() then see an empty object.
QJsonValue FakeRequest::json() const {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

FakeReply FakeReply::json(const QJsonValue& body, int status) {
    FakeReply r;
    r.status = status;
    if (body.isObject())
        r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        r.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else {
        // QJsonDocument holds only an object or an array, so a bare value is written inside an
        // array and the brackets are cut off: the string a becomes ["a"], five bytes, of which the
        // middle three remain.
        const QByteArray wrapped = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
        r.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return r;
}

FakeReply FakeReply::text(int status, QByteArray body, QByteArray contentType) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeReply FakeReply::empty(int status) {
    FakeReply r;
    r.status = status;
    // With no content type, deliver() leaves the Content-Type header out.
    r.contentType.clear();
    return r;
}

FakeReply FakeReply::redirect(int status, const QString& location) {
    FakeReply r = empty(status);
    r.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return r;
}

// The connection is aborted without a single byte of an answer.
FakeReply FakeReply::closeConnection() {
    FakeReply r;
    r.mode = Mode::closeConnection;
    return r;
}

// Good headers and the first bytes of a JSON body, then an orderly close before the announced
// length is reached.
FakeReply FakeReply::brokenAnswer() {
    FakeReply r;
    r.mode = Mode::brokenAnswer;
    return r;
}

// The request is recorded as usual, but its responder is only kept, so the client waits until its
// own timeout.
FakeReply FakeReply::neverAnswer() {
    FakeReply r;
    r.mode = Mode::neverAnswer;
    return r;
}

// Sends the headers at once and then one body byte per interval, so a body of 20 bytes at 50 ms
// takes about a second.
FakeReply FakeReply::trickle(QByteArray body, std::chrono::milliseconds every) {
    FakeReply r;
    r.mode = Mode::trickle;
    r.body = std::move(body);
    r.every = every;
    return r;
}

// A chunked JSON array that never closes, for checking that the client limits what it reads.
FakeReply FakeReply::endless() {
    FakeReply r;
    r.mode = Mode::endless;
    return r;
}

// The body serves only for its size: ten bytes give a Content-Length of 10, and none of them is
// sent.
FakeReply FakeReply::stallAfterHeaders(QByteArray body) {
    FakeReply r;
    r.mode = Mode::stallAfterHeaders;
    r.body = std::move(body);
    return r;
}

// With announced above the body size the client waits for bytes that never come; below it, the
// surplus arrives after the end of the response.
FakeReply FakeReply::wrongLength(QByteArray body, qint64 announced) {
    FakeReply r;
    r.mode = Mode::wrongLength;
    r.body = std::move(body);
    r.announcedLength = announced;
    return r;
}

// The bytes take the place of the whole HTTP response, status line included.
FakeReply FakeReply::garbage(QByteArray bytes) {
    FakeReply r;
    r.mode = Mode::garbage;
    r.body = std::move(bytes);
    return r;
}

FakeReply FakeReply::cutTlsRecord() {
    FakeReply r;
    r.mode = Mode::cutTlsRecord;
    return r;
}

// Returns a delayed copy and leaves the original as it was, so it can be chained onto any factory.
// It has no effect on neverAnswer(), which deliver() handles before it looks at the delay.
FakeReply FakeReply::after(std::chrono::milliseconds wait) const {
    FakeReply r = *this;
    r.delay = wait;
    return r;
}

// ---- the endpoint table --------------------------------------------------------------------

namespace {

// The code is inserted last and so replaces one already present in extra.
QJsonObject ok(QJsonObject extra = {}) {
    extra.insert(QStringLiteral("code"), 200);
    return extra;
}

QJsonObject queryEnvelope(const QJsonObject& data) {
    return QJsonObject{
        {QStringLiteral("status"), true}, {QStringLiteral("code"), 200}, {QStringLiteral("data"), data}};
}

// Handlers of the gateway (login token) and the chat paths (IM token).
FakeHandler gateway(std::function<FakeReply(const FakeRequest&, FakeBackend&)> answer) {
    // The token is read from the account at each request, not when the table is built, so a
    // changed token counts from the next request on.
    return [answer = std::move(answer)](const FakeRequest& rq, FakeBackend& be) {
        if (auto refused = be.requireToken(rq, be.account.loginToken))
            return *refused;
        return answer(rq, be);
    };
}
FakeHandler chat(std::function<FakeReply(const FakeRequest&, FakeBackend&)> answer) {
    return [answer = std::move(answer)](const FakeRequest& rq, FakeBackend& be) {
        if (auto refused = be.requireToken(rq, be.account.imToken))
            return *refused;
        return answer(rq, be);
    };
}

// Not wrapped in gateway(), since the caller has no token yet. A body that is not JSON yields
// empty fields and is compared like other credentials.
FakeReply login(const FakeRequest& rq, FakeBackend& be) {
    const QJsonObject body = rq.json().toObject();
    if (body.value(QStringLiteral("email")).toString() != be.account.email ||
        body.value(QStringLiteral("password")).toString() != be.account.password)
        return FakeReply::json(QJsonObject{{QStringLiteral("code"), 3011},
                                           {QStringLiteral("msg"), QStringLiteral("bad credentials")}},
                               422);
    const QJsonObject user{{QStringLiteral("id"), be.account.userId},
                           {QStringLiteral("email"), be.account.email},
                           {QStringLiteral("firstname"), QStringLiteral("Ada")},
                           {QStringLiteral("lastname"), QStringLiteral("Agent")},
                           {QStringLiteral("roles"), QJsonArray{QStringLiteral("agent")}}};
    return FakeReply::json(
        ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("success"), true},
                                                 {QStringLiteral("msg"), QStringLiteral("ok")},
                                                 {QStringLiteral("token"), be.account.loginToken},
                                                 {QStringLiteral("user"), user}}}}));
}

// Each exchange replaces the IM token, and the chat paths refuse the previous one from then on.
// The counter goes up first, so with imExchanges at 0 the first call issues im-token-2 and the
// next im-token-3.
FakeReply exchangeImToken(const FakeRequest&, FakeBackend& be) {
    ++be.imExchanges;
    be.account.imToken = QStringLiteral("im-token-%1").arg(be.imExchanges + 1);
    return FakeReply::json(ok({{QStringLiteral("token"), be.account.imToken},
                               {QStringLiteral("userid"), be.account.imUserId},
                               {QStringLiteral("fullname"), QStringLiteral("Ada Agent")},
                               {QStringLiteral("firstname"), QStringLiteral("Ada")},
                               {QStringLiteral("lastname"), QStringLiteral("Agent")}}));
}

FakeReply projects(const FakeRequest&, FakeBackend& be) {
    const QJsonObject project{{QStringLiteral("id"), be.account.projectId},
                              {QStringLiteral("name"), QStringLiteral("Demo shop")},
                              {QStringLiteral("status"), 100}};
    return FakeReply::json(QJsonArray{QJsonObject{{QStringLiteral("_id"), QStringLiteral("m1")},
                                                  {QStringLiteral("id_user"), be.account.userId},
                                                  {QStringLiteral("role"), QStringLiteral("agent")},
                                                  {QStringLiteral("tags"), QJsonArray{}},
                                                  {QStringLiteral("id_project"), project}}});
}

FakeReply requestDetail(const FakeRequest& rq, FakeBackend&) {
    // The ids come from the path, as matches() decoded them, so the answer always names the
    // request that was asked for.
    return FakeReply::json(ok({{QStringLiteral("status"), 200},
                               {QStringLiteral("request_id"), rq.params.value(QStringLiteral("requestId"))},
                               {QStringLiteral("id_project"), rq.params.value(QStringLiteral("projectId"))},
                               {QStringLiteral("participants"), QJsonArray{}}}));
}

// The answer is fixed and does not depend on the uploaded data; only the address follows
// baseUrl().
FakeReply upload(const FakeRequest&, FakeBackend& be) {
    return FakeReply::json(
        ok({{QStringLiteral("data"),
             QJsonObject{{QStringLiteral("url"), be.baseUrl() + QStringLiteral("/media/u1.png")},
                         {QStringLiteral("preview_url"), QJsonValue::Null},
                         {QStringLiteral("width"), 640},
                         {QStringLiteral("height"), 480},
                         {QStringLiteral("uid"), QStringLiteral("up-1")}}}}));
}

FakeReply aiHostWrite(const FakeRequest& rq, FakeBackend&) {
    const QJsonObject body = rq.json().toObject();
    // Echoes the two fields. One missing from the request is Undefined, which QJsonObject does not
    // store, so it is missing from the answer too.
    return FakeReply::json(
        ok({{QStringLiteral("data"),
             QJsonObject{{QStringLiteral("autoEnableAiChatbot"), body.value(QStringLiteral("enabled"))},
                         {QStringLiteral("leadId"), body.value(QStringLiteral("leadId"))}}}}));
}

// The {userId} segment takes whatever id the client sends; it is not compared with the account.
const QString kChat = QStringLiteral("/chatapi/api/didoduvu/{userId}");

} // namespace

// Built on the first call and shared by all backends. This works because handlers receive their
// backend as an argument and keep no state of their own. The first match wins, so an entry with a
// literal segment must stand before one with a placeholder in the same position.
const QList<FakeEndpoint>& FakeBackend::defaultEndpoints() {
    static const QList<FakeEndpoint> table = {
        {"POST", QStringLiteral("/gateway-api/uaa-api/auth/login"), login},
        {"POST", QStringLiteral("/gateway-api/uaa-api/auth/logout"),
         gateway([](const FakeRequest&, FakeBackend&) { return FakeReply::json(ok()); })},
        {"POST", QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"),
         gateway(exchangeImToken)},
        {"GET", QStringLiteral("/gateway-api/api/projects"), gateway(projects)},
        {"POST", QStringLiteral("/gateway-api/api/{projectId}/requests/{requestId}/messages"),
         gateway([](const FakeRequest& rq, FakeBackend&) {
             // Sends the posted message back as data; if the body did not parse, the key is left
             // out.
             return FakeReply::json(ok({{QStringLiteral("data"), rq.json()}}));
         })},
        {"GET", QStringLiteral("/gateway-api/api/{projectId}/requests/{requestId}"), gateway(requestDetail)},
        {"POST", QStringLiteral("/gateway-api/api/newFiles/upload"), gateway(upload)},
        {"GET", kChat + QStringLiteral("/conversations/{conversationId}/messages"),
         chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("result"), QJsonArray{}}}));
         })},
        {"GET", kChat + QStringLiteral("/conversations"), chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("result"), QJsonArray{}}}));
         })},
        {"GET", kChat + QStringLiteral("/conversations/archived"), chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("result"), QJsonArray{}}}));
         })},
        {"GET", kChat + QStringLiteral("/conversations/favorites"),
         chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(
                 ok({{QStringLiteral("success"), true}, {QStringLiteral("result"), QJsonArray{}}}));
         })},
        {"PUT", kChat + QStringLiteral("/conversations/{conversationId}/favorite"),
         chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("success"), true}}));
         })},
        {"DELETE", kChat + QStringLiteral("/conversations/{conversationId}/favorite"),
         chat([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("success"), true}}));
         })},
        {"GET", QStringLiteral("/gateway-api/bsapi/conversations/{conversationId}/channel-info"),
         gateway([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(
                 queryEnvelope({{QStringLiteral("channel"), QStringLiteral("whatsapp")},
                                {QStringLiteral("wabaPhone"), QStringLiteral("+15550100")}}));
         })},
        {"GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
         gateway([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(queryEnvelope({{QStringLiteral("name"), QStringLiteral("Bea Buyer")},
                                                   {QStringLiteral("phone"), QStringLiteral("+15550199")}}));
         })},
        {"PUT", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
         gateway([](const FakeRequest&, FakeBackend&) { return FakeReply::json(queryEnvelope({})); })},
        {"POST", QStringLiteral("/gateway-api/bsapi/contacts/message-window-check-single"),
         gateway([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(queryEnvelope(
                 {{QStringLiteral("timedOut"), false}, {QStringLiteral("conversationClosed"), false}}));
         })},
        {"POST", QStringLiteral("/gateway-api/bsapi/google/translate/text"),
         gateway([](const FakeRequest& rq, FakeBackend&) {
             // Builds a predictable translation from the request: target "de" and text "hi" give
             // "[de] hi".
             return FakeReply::json(
                 ok({{QStringLiteral("data"),
                      QJsonObject{{QStringLiteral("translatedText"),
                                   QStringLiteral("[") + rq.json()[QStringLiteral("target")].toString() +
                                       QStringLiteral("] ") + rq.json()[QStringLiteral("text")].toString()},
                                  {QStringLiteral("detectedSourceLanguage"), QStringLiteral("en")},
                                  {QStringLiteral("success"), true}}}}));
         })},
        {"GET", QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed"),
         gateway([](const FakeRequest&, FakeBackend&) {
             return FakeReply::json(ok({{QStringLiteral("data"), QJsonArray{}}}));
         })},
        {"PUT", QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed"),
         gateway(aiHostWrite)},
    };
    return table;
}

// ---- the server ----------------------------------------------------------------------------

FakeBackend::FakeBackend() = default;

FakeBackend::~FakeBackend() {
    // The held responders go while the server and its connections still exist. Destroying the
    // server then also cancels delayed answers, whose timers use it as their context.
    _held.clear();
    _server.reset();
}

bool FakeBackend::start() {
    return start(TestCa::instance().serverConfiguration());
}

bool FakeBackend::startPlain() {
    return start(std::nullopt);
}

bool FakeBackend::start(const QSslConfiguration& tls) {
    return start(std::optional<QSslConfiguration>(tls));
}

// The other start functions end up here; nullopt means plain HTTP. A further call replaces the
// server and picks a new port, while overrides and recorded requests stay.
bool FakeBackend::start(const std::optional<QSslConfiguration>& tls) {
    _server = std::make_unique<QHttpServer>();
    // Must come before listen(), so that the very first connection already speaks TLS.
    if (tls)
        _server->sslSetup(*tls);
    // No routes are registered with the server, so each request it parses ends up here and the
    // matching is left to handle().
    _server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, std::move(responder));
    });
    _port = _server->listen(QHostAddress::LocalHost, 0);
    return _port != 0;
}

QString FakeBackend::baseUrl() const {
    // A public address set for the backend takes precedence, and URLs inside answers, such as the
    // one from upload(), follow it.
    if (!_publicBaseUrl.isEmpty())
        return _publicBaseUrl;
    return QStringLiteral("https://127.0.0.1:%1").arg(_port);
}

void FakeBackend::on(const QByteArray& method, const QString& pattern, FakeHandler handler) {
    // Put in front, so the newest override for a path wins over older ones and over the default
    // table.
    _overrides.prepend({method, pattern, std::move(handler)});
}

void FakeBackend::reply(const QByteArray& method, const QString& pattern, FakeReply reply) {
    on(method, pattern, [reply](const FakeRequest&, FakeBackend&) { return reply; });
}

void FakeBackend::replySequence(const QByteArray& method, const QString& pattern, QList<FakeReply> replies) {
    // Shared, because the handler may be copied and all copies must advance the same queue.
    auto queue = std::make_shared<QList<FakeReply>>(std::move(replies));
    on(method, pattern, [queue](const FakeRequest&, FakeBackend&) {
        // The last reply is never removed and repeats: A, B, C answers five requests with A, B, C,
        // C, C. An empty list answers 500.
        if (queue->size() > 1)
            return queue->takeFirst();
        return queue->isEmpty() ? FakeReply::empty(500) : queue->first();
    });
}

// Brings the default answers back; the recorded requests and the account keep their state.
void FakeBackend::clearOverrides() {
    _overrides.clear();
}

// Returns copies in order of arrival, including requests that got a 404. The query is not part of
// the path, so patterns are written without it.
QList<FakeRequest> FakeBackend::requestsTo(const QByteArray& method, const QString& pattern) const {
    QList<FakeRequest> out;
    for (const auto& r : _requests)
        if (r.method == method && matches(pattern, r.path))
            out.append(r);
    return out;
}

int FakeBackend::count(const QByteArray& method, const QString& pattern) const {
    return static_cast<int>(requestsTo(method, pattern).size());
}

// Nullopt lets the request through, otherwise the result is the 401 to send. The header must equal
// the token exactly, so a scheme word such as Bearer has to be part of the token itself.
std::optional<FakeReply> FakeBackend::requireToken(const FakeRequest& request, const QString& token) const {
    if (request.header("Authorization") == token.toUtf8())
        return std::nullopt;
    return FakeReply::json(
        QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("msg"), QStringLiteral("unauthorized")}},
        401);
}

// Compares segment by segment, so a trailing slash counts as one more, empty, segment and prevents
// a match. Literals are compared with the still encoded path; only placeholder values are decoded,
// after the split. "/a/{id}" against "/a/x%2Fy" therefore matches with id "x/y".
bool FakeBackend::matches(const QString& pattern, const QString& rawPath, QHash<QString, QString>* params) {
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = rawPath.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString& w = want[i];
        if (w.startsWith(QLatin1Char('{')) && w.endsWith(QLatin1Char('}'))) {
            found.insert(w.mid(1, w.size() - 2), QUrl::fromPercentEncoding(have[i].toUtf8()));
        } else if (w != have[i]) {
            return false;
        }
    }
    // Written only on a full match, so a failed attempt leaves the caller's parameters alone.
    if (params)
        *params = found;
    return true;
}

void FakeBackend::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    FakeRequest rq;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        rq.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        rq.method = "POST";
        break;
    case QHttpServerRequest::Method::Put:
        rq.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        rq.method = "DELETE";
        break;
    case QHttpServerRequest::Method::Head:
        rq.method = "HEAD";
        break;
    default:
        // Other methods, such as PATCH, share this name and get the 404 unless an override is
        // registered for "OTHER".
        rq.method = "OTHER";
        break;
    }
    // Kept encoded, so that an escaped slash inside an id does not look like a separator to
    // matches().
    rq.path = request.url().path(QUrl::FullyEncoded);
    rq.query = request.url().query(QUrl::FullyEncoded);
    rq.headers = request.headers();
    rq.body = request.body();
    // One clock for the whole process, started by the first request, so times from several
    // backends can be compared. They are good for intervals, not for the time of day.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    rq.receivedAtMs = clock.elapsed();

    FakeReply reply =
        FakeReply::json(QJsonObject{{QStringLiteral("code"), 404},
                                    {QStringLiteral("msg"), QStringLiteral("no such endpoint")}},
                        404);
    bool found = false;
    // Overrides come first and the defaults serve only what they leave. The cast gives both
    // pointers the same const type, which the initializer list needs.
    for (const QList<FakeEndpoint>* list :
         {static_cast<const QList<FakeEndpoint>*>(&_overrides), &defaultEndpoints()}) {
        for (const auto& endpoint : *list) {
            if (endpoint.method == rq.method && matches(endpoint.pattern, rq.path, &rq.params)) {
                // Recorded before the handler runs, so a handler that calls count() finds its own
                // request included, with the path parameters already filled in.
                _requests.append(rq);
                reply = endpoint.handler(rq, *this);
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        _requests.append(rq);
    // The responder can only be moved; shared ownership lets both the send closure and _held keep
    // it beyond this call.
    deliver(reply, std::make_shared<QHttpServerResponder>(std::move(responder)));
}

void FakeBackend::deliver(const FakeReply& reply, std::shared_ptr<QHttpServerResponder> responder) {
    if (reply.mode == FakeReply::Mode::neverAnswer) {
        _held.append(responder);
        return;
    }
    // These keep the connection open with nothing more to come.
    if (reply.mode == FakeReply::Mode::stallAfterHeaders ||
        (reply.mode == FakeReply::Mode::wrongLength && reply.announcedLength > reply.body.size()))
        _held.append(responder);
    // The client may hang up during a delay, which deletes the socket; the QPointer then reads as
    // null and send() does nothing.
    QPointer<QTcpSocket> socket = responder->socket();
    // The reply is captured by value, since the caller's object is gone when a delayed send runs.
    auto send = [reply, responder, socket, sent = _endlessSent] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (reply.mode == FakeReply::Mode::closeConnection) {
            socket->abort();
            return;
        }
        if (reply.mode == FakeReply::Mode::brokenAnswer) {
            // Promises 1,000 bytes and delivers five. disconnectFromHost() still writes out
            // pending data, where abort() would discard it.
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{\"par");
            socket->disconnectFromHost();
            return;
        }
        if (reply.mode == FakeReply::Mode::stallAfterHeaders || reply.mode == FakeReply::Mode::wrongLength) {
            const qint64 length =
                reply.mode == FakeReply::Mode::wrongLength ? reply.announcedLength : reply.body.size();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n");
            if (reply.mode == FakeReply::Mode::wrongLength)
                socket->write(reply.body);
            return;
        }
        if (reply.mode == FakeReply::Mode::garbage) {
            socket->write(reply.body);
            socket->disconnectFromHost();
            return;
        }
        if (reply.mode == FakeReply::Mode::cutTlsRecord) {
            cutTlsRecord(socket);
            return;
        }
        if (reply.mode == FakeReply::Mode::trickle) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n");
            // The socket owns the timer, so a closed and deleted connection takes it along.
            auto* timer = new QTimer(socket);
            // On the heap because the closure is not mutable and needs its position kept from one
            // tick to the next.
            auto trickled = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, trickled, body = reply.body] {
                if (*trickled >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                socket->write(body.mid((*trickled)++, 1));
            });
            timer->start(reply.every);
            return;
        }
        if (reply.mode == FakeReply::Mode::endless) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
            socket->write("1\r\n[\r\n");
            const QByteArray item = R"({"id":"c","channel_type":"whatsapp"},)";
            QByteArray payload;
            // Only whole items go in: at 37 bytes each, 1,771 of them make 65,527 bytes, and the
            // chunk header reads fff7. Each item ends in a comma, so the array stays open however
            // many chunks follow.
            while (payload.size() + item.size() <= 64 * 1024)
                payload += item;
            const QByteArray chunk = QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, chunk, sent] {
                // Stops once more than 1 GiB is counted, so a client without a limit does not keep
                // the test running forever. The count is shared through _endlessSent, and a second
                // endless answer goes on from it.
                if (socket->state() != QAbstractSocket::ConnectedState || *sent > (qint64(1) << 30)) {
                    timer->stop();
                    return;
                }
                // Keeps a little ahead of the client, never a large backlog in memory.
                if (socket->bytesToWrite() < 4 * chunk.size()) {
                    socket->write(chunk);
                    *sent += chunk.size();
                }
            });
            // An interval of 0 fires on each pass of the event loop, so the backlog check above
            // sets the pace.
            timer->start(0);
            return;
        }
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        if (!reply.contentType.isEmpty())
            responder->writeHeader("Content-Type", reply.contentType);
        for (const auto& [name, value] : reply.headers)
            responder->writeHeader(name, value);
        // Written for empty bodies too, as 0, so the client knows the response is complete.
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    if (reply.delay.count() <= 0) {
        send();
        return;
    }
    _held.append(responder);
    // With the server as context, a delayed answer is dropped if the server is destroyed first.
    QTimer::singleShot(reply.delay, _server.get(), send);
}

} // namespace korva::test
