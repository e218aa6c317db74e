#include "host/application_loader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korva::host;

TEST(ApplicationLoader, LibraryPathIsTheDataFolderBesideTheProgram) {
    EXPECT_EQ(libraryPathFor("/opt/korva"), "/opt/korva/data/app.so");
    EXPECT_EQ(libraryPathFor("/opt/korva/"), "/opt/korva/data/app.so");
}

// The loader never resolves a relative name, which dlopen would search for elsewhere.
TEST(ApplicationLoader, RefusesRelativeAndMissingLibraries) {
    EXPECT_EQ(loadApplication("data/app.so").entry, nullptr);
    const LoadResult missing = loadApplication("/nonexistent/data/app.so");
    EXPECT_EQ(missing.entry, nullptr);
    EXPECT_FALSE(missing.error.empty());
}

TEST(ApplicationLoader, ResolvesTheEntryPointOfTheBuiltLibrary) {
    const LoadResult loaded = loadApplication(KORVA_APP_LIBRARY);
    EXPECT_NE(loaded.entry, nullptr) << loaded.error;
}

// A program without its data folder ends at once with exit code 1, even when the
// working directory holds a data folder of its own.
TEST(ApplicationLoader, ProgramWithoutItsLibraryExitsWithOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("korva"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVA_HOST_BINARY), program));
    QProcess proc;
    proc.setWorkingDirectory(QFileInfo(QStringLiteral(KORVA_APP_LIBRARY)).absolutePath() +
                             QStringLiteral("/.."));
    proc.start(program, {});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 1);
}

// Toolkit options on the command line change nothing: "-platform" naming a plugin that does
// not exist would end the program at once if it reached Qt (as "-platformpluginpath" would
// load plugins from any folder).
TEST(ApplicationLoader, ArgumentsNeverReachTheToolkit) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no credential store to talk to
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(home.path());
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(QStringLiteral(KORVA_HOST_BINARY),
               {QStringLiteral("-platform"), QStringLiteral("doesnotexist"), QStringLiteral("-reverse"),
                QStringLiteral("-platformpluginpath"), home.path()});
    ASSERT_TRUE(proc.waitForStarted(5000));
    // The start-up reaches the store (it logs that no credential store answers) and the
    // program keeps running.
    QByteArray output;
    for (int i = 0; i < 100 && !output.contains("credential store") && proc.state() == QProcess::Running;
         ++i) {
        proc.waitForReadyRead(100);
        output += proc.readAll();
    }
    EXPECT_TRUE(output.contains("credential store")) << output.toStdString();
    EXPECT_FALSE(output.contains("doesnotexist")) << output.toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running) << output.toStdString();
    proc.kill();
    proc.waitForFinished(5000);
}
