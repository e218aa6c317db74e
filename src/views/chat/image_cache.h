#pragma once

// Pictures of the chat, loaded by URL for the painted bubbles, the quote thumbs and the image
// viewer. Whoever paints asks for a picture at a size; when it is not there yet the cache
// starts one fetch per URL (later askers join it), decodes off the UI thread at the size asked
// (never the full picture of a huge file) and says `changed(url)` when the picture or its
// failure is there, so the painter repaints. Decoded pictures sit in a bounded cache; a failure
// is remembered until clearFailures() (the next conversation load), so repaints never refetch.
// Only http and https URLs are fetched. UI thread only.

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace korva {

class ImageCache : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };
    // crop: scaled to cover the size and cut to it (bubbles, thumbs); fit: scaled down to lie
    // within the size, whole (the viewer).
    enum class Mode { crop, fit };

    struct Options {
        qint64 maxCacheBytes = 96LL * 1024 * 1024; // decoded pictures kept
        qint64 maxDownloadBytes = 40LL * 1024 * 1024;
        int allocationLimitMb = 128; // what one decoded picture may take at full size
        std::chrono::milliseconds transferTimeout{30000};
        // Runs on the decoding thread before each decode (tests check where decoding runs).
        std::function<void()> onDecode;
    };

    explicit ImageCache(QObject* parent = nullptr);
    explicit ImageCache(Options options, QObject* parent = nullptr);
    ~ImageCache() override;

    // The process-wide cache, created on first use.
    static ImageCache& instance();

    // The picture of url at size device pixels, or a null pixmap. Starts loading when needed;
    // an address that is not allowed fails at once.
    QPixmap pixmap(const QString& url, QSize size, Mode mode = Mode::crop);
    Status status(const QString& url, QSize size, Mode mode = Mode::crop) const;

    // Forgets remembered failures so the next ask loads again.
    void clearFailures();

    int fetchesStarted() const { return _fetchesStarted; }
    int decodesStarted() const { return _decodesStarted; }
    int decodesRunning() const { return int(_decoding.size()); }
    qint64 cachedBytes() const { return _cache.totalCost(); }
    int cachedPictures() const { return _cache.count(); }

Q_SIGNALS:
    void changed(const QString& url);

private:
    struct Fetch;
    struct Variant {
        QSize size;
        Mode mode;
    };
    static QString keyOf(const QString& url, QSize size, Mode mode);
    void startFetch(const QString& url);
    void onFetched(const QString& url, QNetworkReply* reply);
    void decode(const QString& url, const QByteArray& bytes, const Variant& variant);
    void fail(const QString& key, const QString& url);

    Options _options;
    std::unique_ptr<QNetworkAccessManager> _nam;
    QCache<QString, QPixmap> _cache;          // key -> decoded picture, cost in bytes
    QCache<QString, QByteArray> _bytes;       // url -> the file last fetched, for other sizes
    QHash<QString, QList<Variant>> _fetching; // url -> the variants waiting for its bytes
    QSet<QString> _decoding;                  // keys being decoded
    QSet<QString> _failed;                    // keys that failed to decode
    QSet<QString> _failedUrls;                // urls that failed to arrive
    int _fetchesStarted = 0;
    int _decodesStarted = 0;
};

} // namespace korva
