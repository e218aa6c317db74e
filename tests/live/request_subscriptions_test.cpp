// The two request-feed subscriptions against the fake feed server over TLS.
#include "kit/fake_feed_server.h"
#include "kit/test_tls.h"
#include "live/request_messages_subscription.h"
#include "live/request_subscription_service.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::FakeFeedServer;
using test::runTask;
using test::TestTls;
using test::waitUntil;

// Topics and the "id_project" values below are built from this one constant, so a request made by
// request() is in scope unless a test overrides that member.
const QString kProject = QStringLiteral("64b7f0c2a1b2c3d4e5f60718");

// The condition never holds, so the wait lasts the whole of d. It goes ahead of checks that
// nothing more happened, where there is no event to wait for.
void settle(std::chrono::milliseconds d) {
    waitUntil([] { return false; }, d);
}

// Malformed text or a JSON array gives an empty object rather than an error, so a typing slip in a
// table row would be judged as a request with no status at all.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The message is a QJsonValue because the feed carries both shapes: the tests send snapshots as an
// array of items and most changes as one bare object.
QString publish(const QString& topic, const char* method, const QJsonValue& message) {
    const QJsonObject frame{
        {"action", "publish"},
        {"payload", QJsonObject{{"topic", topic}, {"method", method}, {"message", message}}}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// Reads the server's address, which is why the tests call it only after SetUp has made the server
// listen.
WebSocketClient::Options socketOptions(const FakeFeedServer& server) {
    WebSocketClient::Options o;
    o.baseUrl = server.baseUrl().toString();
    o.sslConfiguration = TestTls::instance().clientConfiguration();
    // Short enough for a dropped connection to be opened again well inside the 3 s that the
    // reconnection test waits.
    o.timing.reconnectDelay = 100ms;
    o.timing.openTimeout = 2s;
    return o;
}

// With status 100 the result is eligible as it stands, and with 150 it is not. An empty name
// leaves "lead" out altogether instead of sending an empty full name.
QJsonObject request(const QString& id, int status, const QString& name = {}) {
    QJsonObject r{{"request_id", id}, {"status", status}, {"preflight", false}, {"id_project", kProject}};
    if (!name.isEmpty())
        r.insert(QStringLiteral("lead"), QJsonObject{{"fullname", name}});
    return r;
}

// A request belongs in the list only with a numeric status in (50, 1000) other than 150,
// "preflight" false, and no true "draft".
TEST(RequestEligibility, Table) {
    // The rows sit on both sides of each bound: 50 and 1000 are out, 51 and 999 are in, and 100.5
    // shows that fractions count as numeric. A missing "preflight" is not taken as false, while a
    // "draft" of null is harmless.
    const struct {
        const char* json;
        bool eligible;
    } table[] = {
        {R"({"status":51,"preflight":false})", true},
        {R"({"status":999,"preflight":false})", true},
        {R"({"status":100.5,"preflight":false})", true},
        {R"({"status":50,"preflight":false})", false},
        {R"({"status":150,"preflight":false})", false},
        {R"({"status":1000,"preflight":false})", false},
        {R"({"status":"100","preflight":false})", false},
        {R"({"status":100})", false},
        {R"({"status":100,"preflight":true})", false},
        {R"({"status":100,"preflight":false,"draft":true})", false},
        {R"({"status":100,"preflight":false,"draft":false})", true},
        {R"({"status":100,"preflight":false,"draft":null})", true},
    };
    for (const auto& row : table)
        EXPECT_EQ(RequestSubscriptionService::_eligible(parse(row.json)), row.eligible) << row.json;
}

// GoogleTest builds a new fixture for each test, so the counters start at zero. The feeds are
// locals of the test bodies and therefore go before the server does.
class RequestFeedTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no feed is started against a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    FakeFeedServer server;
    // Raised by the first and second callbacks handed to start(): a failure, and a wait for the
    // connection or snapshot.
    int fails = 0, waits = 0;
};

// The snapshot keeps only eligible requests of this project; live changes merge over the
// stored request, an ineligible status removes it, and a malformed change fails without
// touching the list.
TEST_F(RequestFeedTest, RequestListSnapshotAndLiveChanges) {
    const QString topic = QStringLiteral("/") + kProject + QStringLiteral("/requests");
    // Replies from inside the frame handler, so nothing is published before the client has asked.
    // The quotes in the search text matter: "unsubscribe" has no quote directly before its
    // "subscribe" and is not answered.
    server.onFrame = [&](QWebSocket*, const QString& frame) {
        if (!frame.contains(QStringLiteral("\"subscribe\"")))
            return;
        // r3 differs from an accepted request by its project alone. r4 names the right project as
        // an object with "_id" instead of a plain string, and both forms have to be understood.
        QJsonObject other = request(QStringLiteral("r3"), 100);
        other.insert(QStringLiteral("id_project"), QStringLiteral("ffffffffffffffffffffffff"));
        QJsonObject nested = request(QStringLiteral("r4"), 200);
        nested.insert(QStringLiteral("id_project"), QJsonObject{{"_id", kProject}});
        // Two frames come ahead of the real snapshot. The first belongs to another topic, the
        // second is an UPDATE on the right topic before any CREATE; neither may yield a list or
        // add an entry to the first one.
        server.sendToAll(publish(QStringLiteral("/other/requests"), "CREATE",
                                 QJsonArray{request(QStringLiteral("x"), 100)}));
        server.sendToAll(publish(topic, "UPDATE", QJsonArray{request(QStringLiteral("early"), 100)}));
        // Of the four items r1 and r4 stay: r2 falls out by its status 150 and r3 by its project.
        server.sendToAll(publish(topic, "CREATE",
                                 QJsonArray{request(QStringLiteral("r1"), 100, QStringLiteral("Ana")),
                                            request(QStringLiteral("r2"), 150), other, nested}));
    };
    // The second option is the time allowed for the snapshot. At 5 s it does not run out here, so
    // the first list comes from the CREATE frame and not from the timeout.
    RequestSubscriptionService feed(RequestSubscriptionService::Options{socketOptions(server), 5s});
    QList<QStringList> snapshots;
    QList<ContactsModelPtr> last;
    runTask(feed.start([&] { ++fails; }, [&] { ++waits; },
                       [&](const QList<ContactsModelPtr>& list) {
                           // Ids are copied out for each callback, which keeps the earlier lists
                           // comparable after later changes; the models themselves are held for
                           // the latest list only.
                           QStringList ids;
                           for (const auto& c : list)
                               ids << c->requestId().value_or(QString());
                           snapshots << ids;
                           last = list;
                       },
                       kProject, QStringLiteral("JWT tok"), QStringLiteral("u1")),
            5s);
    ASSERT_TRUE(waitUntil([&] { return !snapshots.isEmpty(); }));
    EXPECT_EQ(snapshots.first(), (QStringList{"r1", "r4"}));
    EXPECT_GE(waits, 1);
    // Compared as text, so member order and the explicit nulls count. "topic" stands before
    // "message" here, an order that serialising a QJsonObject would not give, since it sorts its
    // keys.
    EXPECT_EQ(server.framesMatching(QStringLiteral("\"subscribe\"")).first(),
              QStringLiteral("{\"action\":\"subscribe\",\"payload\":{\"topic\":\"") + topic +
                  QStringLiteral("\",\"message\":null,\"method\":null}}"));

    // The change has no "preflight" and would be ineligible on its own. r1 stays because
    // eligibility is judged after the merge, where the stored "preflight" false still stands.
    server.sendToAll(publish(topic, "UPDATE", QJsonObject{{"request_id", "r1"}, {"status", 200}}));
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 2; }));
    EXPECT_EQ(snapshots.last(), (QStringList{"r1", "r4"}));
    EXPECT_EQ(last.first()->recipientFullname, QStringLiteral("Ana")) << "members left out stay";
    EXPECT_EQ(last.first()->requestStatus, 200);

    // Without a "request_id" there is no request to merge into. The next wait expects list number
    // 3 to be the one without r1, which also shows that this failure published no list.
    server.sendToAll(publish(topic, "UPDATE", QJsonObject{{"status", 200}}));
    ASSERT_TRUE(waitUntil([&] { return fails == 1; }));
    server.sendToAll(publish(topic, "UPDATE", QJsonObject{{"request_id", "r1"}, {"status", 150}}));
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 3; }));
    EXPECT_EQ(snapshots.last(), QStringList{"r4"});

    // After stop nothing reaches the old callbacks, and the server hears an unsubscribe.
    feed.stop();
    // This change passes the eligibility rule by itself. The counts still being 3 and 1 after the
    // wait show that neither the list nor the failure callback was called again.
    server.sendToAll(
        publish(topic, "UPDATE", QJsonObject{{"request_id", "r9"}, {"status", 100}, {"preflight", false}}));
    settle(200ms);
    EXPECT_EQ(snapshots.size(), 3);
    EXPECT_EQ(fails, 1);
    const QString unsubscribe = QStringLiteral("{\"action\":\"unsubscribe\",\"payload\":{\"topic\":\"") +
                                topic + QStringLiteral("\",\"message\":null,\"method\":null}}");
    // Equality with a one-element list asks for exactly one unsubscribe, with the exact text, and
    // not merely for one among several.
    EXPECT_TRUE(waitUntil([&] {
        return server.framesMatching(QStringLiteral("\"unsubscribe\"")) == QList<QString>{unsubscribe};
    })) << server.framesMatching(QStringLiteral("\"unsubscribe\"")).join(u'\n').toStdString();
}

