#include "client_fixture.h"

#include "core/network_exception.h"
#include "network/targets.h"
#include "support/sanitizer.h"
#include "support/throttled_upload_server.h"
#include "utils/async.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace korva;
using namespace korva::test;
using ms = std::chrono::milliseconds;

namespace {
const QString kTimeoutProjects = QStringLiteral("/gateway-api/api/projects");
const QString kTranslate = QStringLiteral("/gateway-api/bsapi/google/translate/text");
const QString kTimeoutExchange = QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken");
const QString kUpload = QStringLiteral("/gateway-api/api/newFiles/upload");
const QString kChannel = QStringLiteral("/gateway-api/bsapi/conversations/{c}/channel-info");
const QString kListPath = QStringLiteral("/chatapi/api/didoduvu/{u}/conversations");

HttpTimeouts shortTimeouts(ms limit) {
    HttpTimeouts t;
    t.connect = ms(2000);
    t.receive = t.receiveGet = t.receiveList = t.receiveImExchange = t.receiveUpload = limit;
    t.queryConnect = t.querySend = t.queryReceive = ms(2000);
    t.queryOverall = ms(3000);
    return t;
}

// The network failure a request ends with; none (and a test failure) when it ends otherwise.
std::optional<NetworkException> networkFailureOf(QCoro::Task<ApiResponse>&& request, ms wait) {
    try {
        runTask(std::move(request), wait);
    } catch (const NetworkException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "ended otherwise: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "did not fail";
    return std::nullopt;
}
} // namespace

class HttpTimeoutsTest : public ClientFixture {};

// A GET that gets no answer times out while receiving, is sent once more after the pause and
// then fails as a time-out.
TEST_F(HttpTimeoutsTest, GetReceiveTimeoutIsRetriedOnce) {
    backend.reply("GET", kTimeoutProjects, FakeReply::neverAnswer());
    QElapsedTimer clock;
    clock.start();
    const auto e = expectFailure<NetworkException>(
        client(shortTimeouts(ms(150)))->request(ProjectListTarget::instance()));
    EXPECT_EQ(e.type(), NetworkErrorType::timeout);
    EXPECT_EQ(e.key(), QStringLiteral("network_timeout"));
    EXPECT_FALSE(e.statusCode().has_value());
    const auto attempts = backend.requestsTo("GET", kTimeoutProjects);
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_GE(attempts[1].receivedAtMs - attempts[0].receivedAtMs, 150 + 45);
    EXPECT_GE(clock.elapsed(), 2 * 150 + 45);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(diagnosticText().count(QStringLiteral("type=ClientErrorKind.receiveTimeout")), 2);
}

// Each kind of request waits for its own receive limit: GET, other methods, the IM-token
// exchange and uploads. A receive time-out of anything but a GET is not retried.
TEST_F(HttpTimeoutsTest, EachRequestKindHasItsOwnReceiveLimit) {
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        ApiTarget target;
        ms HttpTimeouts::*limit;
        int attemptsOnTimeout;
    };
    const QList<Case> cases = {
        {"get", "GET", kTimeoutProjects, ProjectListTarget::instance(), &HttpTimeouts::receiveGet, 2},
        {"list", "GET", kListPath, ConversationListTarget("u1", "p1"), &HttpTimeouts::receiveList, 2},
        {"post", "POST", kTranslate, TranslateTarget("m", "t", "en"), &HttpTimeouts::receive, 1},
        {"exchange", "POST", kTimeoutExchange, AuthExchangeImTokenTarget::instance(),
         &HttpTimeouts::receiveImExchange, 1},
        {"upload", "POST", kUpload, UploadImageTarget(QByteArray(64, 'x'), "a.png", "u1", "whatsapp"),
         &HttpTimeouts::receiveUpload, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(c.method, c.path, FakeReply::json(QJsonObject{{"code", 200}}).after(ms(250)));
        HttpTimeouts roomy = shortTimeouts(ms(80));
        roomy.*c.limit = ms(1500);
        backend.clearRequests();
        EXPECT_EQ(runTask(client(roomy)->request(c.target)).statusCode(), 200);

        backend.clearRequests();
        const auto e = expectFailure<NetworkException>(client(shortTimeouts(ms(80)))->request(c.target));
        EXPECT_EQ(e.type(), NetworkErrorType::timeout);
        EXPECT_EQ(backend.count(c.method, c.path), c.attemptsOnTimeout);
    }
}

// A server may be quiet long while it builds a large account's whole list: with the same
// limits, the list waits past the ordinary GET limit and arrives, while an ordinary GET that is
// as quiet still times out.
TEST_F(HttpTimeoutsTest, WholeListWaitsLongerThanAnOrdinaryGet) {
    const HttpTimeouts product;
    EXPECT_GT(product.receiveList, product.receiveGet);
    EXPECT_GT(product.overallList, product.connect + product.receiveList);

    const ms quiet(400 * kSanitizerSlowdown);
    HttpTimeouts t = shortTimeouts(quiet / 4);
    t.receiveList = quiet * 4;
    t.overall = t.overallList = quiet * 8;
    QJsonArray rows;
    for (int i = 0; i < 2000; ++i)
        rows.append(QJsonObject{{"conversWith", QStringLiteral("c%1").arg(i)}, {"text", "hello"}});
    backend.reply(
        "GET", kListPath,
        FakeReply::json(QJsonObject{{"success", true}, {"code", 200}, {"result", rows}}).after(quiet));
    backend.reply("GET", kTimeoutProjects, FakeReply::json(QJsonObject{{"code", 200}}).after(quiet));
    auto provider = client(t);

    const ApiResponse list = runTask(provider->request(ConversationListTarget("u1", "p1")), quiet * 10);
    EXPECT_EQ(list.statusCode(), 200);
    EXPECT_EQ(list.object().value("result").toArray().size(), 2000);
    EXPECT_EQ(backend.count("GET", kListPath), 1);

    const auto e = expectFailure<NetworkException>(provider->request(ProjectListTarget::instance()));
    EXPECT_EQ(e.type(), NetworkErrorType::timeout);
    EXPECT_EQ(backend.count("GET", kTimeoutProjects), 2);
}

// A server that takes the connection but never completes TLS gives a connect time-out,
// which is transient: a GET tries twice.
TEST_F(HttpTimeoutsTest, ConnectTimeout) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (silent.hasPendingConnections()) {
            silent.nextPendingConnection()->setParent(&silent);
            ++connections;
        }
    });
    HttpTimeouts t = shortTimeouts(ms(3000));
    t.connect = ms(150);
    QElapsedTimer clock;
    clock.start();
    const auto e = expectFailure<NetworkException>(
        client(t, QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()))
            ->request(ProjectListTarget::instance()));
    EXPECT_EQ(e.type(), NetworkErrorType::timeout);
    EXPECT_EQ(e.clientError()->kind, ClientErrorKind::connectionTimeout);
    EXPECT_GE(clock.elapsed(), 2 * 150 + 45);
    EXPECT_LT(clock.elapsed(), 2500);
    // Both attempts wait on the one connection the server took: the toolkit hands the retry
    // to the connection that is still being set up rather than opening a second one.
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(diagnosticText().count(QStringLiteral("type=ClientErrorKind.connectionTimeout")), 2);
}

