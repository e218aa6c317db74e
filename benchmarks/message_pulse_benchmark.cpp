// The message pulse on the UI thread, and the largest conversation list the client takes.
//
// BM_Pulse/<N>: broker messages (JSON payloads, as the broker hands them over) spread at random
// over N conversations, each pushed through the hub's message callback (decode, acknowledgement,
// row sync, pulse, banner test, unread count, badge) and the list store's pulse handler (project
// filter, row move, request merge, stored unread count), one event-loop turn per message, with
// the key-value store on disk as the application keeps it. real_time is the median per message;
// counters worst_us and msg_per_s.
// BM_PulseFloor/<N>: the same decode, row lookup, row move and counting, the plainest fast way (a
// hash lookup, a splice in a linked list), no row positions, list signals or store.
// BM_CatchUp/<N>: the list store's catch-up after a reconnection over N conversations on screen:
// the answer (N rows, one in a hundred newer, twenty new) merged into the rows, moved and saved.
// real_time is the UI thread's share (its slices of work; the worker's is not counted); counter
// longest_slice_ms is the longest of them.
// BM_LargestAnswer: a conversation list just under the answer cap, from a TLS server on
// 127.0.0.1 (a child process, so that its copy of the answer is not counted), through the REST
// client, the list store's fetch and the save of its cache; counters peak_rss_mb and
// max_ui_gap_ms.
#include "business/conversation_service.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "core/api_response.h"
#include "core/session_guard_hook.h"
#include "framework/dependency_registry.h"
#include "kit/test_ca.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "network/api_provider.h"
#include "network/http_diagnostic_file.h"
#include "network/token_storage.h"
#include "storage/key_value_store.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "support/large_conversation_list.h"
#include "support/stall_probe.h"
#include "support/threaded_answer_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace korva;

namespace {

const QString kProject = QStringLiteral("64b7f0c2a1d3e4f5a6b7c8d9");
const QString kMember = QStringLiteral("member");
constexpr int kMessages = 10000;

class BenchBroker : public HubBroker {
public:
    QCoro::Task<void> connect(std::function<void()> connected, std::function<void()>,
                              std::function<void(const QString&)>, QObject*) override {
        onConnected = std::move(connected);
        co_return;
    }
    void disconnect() override {}
    void subscribe(const QString&) override {}
    void ackReceivedMessage(const QString&, const QString&, const std::optional<QString>&) override {
        ++acks;
    }
    int registerHandler(MqttCallbackType kind, BrokerCallback callback, QObject*) override {
        handlers[++lastId] = {kind, std::move(callback)};
        return lastId;
    }
    void removeHandler(int id) override { handlers.erase(id); }
    void deliver(const QJsonValue& payload, const QString& conversation) {
        for (auto& [id, h] : handlers)
            if (h.first == MqttCallbackType::messageAdded)
                h.second(payload, conversation);
    }

