// Test main: a QApplication on the offscreen platform, with every application folder
// moved into a temporary directory so tests never touch the user's real data.
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "utils/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <unistd.h>

namespace {

const QString kRootPrefix = QStringLiteral("korva-tests-");

// Folders of test programs that died before they could remove their own (killed, crashed).
// Each folder names its program's process id; a folder whose process is gone is removed.
void removeFoldersOfDeadRuns() {
    static const QRegularExpression name(QStringLiteral("^korva-tests-(\\d+)-"));
    const QDir temp(QDir::tempPath());
    for (const QString& entry :
         temp.entryList({kRootPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const pid_t pid = static_cast<pid_t>(match.captured(1).toLongLong());
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(temp.filePath(entry)).removeRecursively();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    removeFoldersOfDeadRuns();
    QTemporaryDir root(QDir::tempPath() + QLatin1Char('/') + kRootPrefix + QString::number(::getpid()) +
                       QStringLiteral("-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QString base = root.path();
    for (const char* sub : {"data", "config", "cache", "runtime"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(base + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    }

    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korva-tests"));
    std::setlocale(LC_NUMERIC, "C");
    korva::AppPaths::setDataDirForTesting(base + QStringLiteral("/data/korva"));
    // Tokens stay in this process: no test talks to the user's credential store.
    korva::StorageService::setSecretStore(std::make_shared<korva::MemorySecretStore>());
    const int result = RUN_ALL_TESTS();
    // The default store writes what is pending when it goes: let it go now, while the folder
    // is still there, not at static destruction after the folder was removed.
    korva::StorageService::setBoxForTesting(nullptr);
    return result;
}