// The query road gives a lookup its overall limit, counting the wait for a connection; a late
// answer is dropped. Its own receive limit ends a stalled answer sooner, without a retry.
TEST_F(HttpTimeoutsTest, QueryRoadLimits) {
    HttpTimeouts t = shortTimeouts(ms(3000));
    t.queryOverall = ms(250);
    t.queryReceive = ms(2000);
    backend.reply("GET", kChannel, FakeReply::json(QJsonObject{{"status", true}}).after(ms(500)));
    QElapsedTimer clock;
    clock.start();
    const auto overall =
        expectFailure<NetworkException>(client(t)->requestQuery(ConversationChannelInfoTarget("c")));
    EXPECT_EQ(overall.type(), NetworkErrorType::timeout);
    EXPECT_FALSE(overall.clientError().has_value());
    EXPECT_GE(clock.elapsed(), 240);
    EXPECT_LT(clock.elapsed(), 1200); // well before the 3 s the other limits allow
    QTest::qWait(400);                // the late answer arrives and goes nowhere
    EXPECT_EQ(backend.count("GET", kChannel), 1);

    t.queryOverall = ms(3000);
    t.queryReceive = ms(120);
    backend.clearRequests();
    clock.restart();
    const auto receive =
        expectFailure<NetworkException>(client(t)->requestQuery(ConversationChannelInfoTarget("c")));
    EXPECT_EQ(receive.clientError()->kind, ClientErrorKind::receiveTimeout);
    EXPECT_LT(clock.elapsed(), 1200); // well before the 3 s the other limits allow
    EXPECT_EQ(backend.count("GET", kChannel), 1);
}

