#pragma once

#include <QString>

namespace korva {

// GStreamer reads its plugin registry in gst_init (and rebuilds it on a first start or after an
// update: seconds), which Qt Multimedia calls from the first media player it makes, on the UI
// thread. Calling it first on a worker leaves the player's call nothing to do. The library is
// the one Qt Multimedia's back end links, loaded by name; without it nothing happens.
class MediaBackendWarmUp {
public:
    // Starts the warm-up once on a pool thread; later calls do nothing.
    static void startInBackground(const QString& libraryName = QStringLiteral("libgstreamer-1.0.so.0"));
    // Whether a started warm-up is still running. gst_init holds its lock while the registry is
    // rebuilt, so a media player made meanwhile blocks its thread until the warm-up ends.
    static bool isRunning();
    // Waits up to timeoutMs for a started warm-up; true when it has ended (or none was started).
    static bool waitForFinished(int timeoutMs);
    // Whether the last warm-up initialised GStreamer, and why not when it did not.
    static bool succeeded();
    static QString lastError();
};

} // namespace korva