// At most 100 requests: the one that came first goes.
TEST_F(RequestFeedTest, RequestListKeepsTheNewestHundred) {
    const QString topic = QStringLiteral("/") + kProject + QStringLiteral("/requests");
    server.onFrame = [&](QWebSocket*, const QString& frame) {
        if (!frame.contains(QStringLiteral("\"subscribe\"")))
            return;
        QJsonArray items;
        // r0 to r100 are 101 eligible requests, one over the limit.
        for (int i = 0; i < 101; ++i)
            items.append(request(QStringLiteral("r%1").arg(i), 100));
        server.sendToAll(publish(topic, "CREATE", items));
    };
    RequestSubscriptionService feed(RequestSubscriptionService::Options{socketOptions(server), 5s});
    QList<ContactsModelPtr> last;
    runTask(feed.start([&] { ++fails; }, {}, [&](const QList<ContactsModelPtr>& l) { last = l; }, kProject,
                       QStringLiteral("tok"), QStringLiteral("u1")),
            5s);
    ASSERT_TRUE(waitUntil([&] { return !last.isEmpty(); }));
    ASSERT_EQ(last.size(), 100);
    // Checking both ends shows which side was cut and that the order held: r0 is gone, r1 leads
    // and r100 closes the list.
    EXPECT_EQ(last.first()->requestId(), QStringLiteral("r1"));
    EXPECT_EQ(last.last()->requestId(), QStringLiteral("r100"));
}

