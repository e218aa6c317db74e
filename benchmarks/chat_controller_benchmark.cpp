// The chat controller on the UI thread with large conversations:
//  - opening a conversation from the real message cache (its 500 newest messages, what the
//    cache keeps) until the cached list is in the model;
//  - filling the model with a whole history at once (a request feed snapshot of N messages);
//  - growing the list to N by history pages;
//  - one live message into the N-row list (broker payload to row inserted): median and worst,
//    and whether any change was announced as a reset.
//   chat_controller_benchmark [messages]
#include "controllers/chat_controller.h"
#include "live/message_cache_service.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "utils/async.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace korva;

namespace {

// The cache seed is keyed by kUser and kProject_kCustomer, and signIn stores the same user and
// project, so the controller can find the seeded conversation only while these values agree.
const QString kProject = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");
const QString kUser = QStringLiteral("agent-user");
const QString kIm = QStringLiteral("agent-im");
const QString kCustomer = QStringLiteral("cust-1");

// The index fixes id, sender and time: i = 3 gives m3, sent by kIm because 3 % 3 is 0, at
// 1700000003000. Messages lie exactly one second apart, which lets the history pages in main turn
// a timestamp back into an index.
QJsonObject messageJson(int i, const QString& recipient = kCustomer) {
    return QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m%1").arg(i)},
                       {QStringLiteral("_id"), QStringLiteral("id%1").arg(i)},
                       {QStringLiteral("sender"), i % 3 == 0 ? kIm : kCustomer},
                       {QStringLiteral("recipient"), recipient},
                       {QStringLiteral("text"), QStringLiteral("message number %1 with some text").arg(i)},
                       {QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("status"), 1},
                       {QStringLiteral("timestamp"), qint64(1700000000000) + i * 1000}};
}

// Answers in place of the server without ever suspending, so the measured times contain no network
// wait.
class BenchApi : public ChatApi {
public:
    // Empty until the third part of main sets it; until then getMessages returns an empty list. It
    // can be replaced between parts because the context shares this one object.
    std::function<QList<MessageModelPtr>(std::optional<qint64>)> page;
    QCoro::Task<QList<MessageModelPtr>> getMessages(QString, std::optional<qint64> t, QString) override {
        co_return page ? page(t) : QList<MessageModelPtr>{};
    }
    QCoro::Task<MessageModelPtr> sendMediaMessage(QString, QString, QString, OrderedJson,
                                                  std::optional<OrderedJson>) override {
        co_return MessageModelPtr{};
    }
    QCoro::Task<UploadImageModel> uploadImage(QByteArray, QString, QString) override { co_return {}; }
    QCoro::Task<TranslateModel> translate(QString, QString, QString, std::optional<QString>) override {
        co_return {};
    }
    QCoro::Task<TranslateModel> translateWithAutoDetect(QString, QString, QString) override { co_return {}; }
    QCoro::Task<AiHostToggleResult> setFullManaged(bool, std::optional<QString>, QString, QString) override {
        co_return {};
    }
};

// Keeps the registered callbacks so that main can play the broker through deliver.
class BenchBroker : public ChatBroker {
public:
    std::map<int, MqttEventCallback> handlers;
    int onMessageAddedInConversation(const QString&, MqttEventCallback callback, QObject*) override {
        handlers[int(handlers.size()) + 1] = std::move(callback);
        return int(handlers.size());
    }
    void removeHandler(int id) override { handlers.erase(id); }
    void subscribe(const QString&) override {}
    void unsubscribe(const QString&) override {}
    void ackReceivedMessage(const QString&, const QString&, const std::optional<QString>&) override {}
    // Reports the outcome synchronously, before returning to the sender, with no value in the
    // callback's argument.
    void publishMessage(MqttPublishCallback callback, const QString&, const std::optional<QString>&,
                        const QString&, const QString&, const std::optional<OrderedJson>&) override {
        callback(std::nullopt);
    }
    // Runs the handlers on the calling thread and returns when they have finished, so a clock
    // around this call covers their synchronous work. A handler must not remove itself from inside
    // the call: erasing the current map entry would invalidate the loop's iterator.
    void deliver(const QJsonValue& payload) {
        for (auto& [id, h] : handlers)
            h(payload, MqttTopicInfo{kCustomer});
    }
};

