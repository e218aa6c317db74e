// What the key-value store costs the UI thread with a 2 MB cached conversation list in it,
// how many file rewrites a burst of writes makes, and what saving the conversation list costs
// the UI thread as the list store's callers save it, beside the least a save asks of the UI
// thread (BM_SaveConversationListFloor/<rows>: plain copies of the rows handed to a worker that
// writes them as one QJsonDocument, its work outside the clock):
// BM_SaveConversationList/<rows>: a fetched list, as fetchConversation saves it: the text made
// with the list (on the UI thread below ContactsController::kPrepareOffThreadRows rows, on a
// worker, outside the clock, from there on) and handed to saveCachedConversationsText.
// BM_SaveConversationListCopies/<rows>: saveCachedConversations, as the catch-up, the channel
// answers and a fetch whose inputs changed meanwhile call it (detached copies of the rows).
#include "controllers/contacts_controller.h"
#include "models/contacts_model.h"
#include "storage/key_value_store.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace korva;

namespace {

// A cached conversation list as the list store keeps it: the JSON text of an array.
QString cachedList(qsizetype targetBytes) {
    QJsonArray list;
    QString text;
    for (int i = 0; text.size() < targetBytes; ++i) {
        for (int k = 0; k < 500; ++k, ++i) {
            list.append(QJsonObject{
                {QStringLiteral("id"),
                 QStringLiteral("65f0c1d2e3a4b5c6d7e8f9%1").arg(i, 4, 10, QLatin1Char('0'))},
                {QStringLiteral("name"), QString::fromUtf8("客户 %1").arg(i)},
                {QStringLiteral("lastMessage"),
                 QStringLiteral("Hello, I would like to know more about order %1, thanks!").arg(i)},
                {QStringLiteral("channel"), QStringLiteral("waba")},
                {QStringLiteral("unread"), i % 7},
                {QStringLiteral("updatedAt"), 1733000000000.0 + i},
            });
        }
        text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    return text;
}

struct Fixture {
    Fixture() {
        store = std::make_unique<KeyValueStore>(dir.path());
        store->write(QStringLiteral("cached_convs_u1_p1_u1"), cachedList(2 * 1024 * 1024));
        store->write(QStringLiteral("user_info"), QStringLiteral(R"({"id":"u1","name":"Agent"})"));
        store->flush();
    }
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void report(benchmark::State& state, const std::vector<double>& ns) {
    state.counters["median_us"] = percentile(ns, 0.5) / 1000.0;
    state.counters["p99_us"] = percentile(ns, 0.99) / 1000.0;
    state.counters["max_us"] = *std::max_element(ns.begin(), ns.end()) / 1000.0;
}

// One small write (an unread map) right after a rewrite was handed to the worker, which
// still holds its snapshot: the caller pays for detaching its copy of the content.
void BM_SmallWriteWhileRewriting(benchmark::State& state) {
    Fixture f;
    f.store->setWriteDelay(std::chrono::milliseconds(0));
    std::vector<double> ns;
    int i = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents(); // the due rewrite is handed over here
        QElapsedTimer t;
        t.start();
        f.store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), ++i}});
        const double elapsed = static_cast<double>(t.nsecsElapsed());
        ns.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e9);
    }
    f.store->flush();
    report(state, ns);
    state.counters["rewrites"] = f.store->rewriteCount();
}
BENCHMARK(BM_SmallWriteWhileRewriting)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The UI thread's share of one rewrite: the timer firing and the snapshot handed over.
void BM_RewriteHandOver(benchmark::State& state) {
    Fixture f;
    f.store->setWriteDelay(std::chrono::milliseconds(0));
    std::vector<double> ns;
    int i = 0;
    for (auto _ : state) {
        f.store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), ++i}});
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        const double elapsed = static_cast<double>(t.nsecsElapsed());
        ns.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e9);
    }
    f.store->flush();
    report(state, ns);
}
BENCHMARK(BM_RewriteHandOver)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// Conversation rows as the server sends them, about 1 KB of cached text each.
QList<ContactsModelPtr> conversationRows(int count) {
    QList<ContactsModelPtr> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto row = std::make_shared<ContactsModel>();
        const QString id = QStringLiteral("65f0c1d2e3a4b5c6d7e8f9%1").arg(i, 4, 10, QLatin1Char('0'));
        row->id = id;
        row->conversWith = QStringLiteral("wab-%1").arg(i);
        row->key = row->conversWith;
        row->recipient = row->conversWith;
        row->sender = row->conversWith;
        row->timelineOf = QStringLiteral("u1");
        row->recipientFullname = QString::fromUtf8("客户 %1").arg(i);
        row->senderFullname = row->recipientFullname;
        row->channelType = QStringLiteral("whatsapp");
        row->leadId = QStringLiteral("lead-%1").arg(i);
        row->text = QStringLiteral("Hello, I would like to know more about order %1, thanks!").arg(i);
        row->lastMessageText = row->text;
        row->messageId = QStringLiteral("wamid.HBgLMzQ2MDAwMDAwMDAVAgASGBQzQTg%1").arg(i);
        row->timestamp = 1733000000000LL + i;
        row->status = 150;
        row->type = QStringLiteral("text");
        row->isNew = i % 3 == 0;
        row->attributes = std::make_shared<conv::Attributes>();
        row->attributes->projectId = QStringLiteral("p1");
        row->attributes->channel = QStringLiteral("whatsapp");
        if (i % 5 == 0) {
            row->metadata = std::make_shared<conv::Metadata>();
            row->metadata->type = QStringLiteral("image");
            row->metadata->src = QStringLiteral("https://media.example.com/%1.jpg").arg(i);
        }
        rows.append(row);
    }
    return rows;
}