    std::function<void()> onConnected;
    std::map<int, std::pair<MqttCallbackType, BrokerCallback>> handlers;
    int lastId = 0;
    long acks = 0;
};

class QuietShell : public WorkspaceShell {
public:
    void updateBadge(qint64 count) override { last = count; }
    void clearBadge() override {}
    void initNotifications() override {}
    QCoro::Task<void> resetNotificationsForLogout() override { co_return; }
    void navigateToChat(const QVariantMap&) override {}
    void showBanner(const QString&, const QString&, std::function<void()>) override { ++banners; }
    qint64 last = 0;
    long banners = 0;
};

// The workspace calls; the conversation list comes from `rows`, or through `service` when set.
class BenchApi : public WorkspaceApi {
public:
    QList<ContactsModelPtr> rows;
    std::shared_ptr<ConversationService> service;
    int listCalls = 0;
    QCoro::Task<bool> ensureImToken() override { co_return true; }
    QCoro::Task<void> logout() override { co_return; }
    QCoro::Task<QList<ProjectInfoModel>> getProjects() override { co_return {}; }
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString projectId, QString userId) override {
        ++listCalls;
        if (service)
            co_return co_await service->getConversations(projectId, userId);
        // Rows of their own, as a decoded answer has: the store keeps what it shows.
        QList<ContactsModelPtr> answer;
        answer.reserve(rows.size());
        for (const auto& row : std::as_const(rows))
            answer.append(std::make_shared<ContactsModel>(*row));
        co_return answer;
    }
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString, QString) override { co_return {}; }
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString, QString) override { co_return {}; }
    QCoro::Task<void> setConversationFavorite(QString, bool, QString, QString) override { co_return; }
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString) override {
        co_return ConversationChannelInfo{QStringLiteral("whatsapp"), std::nullopt};
    }
    QCoro::Task<QStringList> getFullManagedList(QString) override { co_return {}; }
    QCoro::Task<ContactsModelPtr> getConversationDetail(QString, QString) override {
        co_return ContactsModelPtr();
    }
};

class BenchTokens : public TokenStorage {
public:
    QCoro::Task<std::optional<QString>> getAuthToken() override {
        co_return std::optional<QString>(QStringLiteral("JWT bench"));
    }
    QCoro::Task<std::optional<QString>> getImToken() override {
        co_return std::optional<QString>(QStringLiteral("im"));
    }
};

class BenchGuard : public SessionGuardHook {
public:
    QCoro::Task<void> invalidate(int, bool) override { co_return; }
};

// A signed-in agent with a project selected, the store on disk in a folder of its own.
struct SignedIn {
    SignedIn() {
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path()));
        StorageService::saveToken(QStringLiteral("JWT bench"));
        StorageService::saveImToken(QStringLiteral("im"));
        StorageService::saveImUserId(QStringLiteral("agent-im"));
        UserInfoModel user;
        user.id = QStringLiteral("agent");
        StorageService::saveUserInfo(user);
        ProjectInfoModel membership;
        IdProject project;
        project.id = kProject;
        project.status = 100;
        membership.idProject = project;
        membership.idUser = kMember;
        StorageService::saveSelectedProject(membership);
    }
    ~SignedIn() {
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        QCoreApplication::processEvents();
        StorageService::setBoxForTesting(nullptr); // the store writes and closes before the folder goes
    }
    QTemporaryDir dir;
};

ContactsModelPtr listRow(int i) {
    auto row = std::make_shared<ContactsModel>();
    row->recipient = QStringLiteral("wab-%1").arg(i);
    row->conversWith = row->recipient;
    row->sender = row->recipient;
    row->recipientFullname = QStringLiteral("Customer %1").arg(i);
    row->channelType = QStringLiteral("whatsapp");
    row->text = QStringLiteral("Hello, is the blue jacket still available?");
    row->lastMessageText = row->text;
    row->timestamp = 1700000000000LL - i;
    row->status = 150;
    return row;
}

struct Payload {
    QJsonObject json;
    QString conversation;
};

std::vector<Payload> payloads(int conversations) {
    std::vector<Payload> out;
    out.reserve(std::size_t(kMessages));
    QRandomGenerator rng(42);
    for (int i = 0; i < kMessages; ++i) {
        const QString c = QStringLiteral("wab-%1").arg(rng.bounded(conversations));
        out.push_back({QJsonObject{{"message_id", QStringLiteral("m%1").arg(i)},
                                   {"sender", c},
                                   {"sender_fullname", QStringLiteral("Customer")},
                                   {"recipient", c},
                                   {"text", QStringLiteral("Hello, is the blue jacket still available?")},
                                   {"type", "text"},
                                   {"timestamp", 1700000000000LL + i},
                                   {"status", 150},
                                   {"channel_type", "whatsapp"}},
                       c});
    }
    return out;
}