// No snapshot in time: an empty list while the socket is open; a failure when it is not.
// A dropped connection fails, reconnects, waits and subscribes again.
TEST_F(RequestFeedTest, RequestListTimeoutAndReconnection) {
    // No frame handler is set in this test, so the subscribe goes unanswered and the 300 ms limit
    // runs out.
    RequestSubscriptionService feed(RequestSubscriptionService::Options{socketOptions(server), 300ms});
    int snapshots = 0;
    // An empty list adds 1 and any other adds 100, so a total of 1 can only mean one callback with
    // an empty list.
    runTask(feed.start([&] { ++fails; }, [&] { ++waits; },
                       [&](const QList<ContactsModelPtr>& l) { snapshots += l.isEmpty() ? 1 : 100; },
                       kProject, QStringLiteral("tok"), QStringLiteral("u1")),
            5s);
    ASSERT_TRUE(waitUntil([&] { return snapshots == 1; }, 2s));
    EXPECT_EQ(fails, 0);
    // Taken before the connection is cut, as the new attempt is expected to raise the count.
    const int waitsBefore = waits;
    server.closeAll();
    ASSERT_TRUE(waitUntil([&] { return fails == 1; }));
    // Frames of both connections are counted together: the first subscribe plus the one sent after
    // reconnecting make 2.
    ASSERT_TRUE(
        waitUntil([&] { return server.framesMatching(QStringLiteral("\"subscribe\"")).size() == 2; }, 3s));
    EXPECT_GT(waits, waitsBefore);

    // Port 0 lets the system choose a free port. Once the probe is closed nothing listens there,
    // so connecting to it fails without depending on a fixed port number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    auto options = socketOptions(server);
    // The port has to be read while the probe still listens, because a closed QTcpServer reports
    // 0.
    options.baseUrl = QStringLiteral("wss://localhost:%1/ws/").arg(probe.serverPort());
    probe.close();
    options.timing.maxReconnectAttempts = 0;
    RequestSubscriptionService unreachable(RequestSubscriptionService::Options{options, 300ms});
    int failsThere = 0, emptyThere = 0;
    runTask(unreachable.start([&] { ++failsThere; }, {},
                              [&](const QList<ContactsModelPtr>&) { ++emptyThere; }, kProject,
                              QStringLiteral("tok"), QStringLiteral("u1")),
            5s);
    // Longer than the 300 ms snapshot limit, so the moment at which an open socket would have
    // produced an empty list has passed.
    settle(500ms);
    // The number of failures is left open on purpose; the rule is at least one failure and no
    // empty list.
    EXPECT_GE(failsThere, 1);
    EXPECT_EQ(emptyThere, 0);

    // A token of blanks is refused within start() itself: the count is 1 as soon as the task ends,
    // with no further wait.
    int blank = 0;
    runTask(unreachable.start([&] { ++blank; }, {}, {}, kProject, QStringLiteral("  "), QStringLiteral("u1")),
            1s);
    EXPECT_EQ(blank, 1);
}