// The signed-in store on disk, as the list store finds it.
struct SavingFixture {
    SavingFixture() {
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path()));
        StorageService::writeString(QString::fromLatin1(StorageService::kUserInfo),
                                    QStringLiteral(R"({"id":"u1","name":"Agent"})"));
        StorageService::flush();
        StorageService::box().setWriteDelay(std::chrono::milliseconds(0));
    }
    ~SavingFixture() { StorageService::setBoxForTesting(nullptr); }
    QTemporaryDir dir;
};

enum class Caller { fetch, copies };

// CPU time of the calling thread: the programs run pinned to one CPU, where the woken writer
// takes the CPU from the UI thread for a while; on a real machine it runs on a core of its own.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The UI thread's part of saving the list `saves` times: what the caller does on it and the
// turn that hands the content to the writer, in the UI thread's CPU time. real_time is the
// median save; first_us the first one (fresh memory), max_us, wall_median_us the median on the
// clock. The writer's disk work is waited for outside the clock.
void saveAsTheListStoreDoes(benchmark::State& state, int count, Caller caller, int saves) {
    SavingFixture f;
    const QList<ContactsModelPtr> rows = conversationRows(count);
    const bool textOnUiThread = count < ContactsController::kPrepareOffThreadRows;
    const QString project = QStringLiteral("p1");
    const QString user = QStringLiteral("u1");
    for (auto _ : state) {
        std::vector<double> ns;
        std::vector<double> wall;
        for (int i = 0; i < saves; ++i) {
            rows.first()->text = QStringLiteral("new text %1").arg(i); // a changed list each time
            QByteArray text;
            if (caller == Caller::fetch && !textOnUiThread)
                text = StorageService::cachedConversationsText(rows); // the worker's part
            QElapsedTimer t;
            t.start();
            const qint64 cpuStart = threadCpuNs();
            if (caller == Caller::copies) {
                StorageService::saveCachedConversations(project, user, rows);
            } else {
                if (textOnUiThread)
                    text = StorageService::cachedConversationsText(rows);
                StorageService::saveCachedConversationsText(project, user, std::move(text));
            }
            QCoreApplication::processEvents();
            ns.push_back(double(threadCpuNs() - cpuStart));
            wall.push_back(double(t.nsecsElapsed()));
            StorageService::flush();
        }
        state.SetIterationTime(percentile(ns, 0.5) / 1e9);
        report(state, ns);
        state.counters["first_us"] = ns.front() / 1000.0;
        state.counters["wall_median_us"] = percentile(wall, 0.5) / 1000.0;
    }
    if (StorageService::loadCachedConversations(project, user).size() != count)
        state.SkipWithError("the saved list does not read back");
}

