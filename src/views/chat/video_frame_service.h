#pragma once

// Still frames of the chat's videos, for the video bubbles and the quote thumbs. A frame costs
// one opening of the video over the network: a hidden media player reads the aspect ratio and
// the duration, seeks to 100 ms and keeps the first frame from there, scaled to at most 400
// wide and 400 / ratio high (300 without a ratio) and stored as PNG. Each URL is extracted at
// most once per process (later askers wait for the running one, a failure is final), and at
// most two extractions run at a time. Only http and https URLs are opened. UI thread only.

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <chrono>
#include <optional>

namespace korva {

class VideoFrameService : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };

    static constexpr int kMaxWidth = 400;
    static constexpr int kDefaultHeight = 300;
    static constexpr qint64 kFrameAtMs = 100;
    static constexpr int kMaxRunning = 2;

    struct Options {
        std::chrono::milliseconds timeLimit{20000}; // per extraction
    };

    explicit VideoFrameService(QObject* parent = nullptr);
    explicit VideoFrameService(Options options, QObject* parent = nullptr);
    ~VideoFrameService() override;

    static VideoFrameService& instance();

    // The most a frame may be high for a ratio: round(400 / ratio), else 300.
    static int maxHeightFor(std::optional<double> ratio);

    // Starts the extraction of url when none ran for it.
    void request(const QString& url);
    Status status(const QString& url) const;
    // The frame's PNG bytes once extracted (empty otherwise).
    QByteArray frameBytes(const QString& url) const;
    // The frame decoded for painting; null until ready.
    QPixmap frame(const QString& url);
    std::optional<double> aspectRatio(const QString& url) const;
    // The video's length in milliseconds, when the opening reported one.
    std::optional<qint64> duration(const QString& url) const;
    // The most the frame of url was allowed to be high.
    std::optional<int> requestedHeight(const QString& url) const;

    int extractionsStarted() const { return _started; }
    int running() const { return _running; }

Q_SIGNALS:
    void changed(const QString& url);

private:
    class Extraction;
    void pump();
    void finish(const QString& url, const QByteArray& png, std::optional<double> ratio,
                std::optional<qint64> duration, int height, const QString& error);

    Options _options;
    QHash<QString, std::optional<QByteArray>> _thumbnails; // a none is final
    QHash<QString, std::optional<double>> _ratios;
    QHash<QString, qint64> _durations;
    QHash<QString, int> _heights;
    QList<QString> _queue;
    QHash<QString, Extraction*> _pending;
    QCache<QString, QPixmap> _decoded;
    int _started = 0;
    int _running = 0;
    bool _waitingForBackend = false;
};

} // namespace korva
