#include "host/application_loader.h"

#include "support/ci.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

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

namespace {
// A run of the real program as a new user on a headless machine: its own home and XDG
// folders, no session bus (so no credential store), the offscreen platform.
void prepareSandbox(QProcess& proc, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(home);
    proc.setProcessChannelMode(QProcess::MergedChannels);
}

// Reads the program's output until it holds `text`, the program ends or ~10 s pass.
// Where the dynamic loader finds a library by that name, as the program's own dlopen does
// (empty when it finds none).
QString loadedPathOf(const char* name) {
    void* handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return {};
    link_map* map = nullptr;
    QString path;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = QFileInfo(QFile::decodeName(map->l_name)).canonicalFilePath();
    ::dlclose(handle);
    return path;
}

QByteArray readUntil(QProcess& proc, const QByteArray& text) {
    QByteArray output;
    for (int i = 0; i < 100 && !output.contains(text) && proc.state() == QProcess::Running; ++i) {
        proc.waitForReadyRead(100);
        output += proc.readAll();
    }
    return output + proc.readAll();
}
} // namespace

// Toolkit options on the command line change nothing: "-platform" naming a plugin that does
// not exist would end the program at once if it reached Qt (as "-platformpluginpath" would
// load plugins from any folder).
TEST(ApplicationLoader, ArgumentsNeverReachTheToolkit) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess proc;
    prepareSandbox(proc, home.path());
    proc.start(QStringLiteral(KORVA_HOST_BINARY),
               {QStringLiteral("-platform"), QStringLiteral("doesnotexist"), QStringLiteral("-reverse"),
                QStringLiteral("-platformpluginpath"), home.path()});
    ASSERT_TRUE(proc.waitForStarted(5000));
    // The start-up reaches the store (it logs that no credential store answers) and the
    // program keeps running.
    const QByteArray output = readUntil(proc, "credential store");
    EXPECT_TRUE(output.contains("credential store")) << output.toStdString();
    EXPECT_FALSE(output.contains("doesnotexist")) << output.toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running) << output.toStdString();
    proc.kill();
    proc.waitForFinished(5000);
}

// The real start-up without libmpv (hidden in a private mount namespace): the missing audio
// is logged once the window is up, and the program comes up all the same, without the "could not start" end.
TEST(ApplicationLoader, StartsWithoutLibmpv) {
    const QString libmpv = loadedPathOf("libmpv.so.2");
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0)
        KORVA_CANNOT_RUN("hiding libmpv in a private mount namespace needs root");
    if (libmpv.isEmpty())
        KORVA_CANNOT_RUN("the dynamic loader finds no libmpv.so.2 to hide");
    if (unshare.isEmpty())
        KORVA_CANNOT_RUN("unshare is not installed");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess proc;
    prepareSandbox(proc, home.path());
    // The bind mount lives only in the new namespace, and goes with it.
    proc.start(unshare, {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("mount --bind /dev/null \"$0\" && exec \"$1\""), libmpv,
                         QStringLiteral(KORVA_HOST_BINARY)});
    ASSERT_TRUE(proc.waitForStarted(5000));
    QByteArray output = readUntil(proc, "credential store");
    EXPECT_TRUE(output.contains("credential store")) << output.toStdString();
    // The audio library loads after the first frame, so its absence is logged after the store.
    if (!output.contains("audio backend unavailable"))
        output += readUntil(proc, "audio backend unavailable");
    EXPECT_TRUE(output.contains("audio backend unavailable")) << output.toStdString();
    // Past the store, the root window is the only step left; without one the program ends at once.
    proc.waitForFinished(1500);
    output += proc.readAll();
    EXPECT_EQ(proc.state(), QProcess::Running) << output.toStdString();
    EXPECT_FALSE(output.contains("App start failed")) << output.toStdString();
    EXPECT_FALSE(output.contains("uncaught")) << output.toStdString(); // start-up ended early
    proc.kill();
    proc.waitForFinished(5000);
    EXPECT_TRUE(QFileInfo(libmpv).size() > 0) << "the library outside the namespace is untouched";
}
