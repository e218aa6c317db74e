// The tokens against a real Secret Service. Run only through scripts/with-private-keyring,
// which starts a private D-Bus session with a throw-away keyring and names its kind in
// KORVA_PRIVATE_KEYRING; without that every test here skips, so the user's own credential
// store is never touched.
#include "app/bootstrap.h"
#include "app/root_window.h"
#include "storage/key_value_store.h"
#include "storage/keychain_secret_store.h"
#include "storage/storage_service.h"

#include "support/log_capture.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace korva;
using namespace std::chrono_literals;

namespace {

// An unset variable gives an empty string, which equals none of the mode names the fixtures
// compare it with, so each of them skips.
QString keyringMode() {
    return qEnvironmentVariable("KORVA_PRIVATE_KEYRING");
}

// Searches the raw bytes of each file below the folder and stops at the first hit. A missing
// folder or a file that cannot be opened counts as not containing the text, so a false means
// little unless the store's files have been written first.
bool anyFileContains(const QString& folder, const QByteArray& needle) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            return true;
    }
    return false;
}

// A restart: a new container on the same folder and a new credential-store client.
void restart(const QString& folder) {
    // Both stores are replaced before init() runs, so nothing the old objects hold in memory can
    // answer a later read. With no credential store set, init() picks one: the tests below find a
    // KeychainSecretStore or a MemorySecretStore in its place.
    StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(folder));
    StorageService::setSecretStore(nullptr);
    test::runTask(StorageService::init(), 20s);
}

// StorageService is reached through static calls, so what one test sets there is still set for the
// next. Each test gets its own temporary folder, and TearDown puts the service back on a store
// that holds its secrets in memory.
class StorageOnKeychain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.path() + QStringLiteral("/data");
    }
    void TearDown() override {
        StorageService::setBoxForTesting(nullptr);
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    }
    QTemporaryDir root;
    QString folder;
};

} // namespace

class SecretService : public StorageOnKeychain {
protected:
    void SetUp() override {
        if (keyringMode() != QLatin1String("unlocked"))
            GTEST_SKIP() << "needs scripts/with-private-keyring --unlocked";
        StorageOnKeychain::SetUp();
    }
};

TEST_F(SecretService, ChangesArriveInCallOrder) {
    auto store = std::make_shared<KeychainSecretStore>();
    test::runTask(store->probe(), 10s);
    const QString key = QStringLiteral("order_test");
    // None of these calls is waited for, so the read below has to come after all four. Out of
    // order they would leave something else: nothing with the removal last, "two" with the third
    // call last.
    store->write(key, QStringLiteral("one"));
    store->remove(key);
    store->write(key, QStringLiteral("two"));
    store->write(key, QStringLiteral("three"));
    EXPECT_EQ(test::runTask(store->read(key), 10s), std::optional<QString>(QStringLiteral("three")));

    store->remove(key);
    // The removal has only been asked for so far. A second client has no part in this one's order
    // of calls, so the removal must be finished before that client reads.
    test::runTask(store->drain(), 10s);
    auto other = std::make_shared<KeychainSecretStore>(); // a separate client sees the same
    EXPECT_EQ(test::runTask(other->read(key), 10s), std::nullopt);
}

TEST_F(SecretService, TokensLiveInTheKeyringAndSurviveARestart) {
    test::LogCapture log;
    restart(folder);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.records().isEmpty()) << log.records().front().text.toStdString();
    // Rules out the in-memory fallback, with which the search of the files further down would find
    // nothing either.
    EXPECT_TRUE(dynamic_cast<KeychainSecretStore*>(StorageService::secretStore().get()));

    // Both tokens contain the word TOKEN, so one search covers them. The user id does not, and is
    // therefore outside that search.
    StorageService::saveToken(QStringLiteral("JWT login-TOKEN-4f1c"));
    StorageService::saveImToken(QStringLiteral("im-TOKEN-93ab"));
    StorageService::saveImUserId(QStringLiteral("agent-7"));
    // The files have to be written before they are searched, or a clear-text token still waiting
    // in memory would go unnoticed. A failed flush ends the test here.
    ASSERT_TRUE(StorageService::flush(10s));
    EXPECT_FALSE(anyFileContains(folder, "TOKEN"));

    restart(folder);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")),
              QStringLiteral("JWT login-TOKEN-4f1c"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("im-TOKEN-93ab"));
    EXPECT_EQ(StorageService::readString(QStringLiteral("im_user_id")), QStringLiteral("agent-7"));

    test::runTask(StorageService::clearAll());
    test::runTask(StorageService::secretStore()->drain(), 10s);
    restart(folder);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
    EXPECT_EQ(StorageService::imToken(), std::nullopt);
}

