#include "live/audio_duration_helper.h"

#include "live/audio_container_parse.h"

#include "utils/async.h"
#include "utils/completion.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace korva {

namespace {

const QString kPrefix = QStringLiteral("[AudioDuration] ");

void emitTrace(const AudioDurationHelper::TraceSink& sink, const QString& text) {
    const QString line = kPrefix + text;
    if (sink) {
        sink(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fputs(utf8.constData(), stdout);
    std::fflush(stdout);
}

// ---- the HTTP client of the probe ----------------------------------------------------------------

enum class CapMode {
    keepHead,   // keep the first cap bytes, then stop the transfer: enough for a header
    refuseMore, // the whole answer or nothing: more than cap bytes fails
};

struct FetchSpec {
    bool head = false;
    QUrl url;
    QByteArray range;
    qint64 cap = 0;
    CapMode mode = CapMode::refuseMore;
    std::function<bool(int status)> accept;
};

struct FetchResult {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QByteArray contentLength;
    QString error;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const {
        if (r)
            r->deleteLater();
    }
};

struct ReadState {
    QByteArray body;
    bool full = false;     // keepHead: the cap is reached
    bool tooLarge = false; // refuseMore: more than the cap arrived or was announced
    bool timedOut = false;
};

void readCapped(QNetworkReply* reply, ReadState& st, const FetchSpec& spec) {
    if (st.full || st.tooLarge || !reply->isReadable())
        return;
    const qint64 room = spec.cap + 1 - st.body.size();
    st.body += reply->read(std::min(room, reply->bytesAvailable()));
    if (spec.mode == CapMode::keepHead && st.body.size() >= spec.cap) {
        st.body.truncate(spec.cap);
        st.full = true;
    } else if (st.body.size() > spec.cap) {
        st.tooLarge = true;
    }
    if (st.full || st.tooLarge)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QString networkErrorName(QNetworkReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return QStringLiteral("network error %1").arg(key ? QString::fromLatin1(key) : QString::number(error));
}

// Error texts are built here, never taken from Qt: its messages carry the whole URL.
QCoro::Task<FetchResult> fetch(QNetworkAccessManager& nam, FetchSpec spec, QDeadlineTimer deadline) {
    FetchResult out;
    if (deadline.hasExpired()) {
        out.error = QStringLiteral("time limit reached");
        co_return out;
    }
    QNetworkRequest request(spec.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(0);
    if (!spec.range.isEmpty())
        request.setRawHeader("Range", spec.range);

    std::unique_ptr<QNetworkReply, ReplyDeleter> holder(spec.head ? nam.head(request) : nam.get(request));
    QNetworkReply* reply = holder.get();
    reply->setReadBufferSize(std::max<qint64>(spec.cap + 1, 16 * 1024));
    auto st = std::make_shared<ReadState>();
    if (!spec.head) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reply, st, spec] { readCapped(reply, *st, spec); });
        if (spec.mode == CapMode::refuseMore) {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, st, spec] {
                bool known = false;
                const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
                if (known && announced > spec.cap && !st->tooLarge) {
                    st->tooLarge = true;
                    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                }
            });
        }
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, st] {
        st->timedOut = true;
        reply->abort();
    });
    limit.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
    limit.stop();
    if (!spec.head)
        readCapped(reply, *st, spec);

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (st->timedOut) {
        out.error = QStringLiteral("time limit reached");
    } else if (st->tooLarge) {
        out.error = QStringLiteral("answer larger than %1 bytes").arg(spec.cap);
    } else if (!statusAttr.isValid()) {
        out.error = networkErrorName(reply->error());
    } else if (!spec.accept(out.status)) {
        out.error = QStringLiteral("HTTP status %1").arg(out.status);
    } else if (reply->error() != QNetworkReply::NoError && !st->full) {
        out.error = networkErrorName(reply->error());
    } else {
        out.ok = true;
        out.body = std::move(st->body);
        out.contentLength = reply->rawHeader("Content-Length");
    }
    co_return out;
}

bool acceptSuccess(int status) {
    return status >= 200 && status <= 299;
}
bool acceptBelow400(int status) {
    return status < 400;
}

// A GET of at most `cap` bytes of `url` (a range of it when given) that takes any status below 400.
FetchSpec getSpec(const QUrl& url, qint64 cap, QByteArray range = {}, CapMode mode = CapMode::refuseMore) {
    FetchSpec spec;
    spec.url = url;
    spec.range = std::move(range);
    spec.cap = cap;
    spec.mode = mode;
    spec.accept = acceptBelow400;
    return spec;
}

