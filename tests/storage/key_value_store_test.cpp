#include "storage/key_value_store.h"

#include "core/loading_indicator.h"
#include "l10n/app_translations.h"
#include "support/api_fakes.h"
#include "support/child_writer.h"
#include "support/ci.h"
#include "support/fault_rounds.h"
#include "support/log_capture.h"
#include "support/small_disk.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace korva;
using namespace std::chrono_literals;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

std::optional<QJsonObject> parsedObject(const QString& path) {
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(fileBytes(path), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.path() + QStringLiteral("/store");
    }
    std::unique_ptr<KeyValueStore> open() { return std::make_unique<KeyValueStore>(folder); }
    QString mainPath() const { return folder + QLatin1Char('/') + QLatin1String(KeyValueStore::kFileName); }
    QString backupPath() const {
        return folder + QLatin1Char('/') + QLatin1String(KeyValueStore::kBackupFileName);
    }
    QStringList partFiles() const {
        return QDir(folder).entryList({QStringLiteral("korva_store.part-*")}, QDir::Files | QDir::Hidden);
    }
    // A text as a stored file (the main file unless told) holds it, or as the part file it names holds it.
    QString storedText(const QString& key, const QString& file = {}) const {
        const auto stored = parsedObject(file.isEmpty() ? mainPath() : file);
        if (!stored)
            return {};
        if (stored->contains(key))
            return stored->value(key).toString();
        const QString part =
            stored->value(QStringLiteral("korva.store.parts")).toObject().value(key).toString();
        const auto doc = QJsonDocument::fromJson('[' + fileBytes(folder + QLatin1Char('/') + part) + ']');
        return doc.array().at(0).toString();
    }

    QTemporaryDir root;
    QString folder;
};

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Values whose text form is easy to get wrong by hand.
QJsonObject awkwardValues() {
    QString control;
    for (int c = 1; c < 0x20; ++c)
        control += QChar(c);
    return QJsonObject{
        {QStringLiteral("text"), QStringLiteral("quote \" backslash \\ slash / tab \t newline \n")},
        {QStringLiteral("control"), control},
        {QStringLiteral("unicode"), QString::fromUtf8("中文 é 😀 \u2028")},
        {QStringLiteral("json_text"), QStringLiteral("[{\"id\":\"a\\\"b\",\"n\":1}]")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("int"), 42},
        {QStringLiteral("negative"), -7},
        {QStringLiteral("large"), qint64(9007199254740991)},
        {QStringLiteral("fraction"), 0.1},
        {QStringLiteral("null"), QJsonValue()},
        {QStringLiteral("map"), QJsonObject{{QStringLiteral("c1"), 2}, {QStringLiteral("c\"2"), 0}}},
        {QStringLiteral("list"), QJsonArray{1, QStringLiteral("two"), QJsonObject{}}},
        {QString::fromUtf8("键 \"quoted\""), QStringLiteral("key needs escaping too")},
    };
}

} // namespace

TEST_F(KeyValueStoreTest, ValuesSurviveReopenExactly) {
    const QJsonObject values = awkwardValues();
    {
        auto store = open();
        for (auto it = values.begin(); it != values.end(); ++it)
            store->write(it.key(), it.value());
        ASSERT_TRUE(store->flush());
    }
    auto reopened = open();
    EXPECT_FALSE(reopened->openError());
    EXPECT_EQ(reopened->keys(), values.keys());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto read = reopened->read(it.key());
        ASSERT_TRUE(read) << it.key().toStdString();
        EXPECT_EQ(*read, it.value()) << it.key().toStdString();
    }
    // Both files are standard JSON with the same content.
    EXPECT_EQ(parsedObject(mainPath()), values);
    EXPECT_EQ(fileBytes(mainPath()), fileBytes(backupPath()));
}

// A text write costs the calling thread next to nothing whatever the text's size (the text
// is not copied there; the writer thread turns it into JSON), and what reaches the files is
// the same as for any other text.
TEST_F(KeyValueStoreTest, LargeTextWriteDoesNotCopyOnTheCallingThread) {
    QString big;
    while (big.size() < 2 * 1024 * 1024)
        big += QString::fromUtf8(R"({"id":"65f0c1d2e3a4","name":"客户 \"7\"","lastMessage":"Hello\n"},)");
    auto store = open();
    // Each write is timed beside a copy of its text in the same run (the floor a write that
    // copied could not go under), so a loaded machine slows both alike.
    std::vector<qint64> ns;
    std::vector<qint64> copyNs;
    for (int i = 0; i < 31; ++i) {
        const QString text = big + QString::number(i); // a new text each time
        QElapsedTimer t;
        t.start();
        const QString copy(text.constData(), text.size());
        copyNs.push_back(t.nsecsElapsed());
        ASSERT_EQ(copy.size(), text.size());
        t.restart();
        store->write(QStringLiteral("cached_convs"), text);
        ns.push_back(t.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    std::sort(ns.begin(), ns.end());
    std::sort(copyNs.begin(), copyNs.end());
    // Copying the 4 MB takes a few hundred microseconds; the median write is far below that.
    EXPECT_LT(ns[ns.size() / 2] * 2, copyNs[copyNs.size() / 2])
        << "median write " << ns[ns.size() / 2] << " ns, median copy " << copyNs[copyNs.size() / 2] << " ns";

    const QString last = big + QStringLiteral("30");
    EXPECT_EQ(store->read(QStringLiteral("cached_convs")), QJsonValue(last));
    const QJsonObject values = awkwardValues();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value().isString())
            store->write(it.key(), it.value().toString());
    ASSERT_TRUE(store->flush());
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->read(QStringLiteral("cached_convs")), QJsonValue(last));
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isString()) {
            EXPECT_EQ(reopened->read(it.key()), it.value()) << it.key().toStdString();
        }
    }
    EXPECT_EQ(storedText(QStringLiteral("cached_convs")), last);
}

