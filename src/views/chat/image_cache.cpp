/*
 * Fetches pictures by URL, decodes them off the GUI thread at the size and mode asked, and keeps
 * the results in a cache bounded by bytes. pixmap() drives it: it returns a ready picture, or
 * returns nothing and starts the missing step. startFetch() leads to onFetched(), which calls
 * decode() for each waiting variant, and changed(url) tells views to ask again. _fetching and
 * _decoding keep repeated asks from repeating work, while _failedUrls and _failed stop retries
 * until clearFailures(). Only the decoding itself runs on a worker; the caches and sets stay on
 * the object's own thread.
 */
#include "views/chat/image_cache.h"

#include "views/chat/media_url_policy.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

#include <cmath>

namespace korva {

namespace {

// Decodes at the size asked: the reader scales (and for crop, cuts) while decoding, so a
// huge file never becomes a huge picture. A picture whose header claims more than the limit
// is refused before decoding (some formats decode at full size first); the reader's own
// process-wide allocation limit catches what claims nothing.
QImage decodeScaled(QByteArray bytes, QSize target, ImageCache::Mode mode, int allocationLimitMb) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // Four bytes are counted per pixel, in 64 bits so that large header sizes cannot overflow.
    // With a limit of 64, 4096x4096 just passes and 4097x4096 is refused. The null image returned
    // marks the variant failed.
    if (source.isValid() &&
        qint64(source.width()) * source.height() * 4 > qint64(allocationLimitMb) * 1024 * 1024)
        return {};
    // The reader's size is the one before rotation, so for a quarter turn width and height would
    // be swapped against the target. Such pictures are decoded whole and scaled afterwards.
    if (source.isValid() && !source.isEmpty() &&
        !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        const double sx = double(target.width()) / source.width();
        const double sy = double(target.height()) / source.height();
        // Crop must cover the target and fit must stay inside it. For 800x400 into 100x100 the
        // ratios are 0.125 and 0.25: crop takes 0.25, giving 200x100 cut from x = 50, and fit
        // takes 0.125, giving 100x50.
        const double factor = mode == ImageCache::Mode::crop ? std::max(sx, sy) : std::min(sx, sy);
        if (factor < 1) {
            const QSize scaled(std::max(1, int(std::ceil(source.width() * factor))),
                               std::max(1, int(std::ceil(source.height() * factor))));
            reader.setScaledSize(scaled);
            if (mode == ImageCache::Mode::crop) {
                const QSize cut = target.boundedTo(scaled);
                reader.setScaledClipRect(QRect(
                    QPoint((scaled.width() - cut.width()) / 2, (scaled.height() - cut.height()) / 2), cut));
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Finishes what the reader did not do. Crop also enlarges a picture smaller than the target,
    // so its result has exactly the target size; fit only shrinks and leaves small pictures as
    // they are.
    if (mode == ImageCache::Mode::crop && image.size() != target) {
        image = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy(QRect(
            QPoint((image.width() - target.width()) / 2, (image.height() - target.height()) / 2), target));
    } else if (mode == ImageCache::Mode::fit &&
               (image.width() > target.width() || image.height() > target.height())) {
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

ImageCache::ImageCache(QObject* parent)
    : ImageCache(Options{}, parent) {}

ImageCache::ImageCache(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _nam(std::make_unique<QNetworkAccessManager>()) {
    _cache.setMaxCost(_options.maxCacheBytes);
    // Downloaded files are kept too, so another size of the same URL needs no new fetch. A file
    // above this bound is not kept, though the variants waiting for it are still decoded.
    _bytes.setMaxCost(std::min<qint64>(_options.maxDownloadBytes, 16LL * 1024 * 1024));
    _nam->setTransferTimeout(int(_options.transferTimeout.count()));
}

ImageCache::~ImageCache() = default;

ImageCache& ImageCache::instance() {
    static ImageCache* cache = [] {
        // The limit is the reader's, for the whole process.
        QImageReader::setAllocationLimit(Options{}.allocationLimitMb);
        return new ImageCache(); // lives with the process
    }();
    return *cache;
}

QString ImageCache::keyOf(const QString& url, QSize size, Mode mode) {
    // A 200x100 crop gives "200x100c|" followed by the URL. The URL is appended after the arg()
    // calls because a "%2" inside it could be taken for a place marker.
    return QStringLiteral("%1x%2%3|")
               .arg(size.width())
               .arg(size.height())
               .arg(mode == Mode::crop ? 'c' : 'f') +
           url;
}

ImageCache::Status ImageCache::status(const QString& url, QSize size, Mode mode) const {
    const QString key = keyOf(url, size, mode);
    if (_cache.contains(key))
        return Status::ready;
    if (_failed.contains(key) || _failedUrls.contains(url) || !MediaUrlPolicy::isAllowed(url))
        return Status::failed;
    // The fallback answer, also given for a picture nobody has asked for yet: status() starts
    // nothing, only pixmap() does.
    return Status::loading;
}

QPixmap ImageCache::pixmap(const QString& url, QSize size, Mode mode) {
    const QString key = keyOf(url, size, mode);
    // Returned by value, so the caller's picture survives eviction from the cache.
    if (QPixmap* found = _cache.object(key))
        return *found;
    if (size.isEmpty() || _failed.contains(key) || _failedUrls.contains(url) || _decoding.contains(key))
        return {};
    if (!MediaUrlPolicy::isAllowed(url)) {
        _failedUrls.insert(url);
        return {};
    }
    const Variant variant{size, mode};
    if (QByteArray* bytes = _bytes.object(url)) {
        decode(url, *bytes, variant);
        return {};
    }
    auto waiting = _fetching.find(url);
    if (waiting != _fetching.end()) {
        // A view may ask on each paint while the download runs, so a variant is listed only once.
        for (const Variant& v : *waiting)
            if (v.size == size && v.mode == mode)
                return {};
        waiting->append(variant);
        return {};
    }
    _fetching.insert(url, {variant});
    startFetch(url);
    return {};
}

void ImageCache::clearFailures() {
    // Nothing is fetched or signalled here; the next pixmap() call tries again.
    _failed.clear();
    _failedUrls.clear();
}

void ImageCache::startFetch(const QString& url) {
    ++_fetchesStarted;
    QNetworkRequest request(MediaUrlPolicy::toAllowedUrl(url));
    // Each hop is checked: a redirect may not leave http and https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = _nam->get(request);
    // Under this policy the reply waits at each redirect until redirectAllowed is emitted.
    // Aborting ends in finished, so a refused hop is recorded as a failure by onFetched().
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (MediaUrlPolicy::isAllowed(to))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    const qint64 limit = _options.maxDownloadBytes;
    // Testing the announced total as well stops an oversized file at the first progress report. An
    // unknown total is -1 and passes, which leaves the received count to catch it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { onFetched(url, reply); });
}

void ImageCache::onFetched(const QString& url, QNetworkReply* reply) {
    // Deleted later because this runs inside the reply's own finished signal.
    reply->deleteLater();
    const QList<Variant> variants = _fetching.take(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        // Recorded before changed() is emitted: a listener that calls pixmap() at once would
        // otherwise start the same fetch again.
        _failedUrls.insert(url);
        Q_EMIT changed(url);
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty() || bytes.size() > _options.maxDownloadBytes) {
        _failedUrls.insert(url);
        Q_EMIT changed(url);
        return;
    }
    _bytes.insert(url, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size()));
    // Uses the local bytes, since the insert above may have refused or evicted its copy. Views
    // hear of success from decode(), once per picture.
    for (const Variant& v : variants)
        decode(url, bytes, v);
}

void ImageCache::decode(const QString& url, const QByteArray& bytes, const Variant& variant) {
    const QString key = keyOf(url, variant.size, variant.mode);
    if (_decoding.contains(key))
        return;
    _decoding.insert(key);
    ++_decodesStarted;
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Runs back on the object's thread, where a QPixmap may be made. The key leaves _decoding
    // before changed() is emitted, so listeners see the final state. A failure here marks only
    // this size and mode, not the whole URL.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, url] {
        watcher->deleteLater();
        _decoding.remove(key);
        const QImage image = watcher->result();
        if (image.isNull()) {
            _failed.insert(key);
        } else {
            const qint64 cost = qint64(image.sizeInBytes());
            auto* picture = new QPixmap(QPixmap::fromImage(image));
            // A picture bigger than the whole cache would be decoded again on every paint.
            if (!_cache.insert(key, picture, std::max<qint64>(1, cost)))
                _failed.insert(key);
        }
        Q_EMIT changed(url);
    });
    const auto hook = _options.onDecode;
    const int limit = _options.allocationLimitMb;
    const Variant v = variant;
    // The worker gets copies of all it needs and touches no member of the cache; onDecode
    // therefore runs on the worker thread. The finished handler is connected before setFuture(),
    // so a quick decode cannot be missed.
    const auto work = [bytes, v, limit, hook] {
        if (hook)
            hook();
        return decodeScaled(bytes, v.size, v.mode, limit);
    };
    watcher->setFuture(QtConcurrent::run(work));
}

} // namespace korva