// Runs the event loop until done() or the limit; false when the limit came first.
template <typename Done> bool spinUntil(Done done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A hub and a list store over `conversations` rows, started and connected.
struct StartedStore {
    // False, the benchmark skipped, when the store did not start.
    bool start(benchmark::State& state, int conversations) {
        for (int i = 0; i < conversations; ++i)
            api->rows.append(listRow(i));
        WorkspaceContext context{api, broker, shell, {}};
        auto& registry = DependencyRegistry::instance();
        hub = registry.put<MainController>(std::make_shared<MainController>(context));
        store = registry.put<ContactsController>(std::make_shared<ContactsController>(context));
        if (!spinUntil([&] { return store->isStarted() && bool(broker->onConnected); }, 30000)) {
            state.SkipWithError("the list store did not start");
            return false;
        }
        broker->onConnected();
        // The connection's catch-up fetches the list again once the first fetch is in (made
        // ready on a worker from 250 rows on): the pulses are timed once it has been asked for
        // and its worker is done, else they share the CPU with it and wait for its merge.
        if (!spinUntil(
                [&] {
                    return api->listCalls >= 2 && store->activeConversations().count() == conversations &&
                           !store->activeLoading();
                },
                60000)) {
            state.SkipWithError("the list did not load");
            return false;
        }
        // Its answer is shown in a turn after the worker, which may hand a worker what it let go.
        for (int round = 0; round < 10; ++round) {
            QThreadPool::globalInstance()->waitForDone(60000);
            QCoreApplication::processEvents();
            if (QThreadPool::globalInstance()->activeThreadCount() == 0)
                break;
        }
        return true;
    }
    std::shared_ptr<BenchApi> api = std::make_shared<BenchApi>();
    std::shared_ptr<BenchBroker> broker = std::make_shared<BenchBroker>();
    std::shared_ptr<QuietShell> shell = std::make_shared<QuietShell>();
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ContactsController> store;
};

void reportTimes(benchmark::State& state, std::vector<qint64> ns, double seconds) {
    std::sort(ns.begin(), ns.end());
    state.SetIterationTime(double(ns[ns.size() / 2]) / 1e9);
    state.counters["worst_us"] = double(ns.back()) / 1000.0;
    state.counters["msg_per_s"] = double(ns.size()) / seconds;
}

void BM_Pulse(benchmark::State& state) {
    const int conversations = int(state.range(0));
    SignedIn session;
    StartedStore started;
    if (!started.start(state, conversations))
        return;
    const auto& broker = started.broker;
    const auto& hub = started.hub;
    const auto& store = started.store;
    hub->setOpenConversationKey(QStringLiteral("wab-0"));
    StorageService::flush(); // the saved list is on disk before the clock starts
    const std::vector<Payload> messages = payloads(conversations);

    for (auto _ : state) {
        std::vector<qint64> times;
        times.reserve(messages.size());
        QElapsedTimer total;
        total.start();
        QElapsedTimer one;
        for (const auto& [payload, conversation] : messages) {
            one.start();
            broker->deliver(payload, conversation);
            QCoreApplication::processEvents();
            times.push_back(one.nsecsElapsed());
        }
        reportTimes(state, std::move(times), double(total.nsecsElapsed()) / 1e9);
    }
    if (store->activeConversations().count() != conversations || hub->unreadCounts()->total() == 0)
        state.SkipWithError("the pulse did not reach the list");
}
BENCHMARK(BM_Pulse)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMicrosecond);