// A long text lives in a part file of its own (with its copy), which the main file and the
// backup name: changes of the small values rewrite only those, a new long text gets a new part
// and the one it replaces goes, and a damaged part is read from its copy and written again.
TEST_F(KeyValueStoreTest, LongTextsKeepTheirPartFilesWhileSmallValuesChange) {
    const QString list = QString(40000, QLatin1Char('r')) + QString::fromUtf8("客户 \"7\"\n");
    const QString deferredList = QString(70000, QLatin1Char('d'));
    auto store = open();
    store->write(QStringLiteral("cached_convs"), list);
    store->write(QStringLiteral("cached_deferred"),
                 std::make_shared<const DeferredText>([deferredList] { return deferredList.toUtf8(); }));
    store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), 1}});
    ASSERT_TRUE(store->flush());
    const QStringList parts = partFiles();
    ASSERT_EQ(parts.size(), 4) << parts.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(fileBytes(mainPath()).size(), 1000) << "the long texts are not in the main file";
    EXPECT_EQ(fileBytes(mainPath()), fileBytes(backupPath()));
    EXPECT_EQ(storedText(QStringLiteral("cached_convs")), list);
    EXPECT_EQ(storedText(QStringLiteral("cached_deferred")), deferredList);
    std::map<QString, ino_t> inodes;
    for (const QString& name : parts)
        inodes[name] = inodeOf(folder + QLatin1Char('/') + name);

    for (int i = 2; i <= 4; ++i) {
        store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), i}});
        ASSERT_TRUE(store->flush());
    }
    EXPECT_EQ(partFiles(), parts);
    for (const QString& name : parts)
        EXPECT_EQ(inodeOf(folder + QLatin1Char('/') + name), inodes[name])
            << name.toStdString() << " rewritten";
    EXPECT_EQ(parsedObject(mainPath())->value(QStringLiteral("unread_p1")),
              QJsonValue(QJsonObject{{QStringLiteral("c1"), 4}}));

    // A new list: new part files, the old ones gone; reopened, every value is as written.
    const QString newer = list + QStringLiteral("newer");
    store->write(QStringLiteral("cached_convs"), newer);
    ASSERT_TRUE(store->flush());
    const QStringList replaced = partFiles();
    EXPECT_EQ(replaced.size(), 4);
    EXPECT_EQ(QSet<QString>(replaced.begin(), replaced.end())
                  .intersect(QSet<QString>(parts.begin(), parts.end()))
                  .size(),
              2)
        << "only the changed text's part is replaced";
    store.reset();
    {
        auto reopened = open();
        EXPECT_FALSE(reopened->openError());
        EXPECT_EQ(reopened->read(QStringLiteral("cached_convs")), QJsonValue(newer));
        EXPECT_EQ(reopened->read(QStringLiteral("cached_deferred")), QJsonValue(deferredList));
        EXPECT_EQ(reopened->read(QStringLiteral("unread_p1")),
                  QJsonValue(QJsonObject{{QStringLiteral("c1"), 4}}));
        EXPECT_EQ(reopened->keys(),
                  (QStringList{QStringLiteral("cached_convs"), QStringLiteral("cached_deferred"),
                               QStringLiteral("unread_p1")}));
    }

    // A damaged part: read from its copy, then written anew at the next rewrite.
    const QString convsPart = parsedObject(mainPath())
                                  ->value(QStringLiteral("korva.store.parts"))
                                  .toObject()
                                  .value(QStringLiteral("cached_convs"))
                                  .toString();
    ASSERT_TRUE(convsPart.startsWith(QStringLiteral("korva_store.part-")));
    putFile(folder + QLatin1Char('/') + convsPart, "\"trunc");
    {
        auto reopened = open();
        EXPECT_FALSE(reopened->openError());
        EXPECT_EQ(reopened->read(QStringLiteral("cached_convs")), QJsonValue(newer));
        ASSERT_TRUE(reopened->flush());
        EXPECT_FALSE(partFiles().contains(convsPart));
        EXPECT_EQ(storedText(QStringLiteral("cached_convs")), newer);
    }
    // Both copies lost: the main file is unreadable, and the backup names the same parts.
    const QString lostPart = parsedObject(mainPath())
                                 ->value(QStringLiteral("korva.store.parts"))
                                 .toObject()
                                 .value(QStringLiteral("cached_convs"))
                                 .toString();
    QFile::remove(folder + QLatin1Char('/') + lostPart);
    QFile::remove(folder + QLatin1Char('/') + lostPart + QStringLiteral(".bak"));
    auto broken = open();
    ASSERT_TRUE(broken->openError());
    EXPECT_TRUE(broken->openError()->contains(lostPart));

    // Removed, the long texts leave no file behind.
    broken->write(QStringLiteral("fresh"), true);
    ASSERT_TRUE(broken->flush());
    EXPECT_EQ(partFiles(), QStringList());
}

