// Test main: a QApplication on the offscreen platform, with every application folder
// moved into a temporary directory so tests never touch the user's real data.
#include "services/storage/secret_store.h"
#include "services/storage/storage_service.h"
#include "utils/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/korva-tests-XXXXXX"));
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
    return RUN_ALL_TESTS();
}
