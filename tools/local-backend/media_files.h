#pragma once

#include <QString>

namespace korva::test {
class FakeMediaServer;
}

namespace korva::local {

// Makes the media the seeded messages point at (pictures, a voice note, a short video) in the
// folder given and serves them from the media server under /media/. Empty on success.
QString putMediaFiles(test::FakeMediaServer& server, const QString& dir);

} // namespace korva::local