// A value written apart has a file of its own: changing only it rewrites that file in place
// (and its copy), never the main file; a change of another value keeps the file; reopened,
// the value is as last written; removed, its file goes with it.
TEST_F(KeyValueStoreTest, AValueApartRewritesOnlyItsOwnFile) {
    auto store = open();
    store->write(QStringLiteral("token"), QStringLiteral("t1"));
    store->writeApart(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), 1}});
    ASSERT_TRUE(store->flush());
    const auto index = parsedObject(mainPath())->value(QStringLiteral("korva.store.parts")).toObject();
    const QString part = index.value(QStringLiteral("unread_p1")).toString();
    ASSERT_TRUE(part.startsWith(QStringLiteral("korva_store.part-"))) << part.toStdString();
    const QString partPath = folder + QLatin1Char('/') + part;
    const ino_t mainInode = inodeOf(mainPath());
    const ino_t backupInode = inodeOf(backupPath());
    const auto partValue = [&](const QString& path) {
        return QJsonDocument::fromJson('[' + fileBytes(path) + ']').array().at(0);
    };

    for (int i = 2; i <= 4; ++i) {
        std::optional<QJsonValue> taken = store->takeApart(QStringLiteral("unread_p1"));
        ASSERT_TRUE(taken);
        QJsonObject counts = taken->toObject();
        counts.insert(QStringLiteral("c1"), i);
        store->writeApart(QStringLiteral("unread_p1"), counts);
        EXPECT_EQ(store->read(QStringLiteral("unread_p1")), QJsonValue(counts));
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(partValue(partPath), QJsonValue(counts));
        EXPECT_EQ(partValue(partPath + QStringLiteral(".bak")), QJsonValue(counts));
    }
    EXPECT_EQ(inodeOf(mainPath()), mainInode) << "the main file was rewritten";
    EXPECT_EQ(inodeOf(backupPath()), backupInode) << "the backup was rewritten";
    EXPECT_FALSE(store->takeApart(QStringLiteral("token"))) << "only a value apart is handed over";

    const ino_t partInode = inodeOf(partPath);
    store->write(QStringLiteral("token"), QStringLiteral("t2"));
    ASSERT_TRUE(store->flush());
    EXPECT_NE(inodeOf(mainPath()), mainInode);
    EXPECT_EQ(inodeOf(partPath), partInode) << "an unchanged value apart keeps its file";
    EXPECT_EQ(parsedObject(mainPath())->value(QStringLiteral("korva.store.parts")).toObject(), index);
    store.reset();

    auto reopened = open();
    EXPECT_FALSE(reopened->openError());
    EXPECT_EQ(reopened->read(QStringLiteral("unread_p1")),
              QJsonValue(QJsonObject{{QStringLiteral("c1"), 4}}));
    EXPECT_EQ(reopened->read(QStringLiteral("token")), QJsonValue(QStringLiteral("t2")));
    // Still apart after the reopen: a change again leaves the main file alone.
    const ino_t reopenedMain = inodeOf(mainPath());
    reopened->writeApart(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), 5}});
    ASSERT_TRUE(reopened->flush());
    EXPECT_EQ(inodeOf(mainPath()), reopenedMain);
    EXPECT_EQ(partValue(partPath), QJsonValue(QJsonObject{{QStringLiteral("c1"), 5}}));

    reopened->remove(QStringLiteral("unread_p1"));
    ASSERT_TRUE(reopened->flush());
    EXPECT_EQ(partFiles(), QStringList());
    EXPECT_FALSE(parsedObject(mainPath())->contains(QStringLiteral("korva.store.parts")));
}