// The least a pulse can do, the plainest fast way: decode the message, find its row by a hash
// lookup, update it, move it to the top (a splice in a linked list: no shift of other rows),
// count it. No row positions, no list signals, no stored state read or written.
void BM_PulseFloor(benchmark::State& state) {
    const int conversations = int(state.range(0));
    std::vector<ContactsModelPtr> owned;
    owned.reserve(std::size_t(conversations));
    std::list<ContactsModel*> order;
    QHash<QString, std::list<ContactsModel*>::iterator> byRecipient;
    byRecipient.reserve(conversations);
    for (int i = 0; i < conversations; ++i) {
        owned.push_back(listRow(i));
        byRecipient.insert(*owned.back()->recipient, order.insert(order.end(), owned.back().get()));
    }
    QHash<QString, qint64> unread;
    const std::vector<Payload> messages = payloads(conversations);

    for (auto _ : state) {
        std::vector<qint64> times;
        times.reserve(messages.size());
        QElapsedTimer total;
        total.start();
        QElapsedTimer one;
        for (const auto& [payload, conversation] : messages) {
            one.start();
            const MessageModelPtr message = MessageModel::fromJson(payload);
            const auto at = byRecipient.value(*message->recipient);
            ContactsModel* row = *at;
            row->text = message->text;
            row->lastMessageText = message->text;
            row->timestamp = message->timestamp;
            order.splice(order.begin(), order, at);
            unread[conversation] += 1;
            QCoreApplication::processEvents();
            times.push_back(one.nsecsElapsed());
        }
        reportTimes(state, std::move(times), double(total.nsecsElapsed()) / 1e9);
    }
    qint64 counted = 0;
    for (const qint64 n : std::as_const(unread))
        counted += n;
    if (counted != kMessages || *(*order.begin())->recipient != messages.back().conversation)
        state.SkipWithError("not every message was counted and moved");
}
BENCHMARK(BM_PulseFloor)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// The catch-up's answer after a reconnection: the N conversations on screen, one in a hundred
// with a newer message than it shows, and twenty new ones on top.
QList<ContactsModelPtr> catchUpAnswer(int conversations, int round) {
    QList<ContactsModelPtr> rows;
    rows.reserve(conversations + 20);
    const auto listRow = [](int i) {
        auto row = ::listRow(i);
        row->attributes = std::make_shared<conv::Attributes>();
        row->attributes->projectId = kProject;
        return row;
    };
    for (int i = 0; i < 20; ++i) {
        auto row = listRow(conversations + round * 20 + i);
        row->timestamp = 1800000000000LL + round * 1000 + i;
        rows.append(row);
    }
    for (int i = 0; i < conversations; ++i) {
        auto row = listRow(i);
        if (i % 100 == 0) {
            row->timestamp = 1700000000000LL + round * 1000 + i;
            row->text = QStringLiteral("Written while the connection was down");
        }
        rows.append(row);
    }
    return rows;
}

QCoro::Task<void> catchUpThenMark(std::shared_ptr<ContactsController> store, bool* done) {
    co_await store->catchUp();
    *done = true;
}

void BM_CatchUp(benchmark::State& state) {
    const int conversations = int(state.range(0));
    SignedIn session;
    StartedStore started;
    if (!started.start(state, conversations))
        return;
    const auto& api = started.api;
    const auto& store = started.store;
    int round = 0;
    qint64 longestNs = 0;
    for (auto _ : state) {
        api->rows = catchUpAnswer(conversations, round++);
        spinUntil([] { return false; }, 200); // the last round's writes and frees
        StorageService::flush();
        bool done = false;
        qint64 busyNs = 0;
        QElapsedTimer slice;
        slice.start();
        auto running = catchUpThenMark(store, &done);
        busyNs += slice.nsecsElapsed();
        longestNs = std::max(longestNs, slice.nsecsElapsed());
        QElapsedTimer limit;
        limit.start();
        while (!done && limit.elapsed() < 60000) {
            slice.start();
            QCoreApplication::processEvents();
            busyNs += slice.nsecsElapsed();
            longestNs = std::max(longestNs, slice.nsecsElapsed());
            QThread::usleep(500); // the worker's time, not the UI thread's
        }
        state.SetIterationTime(double(busyNs) / 1e9);
        if (!done || store->activeConversations().count() != conversations + 20) {
            state.SkipWithError("the catch-up did not reach the list");
            return;
        }
    }
    state.counters["longest_slice_ms"] = double(longestNs) / 1e6;
}
BENCHMARK(BM_CatchUp)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A conversation list just under the answer cap (tickets of the selected project).
QByteArray largestList(int* rows) {
    return test::largeConversationList(kMaxAnswerBytes, kProject, rows);
}

