/*
 * Turns JSON values into integers or text and holds the parts of the strict object reader that
 * need no template. A failed read ends in fail, which throws with a key path built by walking up
 * the parent readers. Those parents are held as plain pointers, so a parent must outlive the
 * readers made from it.
 */
#include "utils/json_reader.h"

#include <QJsonDocument>

#include <QLocale>

namespace korva {

std::optional<qint64> jsonIntegral(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // toInteger gives its default for a number that is not whole; two defaults tell a
    // real 0 from that case.
    const qint64 n = value.toInteger(0);
    // 2.5 gives 0 and then 1, so it is refused; a real 0 gives 0 both times.
    if (n == 0 && value.toInteger(1) != 0)
        return std::nullopt;
    return n;
}

QString jsonTextForm(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        if (const auto n = jsonIntegral(value))
            return QString::number(*n);
        // Reached by fractions and by numbers outside the 64-bit range.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

std::optional<QStringList> JsonReader::textList(QLatin1String key) const {
    const QJsonValue v = _object.value(key);
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isArray())
        fail(key, "a list of texts");
    const QJsonArray items = v.toArray();
    QStringList out;
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        // One wrong item, null included, fails the whole list, and the error names the list's key
        // without the index.
        if (!item.isString())
            fail(key, "a list of texts");
        out.append(item.toString());
    }
    return out;
}

QString JsonReader::path() const {
    const QString own = QString(_name);
    // Recurses to the root reader first: root "A" with nested reader "b" gives "A.b".
    return _parent ? _parent->path() + u'.' + own : own;
}

QString JsonReader::pathOf(QLatin1String key) const {
    return path() + u'.' + QString(key);
}

void JsonReader::fail(QLatin1String key, const char* expected) const {
    throw JsonDecodeError(pathOf(key), QString::fromLatin1(expected));
}

} // namespace korva