// Messages merge by any shared id at the place of the first match; "messageId" stands in
// for "message_id"; items of another request are skipped; the snapshot is capped at 300,
// later publications are not.
TEST_F(RequestFeedTest, RequestMessagesMergeScopeAndCap) {
    const QString rid = QStringLiteral("support-group-") + kProject + QStringLiteral("-abc");
    const QString topic =
        QStringLiteral("/") + kProject + QStringLiteral("/requests/") + rid + QStringLiteral("/messages");
    server.onFrame = [&](QWebSocket*, const QString& frame) {
        if (!frame.contains(QStringLiteral("\"subscribe\"")))
            return;
        // The array ends up as 353 items: the three prepended last-first as m3, x2, m1, then s0 to
        // s349. The cap of 300 keeps the front, which leaves room for 297 of the s items.
        QJsonArray items;
        for (int i = 0; i < 350; ++i)
            items.append(QJsonObject{{"message_id", QStringLiteral("s%1").arg(i)}, {"text", "x"}});
        // The three leading items vary how they show their scope: m1 by a project object with
        // "id", x2 by nothing, m3 by a "recipient" equal to the request id. A message without any
        // scope member is accepted.
        items.prepend(QJsonObject{
            {"messageId", "m1"}, {"text", "first"}, {"id_project", QJsonObject{{"id", kProject}}}});
        items.prepend(QJsonObject{{"_id", "x2"}, {"text", "second"}, {"status", 1}});
        items.prepend(QJsonObject{{"message_id", "m3"}, {"text", "third"}, {"recipient", rid}});
        server.sendToAll(publish(topic, "CREATE", items));
    };
    RequestMessagesSubscription feed(RequestMessagesSubscription::Options{socketOptions(server), 5s});
    QList<QList<MessageModelPtr>> lists;
    runTask(feed.start([&] { ++fails; }, [&] { ++waits; },
                       [&](const QList<MessageModelPtr>& l) { lists << l; }, kProject, rid,
                       QStringLiteral("JWT tok")),
            5s);
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 1; }));
    ASSERT_EQ(lists[0].size(), 300);
    EXPECT_EQ(lists[0][0]->messageId, QStringLiteral("m3"));
    EXPECT_EQ(lists[0][1]->id, QStringLiteral("x2"));
    EXPECT_EQ(lists[0][2]->messageId, QStringLiteral("m1"));

    // "x2" by message_id merges into the object known by _id x2, keeping its other members.
    server.sendToAll(publish(topic, "UPDATE", QJsonObject{{"message_id", "x2"}, {"status", 250}}));
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 2; }));
    EXPECT_EQ(lists[1][1]->text, QStringLiteral("second"));
    EXPECT_EQ(lists[1][1]->status, 250);
    // One item matching two objects (m3 and x2) leaves one object at the first one's place.
    server.sendToAll(
        publish(topic, "UPDATE", QJsonObject{{"_id", "m3"}, {"message_id", "x2"}, {"text", "both"}}));
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 3; }));
    // 300 less the absorbed object is 299. Status 250 was set on x2 by the update before, so the
    // survivor holds members of both objects, and m1 moves up from index 2 to 1.
    ASSERT_EQ(lists[2].size(), 299);
    EXPECT_EQ(lists[2][0]->text, QStringLiteral("both"));
    EXPECT_EQ(lists[2][0]->status, 250);
    EXPECT_EQ(lists[2][1]->messageId, QStringLiteral("m1"));
    // Out of scope only: nothing; after the snapshot appends are not capped.
    server.sendToAll(publish(topic, "CREATE",
                             QJsonArray{QJsonObject{{"message_id", "o1"}, {"requestId", "other"}},
                                        QJsonObject{{"message_id", "o2"}, {"conversWith", "other"}}}));
    // Sent after the out-of-scope frame, so a list wrongly published for o1 and o2 would come
    // fourth and fail the size check. 299 and the two new messages make 301.
    server.sendToAll(publish(
        topic, "CREATE", QJsonArray{QJsonObject{{"message_id", "n1"}}, QJsonObject{{"message_id", "n2"}}}));
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 4; }));
    // Leaves time for a fifth list to show up.
    settle(100ms);
    EXPECT_EQ(lists.size(), 4);
    EXPECT_EQ(lists[3].size(), 301);
    EXPECT_EQ(lists[3].last()->messageId, QStringLiteral("n2"));
    // Skipped items are not failures, unlike the malformed change in the request list.
    EXPECT_EQ(fails, 0);
}