// An object apart changed member by member reads as the changes made it at once, and its
// file holds what writing the whole object would have written (the same bytes), whether the
// changes reach the writer one hand-over at a time or many in one, across whole writes, a
// hand-over taken back and a failed rewrite; the main file stays; reopened, nothing is lost.
TEST_F(KeyValueStoreTest, AnObjectApartChangedByMembersIsStoredAsAWholeWriteWouldBe) {
    const QString key = QStringLiteral("unread_p1");
    auto store = open();
    store->write(QStringLiteral("token"), QStringLiteral("t1"));
    EXPECT_FALSE(store->writeApartMember(key, QStringLiteral("c1"), 1)) << "no object apart yet";
    EXPECT_FALSE(store->apartMember(key, QStringLiteral("c1")));
    store->writeApart(key, QJsonObject{{QStringLiteral("c0"), 3}});
    ASSERT_TRUE(store->flush());
    const ino_t mainInode = inodeOf(mainPath());
    // The file the main file names (a new one after a failed rewrite).
    const auto partPath = [&] {
        const auto stored = parsedObject(mainPath());
        const QString part =
            stored ? stored->value(QStringLiteral("korva.store.parts")).toObject().value(key).toString()
                   : QString();
        return part.isEmpty() ? QString() : folder + QLatin1Char('/') + part;
    };
    ASSERT_FALSE(partPath().isEmpty());
    bool failed = false;

    enum Op { set, whole, take, flush, failFlush };
    struct Step {
        Op op;
        QString member;
        QJsonValue value; // for set (undefined: removed) and whole
    };
    const QJsonObject wholeObject{{QStringLiteral("w"), 1}, {QStringLiteral("c2"), 9}};
    const std::vector<Step> steps{
        {set, QStringLiteral("c1"), 1},
        {flush, {}, {}},
        {set, QStringLiteral("c1"), 2}, // several in one hand-over
        {set, QString::fromUtf8("中文"), 4},
        {set, QString::fromUtf8("😀"), 5},
        {set, QStringLiteral("a \"q\" \\"), 6},
        {set, QStringLiteral("c0"), QJsonValue(QJsonValue::Undefined)},
        {flush, {}, {}},
        {set, QStringLiteral("big"), 1000000}, // written as Qt writes each
        {set, QStringLiteral("most"), qint64(9007199254740991)},
        {set, QStringLiteral("neg"), -7},
        {set, QStringLiteral("half"), 0.5},
        {set, QStringLiteral("text"), QStringLiteral("t \"x\"")},
        {set, QStringLiteral("control\b\f\x01"), 1},
        {set, QStringLiteral("none"), QJsonValue()},
        {flush, {}, {}},
        {set, QStringLiteral("c10"), 7},
        {whole, {}, wholeObject}, // the members start again from it
        {set, QStringLiteral("c3"), 1},
        {flush, {}, {}},
        {set, QStringLiteral("c3"), 2},
        {take, {}, {}}, // taken, changed and written back whole
        {set, QStringLiteral("c4"), 8},
        {failFlush, {}, {}},
        {set, QStringLiteral("c5"), 1},
        {flush, {}, {}},
    };
    QJsonObject expected{{QStringLiteral("c0"), 3}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i);
        switch (step.op) {
        case set:
            ASSERT_TRUE(store->writeApartMember(key, step.member, step.value));
            if (step.value.isUndefined())
                expected.remove(step.member);
            else
                expected.insert(step.member, step.value);
            break;
        case whole:
            store->writeApart(key, step.value);
            expected = step.value.toObject();
            break;
        case take: {
            QJsonObject taken = store->takeApart(key)->toObject();
            EXPECT_EQ(taken, expected);
            taken.insert(QStringLiteral("t"), 1);
            store->writeApart(key, taken);
            expected = taken;
            break;
        }
        case flush:
            ASSERT_TRUE(store->flush());
            EXPECT_EQ(fileBytes(partPath()), QJsonDocument(expected).toJson(QJsonDocument::Compact));
            EXPECT_EQ(fileBytes(partPath() + QStringLiteral(".bak")), fileBytes(partPath()));
            if (!failed) { // after a failure every file is redone
                EXPECT_EQ(inodeOf(mainPath()), mainInode) << "a change of members rewrote the main file";
            }
            break;
        case failFlush: {
            // A folder where the part file's temporary file must go blocks its rewrite.
            const QString blocker = partPath() + QStringLiteral(".tmp");
            ASSERT_TRUE(QDir().mkpath(blocker));
            EXPECT_FALSE(store->flush());
            ASSERT_TRUE(QDir().rmdir(blocker));
            failed = true;
            break;
        }
        }
        EXPECT_EQ(store->read(key), QJsonValue(expected));
        for (const QString& member : expected.keys())
            EXPECT_EQ(store->apartMember(key, member), expected.value(member)) << member.toStdString();
        EXPECT_EQ(store->apartMember(key, QStringLiteral("absent")), QJsonValue(QJsonValue::Undefined));
    }
    ASSERT_TRUE(failed);
    store.reset();

    auto reopened = open();
    EXPECT_FALSE(reopened->openError());
    EXPECT_EQ(reopened->read(key), QJsonValue(expected));
    EXPECT_EQ(reopened->read(QStringLiteral("token")), QJsonValue(QStringLiteral("t1")));
    ASSERT_TRUE(reopened->writeApartMember(key, QStringLiteral("c1"), 5));
    expected.insert(QStringLiteral("c1"), 5);
    ASSERT_TRUE(reopened->flush());
    EXPECT_EQ(fileBytes(partPath()), QJsonDocument(expected).toJson(QJsonDocument::Compact));

    // Removed, its file goes; a store that never touches the disk keeps members as well.
    reopened->remove(key);
    ASSERT_TRUE(reopened->flush());
    EXPECT_EQ(partFiles(), QStringList());
    EXPECT_FALSE(reopened->writeApartMember(key, QStringLiteral("c1"), 1));
    auto memory = KeyValueStore::inMemory();
    memory->writeApart(key, QJsonObject{});
    ASSERT_TRUE(memory->writeApartMember(key, QStringLiteral("c1"), 2));
    EXPECT_EQ(memory->read(key), QJsonValue(QJsonObject{{QStringLiteral("c1"), 2}}));
}

// A map the previous version kept in the main file loads as it was, and its first write
// apart moves it to a file of its own: nothing lost, the main file no longer holds it.
TEST_F(KeyValueStoreTest, AMapInTheMainFileMovesApartAtItsFirstWrite) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray before = R"({"token":"t1","unread_p1":{"a":2,"b":7}})";
    putFile(mainPath(), before);
    putFile(backupPath(), before);
    {
        auto store = open();
        ASSERT_FALSE(store->openError());
        EXPECT_FALSE(store->takeApart(QStringLiteral("unread_p1")));
        QJsonObject counts = store->read(QStringLiteral("unread_p1"))->toObject();
        EXPECT_EQ(counts, (QJsonObject{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 7}}));
        counts.insert(QStringLiteral("a"), 3);
        store->writeApart(QStringLiteral("unread_p1"), counts);
        ASSERT_TRUE(store->flush());
    }
    EXPECT_FALSE(parsedObject(mainPath())->contains(QStringLiteral("unread_p1")));
    EXPECT_EQ(partFiles().size(), 2); // the file and its copy
    auto reopened = open();
    EXPECT_EQ(reopened->read(QStringLiteral("unread_p1")),
              QJsonValue(QJsonObject{{QStringLiteral("a"), 3}, {QStringLiteral("b"), 7}}));
    EXPECT_EQ(reopened->read(QStringLiteral("token")), QJsonValue(QStringLiteral("t1")));
}