// The overall limit also runs while the lookup waits behind busy connections.
TEST_F(HttpTimeoutsTest, QueryOverallLimitCountsTheQueue) {
    backend.reply("GET", kTimeoutProjects, FakeReply::neverAnswer());
    HttpTimeouts t = shortTimeouts(ms(600));
    t.queryOverall = ms(200);
    auto provider = client(t);
    int finished = 0;
    for (int i = 0; i < 4; ++i)
        spawn([](std::shared_ptr<ApiProvider> p, int& counter) -> QCoro::Task<void> {
            try {
                co_await p->request(ProjectListTarget::instance());
            } catch (...) {
            }
            ++counter;
        }(provider, finished));
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() == 4; }, ms(2000)));
    const auto e =
        expectFailure<NetworkException>(provider->requestQuery(ConversationChannelInfoTarget("c")));
    EXPECT_EQ(e.type(), NetworkErrorType::timeout);
    EXPECT_EQ(backend.count("GET", kChannel), 0);
    ASSERT_TRUE(waitUntil([&] { return finished == 4; }, ms(4000)));
}

// A server that trickles its answer, never quiet long enough for the receive limit, is cut off
// by the attempt's overall limit, which each kind of request has of its own (uploads the
// longest); the failure is a time-out and is not sent again. A slow answer within the limit
// still arrives.
TEST_F(HttpTimeoutsTest, TricklingAnswerEndsAtTheOverallLimit) {
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        ApiTarget target;
        ms HttpTimeouts::*limit;
    };
    const QList<Case> cases = {
        {"get", "GET", kTimeoutProjects, ProjectListTarget::instance(), &HttpTimeouts::overall},
        {"list", "GET", kListPath, ConversationListTarget("u1", "p1"), &HttpTimeouts::overallList},
        {"post", "POST", kTranslate, TranslateTarget("m", "t", "en"), &HttpTimeouts::overall},
        {"exchange", "POST", kTimeoutExchange, AuthExchangeImTokenTarget::instance(),
         &HttpTimeouts::overallImExchange},
        {"upload", "POST", kUpload, UploadImageTarget(QByteArray(64, 'x'), "a.png", "u1", "whatsapp"),
         &HttpTimeouts::overallUpload},
    };
    const QByteArray small = R"({"code":200})";
    // Long enough to outlast the slowed limit below: 25 ms a byte.
    const QByteArray padded = small + QByteArray(200 * kSanitizerSlowdown, ' ');
    // The limits scaled for the sanitizers, which slow the request's own road; the trickle's
    // pace stays.
    const int k = kSanitizerSlowdown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTimeouts t = shortTimeouts(ms(400 * k)); // far more than the pause between two bytes
        t.overall = t.overallImExchange = t.overallUpload = t.overallList = ms(250 * k);
        t.*c.limit = ms(700 * k);

        backend.clearRequests();
        backend.reply(c.method, c.path, FakeReply::trickle(small, ms(20)));
        EXPECT_EQ(runTask(client(t)->request(c.target), ms(3000 * k)).statusCode(), 200);

        backend.clearRequests();
        backend.reply(c.method, c.path, FakeReply::trickle(padded, ms(25)));
        QElapsedTimer clock;
        clock.start();
        const std::optional<NetworkException> failure =
            networkFailureOf(client(t)->request(c.target), ms(3000 * k));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->type(), NetworkErrorType::timeout);
        EXPECT_GE(clock.elapsed(), 700 * k - 10);
        EXPECT_LT(clock.elapsed(), 700 * k + 800 * k);
        EXPECT_EQ(backend.count(c.method, c.path), 1);
    }
}