// Error frames: another topic's is ignored, one without a topic or for this topic fails; a
// missing snapshot fails even with the socket open.
TEST_F(RequestFeedTest, RequestMessagesErrorsAndTimeout) {
    const QString topic = QStringLiteral("/") + kProject + QStringLiteral("/requests/r1/messages");
    // Again no handler answers the subscribe, so the 400 ms limit passes without a snapshot. Here
    // that counts as a failure, where the request list would have published an empty list.
    RequestMessagesSubscription feed(RequestMessagesSubscription::Options{socketOptions(server), 400ms});
    int snapshots = 0;
    runTask(feed.start([&] { ++fails; }, [&] { ++waits; },
                       [&](const QList<MessageModelPtr>&) { ++snapshots; }, kProject, QStringLiteral("r1"),
                       QStringLiteral("tok")),
            5s);
    ASSERT_TRUE(waitUntil([&] { return fails == 1; }, 2s)) << "no snapshot in time";
    EXPECT_EQ(snapshots, 0);
    server.sendToAll(QStringLiteral("{\"action\":\"error\",\"payload\":{\"topic\":\"/elsewhere\"}}"));
    settle(150ms);
    EXPECT_EQ(fails, 1);
    // From here each frame is sent only once the previous failure has been counted, so every step
    // of the counter belongs to one known frame.
    server.sendToAll(QStringLiteral("{\"action\":\"error\",\"payload\":{\"message\":\"no\"}}"));
    ASSERT_TRUE(waitUntil([&] { return fails == 2; }));
    server.sendToAll(QStringLiteral("{\"action\":\"error\",\"payload\":{\"topic\":\"") + topic +
                     QStringLiteral("\"}}"));
    ASSERT_TRUE(waitUntil([&] { return fails == 3; }));
    // Text that cannot be parsed counts as a failure too, and the subscription goes on listening
    // after it.
    server.sendToAll(QStringLiteral("not json"));
    ASSERT_TRUE(waitUntil([&] { return fails == 4; }));
    feed.stop();
    // An error without a topic raised the count earlier, so the count staying at 4 shows that
    // stop() cut the callbacks off.
    server.sendToAll(QStringLiteral("{\"action\":\"error\",\"payload\":{}}"));
    settle(200ms);
    EXPECT_EQ(fails, 4);
    const QString unsubscribe = QStringLiteral("{\"action\":\"unsubscribe\",\"payload\":{\"topic\":\"") +
                                topic + QStringLiteral("\",\"message\":null,\"method\":null}}");
    EXPECT_TRUE(waitUntil([&] {
        return server.framesMatching(QStringLiteral("\"unsubscribe\"")) == QList<QString>{unsubscribe};
    }));
}

} // namespace
} // namespace korva