// A deferred text made as its JSON string counts by that string's size: control characters
// that take six bytes each send a short text to a part file, whose bytes and copy are the
// made string as it is; one just under the size stays in the main file.
TEST_F(KeyValueStoreTest, JsonFormTextsGoToPartFilesByTheirJsonSize) {
    const auto jsonText = [](const QByteArray& utf8) {
        return std::make_shared<const DeferredText>(
            [utf8] {
                QByteArray json = "\"";
                appendJsonStringContent(json, utf8);
                return json + '"';
            },
            DeferredText::Form::json);
    };
    const QByteArray controls(11000, '\x01');   // 11,000 bytes of UTF-8, 66,002 of JSON
    const QByteArray plain(64 * 1024 - 3, 'p'); // a JSON string one byte short
    const auto escaped = jsonText(controls);
    auto store = open();
    store->write(QStringLiteral("controls"), escaped);
    store->write(QStringLiteral("plain"), jsonText(plain));
    ASSERT_TRUE(store->flush());
    ASSERT_EQ(escaped->json().size(), 66002);
    const auto stored = parsedObject(mainPath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(QStringLiteral("plain")), QJsonValue(QString::fromLatin1(plain)));
    const QString part = stored->value(QStringLiteral("korva.store.parts"))
                             .toObject()
                             .value(QStringLiteral("controls"))
                             .toString();
    EXPECT_EQ(partFiles(), (QStringList{part, part + QStringLiteral(".bak")}));
    EXPECT_EQ(fileBytes(folder + QLatin1Char('/') + part), escaped->json());
    EXPECT_EQ(fileBytes(folder + QLatin1Char('/') + part + QStringLiteral(".bak")), escaped->json());
    store.reset();
    EXPECT_EQ(open()->read(QStringLiteral("controls")), QJsonValue(QString::fromLatin1(controls)));
}

// Part files neither stored file names (a rewrite cut short) go at open; the named ones stay.
TEST_F(KeyValueStoreTest, StrayPartFilesAreRemovedAtOpen) {
    {
        auto store = open();
        store->write(QStringLiteral("cached_convs"), QString(40000, QLatin1Char('x')));
        ASSERT_TRUE(store->flush());
    }
    const QStringList kept = partFiles();
    ASSERT_EQ(kept.size(), 2);
    for (const char* stray : {"korva_store.part-900", "korva_store.part-900.bak", "korva_store.part-901.tmp"})
        putFile(folder + QLatin1Char('/') + QLatin1String(stray), "\"OLD-SESSION\"");
    auto store = open();
    EXPECT_EQ(partFiles(), kept);
    EXPECT_EQ(store->read(QStringLiteral("cached_convs")), QJsonValue(QString(40000, QLatin1Char('x'))));
    // New parts are numbered past every file found, so none is written over.
    store->write(QStringLiteral("cached_convs"), QString(40000, QLatin1Char('y')));
    ASSERT_TRUE(store->flush());
    for (const QString& name : partFiles())
        EXPECT_GE(name.mid(17).section(QLatin1Char('.'), 0, 0).toInt(), 902) << name.toStdString();
}

// A deferred text is made once, by the writer or by a read that comes first, and is then what
// reads, the files and a reopen give, escaped like any other text; one made already as its JSON
// string (escaped piece by piece) gives files byte for byte those of the plain text.
TEST_F(KeyValueStoreTest, DeferredTextIsMadeOnceAndStoredLikeAText) {
    const QString text = QString::fromUtf8("客户 \"7\"\nback\\slash\t\x01 end\b\f");
    QByteArray plainFile;
    {
        auto store = open();
        store->write(QStringLiteral("deferred"), text);
        ASSERT_TRUE(store->flush());
        plainFile = fileBytes(mainPath());
    }
    ASSERT_TRUE(plainFile.contains("\\u0001")) << plainFile.toStdString();
    for (const auto form : {DeferredText::Form::utf8, DeferredText::Form::json}) {
        for (const bool readFirst : {true, false}) {
            SCOPED_TRACE(form == DeferredText::Form::json ? "made as JSON" : "made as UTF-8");
            SCOPED_TRACE(readFirst ? "read before the rewrite" : "made by the writer");
            ASSERT_TRUE(QDir(folder).removeRecursively());
            auto store = open();
            std::atomic<int> made{0};
            store->write(QStringLiteral("deferred"), std::make_shared<const DeferredText>(
                                                         [&made, text, form] {
                                                             ++made;
                                                             const QByteArray utf8 = text.toUtf8();
                                                             if (form == DeferredText::Form::utf8)
                                                                 return utf8;
                                                             QByteArray json = "\"";
                                                             for (qsizetype i = 0; i < utf8.size(); i += 5)
                                                                 appendJsonStringContent(json,
                                                                                         utf8.mid(i, 5));
                                                             return json + '"';
                                                         },
                                                         form));
            if (readFirst) {
                EXPECT_EQ(store->read(QStringLiteral("deferred")), QJsonValue(text));
            }
            ASSERT_TRUE(store->flush());
            EXPECT_EQ(store->read(QStringLiteral("deferred")), QJsonValue(text));
            EXPECT_EQ(made.load(), 1);
            EXPECT_EQ(fileBytes(mainPath()), plainFile);
            EXPECT_EQ(fileBytes(backupPath()), plainFile);
            store.reset();
            EXPECT_EQ(open()->read(QStringLiteral("deferred")), QJsonValue(text));
        }
    }
}