void BM_SaveConversationList(benchmark::State& state) {
    saveAsTheListStoreDoes(state, int(state.range(0)), Caller::fetch, 20);
}
BENCHMARK(BM_SaveConversationList)
    ->Arg(1000)
    ->Arg(2100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SaveConversationListCopies(benchmark::State& state) {
    saveAsTheListStoreDoes(state, int(state.range(0)), Caller::copies, 20);
}
BENCHMARK(BM_SaveConversationListCopies)
    ->Arg(1000)
    ->Arg(2100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The least a save of the rows asks of the UI thread, timed as the figures are: the rows change
// in place on this thread, so it makes plain copies of them (each sharing nothing with its row)
// and hands them to a waiting worker, which writes them as one QJsonDocument to a file outside
// the clock. No store, no key, no text kept for reads.
void BM_SaveConversationListFloor(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.json"));
    const QList<ContactsModelPtr> rows = conversationRows(int(state.range(0)));
    using Copies = std::vector<ContactsModel>;
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<Copies> job;
    bool busy = false;
    bool stop = false;
    bool failed = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || job; });
            if (!job)
                return;
            std::unique_ptr<Copies> copies = std::move(job);
            lock.unlock();
            QJsonArray list;
            for (const ContactsModel& row : *copies)
                list.append(row.toJson().toJsonObject());
            QFile file(path);
            const bool ok = file.open(QIODevice::WriteOnly) &&
                            file.write(QJsonDocument(list).toJson(QJsonDocument::Compact)) > 0;
            lock.lock();
            failed = failed || !ok;
            busy = false;
            wake.notify_all();
        }
    });
    for (auto _ : state) {
        std::vector<double> ns;
        for (int i = 0; i < 20; ++i) {
            rows.first()->text = QStringLiteral("new text %1").arg(i);
            const qint64 cpuStart = threadCpuNs();
            auto copies = std::make_unique<Copies>();
            copies->reserve(std::size_t(rows.size()));
            for (const auto& row : rows) {
                copies->push_back(*row);
                copies->back().detachShared();
            }
            {
                std::lock_guard lock(mutex);
                job = std::move(copies);
                busy = true;
            }
            wake.notify_all();
            ns.push_back(double(threadCpuNs() - cpuStart));
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return !busy; });
        }
        state.SetIterationTime(percentile(ns, 0.5) / 1e9);
        report(state, ns);
        state.counters["first_us"] = ns.front() / 1000.0;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    worker.join();
    if (failed)
        state.SkipWithError("cannot write the file");
}
BENCHMARK(BM_SaveConversationListFloor)
    ->Arg(1000)
    ->Arg(2100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Writing the 2 MB list (about 2,100 rows) as its real caller does: the list store's save.
void BM_LargeWrite(benchmark::State& state) {
    saveAsTheListStoreDoes(state, 2100, Caller::fetch, 50);
}
BENCHMARK(BM_LargeWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// The disk side of one rewrite of the 2 MB store (serialise, two files, fsyncs), off the UI thread.
void BM_RewriteOnWorker(benchmark::State& state) {
    Fixture f;
    f.store->setWriteDelay(std::chrono::hours(1));
    int i = 0;
    for (auto _ : state) {
        f.store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), ++i}});
        f.store->flush();
    }
}
BENCHMARK(BM_RewriteOnWorker)->Iterations(30)->Unit(benchmark::kMillisecond);

// Opening the 2 MB store at start-up (read and parse the main file, compare the backup).
void BM_Open(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        KeyValueStore reopened(f.dir.path());
        benchmark::DoNotOptimize(reopened.keys());
    }
}
BENCHMARK(BM_Open)->Iterations(20)->Unit(benchmark::kMillisecond);

// 10,000 writes: in one go (one UI handler), and one per event-loop turn.
void BM_Burst10000(benchmark::State& state) {
    const bool spread = state.range(0) != 0;
    Fixture f;
    const int before = f.store->rewriteCount();
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            f.store->write(QStringLiteral("unread_p%1").arg(i % 20), QJsonObject{{QStringLiteral("c1"), i}});
            if (spread)
                QCoreApplication::processEvents();
        }
        f.store->flush();
    }
    state.counters["rewrites"] = f.store->rewriteCount() - before;
    state.counters["wall_ms"] = static_cast<double>(wall.elapsed());
}
BENCHMARK(BM_Burst10000)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
