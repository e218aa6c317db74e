// The test programs leave nothing in the system temp folder: not after a test that writes
// through the default store, and not after a run that was killed (the next run removes it).
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

namespace {

QString testProgram(const char* name) {
    return QStringLiteral(KORVA_TEST_BINARY_DIR "/tests/") + QString::fromLatin1(name);
}

// What is in the folder, as one line.
std::string leftovers(const QString& temp) {
    return QDir(temp)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

// Runs one test of a test program with its own temp folder; its exit code.
int runOne(QProcess& proc, const QString& temp, const char* program, const char* filter) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(testProgram(program), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
    if (!proc.waitForFinished(60000))
        return -1;
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

} // namespace

TEST(TestFolders, NothingIsLeftInTheTempFolder) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());

    // The language switch stores the choice through the default store.
    QProcess writer;
    ASSERT_EQ(
        runOne(writer, temp.path(), "tests_app", "LanguageSwitchTest.InitialLocaleComesFromTheStoredChoice"),
        0)
        << writer.readAll().toStdString();
    EXPECT_EQ(leftovers(temp.path()), "");

    // A run killed in the middle of a test cannot clean up; the next one removes its folder.
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    killed.setProcessEnvironment(env);
    killed.start(testProgram("tests_app"),
                 {QStringLiteral("--gtest_filter=Bootstrap.WaitingStoreIsShownOnScreen"),
                  QStringLiteral("--gtest_repeat=100")});
    ASSERT_TRUE(killed.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (leftovers(temp.path()).empty() && clock.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_EQ(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << leftovers(temp.path());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_EQ(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "a killed run leaves its folder";

    QProcess next;
    ASSERT_EQ(runOne(next, temp.path(), "tests_core", "SafeCallTest.OverlayAndResult"), 0)
        << next.readAll().toStdString();
    EXPECT_EQ(leftovers(temp.path()), "");
}
