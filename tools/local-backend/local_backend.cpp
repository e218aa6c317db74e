/*
 * Plays the server side of a chat desk on loopback: REST, a request feed and an MQTT relay behind
 * one TLS gateway, with a media server beside them. start() brings the parts up in the order they
 * need each other, and the handlers share one seed store of conversations and messages. What an
 * agent sends, over REST or the broker, ends in _sendServerCopy(), which stores it, publishes a
 * copy and moves its status on by timers. Customer lines are stored first, then published under
 * the same user topic. A broker that ends unexpectedly is started again after growing pauses.
 */
#include "local_backend.h"

#include "kit/test_ca.h"
#include "media_files.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>

namespace korva::local {

using test::FakeBackend;
using test::FakeReply;
using test::FakeRequest;

namespace {

// List rows as the server orders them: the newest last message first.
QJsonArray newestFirst(QList<QJsonObject> rows) {
    // A row without a timestamp counts as 0 and sorts last. The stable sort keeps rows of the same
    // time in seed order, so repeated queries list them alike.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& x, const QJsonObject& y) {
        return x.value(QStringLiteral("timestamp")).toInteger() >
               y.value(QStringLiteral("timestamp")).toInteger();
    });
    QJsonArray array;
    for (const QJsonObject& o : rows)
        array.append(o);
    return array;
}

// The names in braces are filled from the request path; handlers read them back through rq.params.
const QString kChat = QStringLiteral("/chatapi/api/didoduvu/{userId}");
constexpr int kPageSize = 40;

QJsonObject ok(QJsonObject extra = {}) {
    // Replaces a "code" the caller may have put in, so an answer built with ok() says 200.
    extra.insert(QStringLiteral("code"), 200);
    return extra;
}

QJsonObject list(const QJsonArray& rows) {
    return QJsonObject{
        {QStringLiteral("success"), true}, {QStringLiteral("code"), 200}, {QStringLiteral("result"), rows}};
}

