#pragma once

#include <QString>

namespace korva {

// The application's data folder. Created on first use with owner-only access (0700).
class AppPaths {
public:
    static QString dataDir();
    // Moves every file of the application under root (tests use a temporary folder).
    static void setDataDirForTesting(const QString& root);
    // Creates a folder (and its parents) with owner-only access; false when it cannot.
    static bool ensurePrivateDir(const QString& path);
};

} // namespace korva