bool supportedUrl(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

struct AudioDurationHelper::Probe {
    QString url;
    std::shared_ptr<QNetworkAccessManager> nam;
    std::chrono::milliseconds timeLimit{0};
    TraceSink trace;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<qint64> result;
};

AudioDurationHelper::AudioDurationHelper()
    : AudioDurationHelper(Options{}) {}

AudioDurationHelper::AudioDurationHelper(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    // Deleted later: the last probe may let go of it from inside one of its replies' signals.
    , _nam(new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); })
    , _answers(std::max(1, _options.cacheEntries)) {}

AudioDurationHelper::~AudioDurationHelper() = default;

AudioDurationHelper& AudioDurationHelper::instance() {
    static QPointer<AudioDurationHelper> shared;
    if (!shared)
        shared = new AudioDurationHelper(Options{}, QCoreApplication::instance());
    return *shared;
}

QCoro::Task<std::optional<qint64>> AudioDurationHelper::getDuration(QString url) {
    auto task = instance().duration(std::move(url));
    co_return co_await std::move(task);
}

QString AudioDurationHelper::redactedUrl(const QString& url) {
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

QCoro::Task<std::optional<qint64>> AudioDurationHelper::duration(QString url) {
    emitTrace(_options.trace, QStringLiteral("getDuration called, url: ") + redactedUrl(url));
    if (!supportedUrl(QUrl(url))) {
        emitTrace(
            _options.trace,
            QStringLiteral("异常: unsupported URL (only http and https are fetched)\n    at getDuration"));
        co_return std::nullopt;
    }
    if (const auto* known = _answers.object(url))
        co_return *known;
    std::shared_ptr<Probe> probe = _running.value(url);
    if (!probe) {
        probe = std::make_shared<Probe>();
        probe->url = url;
        probe->nam = _nam;
        probe->timeLimit = _options.timeLimit;
        probe->trace = _options.trace;
        _running.insert(url, probe);
        ++_probesStarted;
        spawn(runProbe(this, WaitGuard::of(this), probe));
    }
    const auto done = probe->done;
    auto waiting = Completion::waitOn(done);
    co_await std::move(waiting);
    co_return probe->result;
}

QCoro::Task<void> AudioDurationHelper::runProbe(AudioDurationHelper* self, WaitGuard alive,
                                                std::shared_ptr<Probe> probe) {
    Outcome outcome;
    try {
        auto task = probeUrl(probe->url, probe->nam, probe->timeLimit, probe->trace);
        outcome = co_await std::move(task);
    } catch (const std::exception& e) {
        emitTrace(probe->trace,
                  QStringLiteral("异常: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n    at probe"));
    }
    probe->result = outcome.duration;
    if (alive) {
        if (self->_running.value(probe->url) == probe)
            self->_running.remove(probe->url);
        if (outcome.keep)
            self->_answers.insert(probe->url, new std::optional<qint64>(outcome.duration));
    }
    probe->done->finish();
}

QCoro::Task<AudioDurationHelper::Outcome>
AudioDurationHelper::probeUrl(QString url, std::shared_ptr<QNetworkAccessManager> nam,
                              std::chrono::milliseconds timeLimit, TraceSink trace) {
    const QDeadlineTimer deadline(timeLimit);
    const QUrl target(url);
    auto failed = [&trace](const FetchResult& r, const char* where) {
        emitTrace(trace,
                  QStringLiteral("异常: ") + r.error + QStringLiteral("\n    at ") + QLatin1String(where));
        return Outcome{};
    };
    auto answered = [](std::optional<qint64> duration) { return Outcome{duration, true}; };

    std::optional<qint64> size;
    {
        FetchSpec spec;
        spec.head = true;
        spec.url = target;
        spec.accept = acceptSuccess;
        auto task = fetch(*nam, spec, deadline);
        const FetchResult head = co_await std::move(task);
        if (head.ok) {
            bool number = false;
            const qint64 n = head.contentLength.trimmed().toLongLong(&number);
            if (number && n >= 0)
                size = n;
            emitTrace(trace, QStringLiteral("Content-Length: ") +
                                 (size ? QString::number(*size) : QStringLiteral("null")));
        }
    }

    if (size && *size < kWholeFileLimit) {
        emitTrace(trace, QStringLiteral("下载完整文件 (%1 bytes)").arg(*size));
        auto task = fetch(*nam, getSpec(target, kWholeFileLimit), deadline);
        const FetchResult whole = co_await std::move(task);
        if (!whole.ok)
            co_return failed(whole, "GET whole file");
        if (whole.body.isEmpty())
            co_return answered(std::nullopt);
        co_return answered(parseDuration(whole.body, trace));
    }

    emitTrace(trace, QStringLiteral("发起 HTTP Range 请求 (头部)..."));
    auto headTask =
        fetch(*nam,
              getSpec(target, kHeadBytes, QByteArrayLiteral("bytes=0-") + QByteArray::number(kHeadBytes - 1),
                      CapMode::keepHead),
              deadline);
    const FetchResult first = co_await std::move(headTask);
    if (!first.ok)
        co_return failed(first, "GET head range");
    const QByteArray& bytes = first.body;
    if (bytes.isEmpty())
        co_return answered(std::nullopt);
    emitTrace(trace, QStringLiteral("文件头: ") +
                         QString::fromLatin1(bytes.first(std::min<qsizetype>(12, bytes.size())).toHex(' ')));
    if (isM4a(bytes))
        co_return answered(parseM4aDuration(bytes));
    if (bytes.size() < 4 || !bytes.startsWith("OggS"))
        co_return answered(parseMp3Duration(bytes));

    if (size) {
        emitTrace(trace, QStringLiteral("OGG 格式，下载尾部获取时长"));
        const qint64 start = *size > kTailBytes ? *size - kTailBytes : 0;
        auto task = fetch(*nam,
                          getSpec(target, kTailReadCap,
                                  "bytes=" + QByteArray::number(start) + '-' + QByteArray::number(*size)),
                          deadline);
        const FetchResult tail = co_await std::move(task);
        if (!tail.ok)
            co_return failed(tail, "GET tail range");
        emitTrace(trace, QStringLiteral("OGG 尾部数据大小: %1").arg(tail.body.size()));
        co_return answered(parseOggDuration(tail.body, *size, trace));
    }
    emitTrace(trace, QStringLiteral("无 Content-Length，下载完整文件"));
    auto task = fetch(*nam, getSpec(target, kWholeFileLimit), deadline);
    const FetchResult whole = co_await std::move(task);
    if (!whole.ok)
        co_return failed(whole, "GET whole file");
    co_return answered(parseOggDuration(whole.body, whole.body.size(), trace));
}

// ---- the container readers -------------------------------------------------------------------------

bool AudioDurationHelper::isM4a(QByteArrayView bytes) {
    if (bytes.size() < 8)
        return false;
    const QByteArrayView type = bytes.sliced(4, 4);
    return type == "ftyp" || type == "moov";
}

std::optional<qint64> AudioDurationHelper::parseDuration(QByteArrayView bytes, const TraceSink& trace) {
    if (isM4a(bytes))
        return parseM4aDuration(bytes);
    if (bytes.size() >= 4 && bytes.startsWith("OggS"))
        return parseOggDuration(bytes, bytes.size(), trace);
    return parseMp3Duration(bytes);
}

qint64 AudioDurationHelper::findBox(QByteArrayView bytes, qint64 start) {
    return audio_parse::findMovieBox(bytes, start).value_or(-1);
}

std::optional<qint64> AudioDurationHelper::readMvhdDuration(QByteArrayView bytes, qint64 position) {
    return audio_parse::headerDuration(bytes, position).valueOr(std::nullopt);
}

std::optional<qint64> AudioDurationHelper::parseM4aDuration(QByteArrayView bytes) {
    return audio_parse::m4aDuration(bytes);
}

std::optional<qint64> AudioDurationHelper::parseOggDuration(QByteArrayView bytes, qint64 totalSize,
                                                            const TraceSink& trace) {
    emitTrace(trace,
              QStringLiteral("OGG: 解析尾部数据, size=%1, totalSize=%2").arg(bytes.size()).arg(totalSize));
    const audio_parse::OggReading reading = audio_parse::readOggTail(bytes);
    if (!reading.wholeHeader) {
        emitTrace(trace, QStringLiteral("OGG: 未找到最后一个 page header, lastPageOffset=%1, data.length=%2")
                             .arg(reading.lastPage)
                             .arg(bytes.size()));
        return std::nullopt;
    }
    emitTrace(trace, QStringLiteral("OGG: granule position = %1").arg(*reading.granule));
    if (!reading.durationMs) {
        emitTrace(trace, QStringLiteral("OGG: granule position 为 0"));
        return std::nullopt;
    }
    emitTrace(
        trace,
        QStringLiteral("OGG: duration = %1ms (sampleRate=%2)").arg(*reading.durationMs).arg(kOggGranuleRate));
    return reading.durationMs;
}

std::optional<qint64> AudioDurationHelper::parseMp3Duration(QByteArrayView) {
    // No MP3 duration is derived: a frame count alone would need the bit rate and the sample rate.
    return std::nullopt;
}

} // namespace korva