// Differs from list() in two keys: "status" instead of "success", and "data" instead of "result".
// The client reads them by name, so the two are not interchangeable.
QJsonObject queryEnvelope(const QJsonObject& data) {
    return QJsonObject{
        {QStringLiteral("status"), true}, {QStringLiteral("code"), 200}, {QStringLiteral("data"), data}};
}

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString randomHex(int bytes) {
    QString out;
    // Two lower-case digits per byte, padded with a zero: 10 becomes "0a". The 24 bytes asked for
    // by start() give 48 characters.
    for (int i = 0; i < bytes; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// 24 hours in milliseconds, 86,400,000. The LL suffix makes the last product 64-bit.
constexpr qint64 kReplyWindowMs = 24 * 3600 * 1000LL;

// A line of the back end's log (its standard error).
void say(const QString& line) {
    std::fprintf(stderr, "korva-local-backend: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// "<name>" of a multipart part: its file name and bytes.
struct Part {
    QString fileName;
    QByteArray bytes;
};
// Walks the multipart body from delimiter to delimiter and returns the first part whose head has a
// file name; plain form fields are passed over. A missing boundary, a cut-off body or a body
// without a file gives an empty Part, which the upload handler answers with 400.
Part firstFilePart(const FakeRequest& rq) {
    const QByteArray type = rq.header("Content-Type");
    const qsizetype b = type.indexOf("boundary=");
    if (b < 0)
        return {};
    // 9 is the length of "boundary=". The value may stand in quotes, which are not part of the
    // delimiter and are cut off below.
    QByteArray boundary = type.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = rq.body.indexOf(delimiter);
    while (at >= 0) {
        // The 2 skips the line break after the delimiter, so the head starts at its first header
        // line.
        const qsizetype headStart = at + delimiter.size() + 2;
        const qsizetype headEnd = rq.body.indexOf("\r\n\r\n", headStart);
        if (headEnd < 0)
            break;
        const QByteArray head = rq.body.mid(headStart, headEnd - headStart);
        // The part ends where the next delimiter begins. The last part has one as well, the
        // closing "--boundary--", so a body without it was cut short.
        const qsizetype next = rq.body.indexOf(delimiter, headEnd);
        if (next < 0)
            break;
        const qsizetype fn = head.indexOf("filename=\"");
        if (fn >= 0) {
            const qsizetype end = head.indexOf('"', fn + 10);
            // 4 bytes are the blank line after the head, 2 the line break before the next
            // delimiter, which belongs to the delimiter and not to the file. With headEnd 100 and
            // next 216 the file starts at 104 and has 216 - 100 - 4 - 2 = 110 bytes, ending before
            // the break at 214.
            return {QString::fromUtf8(head.mid(fn + 10, end - fn - 10)),
                    rq.body.mid(headEnd + 4, next - headEnd - 4 - 2)};
        }
        // The delimiter just found opens the next part, so the search goes on from it.
        at = next;
    }
    return {};
}

} // namespace

// The customer's choices come from a generator seeded by the options, so the same calls in the
// same order choose the same again. The tokens come from the system's generator and differ between
// runs.
LocalBackend::LocalBackend(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _random(_options.seed) {}

LocalBackend::~LocalBackend() {
    // The timer stops first so that no customer line starts during the teardown. The client and
    // the relay, which connect to the broker, go before the broker itself.
    _customer.stop();
    _brokerClient.reset();
    _gateway.reset();
    _relay.reset();
    if (_broker)
        _broker->stop();
}

QString LocalBackend::baseUrl() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QString LocalBackend::caFile() const {
    return test::TestCa::instance().caCertPath();
}

// Needs a start() that succeeded: the servers behind these pointers are created there.
QList<quint16> LocalBackend::listeningPorts() const {
    QList<quint16> ports{port(),         _rest->port(),  _feed->port(), quint16(_media->serverPort()),
                         _relay->port(), _broker->port()};
    return ports;
}

QString LocalBackend::start() {
    // Each step returns its own message on failure and an empty string means success. The order
    // matters: a later part takes a port, a token or the seed data from an earlier one.
    if (!QDir().mkpath(_options.dir))
        return QStringLiteral("cannot create ") + _options.dir;
    // A fresh CA on every start; the application of the local build trusts this file.
    test::TestCa::useDirectory(_options.dir + QStringLiteral("/ca"), true);
    // Must follow useDirectory(), since the directory and the fresh flag are read when the
    // instance is made.
    const auto& ca = test::TestCa::instance();

    // Made before the parts that check them. The stored login token includes the "JWT " prefix,
    // which the feed handler has to allow for.
    _loginToken = QStringLiteral("JWT ") + randomHex(24);
    _imToken = QStringLiteral("im-") + randomHex(24);

    // Media over plain HTTP on loopback, as a CDN link the players fetch themselves: the audio
    // and video players have TLS stacks of their own that would not know the throw-away CA.
    _media = std::make_unique<test::FakeMediaServer>(false);
    if (!_media->start())
        return QStringLiteral("the media server cannot listen");
    const QString mediaBase = QStringLiteral("http://127.0.0.1:%1").arg(_media->serverPort());
    // The seed's media links contain the media server's port, so that server has to be listening
    // by now.
    _seed = std::make_unique<SeedData>(_options.seed, nowMs(), mediaBase, _options.size);
    const QString mediaError = putMediaFiles(*_media, _options.dir + QStringLiteral("/media"));
    if (!mediaError.isEmpty())
        return mediaError;

    // The IM token doubles as the broker's password, so it is fixed before the broker starts and
    // stays the same across restarts.
    _broker = std::make_unique<BrokerProcess>(_options.dir + QStringLiteral("/broker"), _imToken);
    QDir().mkpath(_options.dir + QStringLiteral("/broker"));
    if (const QString error = _broker->start(); !error.isEmpty())
        return error;
    _broker->onUnexpectedEnd = [this](const QString& how) { _brokerEnded(how); };
    // One unexpected end leads to one attempt; a failed attempt arms the timer again through
    // _brokerEnded().
    _brokerRestart.setSingleShot(true);
    connect(&_brokerRestart, &QTimer::timeout, this, [this] {
        // The counter goes up before _brokerEnded() is called, because that function works out the
        // next pause from it. A start that succeeds sets it back to 0, and the next crash is
        // answered after the shortest pause again.
        if (const QString error = startBroker(); !error.isEmpty()) {
            ++_brokerRestarts;
            say(QStringLiteral("the broker did not start again (%1)").arg(error));
            _brokerEnded(QStringLiteral("its restart failed"));
            return;
        }
        _brokerRestarts = 0;
        say(QStringLiteral("the broker is back on 127.0.0.1:%1").arg(_broker->port()));
    });
    // Built after the broker's start because it is given the broker's port.
    _relay = std::make_unique<MqttWebSocketRelay>(_broker->port());
    if (!_relay->listen())
        return QStringLiteral("the MQTT relay cannot listen");

    _rest = std::make_unique<FakeBackend>();
    if (!_rest->startPlain())
        return QStringLiteral("the REST server cannot listen");
    _feed = std::make_unique<test::FakeFeedServer>(false);
    if (!_feed->listen())
        return QStringLiteral("the request feed cannot listen");
    _feed->onFrame = [this](QWebSocket* client, const QString& frame) { _onFeedFrame(client, frame); };

    // TLS ends here: the REST server, the feed and the relay behind it speak plainly, and clients
    // need just this one port and certificate. The empty prefix leads to the REST server, the
    // other two to the WebSocket servers.
    _gateway = std::make_unique<TlsGateway>(ca.serverConfiguration());
    _gateway->route(QString(), _rest->port());
    _gateway->route(QStringLiteral("/ws"), _feed->port());
    _gateway->route(QStringLiteral("/mqws"), _relay->port());
    if (!_gateway->listen(_options.port))
        return QStringLiteral("the gateway cannot listen on 127.0.0.1:%1").arg(_options.port);
    // baseUrl() contains the gateway's port, so it is asked for after listen().
    _rest->setPublicBaseUrl(baseUrl());

    const DemoAccount& a = _seed->account;
    _rest->account.email = a.email;
    _rest->account.password = a.password;
    _rest->account.loginToken = _loginToken;
    _rest->account.imToken = _imToken;
    _rest->account.imUserId = a.imUserId;
    _rest->account.userId = a.userId;
    // The seed must hold at least one project, here and in the choice of conversations below.
    _rest->account.projectId = _seed->projects.first().id;
    _installEndpoints();

    if (!_startBrokerClient())
        return QStringLiteral("the back end's broker client cannot start");
    // Ready only once the back end hears the agents: they publish their texts at most once, and
    // one sent before its subscriptions are in place would go nowhere.
    if (!_waitForBrokerClient(std::chrono::seconds(15)))
        return QStringLiteral("the back end's broker client did not subscribe");

    // Collects indexes of active conversations in the first project until customerAcross are
    // found. With 3 wanted and the conversations active, archived, active, other project, active,
    // the indexes are 0, 2 and 4. They stay right because new conversations are appended at the
    // end.
    const QString first = _seed->projects.first().id;
    for (int i = 0; i < _seed->conversations.size() && _across.size() < _options.customerAcross; ++i)
        if (_seed->conversations.at(i).projectId == first &&
            _seed->conversations.at(i).list == SeedList::active)
            _across.append(i);
    // An interval of 0 leaves the simulated customer silent; lines then come from direct calls to
    // the public methods.
    if (_options.customerEvery.count() > 0) {
        connect(&_customer, &QTimer::timeout, this, &LocalBackend::customerWrites);
        _customer.start(_options.customerEvery);
    }
    return {};
}

void LocalBackend::stopBroker() {
    _brokerRestart.stop(); // stopped on purpose: it stays down until asked back
    if (_broker)
        _broker->stop();
}

QString LocalBackend::startBroker() {
    // A restart still waiting would otherwise fire after this one and run the same steps again.
    _brokerRestart.stop();
    if (!_broker)
        return QStringLiteral("no broker");
    // Already up (started again after a crash): its client stays, and nothing it would send
    // goes missing while a new one connects.
    if (_broker->isRunning() && _brokerClient)
        return {};
    // The broker must be up before the client is replaced, since _startBrokerClient() connects to
    // its port. On an error the old client stays in place with the messages it holds.
    if (const QString error = _broker->start(); !error.isEmpty())
        return error;
    // A new connection at once rather than the library's next retry, a second or two later.
    return _startBrokerClient() ? QString() : QStringLiteral("the back end's broker client cannot start");
}

// Not stopped on purpose: back after a short pause, longer after each restart that failed.
void LocalBackend::_brokerEnded(const QString& how) {
    // Doubles with each failed restart: 500, 1000, 2000, 4000, then 8000 ms. The cap at 4 keeps
    // the shift small however long the broker stays down.
    const auto pause = std::chrono::milliseconds(500) * (1 << std::min(_brokerRestarts, 4));
    say(QStringLiteral("the broker ended (%1); starting it again in %2 ms").arg(how).arg(pause.count()));
    _brokerRestart.start(pause);
}

bool LocalBackend::_startBrokerClient() {
    // Messages the old client still holds are taken out before the assignment below destroys it,
    // and handed to the new one before it starts. Without this, what was published while the
    // broker was down would be lost with the old client.
    auto held = _brokerClient ? _brokerClient->takeHeld() : QList<QPair<QByteArray, QByteArray>>{};
    // The two filters bring in what agents send and the status updates for messages they received.
    // "+" stands for one topic level, so the filters are not tied to one user; _onBroker() tells
    // the two apart.
    _brokerClient = std::make_unique<BrokerClient>(
        _broker->port(), _imToken,
        QStringList{QStringLiteral("apps/didoduvu/outgoing/users/+/messages/+/outgoing"),
                    QStringLiteral("apps/didoduvu/users/+/messages/+/+/update")});
    _brokerClient->hold(std::move(held));
    connect(_brokerClient.get(), &BrokerClient::received, this, &LocalBackend::_onBroker);
    // True means that the client has started, not that it is subscribed; start() waits for that
    // separately.
    return _brokerClient->start();
}

bool LocalBackend::_waitForBrokerClient(std::chrono::milliseconds bound) {
    // Asked first because a subscription already in place would not signal again, and the loop
    // would then run until the limit.
    if (_brokerClient->isSubscribed())
        return true;
    // Spins the event loop instead of blocking, because the client's connection needs events to
    // make progress. Either the signal or the timer ends it.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(_brokerClient.get(), &BrokerClient::subscribed, &loop, &QEventLoop::quit);
    limit.start(bound);
    loop.exec();
    // Asks again rather than assuming success, since the loop also ends when the time is up.
    return _brokerClient->isSubscribed();
}

QString LocalBackend::_userTopic() const {
    return QStringLiteral("apps/didoduvu/users/") + _seed->account.imUserId;
}

// The counter keeps ids apart when two messages fall in the same millisecond: 1700000000000 with
// counts 3 and 4 gives srv-1700000000000-3 and srv-1700000000000-4. Status updates find a message
// by this id.
QString LocalBackend::_nextMessageId() {
    ++_messages;
    return QStringLiteral("srv-%1-%2").arg(nowMs()).arg(_messages);
}

// ---- REST ----------------------------------------------------------------------------------

void LocalBackend::_installEndpoints() {
    FakeBackend& be = *_rest;
    // Wraps a handler so that the login token is checked first; a refusal is returned as it is and
    // the handler does not run. Paths under /gateway-api use this wrapper, apart from the login.
    const auto gateway = [this](std::function<FakeReply(const FakeRequest&)> answer) {
        return [this, answer = std::move(answer)](const FakeRequest& rq, FakeBackend& b) {
            if (auto refused = b.requireToken(rq, _loginToken))
                return *refused;
            return answer(rq);
        };
    };
    // The same check with the IM token, for the chat paths under kChat. A client holding just the
    // login token has to exchange it first.
    const auto chat = [this](std::function<FakeReply(const FakeRequest&)> answer) {
        return [this, answer = std::move(answer)](const FakeRequest& rq, FakeBackend& b) {
            if (auto refused = b.requireToken(rq, _imToken))
                return *refused;
            return answer(rq);
        };
    };
    const DemoAccount& a = _seed->account;

    // Registered without a wrapper, since this call is what hands out the login token. The account
    // is captured by value, so the handler does not depend on the reference above, which ends with
    // this method.
    be.on("POST", QStringLiteral("/gateway-api/uaa-api/auth/login"),
          [this, a](const FakeRequest& rq, FakeBackend&) {
              const QJsonObject body = rq.json().toObject();
              if (body.value(QStringLiteral("email")).toString() != a.email ||
                  body.value(QStringLiteral("password")).toString() != a.password)
                  return FakeReply::json(
                      QJsonObject{{QStringLiteral("code"), 3011},
                                  {QStringLiteral("msg"), QStringLiteral("bad credentials")}},
                      422);
              const QJsonObject user{{QStringLiteral("id"), a.userId},
                                     {QStringLiteral("email"), a.email},
                                     {QStringLiteral("firstname"), a.firstName},
                                     {QStringLiteral("lastname"), a.lastName},
                                     {QStringLiteral("roles"), QJsonArray{QStringLiteral("agent")}}};
              return FakeReply::json(
                  ok({{QStringLiteral("data"), QJsonObject{{QStringLiteral("success"), true},
                                                           {QStringLiteral("msg"), QStringLiteral("ok")},
                                                           {QStringLiteral("token"), _loginToken},
                                                           {QStringLiteral("user"), user}}}}));
          });
    // The IM token is the broker's password: one per run of the back end.
    be.on("POST", QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"),
          gateway([this, a](const FakeRequest&) {
              ++_rest->imExchanges;
              return FakeReply::json(ok({{QStringLiteral("token"), _imToken},
                                         {QStringLiteral("userid"), a.imUserId},
                                         {QStringLiteral("fullname"), a.fullName()},
                                         {QStringLiteral("firstname"), a.firstName},
                                         {QStringLiteral("lastname"), a.lastName}}));
          }));
    // Answers with a bare array and no envelope, one membership per project. The member id appears
    // twice: as "id_user", and with an "m-" prefix as the membership's own id.
    be.on("GET", QStringLiteral("/gateway-api/api/projects"), gateway([this](const FakeRequest&) {
              QJsonArray memberships;
              for (const SeedProject& p : _seed->projects)
                  memberships.append(QJsonObject{
                      {QStringLiteral("_id"), QStringLiteral("m-") + p.memberId},
                      {QStringLiteral("id_user"), p.memberId},
                      {QStringLiteral("role"), QStringLiteral("agent")},
                      {QStringLiteral("tags"), QJsonArray{}},
                      {QStringLiteral("id_project"), QJsonObject{{QStringLiteral("id"), p.id},
                                                                 {QStringLiteral("name"), p.name},
                                                                 {QStringLiteral("status"), 100}}}});
              return FakeReply::json(memberships);
          }));

    // Shared by the active and archived lists, which differ in the SeedList value alone. Both
    // lambdas below copy it, so it outlives this method.
    const auto rows = [this](const FakeRequest& rq, SeedList which) {
        const QString project = rq.queryItem(QStringLiteral("projectId")).value_or(QString());
        QList<QJsonObject> out;
        for (const SeedConversation& c : _seed->conversations)
            if (c.projectId == project && c.list == which)
                out.append(_seed->row(c));
        return FakeReply::json(list(newestFirst(std::move(out))));
    };
    be.on("GET", kChat + QStringLiteral("/conversations"),
          chat([rows](const FakeRequest& rq) { return rows(rq, SeedList::active); }));
    be.on("GET", kChat + QStringLiteral("/conversations/archived"),
          chat([rows](const FakeRequest& rq) { return rows(rq, SeedList::archived); }));
    be.on("GET", kChat + QStringLiteral("/conversations/favorites"), chat([this](const FakeRequest& rq) {
              const QString project = rq.queryItem(QStringLiteral("projectId")).value_or(QString());
              // Any conversation of the project the agent marked: a customer's as well as a
              // support request's (each request has its conversation too), newest first.
              QList<QJsonObject> out;
              for (const SeedConversation& c : _seed->conversations) {
                  // Archived conversations are left out even when marked. The mark stays in the
                  // favorites, apart from the list the conversation is in.
                  if (c.projectId != project || c.list == SeedList::archived ||
                      !_seed->favorites.contains(c.id))
                      continue;
                  QJsonObject row = _seed->row(c);
                  row.insert(QStringLiteral("timelineOf"), rq.params.value(QStringLiteral("userId")));
                  row.insert(QStringLiteral("favorited"), true);
                  out.append(row);
              }
              return FakeReply::json(list(newestFirst(std::move(out))));
          }));
    // Builds the handler for both directions: PUT marks, DELETE unmarks. The mark is kept by
    // conversation id, and the favorites query above reads it.
    const auto favorite = [this](bool on) {
        return [this, on](const FakeRequest& rq) {
            const QString id = rq.params.value(QStringLiteral("conversationId"));
            if (on)
                _seed->favorites.insert(id);
            else
                _seed->favorites.remove(id);
            return FakeReply::json(ok({{QStringLiteral("success"), true}}));
        };
    };
    be.on("PUT", kChat + QStringLiteral("/conversations/{conversationId}/favorite"), chat(favorite(true)));
    be.on("DELETE", kChat + QStringLiteral("/conversations/{conversationId}/favorite"),
          chat(favorite(false)));

    // History pages, newest first, older than the time given.
    be.on("GET", kChat + QStringLiteral("/conversations/{conversationId}/messages"),
          chat([this](const FakeRequest& rq) {
              // With no timestamp in the query "before" is 0 and the page starts at the newest
              // message. Otherwise messages of that very time are left out as well, so a client
              // that sends the oldest time it has does not get that message twice. Of 100 messages
              // with distinct times the pages hold 40, 40 and 20. Stopping at a full page relies
              // on the history coming newest first.
              const QString id = rq.params.value(QStringLiteral("conversationId"));
              const qint64 before =
                  rq.queryItem(QStringLiteral("timestamp")).value_or(QString()).toLongLong();
              QJsonArray page;
              for (const QJsonValue& v : _seed->history(id)) {
                  if (before > 0 && v.toObject().value(QStringLiteral("timestamp")).toInteger() >= before)
                      continue;
                  page.append(v);
                  if (page.size() >= kPageSize)
                      break;
              }
              return FakeReply::json(ok({{QStringLiteral("result"), page}}));
          }));

    be.on("GET", QStringLiteral("/gateway-api/api/{projectId}/requests/{requestId}"),
          gateway([this](const FakeRequest& rq) {
              const QString id = rq.params.value(QStringLiteral("requestId"));
              const SeedRequest* r = _seed->request(id);
              // A customer's conversation is a request too: the detail of its lead and channel
              // (also of one opened during this run).
              const SeedConversation* c = r ? nullptr : _seed->conversation(id);
              if (!r && (!c || c->projectId != rq.params.value(QStringLiteral("projectId"))))
                  return FakeReply::json(QJsonObject{{QStringLiteral("code"), 404}}, 404);
              // Both sources give the same kind of object, so the client need not know whether the
              // id names a seeded request or a customer's conversation.
              QJsonObject o = r ? _seed->requestRow(*r) : _conversationRequest(*c);
              o.insert(QStringLiteral("code"), 200);
              return FakeReply::json(o);
          }));
    // Images and videos sent over REST: the server's copy goes out on the broker as well.
    be.on("POST", QStringLiteral("/gateway-api/api/{projectId}/requests/{requestId}/messages"),
          gateway([this](const FakeRequest& rq) {
              const QString id = rq.params.value(QStringLiteral("requestId"));
              const SeedConversation* c = _seed->conversation(id);
              const QJsonObject body = rq.json().toObject();
              // The context arrives beside the metadata but is stored inside it, so that it
              // travels with the message to the history and the broker copy.
              QJsonObject metadata = body.value(QStringLiteral("metadata")).toObject();
              if (body.contains(QStringLiteral("context")))
                  metadata.insert(QStringLiteral("context"), body.value(QStringLiteral("context")));
              if (!c)
                  return FakeReply::json(QJsonObject{{QStringLiteral("code"), 404}}, 404);
              QJsonObject m = _seed->message(*c, _nextMessageId(), nowMs(), true,
                                             body.value(QStringLiteral("text")).toString());
              // The copy is what the agent sent: a picture stays a picture, not an empty text.
              if (const QString type = body.value(QStringLiteral("type")).toString(); !type.isEmpty())
                  m.insert(QStringLiteral("type"), type);
              // Starts at 0, before the first step of the timers in _sendServerCopy().
              m.insert(QStringLiteral("status"), 0);
              m.insert(QStringLiteral("metadata"), metadata);
              // The broker copy and the REST answer carry the same message id, so the client can
              // recognise them as one message.
              _sendServerCopy(*c, m);
              return FakeReply::json(ok({{QStringLiteral("data"), m}}));
          }));
    // Uploads are kept and served back from the media server.
    be.on("POST", QStringLiteral("/gateway-api/api/newFiles/upload"), gateway([this](const FakeRequest& rq) {
              const Part part = firstFilePart(rq);
              if (part.bytes.isEmpty())
                  return FakeReply::json(QJsonObject{{QStringLiteral("code"), 400},
                                                     {QStringLiteral("msg"), QStringLiteral("no file")}},
                                         400);
              // Numbered names keep two uploads of the same file apart. If the third upload is
              // "Photo.JPG" it is kept as upload-3.jpg; a name without a suffix gets "bin".
              ++_uploads;
              const QString suffix = QFileInfo(part.fileName).suffix().toLower();
              const QString name = QStringLiteral("upload-%1.%2")
                                       .arg(_uploads)
                                       .arg(suffix.isEmpty() ? QStringLiteral("bin") : suffix);
              _media->put(QStringLiteral("/media/") + name, part.bytes);
              // Bytes that do not decode as an image, a video for instance, are still accepted and
              // answered with width and height 0.
              const QImage image = QImage::fromData(part.bytes);
              return FakeReply::json(
                  ok({{QStringLiteral("data"),
                       QJsonObject{{QStringLiteral("url"), _seed->mediaUrl(name)},
                                   {QStringLiteral("preview_url"), QJsonValue::Null},
                                   {QStringLiteral("width"), image.isNull() ? 0 : image.width()},
                                   {QStringLiteral("height"), image.isNull() ? 0 : image.height()},
                                   {QStringLiteral("uid"), QStringLiteral("up-%1").arg(_uploads)}}}}));
          }));

    be.on("GET", QStringLiteral("/gateway-api/bsapi/conversations/{conversationId}/channel-info"),
          gateway([this](const FakeRequest& rq) {
              const SeedConversation* c =
                  _seed->conversation(rq.params.value(QStringLiteral("conversationId")));
              // A conversation that is not found is answered as a site one and not as an error.
              const SeedChannel channel = c ? c->channel : SeedChannel::site;
              QJsonObject data{
                  {QStringLiteral("channel"), channel == SeedChannel::whatsapp ? QStringLiteral("whatsapp")
                                              : channel == SeedChannel::line   ? QStringLiteral("line")
                                                                               : QStringLiteral("site")}};
              if (channel == SeedChannel::whatsapp)
                  data.insert(QStringLiteral("wabaPhone"), _seed->wabaPhone);
              return FakeReply::json(queryEnvelope(data));
          }));
    be.on("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
          gateway([this](const FakeRequest& rq) {
              const QString lead = rq.params.value(QStringLiteral("leadId"));
              // Details changed during this run win over the seeded ones.
              if (_contacts.contains(lead))
                  return FakeReply::json(queryEnvelope(_contacts.value(lead)));
              const SeedConversation* c = _seed->conversationByLead(lead);
              if (!c)
                  return FakeReply::json(
                      QJsonObject{{QStringLiteral("status"), false}, {QStringLiteral("code"), 404}}, 404);
              return FakeReply::json(queryEnvelope({{QStringLiteral("name"), c->customer.name},
                                                    {QStringLiteral("phone"), c->customer.phone},
                                                    {QStringLiteral("email"), c->customer.email},
                                                    {QStringLiteral("company"), c->customer.company},
                                                    {QStringLiteral("address"), c->customer.address}}));
          }));
    be.on("PUT", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
          gateway([this](const FakeRequest& rq) {
              const QString lead = rq.params.value(QStringLiteral("leadId"));
              // Starts from the seeded details, takes the stored ones instead if the lead was
              // edited before, and lays the body's fields over them. A PUT with just a phone
              // therefore keeps the name and the email, and a second PUT builds on the first.
              QJsonObject details;
              if (const SeedConversation* c = _seed->conversationByLead(lead))
                  details = {{QStringLiteral("name"), c->customer.name},
                             {QStringLiteral("phone"), c->customer.phone},
                             {QStringLiteral("email"), c->customer.email},
                             {QStringLiteral("company"), c->customer.company},
                             {QStringLiteral("address"), c->customer.address}};
              if (_contacts.contains(lead))
                  details = _contacts.value(lead);
              const QJsonObject change = rq.json().toObject();
              for (auto it = change.begin(); it != change.end(); ++it)
                  details.insert(it.key(), it.value());
              _contacts.insert(lead, details);
              return FakeReply::json(queryEnvelope(details));
          }));
    // The reply window: open for most, run out for one conversation, closed for another.
    be.on("POST", QStringLiteral("/gateway-api/bsapi/contacts/message-window-check-single"),
          gateway([this](const FakeRequest& rq) {
              const SeedConversation* c =
                  _seed->conversationByPhone(rq.json()[QStringLiteral("phone")].toString());
              const WindowCase w = c ? c->window : WindowCase::open;
              // The window runs from the customer's newest message: one written during this run
              // opens it again (the seeded case stands for what came before).
              const qint64 wrote = c ? _customerWroteAt.value(c->id, 0) : 0;
              // Once a customer has written in this run, the time of that message decides and the
              // seeded case no longer does. After 23 hours the window is still open; at exactly
              // 86,400,000 ms it has run out.
              const bool timedOut = wrote > 0 ? nowMs() - wrote >= kReplyWindowMs : w == WindowCase::expired;
              return FakeReply::json(
                  queryEnvelope({{QStringLiteral("timedOut"), timedOut},
                                 {QStringLiteral("conversationClosed"), w == WindowCase::closed}}));
          }));
    // Not a translation: a marked, deterministic stand-in, so nothing leaves the machine.
    be.on("POST", QStringLiteral("/gateway-api/bsapi/google/translate/text"),
          gateway([](const FakeRequest& rq) {
              const QJsonObject body = rq.json().toObject();
              const QString target = body.value(QStringLiteral("target")).toString();
              QString text = body.value(QStringLiteral("text")).toString();
              return FakeReply::json(ok(
                  {{QStringLiteral("data"),
                    QJsonObject{{QStringLiteral("translatedText"),
                                 QStringLiteral("[local stand-in → ") + target + QStringLiteral("] ") + text},
                                {QStringLiteral("detectedSourceLanguage"),
                                 body.value(QStringLiteral("source")).toString(QStringLiteral("en"))},
                                {QStringLiteral("success"), true}}}}));
          }));
    be.on("GET", QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed"),
          gateway([this](const FakeRequest& rq) {
              const QString project = rq.queryItem(QStringLiteral("projectId")).value_or(QString());
              QJsonArray leads;
              // Goes through the conversations and not the hosted set, because the project is
              // known from the conversation. The set itself holds lead ids.
              for (const SeedConversation& c : _seed->conversations)
                  if (c.projectId == project && _seed->aiHosted.contains(c.leadId))
                      leads.append(c.leadId);
              return FakeReply::json(ok({{QStringLiteral("data"), leads}}));
          }));
    be.on("PUT", QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed"),
          gateway([this](const FakeRequest& rq) {
              const QJsonObject body = rq.json().toObject();
              const QString lead = body.value(QStringLiteral("leadId")).toString();
              const bool enabled = body.value(QStringLiteral("enabled")).toBool();
              // Without a lead id nothing is stored and the answer just repeats the switch.
              if (!lead.isEmpty()) {
                  if (enabled)
                      _seed->aiHosted.insert(lead);
                  else
                      _seed->aiHosted.remove(lead);
              }
              QJsonObject echo{{QStringLiteral("autoEnableAiChatbot"), enabled}};
              if (!lead.isEmpty())
                  echo.insert(QStringLiteral("leadId"), lead);
              return FakeReply::json(ok({{QStringLiteral("data"), echo}}));
          }));
}

// ---- request feed --------------------------------------------------------------------------

void LocalBackend::_onFeedFrame(QWebSocket* client, const QString& frame) {
    const QString token =
        QUrlQuery(client->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // The stored token begins with "JWT ", while a client may put it into the address with or
    // without that prefix; both forms are accepted. The check comes before the frame is parsed, so
    // a client with a wrong token gets closed and no data.
    if (QStringLiteral("JWT ") + token != _loginToken && token != _loginToken) {
        client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(frame.toUtf8()).object();
    if (object.value(QStringLiteral("action")) != QLatin1String("subscribe"))
        return;
    const QString topic =
        object.value(QStringLiteral("payload")).toObject().value(QStringLiteral("topic")).toString();
    // The leading slash makes the first part empty, so "/P/requests" gives three parts with P at
    // index 1, and "/P/requests/R/messages" gives five with R at index 3. Other topics get no
    // answer.
    const QStringList parts = topic.split(QLatin1Char('/'));
    // "/P/requests" or "/P/requests/R/messages"
    QJsonArray message;
    if (parts.size() == 3 && parts.at(2) == QLatin1String("requests")) {
        for (const SeedRequest& r : _seed->requests)
            if (r.projectId == parts.at(1))
                message.append(_seed->requestRow(r));
    } else if (parts.size() == 5 && parts.at(2) == QLatin1String("requests") &&
               parts.at(4) == QLatin1String("messages")) {
        // The history comes newest first, so it is walked from the end. The iterator is moved back
        // before it is read, because end() has no element.
        QJsonArray h = _seed->history(parts.at(3));
        for (auto it = h.end(); it != h.begin();) {
            --it;
            message.append(*it); // the feed lists oldest first
        }
    } else {
        return;
    }
    // The whole list goes out in one frame under the topic as the client wrote it, so the client
    // can match it to its subscription.
    const QJsonObject publish{
        {QStringLiteral("action"), QStringLiteral("publish")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("topic"), topic},
                                                {QStringLiteral("method"), QStringLiteral("CREATE")},
                                                {QStringLiteral("message"), message}}}};
    client->sendTextMessage(QString::fromUtf8(compact(publish)));
}

// ---- broker --------------------------------------------------------------------------------

void LocalBackend::_onBroker(const QString& topic, const QByteArray& payload) {
    // Both topic forms split into eight parts, so the count alone does not tell them apart. In an
    // outgoing one "outgoing" stands at index 2, the user at 4 and the recipient at 6; in an
    // update the conversation is at 5 and the message at 6.
    const QStringList s = topic.split(QLatin1Char('/'));
    const QJsonObject body = QJsonDocument::fromJson(payload).object();
    // apps/didoduvu/outgoing/users/U/messages/R/outgoing
    if (s.size() == 8 && s.at(2) == QLatin1String("outgoing") && s.at(4) == _seed->account.imUserId) {
        _onOutgoing(s.at(6), body);
        return;
    }
    // apps/didoduvu/users/U/messages/C/M/update: the agent's client has the customer's message.
    if (s.size() == 8 && s.at(7) == QLatin1String("update"))
        _seed->setStatus(s.at(5), s.at(6), body.value(QStringLiteral("status")).toInt(200));
}

void LocalBackend::_onOutgoing(const QString& recipient, const QJsonObject& body) {
    // The recipient level of the topic is the conversation's id. A text to an unknown one is
    // dropped without a reply.
    const SeedConversation* c = _seed->conversation(recipient);
    if (!c)
        return;
    // Built as a new message with the server's own id and time; from the agent's body come the
    // text, the type, the sender's name and the metadata. A missing type means "text".
    QJsonObject m =
        _seed->message(*c, _nextMessageId(), nowMs(), true, body.value(QStringLiteral("text")).toString());
    m.insert(QStringLiteral("type"), body.value(QStringLiteral("type")).toString(QStringLiteral("text")));
    m.insert(QStringLiteral("status"), 0);
    if (body.value(QStringLiteral("sender_fullname")).isString())
        m.insert(QStringLiteral("sender_fullname"), body.value(QStringLiteral("sender_fullname")));
    const QJsonObject metadata = body.value(QStringLiteral("metadata")).toObject();
    if (!metadata.isEmpty())
        m.insert(QStringLiteral("metadata"), metadata);
    _sendServerCopy(*c, m);
}

// The server's copy at once, then sent, delivered and read a step apart; now and then the
// customer answers.
void LocalBackend::_sendServerCopy(const SeedConversation& c, QJsonObject message) {
    // The id is copied because the timers below fire after this call, when the reference may be
    // gone: the conversation list can grow in between.
    const QString conversationId = c.id;
    // Remembered so that customerAnswersAgent() can reply in the same conversation.
    _lastAgentConversation = conversationId;
    const QString messageId = message.value(QStringLiteral("message_id")).toString();
    // Stored at once, 150 ms before the copy is published, so a history query in between already
    // finds it and the status steps have a message to change.
    _seed->append(conversationId, message);
    QTimer::singleShot(std::chrono::milliseconds(150), this, [this, conversationId, message] {
        _brokerClient->publish(_userTopic() + QStringLiteral("/messages/") + conversationId +
                                   QStringLiteral("/clientadded"),
                               compact(message));
    });
    const auto step = _options.statusStep;
    int n = 1;
    // The statuses follow the copy one step apart. With a step of 500 ms the copy goes out at 150
    // ms and the statuses 1, 150 and 250 at 650, 1150 and 1650 ms.
    for (const int status : {1, 150, 250}) {
        QTimer::singleShot(
            std::chrono::milliseconds(150) + step * n++, this,
            [this, conversationId, messageId, status] { _publishStatus(conversationId, messageId, status); });
    }
    // One message in three gets an answer. It comes after the last status whatever the step: at
    // 500 ms it is due at 4 * 500 + 1500 = 3500 ms, well past 1650.
    if (_random.bounded(3) == 0) {
        // Drawn now and not in the timer, so this draw's place in the random sequence does not
        // depend on when the timer fires.
        const quint32 pick = _random.generate();
        QTimer::singleShot(step * 4 + std::chrono::milliseconds(1500), this, [this, conversationId, pick] {
            // Looked up again by id, for the same reason that the id was copied above.
            const SeedConversation* conv = _seed->conversation(conversationId);
            if (!conv)
                return;
            QJsonObject reply =
                _seed->message(*conv, _nextMessageId(), nowMs(), false, _seed->phrase(conv->customer, pick));
            reply.insert(QStringLiteral("status"), 150);
            _seed->append(conversationId, reply);
            _customerWrote(conversationId, reply.value(QStringLiteral("timestamp")).toInteger());
            _brokerClient->publish(_userTopic() + QStringLiteral("/messages/") + conversationId +
                                       QStringLiteral("/clientadded"),
                                   compact(reply));
        });
    }
}

void LocalBackend::_publishStatus(const QString& conversationId, const QString& messageId, int status) {
    // Stored before the history is read below, so that a client asking for the history sees the
    // same status as the event.
    _seed->setStatus(conversationId, messageId, status);
    const SeedConversation* c = _seed->conversation(conversationId);
    // The whole stored message with its new status, as the server sends it: an update that
    // carried only the id would blank the text and time of the conversation's row.
    QJsonObject update;
    for (const QJsonValue& stored : _seed->history(conversationId)) {
        if (stored.toObject().value(QStringLiteral("message_id")).toString() == messageId) {
            update = stored.toObject();
            break;
        }
    }
    // These fields are set whether or not the stored message was found, so the update at least
    // says which message and conversation it concerns.
    update.insert(QStringLiteral("message_id"), messageId);
    update.insert(QStringLiteral("_id"), messageId);
    update.insert(QStringLiteral("sender"), _seed->account.imUserId);
    update.insert(QStringLiteral("recipient"), conversationId);
    update.insert(QStringLiteral("conversWith"), conversationId);
    update.insert(QStringLiteral("status"), status);
    if (c)
        update.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("projectId"), c->projectId}});
    _brokerClient->publish(_userTopic() + QStringLiteral("/messages/") + conversationId +
                               QStringLiteral("/clientupdated"),
                           compact(update));
}

// The simulated customer: mostly a line in one of the newest conversations, sometimes a new
// conversation of its own.
void LocalBackend::customerWrites() {
    // With conversations picked by start(), lines are spread over those alone and this method
    // opens no new conversation.
    if (!_across.isEmpty()) {
        _customerLine(_seed->conversations.at(_across.at(int(_random.bounded(quint32(_across.size()))))));
        return;
    }
    // One call in five opens a conversation, on either of two channels with equal chance; the
    // others write into an existing one.
    const bool opensNew = _random.bounded(5) == 0;
    const SeedProject& project = _seed->projects.at(int(_random.bounded(quint32(_seed->projects.size()))));
    if (opensNew) {
        newCustomerWrites(_random.bounded(2) == 0 ? SeedChannel::whatsapp : SeedChannel::line, project.id);
        return;
    }
    // The first five active conversations of the project, in stored order. The pointers lead into
    // the seed's list and hold because _customerLine() does not add a conversation to it.
    QList<const SeedConversation*> candidates;
    for (const SeedConversation& c : _seed->conversations)
        if (c.projectId == project.id && c.list == SeedList::active && candidates.size() < 5)
            candidates.append(&c);
    if (candidates.isEmpty())
        return;
    _customerLine(*candidates.at(int(_random.bounded(quint32(candidates.size())))));
}

void LocalBackend::newCustomerWrites(SeedChannel channel, const QString& projectId) {
    SeedConversation c;
    c.channel = channel;
    // The id depends on the channel and the lead id on the conversation's id, so the fields are
    // filled in this order.
    c.id = _seed->newConversationId(c.channel);
    c.projectId = projectId.isEmpty() ? _seed->projects.first().id : projectId;
    c.customer = _seed->newCustomer(_random.generate());
    // A number of its own: the reply-window check finds the conversation by it.
    while (_seed->conversationByPhone(c.customer.phone))
        c.customer.phone = _seed->newCustomer(_random.generate()).phone;
    c.leadId = QStringLiteral("lead-") + c.id;
    c.historySize = 0;
    // Joined to the list before its message is stored or announced, so a client that reacts to the
    // events can already query it.
    _seed->conversations.append(c);
    QJsonObject first =
        _seed->message(c, _nextMessageId(), nowMs(), false, _seed->phrase(c.customer, _random.generate()));
    first.insert(QStringLiteral("status"), 150);
    _seed->append(c.id, first);
    // Opens the reply window for this conversation, which the window check reads by its id.
    _customerWrote(c.id, first.value(QStringLiteral("timestamp")).toInteger());
    // Everything is stored by now, so without a client just the two events are skipped and the
    // REST lists still show the conversation.
    if (!_brokerClient)
        return;
    // The conversation is announced before its first message, so the message arrives for a
    // conversation the client has been told about.
    _brokerClient->publish(_userTopic() + QStringLiteral("/conversations/") + c.id +
                               QStringLiteral("/clientadded"),
                           compact(_seed->row(c)));
    _brokerClient->publish(
        _userTopic() + QStringLiteral("/messages/") + c.id + QStringLiteral("/clientadded"), compact(first));
}

void LocalBackend::_customerWrote(const QString& conversationId, qint64 at) {
    _customerWroteAt.insert(conversationId, at);
}

// A conversation as the request-detail query answers it: served (200), the agent among its
// participants, who the customer is and where they write from.
QJsonObject LocalBackend::_conversationRequest(const SeedConversation& c) {
    // Stays null when no seeded project has the conversation's project id; the participants then
    // hold just the agent's IM id. Otherwise the project's member id comes first.
    const SeedProject* project = nullptr;
    for (const SeedProject& p : _seed->projects)
        if (p.id == c.projectId)
            project = &p;
    QJsonArray participants;
    if (project)
        participants.append(project->memberId);
    participants.append(_seed->account.imUserId);
    return QJsonObject{
        {QStringLiteral("request_id"), c.id},
        {QStringLiteral("status"), 200},
        {QStringLiteral("id_project"), c.projectId},
        {QStringLiteral("participants"), participants},
        {QStringLiteral("channel"), QJsonObject{{QStringLiteral("name"), channelType(c.channel)}}},
        {QStringLiteral("lead"), QJsonObject{{QStringLiteral("lead_id"), c.leadId},
                                             {QStringLiteral("fullname"), c.customer.name},
                                             {QStringLiteral("phone"), c.customer.phone}}}};
}

void LocalBackend::customerAnswersAgent() {
    // Falls back to customerWrites() when the conversation an agent last wrote in is not found.
    if (const SeedConversation* c = _seed->conversation(_lastAgentConversation))
        _customerLine(*c);
    else
        customerWrites();
}

void LocalBackend::_customerLine(const SeedConversation& c) {
    QJsonObject m =
        _seed->message(c, _nextMessageId(), nowMs(), false, _seed->phrase(c.customer, _random.generate()));
    m.insert(QStringLiteral("status"), 150);
    // Stored first: while the broker is down the event below goes nowhere, and the agent's
    // client finds the message in the history once it is back.
    _seed->append(c.id, m);
    // Uses the message's own timestamp, so the reply window runs from the time the client sees on
    // the message.
    _customerWrote(c.id, m.value(QStringLiteral("timestamp")).toInteger());
    if (_brokerClient)
        _brokerClient->publish(
            _userTopic() + QStringLiteral("/messages/") + c.id + QStringLiteral("/clientadded"), compact(m));
}

} // namespace korva::local
