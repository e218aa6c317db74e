/*
 * Keeps a size-limited text log of HTTP traffic, written on a thread of its own, and builds the
 * lines that go into it. append and flush queue an entry with its promise under a mutex and post a
 * drain to the worker unless one is pending. The drain takes the whole batch, writes it in one go
 * and settles the promises. When the backlog is full the oldest line gives way, and the next write
 * notes how many were lost. The line builders shorten codes, mask identifiers in paths and name
 * only the form of the Authorization value.
 */
#include "network/http_diagnostic_file.h"

#include "utils/app_paths.h"
#include "utils/json_integer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QThread>

#include <chrono>
#include <deque>

namespace korva {

namespace {

QString resolvedDir(const QString& directory) {
    return directory.isEmpty() ? AppPaths::dataDir() : directory;
}

QString timestampNow() {
    using namespace std::chrono;
    const auto now = time_point_cast<microseconds>(system_clock::now());
    const qint64 us = now.time_since_epoch().count();
    // Rounds down for times before 1970 too, where plain division would round towards zero and
    // leave a negative rest: -1 microsecond gives -1 millisecond and 999 microseconds.
    const qint64 ms = us >= 0 ? us / 1000 : (us - 999) / 1000;
    const int micro = static_cast<int>(us - ms * 1000);
    QString text =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The extra digits follow the milliseconds directly: .123 and 5 microseconds make .123005,
    // while a full millisecond stays .123.
    if (micro != 0)
        text += QString::number(micro).rightJustified(3, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// Appends the entries (each "stamp line\n") to the file in one read and one write, with the
// size rule applied after each entry as if each were written on its own.
bool writeEntries(const QString& directory, const QStringList& entries) {
    const QString dir = resolvedDir(directory);
    if (!AppPaths::ensurePrivateDir(dir))
        return false;
    const QString path = dir + QLatin1Char('/') + QLatin1String(HttpDiagnosticFile::kFileName);
    QString text;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        text = QString::fromUtf8(existing.readAll());
        existing.close();
    }
    for (const QString& entry : entries) {
        text += entry;
        // The newest text is kept and the cut may fall inside a line. Sizes are counted in UTF-16
        // units, so the file can have more bytes than kMaxChars.
        if (text.size() > HttpDiagnosticFile::kMaxChars)
            text = text.right(HttpDiagnosticFile::kKeptChars);
    }
    // QSaveFile writes to a temporary file and replaces the log on commit, so a failure before
    // that leaves the previous log as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written. The call after the commit repeats it for the final
    // path, and its result does not affect the return value.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        return false;
    if (!out.commit())
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// One log line stays one line, whatever the server put into a value.
QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

QString valueText(const QJsonValue& v);

// A copy of a JSON value cut down to what its first `kMaxCodeChars` characters of compact
// text need: texts and keys shortened, lists and objects to their first entries, and no more
// than a fixed number of values in all. Its text begins exactly as the whole value's does.
QJsonValue truncatedCopy(const QJsonValue& v, int& budget, bool& cut) {
    // One more than the cap, so a shortened text is still too long for the cap and shows that
    // something followed.
    constexpr qsizetype keep = HttpDiagnosticFile::kMaxCodeChars + 1;
    // The budget is shared by the whole recursion, so it bounds depth as well as breadth. Once cut
    // is true it stays so.
    if (--budget < 0) {
        cut = true;
        return QJsonValue();
    }
    switch (v.type()) {
    case QJsonValue::String: {
        const QString s = v.toString();
        if (s.size() > keep)
            cut = true;
        return s.size() > keep ? QJsonValue(s.left(keep)) : v;
    }
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        QJsonArray out;
        for (const QJsonValue& item : a) {
            if (out.size() >= keep || budget <= 0) {
                cut = true;
                break;
            }
            out.append(truncatedCopy(item, budget, cut));
        }
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        QJsonObject out;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (out.size() >= keep || budget <= 0) {
                cut = true;
                break;
            }
            if (it.key().size() > keep)
                cut = true;
            // Long keys that begin alike collapse into one here. The logged text does not change,
            // as a key of that length already reaches past the cap.
            out.insert(it.key().left(keep), truncatedCopy(it.value(), budget, cut));
        }
        return out;
    }
    default:
        return v;
    }
}

// With cut set the mark is added even to a text that fits, because part of the value is gone. The
// mark comes on top of the kMaxCodeChars characters.
QString capped(const QString& text, bool cut) {
    if (!cut && text.size() <= HttpDiagnosticFile::kMaxCodeChars)
        return text;
    return text.left(HttpDiagnosticFile::kMaxCodeChars) + QStringLiteral("…");
}

// The "code" as the log writes it: at most kMaxCodeChars characters of its text, on one line.
QString codeText(const QJsonValue& v) {
    if (v.isString()) {
        const QString s = v.toString();
        // One character beyond the cap is enough for capped to see that more followed, so a huge
        // text is not processed in full.
        return oneLine(capped(s.left(HttpDiagnosticFile::kMaxCodeChars + 1), false));
    }
    if (v.isArray() || v.isObject()) {
        // Each value adds at least one character to the compact text, so twice the cap in values
        // is more than the logged part can show.
        int budget = 2 * int(HttpDiagnosticFile::kMaxCodeChars);
        bool cut = false;
        const QJsonValue small = truncatedCopy(v, budget, cut);
        const QByteArray json = small.isArray()
                                    ? QJsonDocument(small.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(small.toObject()).toJson(QJsonDocument::Compact);
        // Compact JSON escapes line breaks inside its strings, so this text needs no oneLine.
        return capped(QString::fromUtf8(json), cut);
    }
    return valueText(v);
}

QString valueText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers are printed in full. As a double, 1234567 would come out as 1.23457e+06, since
        // the default format keeps six significant digits.
        if (const auto n = jsonInteger(v))
            return QString::number(*n);
        return QString::number(v.toDouble());
    case QJsonValue::String:
        return oneLine(v.toString());
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return QStringLiteral("null");
}

// A key that is present but null counts as absent; an empty text or a zero counts as a named
// channel.
bool namesChannel(const QJsonValue& v) {
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    for (const char* key : {"channel_type", "channel"}) {
        const QJsonValue c = o.value(QLatin1String(key));
        if (!c.isUndefined() && !c.isNull())
            return true;
    }
    return false;
}

// Looks exactly one level down, at the items of a list or the values of an object.
bool containerNamesChannel(const QJsonValue& v) {
    if (v.isArray()) {
        for (const auto& item : v.toArray())
            if (namesChannel(item))
                return true;
    } else if (v.isObject()) {
        for (const auto& item : v.toObject())
            if (namesChannel(item))
                return true;
    }
    return false;
}

// Scheme, port and query string stay out of the log; the path goes through diagnosticPath for
// masking.
QString head(const QByteArray& method, const QUrl& url) {
    return QString::fromLatin1(method) + QLatin1Char(' ') + url.host() +
           HttpDiagnosticFile::diagnosticPath(url);
}

void stopInstance();

std::shared_ptr<HttpDiagnosticFile>& instanceSlot() {
    static std::shared_ptr<HttpDiagnosticFile> file = [] {
        // Registered together with the first use, so the slot is emptied while QCoreApplication is
        // torn down. From then on instance() returns null, and an owner elsewhere can still keep
        // the object running.
        qAddPostRoutine(stopInstance);
        return std::make_shared<HttpDiagnosticFile>();
    }();
    return file;
}

void stopInstance() {
    instanceSlot().reset();
}

} // namespace

// The fields that change after construction are touched only with the mutex held. The drain
// settles its promises after it has released the lock.
struct HttpDiagnosticFile::Queue {
    struct Pending {
        QString entry; // empty for a flush
        std::shared_ptr<QPromise<bool>> promise;
    };
    QMutex mutex;
    std::deque<Pending> pending;
    int lines = 0;   // entries in `pending` (flushes not counted)
    int dropped = 0; // since the last write
    // True from the posting of a drain until that drain has taken its batch, so a burst of lines
    // causes one event and one write.
    bool drainPosted = false;
    int maxBacklog = 0;
};

namespace {
void settle(const std::shared_ptr<QPromise<bool>>& promise, bool ok) {
    promise->addResult(ok);
    promise->finish();
}
} // namespace

HttpDiagnosticFile::HttpDiagnosticFile(QString directory, int maxBacklog)
    : _directory(std::move(directory))
    , _queue(std::make_shared<Queue>())
    , _thread(new QThread)
    , _worker(new QObject) {
    _thread->setObjectName(QStringLiteral("korva-http-diag"));
    _queue->maxBacklog = std::max(1, maxBacklog);
    // The worker is a bare QObject that serves as an address: functors posted to it run on the new
    // thread.
    _worker->moveToThread(_thread);
    _thread->start();
}

HttpDiagnosticFile::~HttpDiagnosticFile() {
    // Queued after every write: the worker ends only when they are done.
    QThread* thread = _thread;
    QMetaObject::invokeMethod(
        _worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // The posted drains capture a plain this, which stays valid because nothing is deleted before
    // this wait returns. The last owner must not let go on the worker thread, as a thread cannot
    // wait for itself.
    _thread->wait();
    delete _worker;
    delete _thread;
}

std::shared_ptr<HttpDiagnosticFile> HttpDiagnosticFile::instance() {
    return instanceSlot();
}

QString HttpDiagnosticFile::filePath() const {
    return resolvedDir(_directory) + QLatin1Char('/') + QLatin1String(kFileName);
}

QFuture<bool> HttpDiagnosticFile::append(const QString& line) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    QString entry = timestampNow() + QLatin1Char(' ') + line + QLatin1Char('\n');
    std::shared_ptr<QPromise<bool>> dropped;
    bool post = false;
    {
        QMutexLocker lock(&_queue->mutex);
        // The oldest line makes room for the new one, and flush markers are passed over. With a
        // backlog of 2 holding line A, a flush and line B, a new line C pushes out A and leaves
        // the flush, B and C.
        if (_queue->lines >= _queue->maxBacklog) {
            for (auto it = _queue->pending.begin(); it != _queue->pending.end(); ++it) {
                if (it->entry.isEmpty())
                    continue;
                dropped = std::move(it->promise);
                _queue->pending.erase(it);
                --_queue->lines;
                ++_queue->dropped;
                break;
            }
        }
        _queue->pending.push_back({std::move(entry), promise});
        ++_queue->lines;
        // exchange returns the former value, so only the call that finds no drain pending posts
        // one.
        post = !std::exchange(_queue->drainPosted, true);
    }
    // Settled outside the lock, because a continuation on the future may run right here and could
    // call append again, which would block on the same mutex.
    if (dropped)
        settle(dropped, false);
    if (post)
        QMetaObject::invokeMethod(
            _worker, [this] { _drain(); }, Qt::QueuedConnection);
    return future;
}

// The marker goes behind every line queued so far. Its future turns true once that batch has been
// handled, even if the write failed: it says that the queue was worked through, not that the file
// was written.
QFuture<bool> HttpDiagnosticFile::flush() {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    bool post = false;
    {
        QMutexLocker lock(&_queue->mutex);
        _queue->pending.push_back({QString(), promise});
        post = !std::exchange(_queue->drainPosted, true);
    }
    if (post)
        QMetaObject::invokeMethod(
            _worker, [this] { _drain(); }, Qt::QueuedConnection);
    return future;
}

// On the worker: everything queued so far in one write.
void HttpDiagnosticFile::_drain() {
    std::deque<Queue::Pending> batch;
    int dropped = 0;
    {
        // The batch is taken and drainPosted cleared under one lock, so a line queued later posts
        // a drain of its own. The file work follows without the lock, and callers do not wait for
        // the disk.
        QMutexLocker lock(&_queue->mutex);
        batch.swap(_queue->pending);
        dropped = std::exchange(_queue->dropped, 0);
        _queue->lines = 0;
        _queue->drainPosted = false;
    }
    QStringList entries;
    // The note stands ahead of the batch, where the lost lines would have been, and carries the
    // time of this drain.
    if (dropped > 0)
        entries.append(timestampNow() +
                       QStringLiteral(" Log: %1 entries dropped, the writes fell behind\n").arg(dropped));
    for (const auto& p : batch)
        if (!p.entry.isEmpty())
            entries.append(p.entry);
    bool ok = true;
    if (!entries.isEmpty()) {
        // An exception becomes a false result; if it escaped, the promises below would stay
        // unsettled.
        try {
            ok = writeEntries(_directory, entries);
        } catch (...) {
            ok = false;
        }
    }
    // The lines of a batch share one result, since they were written together.
    for (const auto& p : batch)
        settle(p.promise, p.entry.isEmpty() || ok);
}

QString HttpDiagnosticFile::requestText(const QByteArray& method, const QUrl& url) {
    return QStringLiteral("Request: ") + head(method, url);
}

QString HttpDiagnosticFile::responseText(const QByteArray& method, const QUrl& url,
                                         const ApiResponse& response,
                                         const std::optional<QByteArray>& authorization) {
    // The code is read from the raw JSON, so a text or nested value shows up too, and a missing
    // key gives null. errorText uses bodyCode instead and prints null when that yields nothing.
    const QString code = response.isObject() ? codeText(response.object().value(QLatin1String("code")))
                                             : QStringLiteral("null");
    return QStringLiteral("Response: ") + head(method, url) + QStringLiteral(" | http=") +
           QString::number(response.statusCode()) + QStringLiteral(" code=") + code +
           QStringLiteral(" auth=") + authFormat(authorization) + QStringLiteral(" channel=") +
           channelPresence(response.data());
}

QString HttpDiagnosticFile::errorText(const ClientError& error,
                                      const std::optional<QByteArray>& authorization) {
    QString http = QStringLiteral("null");
    QString code = QStringLiteral("null");
    QString channel = QStringLiteral("no");
    if (error.response) {
        http = QString::number(error.response->statusCode());
        if (const auto c = error.response->bodyCode())
            code = QString::number(*c);
        channel = channelPresence(error.response->data());
    }
    return QStringLiteral("Error: ") + head(error.method, error.url) + QStringLiteral(" | type=") +
           clientErrorKindText(error.kind) + QStringLiteral(" http=") + http + QStringLiteral(" code=") +
           code + QStringLiteral(" auth=") + authFormat(authorization) + QStringLiteral(" channel=") +
           channel;
}

QString HttpDiagnosticFile::diagnosticPath(const QUrl& url) {
    static const QStringList idWords = {QStringLiteral("api"),       QStringLiteral("didoduvu"),
                                        QStringLiteral("requests"),  QStringLiteral("conversations"),
                                        QStringLiteral("instances"), QStringLiteral("by-lead")};
    const QString encoded = url.path(QUrl::FullyEncoded);
    const bool rooted = encoded.startsWith(QLatin1Char('/'));
    // The path is split before it is decoded, so an escaped slash inside an identifier does not
    // divide it and leave its second half unmasked.
    QStringList segments = (rooted ? encoded.mid(1) : encoded).split(QLatin1Char('/'));
    for (QString& s : segments)
        s = QUrl::fromPercentEncoding(s.toUtf8());
    QStringList out;
    out.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        out.append(i > 0 && idWords.contains(segments[i - 1]) ? QStringLiteral("***") : oneLine(segments[i]));
    return (rooted ? QStringLiteral("/") : QString()) + out.join(QLatin1Char('/'));
}

QString HttpDiagnosticFile::authFormat(const std::optional<QByteArray>& authorization) {
    // The prefixes are matched with their case and the space after them, so a token that starts
    // with a lower-case bearer is reported as raw. The value itself does not enter the text.
    if (!authorization || authorization->trimmed().isEmpty())
        return QStringLiteral("none");
    if (authorization->startsWith("JWT "))
        return QStringLiteral("jwt-prefix");
    if (authorization->startsWith("Bearer "))
        return QStringLiteral("bearer");
    return QStringLiteral("raw");
}

// Searches the body itself, then one level below data and result, then each direct value of the
// body. A body that is not JSON, or is a list at the top, gives no.
QString HttpDiagnosticFile::channelPresence(const ResponseBody& body) {
    const auto* json = std::get_if<QJsonValue>(&body);
    if (!json)
        return QStringLiteral("no");
    if (namesChannel(*json))
        return QStringLiteral("yes");
    if (!json->isObject())
        return QStringLiteral("no");
    const QJsonObject o = json->toObject();
    if (containerNamesChannel(o.value(QLatin1String("data"))) ||
        containerNamesChannel(o.value(QLatin1String("result"))))
        return QStringLiteral("yes");
    for (const auto& v : o)
        if (namesChannel(v))
            return QStringLiteral("yes");
    return QStringLiteral("no");
}

void defaultDiagnosticLogger(const QString& tag, const QString& text) {
    // Once the process-wide log has been stopped there is no instance, and the text is dropped.
    if (auto file = HttpDiagnosticFile::instance())
        file->append(tag + QStringLiteral(": ") + text);
}

} // namespace korva
