/*
 * Builds JSON values, converts them to and from Qt's own JSON types, and writes them as compact
 * UTF-8 text. An object is held as two parallel vectors, _keys and _items, so entry i of one
 * belongs to entry i of the other, and every change must keep them the same length. An array uses
 * _items alone. Writing and converting recurse through _items, and the header's equality compares
 * the written text.
 */
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace korva {

// An empty list gives an empty array, written as [], not null.
OrderedJson::OrderedJson(const QStringList& texts)
    : _type(Type::Array) {
    _items.reserve(std::size_t(texts.size()));
    for (const QString& t : texts)
        _items.emplace_back(t);
}

OrderedJson OrderedJson::object(std::initializer_list<std::pair<QString, OrderedJson>> fields) {
    OrderedJson out = object();
    // Going through insert() makes a repeated key replace the earlier value: a=1, b=2, a=3 ends as
    // a=3, b=2.
    for (const auto& [key, value] : fields)
        out.insert(key, value);
    return out;
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return OrderedJson(value.toBool());
    case QJsonValue::Double: {
        // toInteger() returns its default when the number is not a whole one that fits qint64. Two
        // different defaults tell a real 0 from that failure: 7 gives 7 at once, 0 gives 0 both
        // times, and 2.5 gives 0 and then 1, so it stays a double.
        const qint64 n = value.toInteger(0);
        if (n != 0 || value.toInteger(1) == 0)
            return OrderedJson(n);
        return OrderedJson(value.toDouble());
    }
    case QJsonValue::String:
        return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson out = array();
        const QJsonArray items = value.toArray();
        out._items.reserve(std::size_t(items.size()));
        for (const QJsonValue& item : items)
            out._items.push_back(fromJsonValue(item));
        return out;
    }
    case QJsonValue::Object: {
        OrderedJson out = object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // QJsonObject holds a key only once, so the entries are pushed directly, without the
            // search insert() makes for each key.
            out._keys.push_back(it.key());
            out._items.push_back(fromJsonValue(it.value()));
        }
        return out;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    // Null and undefined both become a null value, so the difference between them is lost here.
    return OrderedJson();
}

OrderedJson& OrderedJson::insert(QLatin1String key, OrderedJson value) {
    return insert(QString(key), std::move(value));
}

OrderedJson& OrderedJson::insert(const QString& key, OrderedJson value) {
    // Checked only in builds with assertions on; elsewhere the caller must make sure this is an
    // object.
    Q_ASSERT(_type == Type::Object);
    // The search is linear, so filling an object with n keys through insert() takes about n * n /
    // 2 comparisons.
    for (std::size_t i = 0; i < _keys.size(); ++i) {
        if (_keys[i] == key) {
            _items[i] = std::move(value);
            return *this;
        }
    }
    _keys.push_back(key);
    _items.push_back(std::move(value));
    return *this;
}

OrderedJson& OrderedJson::append(OrderedJson value) {
    Q_ASSERT(_type == Type::Array);
    _items.push_back(std::move(value));
    return *this;
}

QStringList OrderedJson::keys() const {
    return QStringList(_keys.begin(), _keys.end());
}

// The pointer leads into _items, so a later insert() or append() on this value may leave it
// dangling. A value that is no object has no keys and gives nullptr.
const OrderedJson* OrderedJson::find(QStringView key) const {
    for (std::size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key)
            return &_items[i];
    return nullptr;
}

// Counts array items or object fields; a scalar or null gives 0.
qsizetype OrderedJson::size() const {
    return qsizetype(_items.size());
}

namespace {

// Encodes UTF-16 as UTF-8 by hand, one code unit at a time, or two for a surrogate pair.
void writeString(QByteArray& out, const QString& s) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            out.append(char(c));
        } else if (c < 0x80) {
            // The short escapes JSON has, else \u00XX.
            static constexpr char kPlain[] = "\"\\\b\f\n\r\t";
            static constexpr char kEscaped[] = "\"\\bfnrt";
            const char* shortForm = c ? std::strchr(kPlain, char(c)) : nullptr;
            if (shortForm) {
                const char esc[2] = {'\\', kEscaped[shortForm - kPlain]};
                out.append(esc, 2);
            } else {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(esc, 6);
            }
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, p[i + 1]);
            // The low half was used up with the high one, so the loop must step over it. U+1F600,
            // stored as D83D DE00, comes out as F0 9F 98 80.
            ++i;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form: keep it as an escape.
            const char esc[6] = {'\\',        'u', hex[c >> 12], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF],
                                 hex[c & 0xF]};
            out.append(esc, 6);
        } else {
            // Three bytes for the rest of the 16-bit range: U+20AC becomes E2 82 AC.
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

} // namespace

void OrderedJson::writeTo(QByteArray& out) const {
    switch (_type) {
    case Type::Null:
        out.append("null", 4);
        break;
    case Type::Bool:
        if (_bool)
            out.append("true", 4);
        else
            out.append("false", 5);
        break;
    case Type::Integer:
        out.append(QByteArray::number(_int));
        break;
    case Type::Double:
        // JSON has no NaN or infinity, so they become null. Whole numbers below 2^53 in size are
        // written as integers, so 3.0 gives 3 and equals an Integer 3. Everything else gets the
        // shortest digits that read back as the same double.
        if (!std::isfinite(_double))
            out.append("null", 4);
        else if (std::abs(_double) < 9007199254740992.0 && _double == std::floor(_double))
            out.append(QByteArray::number(qint64(_double)));
        else
            out.append(QByteArray::number(_double, 'g', QLocale::FloatingPointShortest));
        break;
    case Type::String:
        writeString(out, _string);
        break;
    case Type::Array:
    case Type::Object: {
        // An object's values stand beside its keys; an array has only the values.
        const bool object = _type == Type::Object;
        out.append(object ? '{' : '[');
        for (std::size_t i = 0; i < _items.size(); ++i) {
            if (i)
                out.append(',');
            if (object) {
                writeString(out, _keys[i]);
                out.append(':');
            }
            _items[i].writeTo(out);
        }
        out.append(object ? '}' : ']');
        break;
    }
    }
}

QByteArray OrderedJson::toJsonText() const {
    QByteArray out;
    writeTo(out);
    return out;
}

QJsonValue OrderedJson::toJsonValue() const {
    switch (_type) {
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return _bool;
    case Type::Integer:
        return _int;
    case Type::Double:
        return _double;
    case Type::String:
        return _string;
    case Type::Array: {
        QJsonArray a;
        for (const OrderedJson& item : _items)
            a.append(item.toJsonValue());
        return a;
    }
    case Type::Object: {
        QJsonObject o;
        // QJsonObject sorts its keys, so insertion order is lost. If add() stored a key twice, the
        // last value wins here, while find() returns the first.
        for (std::size_t i = 0; i < _keys.size(); ++i)
            o.insert(_keys[i], _items[i].toJsonValue());
        return o;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

} // namespace korva
