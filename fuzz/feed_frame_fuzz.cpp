// Request-feed frames as the two feed subscriptions receive them, over a real WebSocket on
// 127.0.0.1 from the tests' feed server: the input is a run of frames separated by NUL bytes.
// For each input both subscriptions (the project's request list and one request's message
// history, on the demo data's project and request) start afresh, take the frames in order as
// the socket parses them (a snapshot, then creations and changes, errors, anything), merge
// them, and hand their lists on. An error frame for each ends the input: once both have
// reported their failure, every frame before it has been handled.
//
// A frame may fail its subscription (that is the feed's refusal); the lists handed on never
// pass their caps.
#include "fuzz_support.h"

#include "kit/fake_feed_server.h"
#include "live/request_messages_subscription.h"
#include "live/request_subscription_service.h"
#include "seed_data.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace korva;
using namespace std::chrono_literals;

namespace {

struct Feed {
    test::FakeFeedServer server{false};
    RequestSubscriptionService* requests = nullptr;
    RequestMessagesSubscription* messages = nullptr;
    QString projectId;
    QString requestId;
    QString requestsTopic;
    QString messagesTopic;
};
Feed* feed = nullptr;

const QString kToken = QStringLiteral("JWT feed-token");
const QString kUserId = QStringLiteral("64f1c0de0000000000000a11");

// Turns the event loop until done() holds; a feed that stops answering is a fault.
template <typename Done> void spinUntil(Done done, const char* what) {
    const QDeadlineTimer deadline(20s);
    while (!done()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "feed fuzz: no %s within 20 s\n", what);
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The subscription of this start has reached the server (the previous start's unsubscription
// may still arrive after the frames were cleared).
bool subscribed(const QString& topic) {
    return !feed->server
                .framesMatching(QStringLiteral(R"("action":"subscribe","payload":{"topic":"%1",)").arg(topic))
                .isEmpty();
}

QString frame(const char* action, const QJsonObject& payload) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)},
                                  {QStringLiteral("payload"), payload}})
            .toJson(QJsonDocument::Compact));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    feed = new Feed;
    // The demo data's first project and one of its requests: the ids the seed frames carry.
    local::SeedData seed(1, 1'700'000'000'000, QStringLiteral("http://127.0.0.1:1"));
    if (seed.requests.isEmpty() || !feed->server.listen())
        std::abort();
    feed->projectId = seed.requests.first().projectId;
    feed->requestId = seed.requests.first().id;
    feed->requestsTopic = QStringLiteral("/%1/requests").arg(feed->projectId);
    feed->messagesTopic = QStringLiteral("/%1/requests/%2/messages").arg(feed->projectId, feed->requestId);

    FeedSubscription::Options options;
    options.socket.baseUrl = QStringLiteral("ws://127.0.0.1:%1/ws/").arg(feed->server.port());
    options.socket.timing.openTimeout = 10s;
    options.snapshotTimeout = 600s; // only the inputs' frames end a start
    feed->requests = new RequestSubscriptionService(options);
    feed->messages = new RequestMessagesSubscription(options);
    std::atexit([] {
        delete feed->messages;
        delete feed->requests;
        delete feed;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> frames = fuzz::partsOf(fuzz::bytesOf(data, size));
    int requestFails = 0;
    int messageFails = 0;
    feed->server.clearFrames();
    fuzz::finish(feed->requests->start([&] { ++requestFails; }, {},
                                       [](const QList<ContactsModelPtr>& list) {
                                           if (list.size() > RequestSubscriptionService::kMaxRequests)
                                               std::abort();
                                       },
                                       feed->projectId, kToken, kUserId));
    fuzz::finish(feed->messages->start([&] { ++messageFails; }, {},
                                       [](const QList<MessageModelPtr>& list) {
                                           if (list.size() > RequestMessagesSubscription::kSnapshotCap)
                                               std::abort();
                                       },
                                       feed->projectId, feed->requestId, kToken));
    // Both have subscribed on their sockets before the first frame goes out.
    spinUntil(
        [&] {
            return requestFails + messageFails > 0 ||
                   (subscribed(feed->requestsTopic) && subscribed(feed->messagesTopic));
        },
        "subscription");

    for (const QByteArray& text : frames)
        feed->server.sendToAll(QString::fromUtf8(text));
    feed->server.sendToAll(frame("error", {{QStringLiteral("topic"), feed->requestsTopic}}));
    feed->server.sendToAll(frame("error", {{QStringLiteral("topic"), feed->messagesTopic}}));
    spinUntil([&] { return requestFails > 0 && messageFails > 0; }, "end of the frames");

    feed->requests->stop();
    feed->messages->stop();
    return 0;
}
