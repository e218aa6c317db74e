#include "storage/storage_service.h"

#include "storage/key_value_store.h"
#include "storage/secret_store.h"

#include "support/log_capture.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>

using namespace korva;
using namespace std::chrono_literals;

namespace {

QByteArray storedBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesContaining(const QString& folder, const QByteArray& needle) {
    QStringList hits;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (storedBytes(path).contains(needle))
            hits << path;
    }
    return hits;
}

// A credential store that refuses everything, as a session bus without one does.
class UnavailableSecretStore : public SecretStore {
public:
    QCoro::Task<void> probe() override {
        throw SecretStoreError("no secret service");
        co_return;
    }
    QCoro::Task<std::optional<QString>> read(const QString&) override {
        throw SecretStoreError("no secret service");
        co_return std::nullopt;
    }
    void write(const QString&, const QString&) override { ++writes; }
    void remove(const QString&) override {}
    QCoro::Task<void> drain() override { co_return; }
    int writes = 0;
};

// A credential store that takes its time over changes, as D-Bus round trips do.
class SlowSecretStore : public MemorySecretStore {
public:
    explicit SlowSecretStore(std::chrono::milliseconds delay)
        : delay(delay) {}
    QCoro::Task<void> drain() override { co_await QCoro::sleepFor(delay); }
    std::chrono::milliseconds delay;
};

class StorageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.path() + QStringLiteral("/data");
        secrets = std::make_shared<MemorySecretStore>();
        StorageService::setSecretStore(secrets);
        restart();
    }
    void TearDown() override {
        StorageService::setMessageCacheClearer({});
        StorageService::setBadgeClearer({});
        StorageService::setBoxForTesting(nullptr);
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    }
    // What the next start of the application sees: the files and the credential store.
    void restart() {
        if (auto* old = current)
            old->flush();
        auto box = std::make_shared<KeyValueStore>(folder);
        current = box.get();
        StorageService::setBoxForTesting(box);
        test::runTask(StorageService::init());
    }
    KeyValueStore& box() { return StorageService::box(); }
    QString mainPath() const { return folder + QLatin1Char('/') + QLatin1String(KeyValueStore::kFileName); }
    QString backupPath() const {
        return folder + QLatin1Char('/') + QLatin1String(KeyValueStore::kBackupFileName);
    }

    QTemporaryDir root;
    QString folder;
    std::shared_ptr<MemorySecretStore> secrets;
    KeyValueStore* current = nullptr;
};

} // namespace

TEST_F(StorageServiceTest, TokensNeverReachTheFiles) {
    StorageService::saveToken(QStringLiteral("JWT login-SECRET-1"));
    StorageService::saveImToken(QStringLiteral("im-SECRET-2"));
    StorageService::saveImUserId(QStringLiteral("agent-9"));
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("JWT login-SECRET-1"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("im-SECRET-2"));
    EXPECT_EQ(secrets->values().value(QStringLiteral("auth_token")), QStringLiteral("JWT login-SECRET-1"));
    EXPECT_EQ(secrets->values().value(QStringLiteral("im_auth_token")), QStringLiteral("im-SECRET-2"));

    ASSERT_TRUE(box().flush());
    ASSERT_TRUE(storedBytes(mainPath()).contains("agent-9"));
    EXPECT_EQ(filesContaining(root.path(), "SECRET"), QStringList());

    restart();
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("JWT login-SECRET-1"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("im-SECRET-2"));

    StorageService::removeToken();
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
    EXPECT_FALSE(secrets->values().contains(QStringLiteral("auth_token")));
}