// An upload over a slow line is limited by its stalls, not by its length: one that keeps moving
// goes through however long it takes, past every overall limit; one whose line stands still
// for the quiet-time limit fails as a time-out and is not sent again.
TEST_F(HttpTimeoutsTest, UploadEndsWhenItStallsNotWhenItIsLong) {
    const ms quiet(500 * kSanitizerSlowdown);
    const QByteArray answer = R"({"code":200,"data":{"url":"https://cdn.example/v.mp4"}})";
    // Far larger than what the system's socket buffers take at once (several MB), so that the
    // client's sending follows the server's reading.
    const QByteArray video(72 * 1024 * 1024, 'v');
    const auto target = [&] { return UploadImageTarget(video, "v.mp4", "u1", "whatsapp"); };

    // About 9.6 MB/s at most: some eight seconds, twice the overall limits, which still bound
    // the answer once the file is out. The buffers' last megabytes must drain within them, and
    // on a loaded machine the server reads at half its pace or less, hence 4 s.
    ThrottledUploadServer moving({96 * 1024, ms(10), std::nullopt}, answer);
    ASSERT_TRUE(moving.start());
    HttpTimeouts t = shortTimeouts(quiet);
    t.overall = t.overallImExchange = t.overallUpload = ms(4000);
    std::optional<ApiResponse> done;
    try {
        done = runTask(client(t, moving.baseUrl())->request(target()), ms(120000));
    } catch (const NetworkException& e) {
        ADD_FAILURE() << "failed after " << moving.bodyMs() << " ms with " << moving.bodyBytes()
                      << " bytes in: " << e.what();
    }
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->statusCode(), 200);
    EXPECT_GT(moving.bodyBytes(), video.size()) << "the whole multipart body arrived";
    EXPECT_GT(moving.bodyMs(), 3 * t.overallUpload.count() / 2) << "the upload was slow";
    EXPECT_TRUE(moving.answered());

    // The line stops after 256 KB: the limit ends it, long before any overall limit would.
    ThrottledUploadServer stalled({48 * 1024, ms(10), 256 * 1024}, answer);
    ASSERT_TRUE(stalled.start());
    t.overall = t.overallImExchange = t.overallUpload = ms(60000);
    QElapsedTimer clock;
    clock.start();
    const std::optional<NetworkException> failure =
        networkFailureOf(client(t, stalled.baseUrl())->request(target()), ms(20000));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->type(), NetworkErrorType::timeout);
    ASSERT_TRUE(failure->clientError().has_value());
    EXPECT_EQ(failure->clientError()->kind, ClientErrorKind::sendTimeout);
    EXPECT_GE(clock.elapsed(), quiet.count());
    EXPECT_LT(clock.elapsed(), quiet.count() + 5000);
    EXPECT_LT(stalled.bodyBytes(), video.size());
    EXPECT_FALSE(stalled.answered());
    EXPECT_EQ(diagnosticText().count(QStringLiteral("type=ClientErrorKind.sendTimeout")), 1);
}
