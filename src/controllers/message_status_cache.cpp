/*
 * Remembers a status per message id in a hash, with a separate list for the order in which ids
 * first came. Loading takes over the current sign-in and merges the stored JSON text into memory.
 * Each later change marks the map dirty and schedules one flush for the next turn of the event
 * loop, which writes the whole map as text built by hand to preserve the order. A flush under a
 * sign-in that is no longer current empties the map instead of writing it.
 */
#include "controllers/message_status_cache.h"

#include "models/message_model.h"
#include "storage/storage_service.h"
#include "utils/wait_guard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimer>

namespace korva {

namespace {

// The keys of a flat JSON object text in the order they are written (QJsonObject sorts
// them); empty when the text is not such an object.
QStringList keysInOrder(const QString& text) {
    // Scans the text once, tracking nesting depth, and takes a string as a key only at depth 1
    // after the opening brace or a comma. For {"b":1,"a":2} it gives b, a, where QJsonObject would
    // give a, b.
    QStringList keys;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            // A backslash skips two characters, so an escaped quote does not end the string.
            while (j < text.size() && text.at(j) != QLatin1Char('"'))
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            if (j >= text.size())
                return {};
            if (depth == 1 && expectKey) {
                // Wrapped in an array so that Qt's parser decodes the escapes; the key then equals
                // the one in the parsed object.
                const QString quoted = QLatin1Char('[') + text.mid(i, j - i + 1) + QLatin1Char(']');
                const QJsonDocument doc = QJsonDocument::fromJson(quoted.toUtf8());
                if (doc.isArray())
                    keys.append(doc.array().at(0).toString());
                expectKey = false;
            }
            i = j;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            expectKey = depth == 1 && c == QLatin1Char('{');
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

// A number must be whole: 2.0 gives 2, while 2.5 gives nothing. Text is trimmed first, so " 3 "
// gives 3. A bool becomes a word that does not parse, and so gives nothing.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return qint64(d);
        return std::nullopt;
    }
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void appendJsonString(QString& out, const QString& text) {
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

MessageStatusCache::MessageStatusCache(QObject* parent)
    : QObject(parent)
    , _signIn(SessionGeneration::signIn()) {}

MessageStatusCache::~MessageStatusCache() {
    // The pending timer has this object as its context and will not fire once it is gone, so the
    // last changes are written here.
    if (_writeScheduled)
        flush();
}

void MessageStatusCache::load() {
    _signIn = SessionGeneration::signIn();
    const std::optional<QString> text =
        StorageService::stringOrNone(QString::fromLatin1(StorageService::kMsgStatusCache));
    if (!text)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject object = doc.object();
    QStringList keys = keysInOrder(*text);
    // A repeated key is listed twice by the scan but held once by the object. The counts then
    // differ, and the object's sorted keys are used instead.
    if (keys.size() != object.size())
        keys = object.keys();
    for (const QString& key : keys) {
        const auto status = integerOf(object.value(key));
        if (!status)
            continue;
        // An id already in memory keeps its place and takes the stored status, so _order never
        // lists it twice.
        if (!_values.contains(key))
            _order.append(key);
        _values.insert(key, *status);
    }
}

void MessageStatusCache::record(const MessageModel& message) {
    if (!message.status)
        return;
    // A message_id that is set but empty is still chosen here, and then nothing is recorded; _id
    // is not tried.
    const OptText& id = message.messageId ? message.messageId : message.id;
    if (!id || id->isEmpty() || id->startsWith(QLatin1String("temp_")))
        return;
    set(*id, *message.status);
}

void MessageStatusCache::set(const QString& id, qint64 status) {
    // An update keeps the id's first position, so the trimming below goes by when an id was first
    // seen, not by its last change.
    if (!_values.contains(id))
        _order.append(id);
    _values.insert(id, status);
    if (_order.size() > kLimit) {
        // Dropping half at once makes trimming rare: the 2001st id removes the oldest 1000 and
        // leaves 1001.
        const qsizetype drop = _order.size() / 2;
        for (qsizetype i = 0; i < drop; ++i)
            _values.remove(_order.at(i));
        _order.remove(0, drop);
    }
    _scheduleWrite();
}

std::optional<qint64> MessageStatusCache::value(const QString& id) const {
    const auto it = _values.constFind(id);
    return it == _values.constEnd() ? std::nullopt : std::optional<qint64>(it.value());
}

void MessageStatusCache::_scheduleWrite() {
    _dirty = true;
    if (_writeScheduled)
        return;
    _writeScheduled = true;
    // Runs when control returns to the event loop, so a burst of set() calls shares one write. If
    // flush() is called directly first, this one finds nothing dirty and returns.
    QTimer::singleShot(0, this, [this] { flush(); });
}

void MessageStatusCache::flush() {
    _writeScheduled = false;
    if (!_dirty)
        return;
    _dirty = false;
    // Checked at write time, because the sign-in can change between set() and the timer. Values
    // set later are discarded too, until load() takes the new sign-in.
    if (!SessionGeneration::isSignInCurrent(_signIn)) {
        // The session it was kept for was wiped (logout, a new sign-in): it goes with it.
        _values.clear();
        _order.clear();
        return;
    }
    QString text;
    text.reserve(_order.size() * 32 + 2);
    text += QLatin1Char('{');
    bool first = true;
    for (const QString& id : std::as_const(_order)) {
        if (!first)
            text += QLatin1Char(',');
        first = false;
        appendJsonString(text, id);
        text += QLatin1Char(':');
        text += QString::number(_values.value(id));
    }
    text += QLatin1Char('}');
    // An exception must not escape into the timer callback or the destructor. The values stay in
    // memory, and the next set() schedules a write of the whole map again.
    try {
        StorageService::writeString(QLatin1String(StorageService::kMsgStatusCache), text);
        ++_writes;
    } catch (...) {
    }
}

} // namespace korva