TEST_F(StorageServiceTest, FlushWaitsForTheSecretStoreWithinItsLimit) {
    StorageService::setSecretStore(std::make_shared<SlowSecretStore>(60ms));
    restart();
    StorageService::removeToken();
    box().write(QStringLiteral("im_user_id"), QStringLiteral("u"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(StorageService::flush(5s));
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_TRUE(storedBytes(mainPath()).contains("im_user_id"));

    // A store far slower than any bound on the flush: a flush that waited for it cannot pass.
    StorageService::setSecretStore(std::make_shared<SlowSecretStore>(3000ms));
    clock.restart();
    EXPECT_FALSE(StorageService::flush(100ms));
    EXPECT_LT(clock.elapsed(), 600 * test::kSanitizerSlowdown);
    EXPECT_TRUE(StorageService::flush(5s)); // and the store does finish later
}

// One rule for "a login token is stored": some character other than white space. The value
// itself stays as stored (the first route opens "/main" for an empty one).
TEST_F(StorageServiceTest, LoginTokenCountsWhenNotBlank) {
    struct Case {
        std::optional<QString> token;
        bool counts;
    };
    const Case cases[] = {{std::nullopt, false},
                          {QString(), false},
                          {QStringLiteral(" \t\n"), false},
                          {QString::fromUtf16(u"\u00a0\u3000"), false},
                          {QStringLiteral(" JWT x "), true}};
    for (const Case& c : cases) {
        if (c.token)
            StorageService::saveToken(*c.token);
        else
            StorageService::removeToken();
        SCOPED_TRACE(c.token.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(StorageService::hasLoginToken(), c.counts);
        EXPECT_EQ(StorageService::loginToken(), c.token);
    }
}

TEST_F(StorageServiceTest, EmptyTokenIsStoredAsGiven) {
    StorageService::saveToken(QString());
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QString());
    EXPECT_EQ(StorageService::_cacheScope(), std::nullopt);
}

TEST_F(StorageServiceTest, TokensOfAnOlderFileAreMovedOutOfIt) {
    current = nullptr;
    StorageService::setBoxForTesting(nullptr);
    QDir().mkpath(folder);
    for (const QString& path : {mainPath(), backupPath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"auth_token":"OLD-SECRET-A","im_auth_token":"OLD-SECRET-B","im_user_id":"u1"})");
    }
    // The credential store already has a newer login token: that one wins.
    secrets->write(QStringLiteral("auth_token"), QStringLiteral("newer"));

    restart();
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("newer"));
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("OLD-SECRET-B"));
    EXPECT_EQ(secrets->values().value(QStringLiteral("im_auth_token")), QStringLiteral("OLD-SECRET-B"));
    EXPECT_EQ(StorageService::readString(QStringLiteral("im_user_id")), QStringLiteral("u1"));
    EXPECT_FALSE(box().contains(QStringLiteral("auth_token")));
    EXPECT_EQ(filesContaining(root.path(), "OLD-SECRET"), QStringList())
        << "moved out at once, backup included";
}

TEST_F(StorageServiceTest, WithoutACredentialStoreTokensLastTheSessionOnly) {
    auto unavailable = std::make_shared<UnavailableSecretStore>();
    StorageService::setSecretStore(unavailable);
    test::LogCapture log;
    restart();
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_TRUE(log.records().front().text.startsWith(QStringLiteral("❌ StorageService: ")));
    ASSERT_TRUE(log.records().front().error);
    EXPECT_TRUE(log.records().front().error->contains(QLatin1String("no secret service")));

    StorageService::saveToken(QStringLiteral("SESSION-SECRET"));
    StorageService::saveImToken(QStringLiteral("SESSION-SECRET-IM"));
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("SESSION-SECRET"));
    EXPECT_EQ(unavailable->writes, 0);
    ASSERT_TRUE(box().flush());
    EXPECT_EQ(filesContaining(root.path(), "SESSION-SECRET"), QStringList());
    EXPECT_EQ(log.records().size(), 1);

    StorageService::setSecretStore(unavailable);
    restart();
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
}

TEST_F(StorageServiceTest, UnreadableStoreIsReportedAndLeavesAnEmptyUsableStore) {
    StorageService::saveToken(QStringLiteral("t"));
    box().write(QStringLiteral("im_user_id"), QStringLiteral("u"));
    ASSERT_TRUE(box().flush());
    current = nullptr;
    StorageService::setBoxForTesting(nullptr);
    for (const QString& path : {mainPath(), backupPath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{broken");
    }
    StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(folder));
    EXPECT_THROW(test::runTask(StorageService::init()), StorageOpenError);
    EXPECT_EQ(StorageService::readString(QStringLiteral("im_user_id")), std::nullopt);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), QStringLiteral("t"))
        << "the tokens do not depend on the file";
    StorageService::saveLocale(QStringLiteral("fr"), QStringLiteral("FR"));
    EXPECT_EQ(StorageService::locale(), QStringLiteral("fr_FR"));
}