TEST_F(SecretService, TokensOfAnOlderFileMoveIntoTheKeyring) {
    // QFile does not create missing parent folders, and the fixture has only named this one.
    QDir().mkpath(folder);
    QFile old(folder + QLatin1Char('/') + QLatin1String(KeyValueStore::kFileName));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(R"({"auth_token":"OLD-TOKEN-1","im_auth_token":"OLD-TOKEN-2","im_user_id":"u"})");
    old.close();

    restart(folder);
    test::runTask(StorageService::secretStore()->drain(), 10s);
    EXPECT_FALSE(anyFileContains(folder, "OLD-TOKEN"));
    // The file no longer holds the tokens, so after this second start they can come only from the
    // credential store.
    restart(folder);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("OLD-TOKEN-1"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("OLD-TOKEN-2"));
    test::runTask(StorageService::clearAll());
    test::runTask(StorageService::secretStore()->drain(), 10s);
}

// A session bus without a secret service, or a keyring that is not unlocked.
class NoUsableSecretService : public StorageOnKeychain {
protected:
    void SetUp() override {
        if (keyringMode() != QLatin1String("none") && keyringMode() != QLatin1String("locked"))
            GTEST_SKIP() << "needs scripts/with-private-keyring --none or --locked";
        StorageOnKeychain::SetUp();
    }
};

TEST_F(NoUsableSecretService, TrialWriteFailsWithinItsTimeLimit) {
    auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("korva"), 2000ms);
    QElapsedTimer clock;
    clock.start();
    // The store's limit is 2000 ms, and the check below allows 500 ms on top. The 10 s given to
    // runTask lie far beyond both, so the error has to come from the store itself.
    EXPECT_THROW(test::runTask(store->probe(), 10s), SecretStoreError);
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST_F(NoUsableSecretService, TokensStayInMemoryForTheSessionOnly) {
    test::LogCapture log;
    restart(folder);
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_TRUE(log.records().front().text.startsWith(QStringLiteral("❌ StorageService: ")));
    EXPECT_TRUE(dynamic_cast<MemorySecretStore*>(StorageService::secretStore().get()));

    StorageService::saveToken(QStringLiteral("session-TOKEN-1"));
    StorageService::saveImToken(QStringLiteral("session-TOKEN-2"));
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("session-TOKEN-1"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("session-TOKEN-2"));
    ASSERT_TRUE(StorageService::box().flush());
    EXPECT_FALSE(anyFileContains(folder, "TOKEN")) << "never a clear-text fallback";
    EXPECT_EQ(log.records().size(), 1) << "logged once, not per write";

    restart(folder);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
}

// No Secret Service on the bus at all: memory only at once, without a trial write's wait.
TEST_F(NoUsableSecretService, NoProviderGivesUpAtOnce) {
    if (keyringMode() != QLatin1String("none"))
        GTEST_SKIP() << "needs scripts/with-private-keyring --none";
    // The limit of 3000 ms is six times the 500 ms allowed below, so a probe that waited for it
    // would fail the time check.
    auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("korva"), 3000ms);
    QElapsedTimer clock;
    clock.start();
    try {
        test::runTask(store->probe(), 10s);
        ADD_FAILURE() << "probe succeeded";
    } catch (const SecretStoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("no Secret Service"))) << e.what();
    }
    EXPECT_LT(clock.elapsed(), 500);
}

// A Secret Service that owns its name but answers nothing: given up on after the limit.
class SilentSecretService : public StorageOnKeychain {
protected:
    void SetUp() override {
        if (keyringMode() != QLatin1String("silent"))
            GTEST_SKIP() << "needs scripts/with-private-keyring --silent";
        StorageOnKeychain::SetUp();
    }
};