TEST_F(KeyValueStoreTest, ChangesAreVisibleAtOnceAndReachTheDiskShortlyAfter) {
    auto store = open();
    store->setWriteDelay(20ms);
    store->write(QStringLiteral("a"), 1);
    store->write(QStringLiteral("b"), QStringLiteral("x"));
    store->remove(QStringLiteral("b"));
    EXPECT_EQ(store->read(QStringLiteral("a")), QJsonValue(1));
    EXPECT_FALSE(store->read(QStringLiteral("b")));
    EXPECT_FALSE(store->contains(QStringLiteral("b")));
    EXPECT_EQ(store->rewriteCount(), 0);

    ASSERT_TRUE(test::waitUntil([&] { return store->rewriteCount() == 1; }, 3s));
    EXPECT_EQ(parsedObject(mainPath()), (QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(parsedObject(backupPath()), (QJsonObject{{QStringLiteral("a"), 1}}));
}

TEST_F(KeyValueStoreTest, BurstOfWritesMakesFewRewrites) {
    auto store = open();
    constexpr int kWrites = 5000;
    for (int i = 0; i < kWrites; ++i)
        store->write(QStringLiteral("k%1").arg(i % 50), i);
    ASSERT_TRUE(test::waitUntil([&] { return store->rewriteCount() >= 1; }, 3s));
    QTest::qWait(150); // room for any further rewrite to show up
    EXPECT_EQ(store->rewriteCount(), 1);

    // Spread over many event-loop turns: still coalesced, yet not held back until the end.
    store->setWriteDelay(30ms);
    const int before = store->rewriteCount();
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    while (clock.elapsed() < 300) {
        store->write(QStringLiteral("spread"), ++i);
        QTest::qWait(2);
    }
    ASSERT_TRUE(store->flush());
    const int spreadRewrites = store->rewriteCount() - before;
    EXPECT_GE(spreadRewrites, 3) << "a steady stream of writes must still reach the disk";
    EXPECT_LT(spreadRewrites, i / 4) << i << " writes";
    EXPECT_EQ(parsedObject(mainPath())->value(QStringLiteral("spread")), QJsonValue(i));
}

TEST_F(KeyValueStoreTest, PendingChangesAreWrittenWhenTheStoreCloses) {
    {
        auto store = open();
        store->setWriteDelay(1h);
        store->write(QStringLiteral("late"), QStringLiteral("kept"));
    }
    EXPECT_EQ(open()->read(QStringLiteral("late")), QJsonValue(QStringLiteral("kept")));
}

TEST_F(KeyValueStoreTest, RemovedValuesLeaveMainFileAndBackup) {
    auto store = open();
    store->write(QStringLiteral("user_info"), QStringLiteral("SESSION-MARKER"));
    store->write(QStringLiteral("app_locale"), QStringLiteral("kept"));
    ASSERT_TRUE(store->flush());
    ASSERT_TRUE(fileBytes(backupPath()).contains("SESSION-MARKER"));
    store->remove(QStringLiteral("user_info"));
    ASSERT_TRUE(store->flush());
    for (const QString& path : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(fileBytes(folder + QLatin1Char('/') + path).contains("SESSION-MARKER"))
            << path.toStdString();
    }
    EXPECT_TRUE(fileBytes(backupPath()).contains("kept"));
}

struct Damage {
    const char* name;
    std::function<void(const QString& path)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class DamagedMainFile : public KeyValueStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMainFile, FallsBackToTheBackupAndRepairsTheMainFile) {
    {
        auto store = open();
        store->write(QStringLiteral("selected_project"), QStringLiteral("p1"));
        store->write(QStringLiteral("unread_p1"), QJsonObject{{QStringLiteral("c1"), 3}});
        ASSERT_TRUE(store->flush());
    }
    GetParam().apply(mainPath());

    test::LogCapture log;
    auto store = open();
    EXPECT_FALSE(store->openError());
    EXPECT_EQ(store->read(QStringLiteral("selected_project")), QJsonValue(QStringLiteral("p1")));
    EXPECT_EQ(store->read(QStringLiteral("unread_p1")), QJsonValue(QJsonObject{{QStringLiteral("c1"), 3}}));
    EXPECT_EQ(log.contains(QStringLiteral("❌ KeyValueStore: 存储文件损坏，已从备份恢复")),
              std::string(GetParam().name) != "missing");
    for (const auto& record : log.records())
        EXPECT_STREQ(record.category, "korva.storage");
    ASSERT_TRUE(store->flush());
    EXPECT_TRUE(parsedObject(mainPath()));
    EXPECT_EQ(fileBytes(mainPath()), fileBytes(backupPath()));
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedMainFile,
                         ::testing::Values(Damage{"truncated",
                                                  [](const QString& p) {
                                                      const QByteArray b = fileBytes(p);
                                                      putFile(p, b.left(b.size() / 2));
                                                  }},
                                           Damage{"empty", [](const QString& p) { putFile(p, {}); }},
                                           Damage{"garbage",
                                                  [](const QString& p) {
                                                      static const char bytes[] = "\x00\xff{{not json";
                                                      putFile(p, QByteArray(bytes, sizeof bytes - 1));
                                                  }},
                                           Damage{"array", [](const QString& p) { putFile(p, "[1,2]"); }},
                                           Damage{"missing", [](const QString& p) { QFile::remove(p); }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(KeyValueStoreTest, BothFilesUnreadableGivesAnEmptyStoreAndAnError) {
    {
        auto store = open();
        store->write(QStringLiteral("k"), 1);
        ASSERT_TRUE(store->flush());
    }
    putFile(mainPath(), "{\"k\":");
    putFile(backupPath(), "garbage");
    auto store = open();
    ASSERT_TRUE(store->openError());
    EXPECT_TRUE(store->openError()->contains(QLatin1String(KeyValueStore::kFileName)));
    EXPECT_TRUE(store->keys().isEmpty());

    // Still usable: the next write replaces both files with good content.
    store->write(QStringLiteral("fresh"), true);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(parsedObject(mainPath()), (QJsonObject{{QStringLiteral("fresh"), true}}));
    EXPECT_FALSE(open()->openError());
}

TEST_F(KeyValueStoreTest, NothingStoredYetIsNoError) {
    auto store = open();
    EXPECT_FALSE(store->openError());
    EXPECT_TRUE(store->keys().isEmpty());
}

TEST_F(KeyValueStoreTest, FolderAndFilesAreOwnerOnly) {
    const mode_t oldMask = ::umask(0);
    {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::Permissions(0x7777));
        putFile(mainPath(), "{\"k\":1}");
        QFile::setPermissions(mainPath(), QFile::Permissions(0x6666));
        auto store = open();
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(mainPath()), 0600u) << "an older, wider file is narrowed at open";
        store->write(QStringLiteral("k"), 2);
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(modeOf(mainPath()), 0600u);
        EXPECT_EQ(modeOf(backupPath()), 0600u);
    }
    ::umask(oldMask);
}

TEST_F(KeyValueStoreTest, LeftoverTemporaryFilesAreRemovedAtOpen) {
    QDir().mkpath(folder);
    putFile(mainPath() + QStringLiteral(".tmp"), "{\"auth\":\"OLD-SESSION\"");
    putFile(backupPath() + QStringLiteral(".tmp"), "{\"auth\":\"OLD-SESSION\"");
    auto store = open();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(KeyValueStoreTest, FailedRewriteIsReportedAndRetried) {
    auto store = open();
    QSignalSpy failed(store.get(), &KeyValueStore::writeFailed);
    test::LogCapture log;
    // A folder where the temporary file must go blocks the rewrite, even for root.
    ASSERT_TRUE(QDir().mkpath(mainPath() + QStringLiteral(".tmp")));
    store->write(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(store->flush());
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 1; }, 2s));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ KeyValueStore: 写入存储文件失败")));
    EXPECT_FALSE(QFile::exists(mainPath()));

    ASSERT_TRUE(QDir().rmdir(mainPath() + QStringLiteral(".tmp")));
    EXPECT_TRUE(store->flush()) << "the failed content is written on the next flush";
    EXPECT_EQ(parsedObject(mainPath()), (QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}}));
}