// One stored raw value, one typed read, and what it must give ("throws" for a type error).
struct TypedCase {
    const char* name;
    const char* key;
    QJsonValue stored; // undefined: the key is absent
    std::function<QString()> read;
    QString expected;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

QString show(const std::optional<QString>& v) {
    return v ? QStringLiteral("=") + *v : QStringLiteral("none");
}

QString show(const QMap<QString, int>& map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return parts.join(QLatin1Char(','));
}

class TypedReads : public StorageServiceTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedReads, GiveTheValueOrFail) {
    const TypedCase& c = GetParam();
    if (!c.stored.isUndefined())
        box().write(QString::fromLatin1(c.key), c.stored);
    if (c.expected == QLatin1String("throws")) {
        EXPECT_THROW(c.read(), StorageTypeError);
    } else {
        EXPECT_EQ(c.read().toStdString(), c.expected.toStdString());
    }
}

namespace {
QJsonObject localeMap(QJsonValue language, QJsonValue country) {
    QJsonObject m;
    if (!language.isUndefined())
        m.insert(QStringLiteral("languageCode"), language);
    if (!country.isUndefined())
        m.insert(QStringLiteral("countryCode"), country);
    return m;
}
const auto readLocale = [] { return show(StorageService::locale()); };
const auto readAuto = [] {
    return StorageService::autoTranslate() ? QStringLiteral("true") : QStringLiteral("false");
};
const auto readTarget = [] { return show(StorageService::translateTarget()); };
const auto readUserId = [] { return show(StorageService::readString(QStringLiteral("im_user_id"))); };
const auto readUnread = [] { return show(StorageService::loadUnreadMap(QStringLiteral("p1"))); };
const auto increment = [] {
    StorageService::incrementUnreadCount(QStringLiteral("p1"), QStringLiteral("c1"));
    return show(StorageService::loadUnreadMap(QStringLiteral("p1")));
};
const QJsonValue absent(QJsonValue::Undefined);
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedReads,
    ::testing::Values(
        TypedCase{"locale_full", "app_locale", localeMap(QStringLiteral("zh"), QStringLiteral("CN")),
                  readLocale, QStringLiteral("=zh_CN")},
        TypedCase{"locale_empty_country", "app_locale", localeMap(QStringLiteral("en"), QString()),
                  readLocale, QStringLiteral("=en")},
        TypedCase{"locale_no_country", "app_locale", localeMap(QStringLiteral("fr"), absent), readLocale,
                  QStringLiteral("=fr")},
        TypedCase{"locale_empty_language", "app_locale", localeMap(QString(), QStringLiteral("CN")),
                  readLocale, QStringLiteral("none")},
        TypedCase{"locale_no_language", "app_locale", localeMap(absent, QStringLiteral("CN")), readLocale,
                  QStringLiteral("none")},
        TypedCase{"locale_absent", "app_locale", absent, readLocale, QStringLiteral("none")},
        TypedCase{"locale_text", "app_locale", QStringLiteral("zh_CN"), readLocale, QStringLiteral("throws")},
        TypedCase{"locale_numeric_language", "app_locale", localeMap(5, QString()), readLocale,
                  QStringLiteral("throws")},
        TypedCase{"auto_absent", "auto_translate", absent, readAuto, QStringLiteral("false")},
        TypedCase{"auto_true", "auto_translate", true, readAuto, QStringLiteral("true")},
        TypedCase{"auto_text", "auto_translate", QStringLiteral("true"), readAuto, QStringLiteral("throws")},
        TypedCase{"target_absent", "translate_target", absent, readTarget, QStringLiteral("none")},
        TypedCase{"target_text", "translate_target", QStringLiteral("en"), readTarget, QStringLiteral("=en")},
        TypedCase{"target_number", "translate_target", 3, readTarget, QStringLiteral("throws")},
        TypedCase{"user_id_number", "im_user_id", 12, readUserId, QStringLiteral("throws")},
        TypedCase{"user_id_null", "im_user_id", QJsonValue(), readUserId, QStringLiteral("none")},
        TypedCase{"unread_absent", "unread_p1", absent, readUnread, QString()},
        TypedCase{"unread_counts", "unread_p1",
                  QJsonObject{{QStringLiteral("a"), 2},
                              {QStringLiteral("b"), QJsonValue()},
                              {QStringLiteral("c"), 3.0}},
                  readUnread, QStringLiteral("a:2,b:0,c:3")},
        TypedCase{"unread_text_count", "unread_p1", QJsonObject{{QStringLiteral("a"), QStringLiteral("2")}},
                  readUnread, QStringLiteral("throws")},
        TypedCase{"unread_fraction", "unread_p1", QJsonObject{{QStringLiteral("a"), 1.5}}, readUnread,
                  QStringLiteral("throws")},
        TypedCase{"unread_not_a_map", "unread_p1", QJsonArray{1}, readUnread, QStringLiteral("throws")},
        TypedCase{"unread_negative", "unread_p1", QJsonObject{{QStringLiteral("a"), -4}}, readUnread,
                  QStringLiteral("a:0")},
        TypedCase{"increment_negative", "unread_p1", QJsonObject{{QStringLiteral("c1"), -4}}, increment,
                  QStringLiteral("c1:1")},
        TypedCase{"increment_bad_count", "unread_p1", QJsonObject{{QStringLiteral("c1"), true}}, increment,
                  QStringLiteral("throws")},
        TypedCase{"increment_keeps_others", "unread_p1", QJsonObject{{QStringLiteral("c0"), 4}}, increment,
                  QStringLiteral("c0:4,c1:1")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A batch of increments is one write under the reading rule; a bad count stops the whole
// batch before anything changes.
TEST_F(StorageServiceTest, UnreadIncrementsOfABatch) {
    box().write(
        QStringLiteral("unread_p1"),
        QJsonObject{{QStringLiteral("a"), 2}, {QStringLiteral("b"), -3}, {QStringLiteral("kept"), 4}});
    StorageService::addUnreadCounts(
        QStringLiteral("p1"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("n"), 1}});
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p1"))),
              QStringLiteral("a:3,b:2,kept:4,n:1"));

    const QJsonObject bad{{QStringLiteral("a"), 1}, {QStringLiteral("t"), QStringLiteral("2")}};
    box().write(QStringLiteral("unread_p1"), bad);
    EXPECT_THROW(StorageService::addUnreadCounts(QStringLiteral("p1"),
                                                 {{QStringLiteral("a"), 1}, {QStringLiteral("t"), 1}}),
                 StorageTypeError);
    EXPECT_EQ(box().read(QStringLiteral("unread_p1")), QJsonValue(bad));
    StorageService::addUnreadCounts(QStringLiteral("p1"), {});
    EXPECT_EQ(box().read(QStringLiteral("unread_p1")), QJsonValue(bad));
}

// A flush of unread counts writes the counts' own file, not the main file with every other
// value; the next start sees every count.
TEST_F(StorageServiceTest, UnreadCountFlushesLeaveTheMainFileAlone) {
    StorageService::saveToken(QStringLiteral("JWT t"));
    StorageService::addUnreadCounts(QStringLiteral("p1"), {{QStringLiteral("c1"), 1}});
    ASSERT_TRUE(box().flush());
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t mainBefore = inode(mainPath());
    for (int i = 0; i < 5; ++i) {
        StorageService::addUnreadCounts(QStringLiteral("p1"),
                                        {{QStringLiteral("c1"), 1}, {QStringLiteral("c%1").arg(i + 2), 2}});
        ASSERT_TRUE(box().flush());
    }
    EXPECT_EQ(inode(mainPath()), mainBefore) << "a flush of counts rewrote the main file";
    restart();
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p1"))),
              QStringLiteral("c1:6,c2:2,c3:2,c4:2,c5:2,c6:2"));
}

