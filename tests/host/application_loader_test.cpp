#include "host/application_loader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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