TEST_F(KeyValueStoreTest, MemoryOnlyStoreWritesNoFile) {
    auto store = KeyValueStore::inMemory();
    store->write(QStringLiteral("k"), 1);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->read(QStringLiteral("k")), QJsonValue(1));
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(store->rewriteCount(), 0);
}

// Files are replaced whole: someone reading them at any moment of a stream of rewrites
// finds a complete store, never a truncated or half-written one.
TEST_F(KeyValueStoreTest, ReadersNeverSeeAPartlyWrittenFile) {
    auto store = open();
    store->setWriteDelay(0ms);
    store->write(QStringLiteral("seed"), 1);
    ASSERT_TRUE(store->flush());

    std::atomic<bool> stop{false};
    std::atomic<int> samples{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            for (const QString& path : {mainPath(), backupPath()}) {
                if (!parsedObject(path))
                    ++torn;
                ++samples;
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    while ((clock.elapsed() < 600 || store->rewriteCount() < 5) && clock.elapsed() < 8000) {
        ++n;
        store->write(QStringLiteral("big"), QString(1000000, QLatin1Char('A' + n % 26)));
        store->write(QStringLiteral("n"), n);
        QTest::qWait(1);
    }
    ASSERT_TRUE(store->flush());
    stop = true;
    reader.join();
    EXPECT_GE(store->rewriteCount(), 5);
    EXPECT_GE(samples.load(), 50);
    EXPECT_EQ(torn.load(), 0) << "of " << samples.load() << " reads";
}

// The fault cases: short here, 100 kills in the long form (./scripts/faults).
class KeyValueStoreFaultTest : public KeyValueStoreTest {};

// A full disk, with no room at all and with room for the main file but not its backup: what
// is on disk stays whole and readable, the failed flush says so, the agent is told once per run
// of failures, and once there is space again the next write goes through.
TEST_F(KeyValueStoreFaultTest, AFullDiskDamagesNothingAndTellsTheAgentOnce) {
    test::SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    auto overlay = std::make_shared<test::RecordingIndicator>();
    LoadingIndicator::setInstance(overlay);
    const std::shared_ptr<void> restore(nullptr, [](void*) { LoadingIndicator::setInstance(nullptr); });
    const QString notice = AppTranslations::tr(QStringLiteral("desktopLocalSaveFailed"));
    const QString good(200000, QLatin1Char('g'));
    const QString bigger(300000, QLatin1Char('n'));
    const struct {
        const char* name;
        qint64 leave; // free bytes left on the disk
        bool partReplaced;
    } cases[] = {
        {"no room", 0, false},
        // The long text's new part file fits; its copy does not.
        {"room for the new part file only", 350 * 1024, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->events.clear();
        folder = disk.path() + QStringLiteral("/store%1").arg(run++);
        auto store = open();
        store->setWriteDelay(0ms);
        store->write(QStringLiteral("value"), good);
        store->write(QStringLiteral("n"), QJsonValue(0));
        ASSERT_TRUE(store->flush());
        disk.fill(c.leave);

        test::LogCapture log;
        for (int n = 1; n <= 3; ++n) {
            store->write(QStringLiteral("value"), bigger);
            store->write(QStringLiteral("n"), n);
            EXPECT_FALSE(store->flush()) << "a write that did not reach the disk is not reported done";
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->toasts(), QStringList{notice}) << "one toast for the whole run";
        EXPECT_GE(log.records().size(), 3) << "every failure is logged";
        // The program goes on: memory holds the newest content.
        EXPECT_EQ(store->read(QStringLiteral("n")), QJsonValue(3));

        // Nothing on disk is damaged: each file is a whole store, the old one or a newer one.
        const auto main = parsedObject(mainPath());
        const auto backup = parsedObject(backupPath());
        ASSERT_TRUE(main);
        ASSERT_TRUE(backup);
        EXPECT_EQ(storedText(QStringLiteral("value"), backupPath()), good);
        EXPECT_EQ(storedText(QStringLiteral("value"), mainPath()), good);
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.filter(QStringLiteral(".tmp")), QStringList());
        // A new part file is written whole, before any stored file names it.
        EXPECT_EQ(files.filter(QStringLiteral("korva_store.part-")).size(), c.partReplaced ? 3 : 2)
            << files.join(QLatin1Char(' ')).toStdString();

        // Space again: the next write goes through, and a later failure is a new run.
        disk.release();
        store->write(QStringLiteral("n"), 4);
        EXPECT_TRUE(store->flush());
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->toasts().size(), 1);
        disk.fill(0);
        store->write(QStringLiteral("value"), QString(500000, QLatin1Char('x')));
        EXPECT_FALSE(store->flush());
        QCoreApplication::processEvents();
        EXPECT_EQ(overlay->toasts(), (QStringList{notice, notice}));
        disk.release();
        store->write(QStringLiteral("value"), bigger);
        ASSERT_TRUE(store->flush());
        store.reset();

        auto reopened = open();
        ASSERT_FALSE(reopened->openError());
        EXPECT_EQ(reopened->read(QStringLiteral("value")), QJsonValue(bigger));
        EXPECT_EQ(reopened->read(QStringLiteral("n")), QJsonValue(4));
        EXPECT_EQ(fileBytes(mainPath()), fileBytes(backupPath()));
    }
}

#ifdef KORVA_KV_CRASH_WRITER
// A writer killed at moments spread over a continuous stream of rewrites: every reopen finds
// everything flushed before (the last flushed burst or a later one), and never a torn file.
TEST_F(KeyValueStoreFaultTest, KilledMidBurstKeepsEverythingFlushedBefore) {
    const int rounds = test::faultRounds(6);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        test::ChildWriter child(QStringLiteral(KORVA_KV_CRASH_WRITER), {folder, QString::number(round)});
        // The flushed state, then the first rewrite of the burst (the second in all).
        ASSERT_TRUE(child.waitUntil([&] { return child.output().startsWith("ready\n"); }, 15s))
            << child.output().toStdString();
        const qint64 readyAt = child.elapsedMs();
        ASSERT_TRUE(child.waitUntil([&] { return child.last("rewrites") >= 2; }, 15s))
            << "the burst never reached the disk: " << child.output().toStdString();
        // The kill lands somewhere in the next rewrite: the pause is spread over as long as
        // the first one took, however fast the machine.
        const auto rewriteTime = std::chrono::milliseconds(std::max<qint64>(child.elapsedMs() - readyAt, 5));
        ASSERT_TRUE(child.killAfter(test::faultDelay(round, rewriteTime)));
        const int flushed = child.last("flushed"); // what it said it flushed before the kill

        EXPECT_TRUE(parsedObject(mainPath())) << "the main file is always a complete rewrite";
        auto store = open();
        ASSERT_FALSE(store->openError()) << store->openError()->toStdString();
        for (int r = 0; r <= round; ++r)
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ(store->read(QStringLiteral("before_%1_%2").arg(r).arg(i)),
                          QJsonValue(QStringLiteral("value %1 %2").arg(r).arg(i)));
        ASSERT_EQ(store->read(QStringLiteral("before_big")),
                  QJsonValue(QString(100000, QLatin1Char('a' + round % 26))));
        ASSERT_EQ(store->read(QStringLiteral("before_deferred")),
                  QJsonValue(QString(50000, QLatin1Char('a' + round % 26))));
        if (flushed > 0) {
            const auto burst = store->read(QStringLiteral("burst"));
            ASSERT_TRUE(burst);
            EXPECT_GE(burst->toInt(), flushed) << "a flushed burst was lost";
        }
        for (const QString& key :
             {QStringLiteral("burst_big_0"), QStringLiteral("burst_big_1"), QStringLiteral("burst_big_2"),
              QStringLiteral("burst_deferred"), QStringLiteral("burst_deferred_json")}) {
            const auto big = store->read(key);
            if (!big)
                continue;
            const QString text = big->toString();
            ASSERT_EQ(text.size(), 100000);
            EXPECT_EQ(text.count(text.front()), text.size()) << "a burst value was torn";
        }
    }
}
#endif