// The counts' file after a run of batches is byte for byte the compact JSON of the counts
// as the reading rule sums them (other counts kept as stored), whether the counts started in
// the main file, were written whole in between (a count cleared) or reach their limit.
TEST_F(StorageServiceTest, UnreadCountBatchesWriteTheirFileAsTheWholeMap) {
    const QString p1 = QStringLiteral("p1");
    const QString wide = QString::fromUtf8("会话 \"1\"");
    const int most = std::numeric_limits<int>::max();
    box().write(QStringLiteral("unread_p1"),
                QJsonObject{{QStringLiteral("a"), 2}, {QStringLiteral("b"), -3}});
    struct Step {
        std::function<void()> change;
        QJsonObject stored; // the counts' object afterwards
    };
    const std::vector<Step> steps{
        {[&] {
             StorageService::addUnreadCounts(p1, {{QStringLiteral("a"), 1}, {QStringLiteral("n"), 1}});
         },
         {{QStringLiteral("a"), 3}, {QStringLiteral("b"), -3}, {QStringLiteral("n"), 1}}},
        {[&] {
             StorageService::addUnreadCounts(p1, {{QStringLiteral("b"), 2}, {wide, 1}});
             StorageService::addUnreadCounts(p1, {{wide, 4}, {QStringLiteral("m"), most - 1}});
         },
         {{QStringLiteral("a"), 3},
          {QStringLiteral("b"), 2},
          {QStringLiteral("n"), 1},
          {wide, 5},
          {QStringLiteral("m"), most - 1}}},
        {[&] { StorageService::clearUnreadCount(p1, QStringLiteral("a")); },
         {{QStringLiteral("b"), 2}, {QStringLiteral("n"), 1}, {wide, 5}, {QStringLiteral("m"), most - 1}}},
        {[&] {
             StorageService::addUnreadCounts(p1, {{QStringLiteral("m"), 5}, {QStringLiteral("a"), 1}});
         },
         {{QStringLiteral("a"), 1},
          {QStringLiteral("b"), 2},
          {QStringLiteral("n"), 1},
          {wide, 5},
          {QStringLiteral("m"), most}}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i);
        steps[i].change();
        EXPECT_EQ(box().read(QStringLiteral("unread_p1")), QJsonValue(steps[i].stored));
        ASSERT_TRUE(box().flush());
        const auto stored = QJsonDocument::fromJson(storedBytes(mainPath())).object();
        EXPECT_FALSE(stored.contains(QStringLiteral("unread_p1"))) << "the counts stayed in the main file";
        const QString part = stored.value(QStringLiteral("korva.store.parts"))
                                 .toObject()
                                 .value(QStringLiteral("unread_p1"))
                                 .toString();
        ASSERT_FALSE(part.isEmpty());
        EXPECT_EQ(storedBytes(folder + QLatin1Char('/') + part),
                  QJsonDocument(steps[i].stored).toJson(QJsonDocument::Compact));
    }
    restart();
    EXPECT_EQ(box().read(QStringLiteral("unread_p1")), QJsonValue(steps.back().stored));
}