TEST_F(SilentSecretService, GivenUpOnAfterTheLimit) {
    auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("korva"), 800ms);
    QElapsedTimer clock;
    clock.start();
    try {
        test::runTask(store->probe(), 10s);
        ADD_FAILURE() << "probe succeeded";
    } catch (const SecretStoreError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("no answer within 800 ms")))
            << e.what();
    }
    EXPECT_GE(clock.elapsed(), 700); // the bus's timer is a coarse one
    EXPECT_LT(clock.elapsed(), 2000);

    test::LogCapture log;
    StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(folder));
    StorageService::setSecretStore(nullptr);
    clock.restart();
    test::runTask(StorageService::init(), 20s);
    EXPECT_TRUE(dynamic_cast<MemorySecretStore*>(StorageService::secretStore().get()));
    // Here init() makes the store with no limit from the test, so the bound is the default limit
    // plus 1500 ms for everything else.
    EXPECT_LT(clock.elapsed(), KeychainSecretStore::kDefaultJobLimit.count() + 1500);
    std::printf("[ figure ] store ready with a silent Secret Service after %lld ms\n",
                static_cast<long long>(clock.elapsed()));
}

// A Secret Service that answers but holds the store, as a keyring asking for its password
// does: the probe waits for the answer however long past the limit it comes.
class PromptingSecretService : public StorageOnKeychain {
protected:
    void SetUp() override {
        if (keyringMode() != QLatin1String("prompting"))
            GTEST_SKIP() << "needs scripts/with-private-keyring --prompting";
        StorageOnKeychain::SetUp();
    }
};

TEST_F(PromptingSecretService, WaitsForTheAnswerPastTheLimit) {
    auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("korva"), 300ms);
    QElapsedTimer clock;
    clock.start();
    try {
        test::runTask(store->probe(), 10s);
        ADD_FAILURE() << "the stand-in stores nothing";
    } catch (const SecretStoreError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QLatin1String("no answer"))) << e.what();
    }
    // The stand-in answers after 1.5 s, five times the limit.
    EXPECT_GE(clock.elapsed(), 1400);
}

namespace {
// Notes when the first window of the application is painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock)
        : _clock(clock) {
        // A filter on the application object sees the events of the main thread's objects before
        // their receivers do, so no window has to be known in advance.
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    std::optional<qint64> at;
    QString window;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Child widgets get paint events of their own; isWindow() lets only top-level ones count.
        if (!at && event->type() == QEvent::Paint && widget && widget->isWindow()) {
            at = _clock.elapsed();
            window = widget->objectName();
        }
        // Returning false passes the event on; true would keep the widget from painting.
        return false;
    }

private:
    const QElapsedTimer& _clock;
};
} // namespace

// The start-up through the real store step, whatever credential store the session has: the
// time to the first painted window (the start-up's own window or the one saying it waits).
TEST(StartUpWithCredentialStore, FirstFrameComesQuickly) {
    const QString mode = keyringMode();
    if (mode.isEmpty() || mode == QLatin1String("locked"))
        GTEST_SKIP() << "needs scripts/with-private-keyring";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(root.path()));
    StorageService::setSecretStore(nullptr);
    // The steps other than the store's and the root window's are empty, so the time measured is
    // that of the credential store and the windows.
    BootstrapSteps steps;
    steps.initAudio = [] {};
    steps.loadSqlite = [] {};
    steps.openStore = [] { return StorageService::init(); };
    steps.setupDependencies = [] {};
    steps.configureOverlay = [] {};
    steps.startRoot = [] {
        auto window = std::make_unique<RootWindow>(QList<RouteDefinition>{});
        window->show();
        return window;
    };
    QElapsedTimer clock;
    clock.start();
    // Installed before bootstrap() runs, because the notice window may be painted while the store
    // is still being waited for.
    FirstPaint paint(clock);
    const auto window = test::runTask(bootstrap(steps), 20s);
    ASSERT_NE(window, nullptr);
    // bootstrap() may end before the root window has been painted, so the wait goes on for up to 5
    // s more.
    ASSERT_TRUE(test::waitUntil([&] { return paint.at.has_value(); }, 5s));
    std::printf("[ figure ] %s: first frame after %lld ms (%s), start-up done after %lld ms\n",
                qPrintable(mode), static_cast<long long>(*paint.at),
                paint.window == QLatin1String("storeWaitNotice") ? "the waiting notice" : "the root window",
                static_cast<long long>(clock.elapsed()));
    // However the credential store behaves, something is on screen within half a second.
    EXPECT_LT(*paint.at, kStoreWaitNoticeDelay.count() + 200 * test::kSanitizerSlowdown);
    // This test has no fixture, so it puts the shared service back by hand.
    StorageService::setBoxForTesting(nullptr);
    StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
}
