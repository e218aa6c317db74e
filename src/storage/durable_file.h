#pragma once

#include <QByteArray>
#include <QString>

#include <span>

namespace korva {

// Puts pieces, one after the other, in path's place whole or not at all: they go to
// path + ".tmp" (owner-only from its creation), reach the disk, and a rename replaces path.
// When a step fails the old file is left as it was, the temporary file is removed and error
// says what failed. The folder's entry is flushed by syncFolder, once for several files.
bool replaceFileDurably(const QString& path, std::span<const QByteArray> pieces, QString* error);

// Flushes folder's entries (the renames made in it) to the disk.
bool syncFolder(const QString& folder, QString* error);

} // namespace korva