TEST_F(StorageServiceTest, UnreadCountsPerProject) {
    StorageService::incrementUnreadCount(QStringLiteral("p1"), QStringLiteral("c1"));
    StorageService::incrementUnreadCount(QStringLiteral("p1"), QStringLiteral("c1"));
    StorageService::incrementUnreadCount(QStringLiteral("p1"), QStringLiteral("c2"));
    StorageService::incrementUnreadCount(QStringLiteral("p2"), QStringLiteral("c1"));
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p1"))), QStringLiteral("c1:2,c2:1"));
    EXPECT_EQ(box().read(QStringLiteral("unread_p1")),
              QJsonValue(QJsonObject{{QStringLiteral("c1"), 2}, {QStringLiteral("c2"), 1}}));

    StorageService::clearUnreadCount(QStringLiteral("p1"), QStringLiteral("c1"));
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p1"))), QStringLiteral("c2:1"));

    // Clearing in a project without a map writes an empty map for it.
    StorageService::clearUnreadCount(QStringLiteral("p3"), QStringLiteral("c1"));
    EXPECT_EQ(box().read(QStringLiteral("unread_p3")), QJsonValue(QJsonObject()));

    StorageService::clearAllUnreadCount(QStringLiteral("p2"));
    EXPECT_FALSE(box().contains(QStringLiteral("unread_p2")));

    StorageService::saveUnreadMap(QStringLiteral("p4"), {{QStringLiteral("x"), 7}});
    restart();
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p1"))), QStringLiteral("c2:1"));
    EXPECT_EQ(show(StorageService::loadUnreadMap(QStringLiteral("p4"))), QStringLiteral("x:7"));
    EXPECT_EQ(StorageService::_unreadKey(QStringLiteral("abc")), QStringLiteral("unread_abc"));
}

struct ScopeCase {
    const char* name;
    QJsonValue userInfo; // undefined: absent
    std::optional<QString> token;
    QString expected; // "none", "format" / "type" for the error, else the scope
};

void PrintTo(const ScopeCase& c, std::ostream* os) {
    *os << c.name;
}