// start only stores the snapshot hook and reports waiting; main calls the hook itself when it
// wants the history to arrive.
class BenchFeed : public ChatRequestFeed {
public:
    SnapshotHook onSnapshot;
    QCoro::Task<void> start(Hook, Hook onWaiting, SnapshotHook snapshot, QString, QString, QString) override {
        onSnapshot = std::move(snapshot);
        if (onWaiting)
            onWaiting();
        co_return;
    }
    // Dropping the hook makes onSnapshot test false again, which is the condition main checks
    // before using a feed.
    void stop() override { onSnapshot = {}; }
};

// Runs the event loop for the whole time given, unlike spinUntil, which returns as soon as its
// condition holds.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition between short slices of event processing, so a time read after it can be
// late by about one slice. The last test decides the result, even when the limit has passed.
template <typename Pred> bool spinUntil(Pred pred, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

void signIn() {
    StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(QStringLiteral("JWT bench"));
    UserInfoModel user;
    user.id = kUser;
    StorageService::saveUserInfo(user);
    StorageService::saveImUserId(kIm);
    ProjectInfoModel m;
    IdProject p;
    p.id = kProject;
    m.idProject = p;
    StorageService::saveSelectedProject(m);
}

// With waiting set, the contact carries request status 100; the second part uses it to have the
// controller start a request feed.
ContactsModelPtr contact(bool waiting = false) {
    auto c = std::make_shared<ContactsModel>();
    c->recipient = kCustomer;
    c->conversWith = QStringLiteral("req-1");
    if (waiting)
        c->requestStatus = 100;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is created, since Qt picks its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // At least 500 messages: an argument of 200, or one that is not a number (atoi gives 0), runs
    // with 500.
    const int n = argc > 1 ? std::max(500, std::atoi(argv[1])) : 10000;
    signIn();
    QTemporaryDir dir;

    // 1. Open from the real cache (500 messages, its per-conversation cap).
    {
        MessageCacheService cache(dir.path());
        QList<MessageModelPtr> seed;
        for (int i = 0; i < 500; ++i)
            seed.append(MessageModel::fromJson(messageJson(i)));
        bool done = false;
        // The lambda is kept in a named variable because its coroutine reads the captures through
        // the closure, which must still exist when the merge resumes it.
        const auto write = [&]() -> QCoro::Task<void> {
            auto merging = cache.merge(kUser, kProject + QStringLiteral("_") + kCustomer, seed);
            co_await merging;
            done = true;
        };
        spawn(write());
        spinUntil([&] { return done; }, 30000);
    }
    auto api = std::make_shared<BenchApi>();
    auto broker = std::make_shared<BenchBroker>();
    // A shared slot for a plain pointer to the newest feed. The factory below fills it, while
    // ownership goes to the caller as a unique_ptr, so the pointer is good only while that owner
    // keeps the feed.
    auto feed = std::make_shared<BenchFeed*>(nullptr);
    ChatContext context;
    context.api = api;
    context.broker = broker;
    context.cacheFolder = dir.path();
    context.makeRequestFeed = [feed] {
        auto f = std::make_unique<BenchFeed>();
        *feed = f.get();
        return f;
    };
    {
        // The server answers nothing new, so the cached list stays what is shown.
        auto chat = std::make_shared<ChatController>(context);
        chat->init();
        QElapsedTimer t;
        t.start();
        spawn(chat->loadForContact(contact()));
        // The time is taken once the 500 rows are there, before waiting for loading to end, so the
        // rest of the load stays out of the figure.
        spinUntil([&] { return chat->messages().count() == 500; }, 30000);
        const double shown = t.nsecsElapsed() / 1e6;
        spinUntil([&] { return !chat->isLoading(); }, 30000);
        std::printf("open from the cache: %d messages shown after %.1f ms\n", chat->messages().count(),
                    shown);
        chat->close();
    }
    spin(50);

    // 2. A whole history of n messages into an empty model at once.
    auto chat = std::make_shared<ChatController>(context);
    chat->init();
    spawn(chat->loadForContact(contact(true)));
    spinUntil([&] { return *feed && (*feed)->onSnapshot; }, 5000);
    // Built before the clock starts, so parsing the JSON is not counted as filling the model.
    QList<MessageModelPtr> all;
    for (int i = 0; i < n; ++i)
        all.append(MessageModel::fromJson(messageJson(i)));
    {
        QElapsedTimer t;
        t.start();
        (*feed)->onSnapshot(all);
        std::printf("fill the model with %d messages: %.1f ms (%d rows)\n", n, t.nsecsElapsed() / 1e6,
                    chat->messageModel()->rowCount());
    }
    chat->close();
    spin(50);

    // 3. Grow a conversation to n rows by history pages of 500, then live messages into it.
    chat = std::make_shared<ChatController>(context);
    chat->init();
    // Returns up to 500 messages older than t, newest first. For t = 1700010000000 newest is 9999
    // and the page holds m9999 down to m9500; at the time of m0 newest is -1 and the page is
    // empty. A missing t counts as 0 and also gives an empty page.
    api->page = [](std::optional<qint64> t) {
        QList<MessageModelPtr> page;
        const qint64 before = t.value_or(0);
        const int newest = int((before - 1700000000000) / 1000) - 1;
        for (int i = newest; i > newest - 500 && i >= 0; --i)
            page.append(MessageModel::fromJson(messageJson(i)));
        return page;
    };
    const qint64 top = qint64(1700000000000) + qint64(n) * 1000;
    // Caps the requested time at one second after the last message; a later time would otherwise
    // produce messages numbered n and above. The capture copies the old function first, so the new
    // one does not call itself.
    api->page = [inner = api->page, top](std::optional<qint64> t) {
        return inner(t && *t > top ? std::optional<qint64>(top) : t);
    };
    bool opened = false;
    const auto opening = [&]() -> QCoro::Task<void> {
        auto loading = chat->loadForContact(contact());
        co_await loading;
        opened = true;
    };
    spawn(opening());
    spinUntil([&] { return opened; }, 30000);
    // Starts after opening has finished, so whatever the opening loaded is not part of the paging
    // time.
    QElapsedTimer paging;
    paging.start();
    while (chat->messages().count() < n && chat->hasMoreHistory()) {
        const int before = chat->messages().count();
        spawn(chat->onEndScroll());
        spinUntil([&] { return !chat->isLoadingMore(); }, 30000);
        // A page that adds no row ends the loop, which could otherwise repeat the same request
        // forever.
        if (chat->messages().count() == before)
            break;
    }
    std::printf("page in to %d rows: %.1f ms\n", chat->messages().count(), paging.nsecsElapsed() / 1e6);

    // Connected after the paging, so only resets during the live messages are counted.
    int resets = 0;
    QObject::connect(chat->messageModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        // Numbers start 1000 above n, so each message is new and later than the generated history:
        // with n = 10000 they run from m11000 to m11199.
        const QJsonObject live = messageJson(n + 1000 + i);
        QElapsedTimer t;
        t.start();
        broker->deliver(live);
        // Microseconds, taken before the events below are processed, so queued follow-up work is
        // not in the figure.
        times.push_back(t.nsecsElapsed() / 1e3);
        QCoreApplication::processEvents(); // the cache write of each goes to the worker
    }
    std::sort(times.begin(), times.end());
    std::printf("live message into %d rows: median %.1f us, worst %.1f us, resets %d\n",
                chat->messages().count() - 200, times[times.size() / 2], times.back(), resets);
    chat->close();
    // Gives work still queued after the close time to run before main returns and the temporary
    // folder is removed.
    spin(200);
    return 0;
}