double peakRssMb() {
    const qint64 kib = test::peakResidentKiB();
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

// Makes the peak resident size start again from what is resident now.
void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

const char* const kServeFlag = "--serve-largest-answer";

// The child's side: serves the largest list and prints its base URL and row count, then runs
// until the parent ends it (or dies).
int serveLargestAnswer() {
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    int rows = 0;
    test::ThreadedAnswerServer server(largestList(&rows));
    if (!server.start())
        return 1;
    std::printf("%s %d\n", qPrintable(server.baseUrl()), rows);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The parent's side: the server child started, its URL and row count read back.
struct AnswerServerProcess {
    AnswerServerProcess() {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kServeFlag)});
        if (!process.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < 60000 && process.state() == QProcess::Running)
            process.waitForReadyRead(1000);
        const QList<QByteArray> words = process.readLine().trimmed().split(' ');
        if (words.size() == 2) {
            baseUrl = QString::fromLatin1(words.at(0));
            rows = words.at(1).toInt();
        }
    }
    ~AnswerServerProcess() {
        process.kill();
        process.waitForFinished(10000);
    }
    QProcess process;
    QString baseUrl;
    int rows = 0;
};

void BM_LargestAnswer(benchmark::State& state) {
    qputenv("no_proxy", "127.0.0.1,localhost");
    test::TestCa::trustInThisProcess();
    AnswerServerProcess server;
    const int rows = server.rows;
    if (server.baseUrl.isEmpty() || rows <= 0) {
        state.SkipWithError("the answer server did not start");
        return;
    }
    for (auto _ : state) {
        SignedIn session;
        ApiProvider::Options options;
        options.baseUrl = server.baseUrl;
        options.timeouts.receiveGet = std::chrono::seconds(30);
        options.diagnostics = std::make_shared<HttpDiagnosticFile>(session.dir.path());
        auto api = std::make_shared<BenchApi>();
        api->service = std::make_shared<ConversationService>(ApiProvider::create(
            std::make_shared<BenchTokens>(), {}, std::make_shared<BenchGuard>(), options));
        auto broker = std::make_shared<BenchBroker>();
        WorkspaceContext context{api, broker, std::make_shared<QuietShell>(), {}};
        auto& registry = DependencyRegistry::instance();
        registry.put<MainController>(std::make_shared<MainController>(context));
        QCoreApplication::processEvents();
        resetPeakRss();
        qint64 gap = 0;
        bool filled = false;
        {
            test::UiStallProbe probe;
            QElapsedTimer wall;
            wall.start();
            auto store = registry.put<ContactsController>(std::make_shared<ContactsController>(context));
            filled = spinUntil([&] { return store->activeConversations().count() == rows; }, 100000);
            // The store's hand-over of the saved list comes a moment later, on this thread too.
            spinUntil([] { return false; }, 300);
            gap = probe.longestMs();
            state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        }
        StorageService::flush();
        state.counters["peak_rss_mb"] = peakRssMb();
        state.counters["max_ui_gap_ms"] = double(gap);
        state.counters["rows"] = rows;
        if (!filled) {
            auto& store = *registry.find<ContactsController>();
            const std::string why =
                "the list did not fill: " + std::to_string(store.activeConversations().count()) +
                " rows, error " + std::to_string(store.activeError()) + ", loading " +
                std::to_string(store.activeLoading());
            state.SkipWithError(why.c_str());
        }
    }
}
BENCHMARK(BM_LargestAnswer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kServeFlag) == 0)
        return serveLargestAnswer();
    StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
