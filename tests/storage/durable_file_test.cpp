/*
 * Exercises replaceFileDurably on real files: a successful call leaves exactly the joined pieces,
 * a failed one leaves the previous bytes. The tests rely on the new content passing through a
 * sibling named path plus ".tmp", and put a link or a folder at that name to steer the outcome.
 * The failure cases share one helper that takes two callbacks, one causing the fault and one
 * removing it.
 */
#include "storage/durable_file.h"

#include "support/ci.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <unistd.h>

using namespace korva;

namespace {

// The marker keeps a missing or unopenable file from comparing equal to an empty one.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT returns from this helper only; the calling test records it and carries on.
void writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool replace(const QString& path, const std::vector<QByteArray>& pieces, QString* error) {
    return replaceFileDurably(path, pieces, error);
}

} // namespace

// The pieces, in order, are the file's whole content, owner-only, with no temporary left.
TEST(DurableFileTest, ThePiecesReplaceTheOldContentOwnerOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.json"));
    // Longer than the 9 bytes that replace it, so an overwrite without truncation would leave a
    // tail.
    writePlain(path, QByteArrayLiteral("{\"old\":\"a longer content than the new one\"}"));
    // Group and other may read the old file, so a replacement that copied its mode would fail the
    // permission check.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

    QString error;
    ASSERT_TRUE(
        replace(path, {QByteArrayLiteral("{\"new\":"), QByteArray(), QByteArrayLiteral("1}")}, &error))
        << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(bytesOf(path), QByteArrayLiteral("{\"new\":1}"));
    // Qt also reports what the current user may do, which depends on who runs the test, so those
    // bits are masked out.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    EXPECT_TRUE(syncFolder(dir.path(), &error)) << error.toStdString();

    // A new file, and an empty content.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    ASSERT_TRUE(replace(fresh, {}, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(QFileInfo(fresh).size(), 0);
}

// A link left where the temporary file goes is replaced, never written through.
TEST(DurableFileTest, ALeftOverLinkAtTheTemporaryNameIsNotFollowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.json"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    writePlain(elsewhere, QByteArrayLiteral("not ours"));
    ASSERT_TRUE(QFile::link(elsewhere, path + QStringLiteral(".tmp")));

    QString error;
    ASSERT_TRUE(replace(path, {QByteArrayLiteral("{}")}, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(path), QByteArrayLiteral("{}"));
    EXPECT_EQ(bytesOf(elsewhere), QByteArrayLiteral("not ours"));
    // Had the link itself been renamed into place, reading path could still give the right bytes
    // through it.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
}

namespace {

// The old file in folder, a write that breakIt makes fail (false with the reason, the old file
// whole, no temporary file left), then the same write once repair has removed the cause.
void expectAFailedWriteKeepsTheOldFile(const QString& folder, const std::function<void()>& breakIt,
                                       const std::function<void()>& repair) {
    const QString path = folder + QStringLiteral("/data.json");
    const QByteArray old = QByteArrayLiteral("{\"old\":true}");
    QString error;
    ASSERT_TRUE(replace(path, {old}, &error)) << error.toStdString();
    // The checks from here to repair are EXPECTs, so a failing one cannot skip the repair.
    breakIt();
    // More than a full disk's last page, so a short write cannot pass for a whole one.
    const QByteArray next(256 * 1024, 'x');
    EXPECT_FALSE(replace(path, {QByteArrayLiteral("["), next, QByteArrayLiteral("]")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytesOf(path), old);
    // Asks for a regular file because one fault puts a folder at this name, which is rightly still
    // there.
    EXPECT_FALSE(QFileInfo(path + QStringLiteral(".tmp")).isFile());
    repair();
    error.clear();
    ASSERT_TRUE(replace(path, {next}, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(path), next);
}

} // namespace

TEST(DurableFileTest, AFailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    {
        SCOPED_TRACE("a folder at the temporary file's name");
        const QString folder = dir.filePath(QStringLiteral("blocked"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The inner folder keeps the blocker from being removed by a plain rmdir, hence the
        // recursive repair.
        expectAFailedWriteKeepsTheOldFile(
            folder, [&] { QDir(folder).mkpath(QStringLiteral("data.json.tmp/inside")); },
            [&] { QDir(folder + QStringLiteral("/data.json.tmp")).removeRecursively(); });
    }
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const bool superuser = ::access(QFile::encodeName(readOnly).constData(), W_OK) == 0;
    // The helper's first write must still succeed here, so the folder is writable again before it
    // runs.
    QFile::setPermissions(readOnly, writable);
    // The superuser writes into a read-only folder all the same.
    if (!superuser) {
        SCOPED_TRACE("read-only folder");
        expectAFailedWriteKeepsTheOldFile(
            readOnly, [&] { QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner); },
            [&] { QFile::setPermissions(readOnly, writable); });
    }
}

TEST(DurableFileFaultTest, AFullDiskLeavesTheOldFileWhole) {
    test::SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    // With the disk filled, 262,146 bytes cannot fit; once released, the retry needs a quarter of
    // the 1 MiB.
    expectAFailedWriteKeepsTheOldFile(
        disk.path(), [&] { disk.fill(0); }, [&] { disk.release(); });
}
