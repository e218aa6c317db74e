/*
 * Resolves the data folder, with a test override winning over the platform's location, and creates
 * it again with owner-only permissions whenever the path is asked for.
 */
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace korva {

namespace {
QString& overrideRoot() {
    static QString root;
    return root;
}
} // namespace

QString AppPaths::dataDir() {
    QString dir = overrideRoot();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ensurePrivateDir(dir);
    return dir;
}

void AppPaths::setDataDirForTesting(const QString& root) {
    overrideRoot() = root;
}

bool AppPaths::ensurePrivateDir(const QString& path) {
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(path))
        return false;
    // mkpath also succeeds for a folder that already exists, so an older folder has its
    // permissions narrowed too.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace korva
