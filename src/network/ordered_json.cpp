/*
 * Keeps two forms of one object in step: every value as encoded text beside its key, which toJson
 * joins in insertion order, and a QJsonObject that answers lookups.
 */
#include "network/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korva {

namespace {
// A lone value through QJsonDocument: the array's brackets come off, escaping stays Qt's.
QByteArray encodeValue(const QJsonValue& value) {
    // QJsonDocument takes only an array or object at the top, so 5 goes in as [5], and mid(1, 3 -
    // 2) leaves 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

OrderedJsonObject::OrderedJsonObject(std::initializer_list<QPair<QString, QJsonValue>> fields) {
    for (const auto& [key, value] : fields)
        insert(key, value);
}

OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
    const QByteArray encoded = encodeValue(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    const qsizetype at = _keys.indexOf(key);
    if (at >= 0) {
        _encoded[at] = encoded;
    } else {
        _keys.append(key);
        _encoded.append(encoded);
    }
    // Given undefined, QJsonObject would remove the key while _keys still held it.
    _object.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    return *this;
}

OrderedJsonObject& OrderedJsonObject::insert(const QString& key, const OrderedJsonObject& nested) {
    insert(key, QJsonValue(nested.toJsonObject()));
    // The call above stored the nested object with sorted keys; its own text replaces that.
    _encoded[_keys.indexOf(key)] = nested.toJson();
    return *this;
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out("{");
    for (qsizetype i = 0; i < _keys.size(); ++i) {
        if (i)
            out += ',';
        out += encodeValue(_keys[i]);
        out += ':';
        out += _encoded[i];
    }
    out += '}';
    return out;
}

} // namespace korva
