#pragma once

// How long a remote audio file plays, read from as few bytes of it as possible: the size from
// a HEAD request, then the whole file (small files) or its head and, for OGG, its tail, and the
// duration from the container's own header (M4A movie or media header, OGG granule position).
//
// Only http and https URLs are fetched. Every read stops at a fixed number of bytes whatever the
// server does with Range, and a probe gives up after its time limit. One probe runs per URL at a
// time (later callers wait for its result), and answers are kept for the life of the helper; a
// probe that failed on the way (network, status, size, time) is not kept, so a later call tries
// again. UI thread only.

#include "live/audio_container_parse.h"
#include "utils/wait_guard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korva {

class AudioDurationHelper : public QObject {
public:
    using TraceSink = std::function<void(const QString& line)>;

    // The fixed read caps.
    static constexpr qint64 kWholeFileLimit = 2 * 1024 * 1024; // fetched whole only below this
    static constexpr qint64 kHeadBytes = 64 * 1024;
    static constexpr qint64 kTailBytes = 8 * 1024;
    static constexpr qint64 kTailReadCap = 16 * 1024; // what a tail answer may carry at most
    static constexpr int kOggGranuleRate = audio_parse::kOggGranuleRate;
    // The box search gives up after this many boxes or this nesting.
    static constexpr int kBoxVisitBudget = audio_parse::kBoxVisitBudget;
    static constexpr int kBoxDepthLimit = audio_parse::kBoxDepthLimit;

    struct Options {
        std::chrono::milliseconds timeLimit{30000}; // per probe, all requests together
        TraceSink trace;                            // standard output when empty
        int cacheEntries = 4096;
    };

    AudioDurationHelper();
    explicit AudioDurationHelper(Options options, QObject* parent = nullptr);
    ~AudioDurationHelper() override;

    // The process-wide helper, created on first use.
    static AudioDurationHelper& instance();
    // The duration of the audio at url in milliseconds, or none; never fails.
    static QCoro::Task<std::optional<qint64>> getDuration(QString url);

    QCoro::Task<std::optional<qint64>> duration(QString url);

    // Probes started so far (joiners of a running probe and cached answers start none).
    int probesStarted() const { return _probesStarted; }

    // The container readers, on a byte buffer.
    static bool isM4a(QByteArrayView bytes);
    static std::optional<qint64> parseDuration(QByteArrayView bytes, const TraceSink& trace = {});
    static std::optional<qint64> parseM4aDuration(QByteArrayView bytes);
    // The position of the first movie box at or after start, or -1.
    static qint64 findBox(QByteArrayView bytes, qint64 start);
    static std::optional<qint64> readMvhdDuration(QByteArrayView bytes, qint64 position);
    static std::optional<qint64> parseOggDuration(QByteArrayView bytes, qint64 totalSize,
                                                  const TraceSink& trace = {});
    static std::optional<qint64> parseMp3Duration(QByteArrayView bytes);

    // The URL as trace lines show it: no query, no user or password.
    static QString redactedUrl(const QString& url);

private:
    struct Probe;
    struct Outcome {
        std::optional<qint64> duration;
        bool keep = false; // an answer worth keeping (the probe did not fail on the way)
    };

    // Both run without the helper: a probe outlives a helper deleted while it runs.
    static QCoro::Task<void> runProbe(AudioDurationHelper* self, WaitGuard alive,
                                      std::shared_ptr<Probe> probe);
    static QCoro::Task<Outcome> probeUrl(QString url, std::shared_ptr<QNetworkAccessManager> nam,
                                         std::chrono::milliseconds timeLimit, TraceSink trace);

    Options _options;
    std::shared_ptr<QNetworkAccessManager> _nam;
    QHash<QString, std::shared_ptr<Probe>> _running;
    QCache<QString, std::optional<qint64>> _answers;
    int _probesStarted = 0;
};

} // namespace korva