class CacheScope : public StorageServiceTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(CacheScope, FollowsUserThenToken) {
    const ScopeCase& c = GetParam();
    if (!c.userInfo.isUndefined())
        box().write(QStringLiteral("user_info"), c.userInfo);
    if (c.token)
        StorageService::saveToken(*c.token);
    if (c.expected == QLatin1String("format")) {
        EXPECT_THROW(StorageService::_cacheScope(), StorageFormatError);
    } else if (c.expected == QLatin1String("type")) {
        EXPECT_THROW(StorageService::_cacheScope(), StorageTypeError);
    } else {
        EXPECT_EQ(show(StorageService::_cacheScope()), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheScope,
    ::testing::Values(
        ScopeCase{"nothing", QJsonValue::Undefined, std::nullopt, QStringLiteral("none")},
        ScopeCase{"user_id", QStringLiteral(R"({"id":"u-17","name":"A"})"), QStringLiteral("abc"),
                  QStringLiteral("=u-17")},
        ScopeCase{"numeric_user_id", QStringLiteral(R"({"id":42})"), std::nullopt, QStringLiteral("=42")},
        // FNV-1a 64 of the UTF-8 bytes, in decimal.
        ScopeCase{"empty_id_uses_token", QStringLiteral(R"({"id":""})"), QStringLiteral("abc"),
                  QStringLiteral("=16654208175385433931")},
        ScopeCase{"no_id_uses_token", QStringLiteral(R"({"name":"x"})"), QString::fromUtf8("令牌-token"),
                  QStringLiteral("=12526276909107580136")},
        ScopeCase{"token_only", QJsonValue::Undefined, QStringLiteral("a"),
                  QStringLiteral("=12638187200555641996")},
        ScopeCase{"empty_token", QJsonValue::Undefined, QString(), QStringLiteral("none")},
        ScopeCase{"user_not_json", QStringLiteral("{oops"), QStringLiteral("abc"), QStringLiteral("format")},
        ScopeCase{"user_not_object", QStringLiteral("[1]"), QStringLiteral("abc"), QStringLiteral("type")},
        ScopeCase{"user_not_text", QJsonObject{{QStringLiteral("id"), QStringLiteral("u")}}, std::nullopt,
                  QStringLiteral("type")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(StorageServiceTest, TokenScopeIsTheSameAfterARestart) {
    StorageService::saveToken(QStringLiteral("JWT eyJhbGciOi.restart"));
    box().write(QStringLiteral("user_info"), QStringLiteral(R"({"id":""})"));
    const auto before = StorageService::_cacheScope();
    ASSERT_TRUE(before);
    restart();
    EXPECT_EQ(StorageService::_cacheScope(), before);
}

TEST_F(StorageServiceTest, JsonTextHelpersRoundTrip) {
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u1")},
                           {QStringLiteral("name"), QString::fromUtf8("张三")}};
    StorageService::writeJsonText(QStringLiteral("user_info"), QJsonDocument(user));
    EXPECT_TRUE(box().read(QStringLiteral("user_info"))->isString());
    EXPECT_EQ(StorageService::readJsonObject(QStringLiteral("user_info")), user);
    EXPECT_EQ(StorageService::readJsonObject(QStringLiteral("selected_project")), std::nullopt);
    StorageService::removeUserInfo();
    EXPECT_EQ(StorageService::readJsonObject(QStringLiteral("user_info")), std::nullopt);
}

TEST_F(StorageServiceTest, SettingsRoundTrip) {
    StorageService::saveLocale(QStringLiteral("zh"), QStringLiteral("TW"));
    StorageService::saveAutoTranslate(true);
    StorageService::saveTranslateTarget(QStringLiteral("es"));
    restart();
    EXPECT_EQ(StorageService::locale(), QStringLiteral("zh_TW"));
    EXPECT_EQ(box().read(QStringLiteral("app_locale")),
              QJsonValue(QJsonObject{{QStringLiteral("languageCode"), QStringLiteral("zh")},
                                     {QStringLiteral("countryCode"), QStringLiteral("TW")}}));
    EXPECT_TRUE(StorageService::autoTranslate());
    EXPECT_EQ(StorageService::translateTarget(), QStringLiteral("es"));
}

namespace {
// A whole signed-in session, each value carrying a marker to look for in the files.
void storeSession() {
    StorageService::saveToken(QStringLiteral("OLD-SESSION-token"));
    StorageService::saveImToken(QStringLiteral("OLD-SESSION-im"));
    StorageService::saveImUserId(QStringLiteral("OLD-SESSION-imuser"));
    auto& box = StorageService::box();
    box.write(QStringLiteral("user_info"), QStringLiteral(R"({"id":"OLD-SESSION-user"})"));
    box.write(QStringLiteral("selected_project"), QStringLiteral(R"({"id":"OLD-SESSION-project"})"));
    box.write(QStringLiteral("msg_status_cache"), QJsonObject{{QStringLiteral("OLD-SESSION-m"), 1}});
    box.write(QStringLiteral("conv_translate_targets"),
              QJsonObject{{QStringLiteral("OLD-SESSION-c"), QStringLiteral("en")}});
    StorageService::incrementUnreadCount(QStringLiteral("OLD-SESSION-p1"), QStringLiteral("c"));
    StorageService::incrementUnreadCount(QStringLiteral("p2"), QStringLiteral("OLD-SESSION-c"));
    box.write(QStringLiteral("cached_projects_u1"), QStringLiteral("[\"OLD-SESSION-projects\"]"));
    box.write(QStringLiteral("cached_convs_u1_p1_u1"), QStringLiteral("[\"OLD-SESSION-convs\"]"));
    StorageService::saveLocale(QStringLiteral("es"), QString());
    StorageService::saveAutoTranslate(true);
    StorageService::saveTranslateTarget(QStringLiteral("fr"));
    box.write(QStringLiteral("followup_legacy"), QStringLiteral("kept too"));
}
} // namespace

TEST_F(StorageServiceTest, ClearAllKeepsOnlyTheLanguageAndTranslationSettings) {
    storeSession();
    ASSERT_TRUE(box().flush());
    ASSERT_FALSE(filesContaining(folder, "OLD-SESSION").isEmpty());

    QStringList steps;
    StorageService::setMessageCacheClearer([&steps]() -> QCoro::Task<void> {
        steps << QStringLiteral("cache started");
        co_await QCoro::sleepFor(20ms);
        steps << QStringLiteral("cache done");
    });
    StorageService::setBadgeClearer([&steps] { steps << QStringLiteral("badge"); });
    test::runTask(StorageService::clearAll());

    EXPECT_EQ(steps, (QStringList{QStringLiteral("cache started"), QStringLiteral("cache done"),
                                  QStringLiteral("badge")}));
    EXPECT_EQ(box().keys(),
              (QStringList{QStringLiteral("app_locale"), QStringLiteral("auto_translate"),
                           QStringLiteral("followup_legacy"), QStringLiteral("translate_target")}));
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
    EXPECT_EQ(StorageService::imToken(), std::nullopt);
    EXPECT_TRUE(secrets->values().isEmpty());
    EXPECT_EQ(StorageService::locale(), QStringLiteral("es"));
    EXPECT_TRUE(StorageService::autoTranslate());
    EXPECT_EQ(StorageService::translateTarget(), QStringLiteral("fr"));

    ASSERT_TRUE(box().flush());
    EXPECT_EQ(filesContaining(root.path(), "OLD-SESSION"), QStringList()) << "main file and backup";
    restart();
    EXPECT_EQ(box().keys().size(), 4);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
}

TEST_F(StorageServiceTest, ClearAllCompletesWhenTheMessageCacheFails) {
    storeSession();
    int badge = 0;
    StorageService::setBadgeClearer([&badge] { ++badge; });
    StorageService::setMessageCacheClearer([]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("unable to open database file");
    });
    EXPECT_NO_THROW(test::runTask(StorageService::clearAll()));
    EXPECT_EQ(badge, 1);
    EXPECT_FALSE(box().contains(QStringLiteral("user_info")));

    // Failing before the first suspension, and with something that is not a std::exception.
    storeSession();
    StorageService::setMessageCacheClearer([]() -> QCoro::Task<void> { throw 42; });
    EXPECT_NO_THROW(test::runTask(StorageService::clearAll()));
    EXPECT_EQ(badge, 2);
    EXPECT_FALSE(box().contains(QStringLiteral("cached_projects_u1")));
}

TEST_F(StorageServiceTest, ClearAllWithoutHooks) {
    storeSession();
    EXPECT_NO_THROW(test::runTask(StorageService::clearAll()));
    EXPECT_EQ(box().keys().size(), 4);
}

TEST_F(StorageServiceTest, ResetBoxIsEmptyAndKeptInMemory) {
    box().write(QStringLiteral("k"), 1);
    StorageService::saveToken(QStringLiteral("t"));
    ASSERT_TRUE(box().flush());
    current = nullptr;
    StorageService::setBoxForTesting(nullptr);
    EXPECT_TRUE(StorageService::box().keys().isEmpty());
    EXPECT_FALSE(StorageService::box().persistent());
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
}

// The readers that never throw: a damaged value reads as none (or the default) and is logged
// once for its key, until another value is written there; a sound value reads as it is.
TEST_F(StorageServiceTest, QuietReadersGiveTheDefaultForADamagedValue) {
    struct Case {
        const char* name;
        const char* key;
        QJsonValue damaged;
        QJsonValue sound;
        std::function<QString()> read;
        QString soundRead;
    };
    const auto userRead = [] {
        const auto u = StorageService::userInfoOrNone();
        return u ? show(u->id) : QStringLiteral("none");
    };
    const auto projectRead = [] {
        const auto p = StorageService::selectedProjectOrNone();
        return p ? show(p->projectId()) : QStringLiteral("none");
    };
    const Case cases[] = {
        {"text", "im_user_id", 12, QStringLiteral("a-1"),
         [] { return show(StorageService::stringOrNone(QStringLiteral("im_user_id"))); },
         QStringLiteral("=a-1")},
        {"json object", "conv_translate_targets", QStringLiteral("{not json"),
         QStringLiteral("{\"c\":\"en\"}"),
         [] {
             const auto o = StorageService::jsonObjectOrNone(QStringLiteral("conv_translate_targets"));
             return o ? QString::fromUtf8(QJsonDocument(*o).toJson(QJsonDocument::Compact))
                      : QStringLiteral("none");
         },
         QStringLiteral("{\"c\":\"en\"}")},
        {"json object of another type", "other_json", QStringLiteral("[1]"), QStringLiteral("{}"),
         [] {
             return StorageService::jsonObjectOrNone(QStringLiteral("other_json")) ? QStringLiteral("some")
                                                                                   : QStringLiteral("none");
         },
         QStringLiteral("some")},
        {"user", "user_info", QStringLiteral("{\"id\":"), QStringLiteral("{\"id\":\"u7\"}"), userRead,
         QStringLiteral("=u7")},
        {"user not a text", "user_info", QJsonObject{{QStringLiteral("id"), 1}},
         QStringLiteral("{\"id\":\"u8\"}"), userRead, QStringLiteral("=u8")},
        {"project", "selected_project", QStringLiteral("7"),
         QStringLiteral("{\"id_project\":{\"id\":\"p3\"}}"), projectRead, QStringLiteral("=p3")},
        {"locale", "app_locale", QStringLiteral("zh_CN"),
         QJsonObject{{QStringLiteral("languageCode"), QStringLiteral("zh")}},
         [] { return show(StorageService::localeOrNone()); }, QStringLiteral("=zh")},
        {"auto translate", "auto_translate", QStringLiteral("true"), true,
         [] { return StorageService::autoTranslateOrOff() ? QStringLiteral("on") : QStringLiteral("none"); },
         QStringLiteral("on")},
        {"translate target", "translate_target", 3, QStringLiteral("en"),
         [] { return show(StorageService::translateTargetOrNone()); }, QStringLiteral("=en")},
        {"unread counts", "unread_p1", QJsonObject{{QStringLiteral("a"), QStringLiteral("2")}},
         QJsonObject{{QStringLiteral("a"), 2}},
         [] {
             const auto map = StorageService::unreadMapOrEmpty(QStringLiteral("p1"));
             return map.isEmpty() ? QStringLiteral("none") : show(map);
         },
         QStringLiteral("a:2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.key);
        StorageService::writeString(key, QString()); // a fresh value: the next fault is logged
        test::LogCapture log;
        box().write(key, c.damaged);
        QString first;
        EXPECT_NO_THROW(first = c.read());
        EXPECT_EQ(first, QStringLiteral("none"));
        EXPECT_NO_THROW(c.read());
        ASSERT_EQ(log.records().size(), 1);
        EXPECT_TRUE(log.records().first().text.contains(key));

        box().write(key, c.sound);
        EXPECT_EQ(c.read(), c.soundRead);
        // Damaged again after a sound value written through the service: logged again.
        StorageService::writeString(key, QStringLiteral("x"));
        box().write(key, c.damaged);
        EXPECT_EQ(c.read(), QStringLiteral("none"));
        EXPECT_EQ(log.records().size(), 2);
        box().remove(key);
    }
}
