// The real host program with a stand-in library in its data folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Installed {
    QTemporaryDir dir;
    QString program;
    QString record;
};

// korva and data/app.so (the stand-in, or nothing) in a folder of their own.
void install(Installed& at, bool withLibrary) {
    ASSERT_TRUE(at.dir.isValid());
    at.program = at.dir.filePath(QStringLiteral("korva"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVA_HOST_BINARY), at.program));
    ASSERT_TRUE(QDir(at.dir.path()).mkdir(QStringLiteral("data")));
    if (withLibrary) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KORVA_STUB_APP), at.dir.filePath(QStringLiteral("data/app.so"))));
    }
    at.record = at.dir.filePath(QStringLiteral("record.txt"));
}

struct HostRun {
    int exitCode = -1;
    QStringList record;
    QByteArray errors;
};

HostRun runProgram(const Installed& at, const QStringList& arguments, const QString& workingDir,
                   const QString& exitCode) {
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVA_STUB_RECORD"), at.record);
    env.insert(QStringLiteral("KORVA_STUB_EXIT"), exitCode);
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(workingDir);
    proc.start(at.program, arguments);
    HostRun result;
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        proc.waitForFinished(2000);
        return result;
    }
    result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -2;
    result.errors = proc.readAllStandardError();
    QFile file(at.record);
    if (file.open(QIODevice::ReadOnly))
        result.record = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

} // namespace

// From any working directory the program loads the library beside itself and hands over the
// window geometry, the arguments after its name (as data) and the plugins in their order.
TEST(HostProgram, HandsTheLibraryItsStartFromAnyWorkingDirectory) {
    Installed at;
    install(at, true);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const HostRun r = runProgram(at,
                                 {QStringLiteral("-platform"), QStringLiteral("h\u00e9llo"),
                                  QStringLiteral("\u4e2d\u6587"), QStringLiteral("two words"), QString()},
                                 elsewhere.path(), QStringLiteral("0"));
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList expected = {
        QStringLiteral("version 2"),
        QStringLiteral("window 10 10 1280 720"),
        QStringLiteral("arg [-platform]"),
        QStringLiteral("arg [h\u00e9llo]"),
        QStringLiteral("arg [\u4e2d\u6587]"),
        QStringLiteral("arg [two words]"),
        QStringLiteral("arg []"),
        QStringLiteral("placed 0"), // the toolkit places its window itself here
        QStringLiteral("plugin file_selector"),
        QStringLiteral("plugin firebase_core"),
        QStringLiteral("plugin video_thumbnail"),
        QStringLiteral("plugin audio_libraries"),
        QStringLiteral("plugin permissions"),
        QStringLiteral("plugin screen_information"),
        QStringLiteral("plugin video_player"),
        QStringLiteral("plugin window_manager"),
        QStringLiteral("theme-message 0"),
    };
    EXPECT_EQ(r.record, expected);
}

// The library's exit code is the program's; without the library it is 1, even when the working
// directory holds a data folder with a library in it.
TEST(HostProgram, ExitCodes) {
    Installed at;
    install(at, true);
    EXPECT_EQ(runProgram(at, {}, at.dir.path(), QStringLiteral("0")).exitCode, 0);
    EXPECT_EQ(runProgram(at, {}, at.dir.path(), QStringLiteral("1")).exitCode, 1);
    EXPECT_EQ(runProgram(at, {}, at.dir.path(), QStringLiteral("7")).exitCode, 7);

    Installed bare;
    install(bare, false);
    const HostRun missing = runProgram(bare, {}, at.dir.path(), QStringLiteral("0")); // cwd has data/app.so
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.record.isEmpty()) << "the working directory's library must not run";
    EXPECT_TRUE(missing.errors.contains("cannot load the application")) << missing.errors.toStdString();
}

// Bytes that are not UTF-8 reach the application as an empty text in their place.
TEST(HostProgram, BrokenUtf8ArgumentBecomesEmpty) {
    Installed at;
    install(at, true);
    // QProcess would re-encode a QString argument; the shell passes the raw byte.
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVA_STUB_RECORD"), at.record);
    proc.setProcessEnvironment(env);
    proc.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'ok\\377')\" fine"), at.program});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);
    QFile file(at.record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("arg []\narg [fine]"))) << text.toStdString();
}
