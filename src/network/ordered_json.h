#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace korva {

// A JSON object that keeps its keys in insertion order on the wire (QJsonObject sorts them).
// Inserting a key again replaces its value in place.
class OrderedJsonObject {
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<QPair<QString, QJsonValue>> fields);

    OrderedJsonObject& insert(const QString& key, const QJsonValue& value);
    OrderedJsonObject& insert(const QString& key, const OrderedJsonObject& nested);

    bool isEmpty() const { return _keys.isEmpty(); }
    qsizetype size() const { return _keys.size(); }
    const QStringList& keys() const { return _keys; }
    bool contains(const QString& key) const { return _keys.contains(key); }
    QJsonValue value(const QString& key) const { return _object.value(key); }

    // Compact JSON text, keys in insertion order.
    QByteArray toJson() const;
    // The same content as a plain (sorted) object.
    const QJsonObject& toJsonObject() const { return _object; }

    bool operator==(const OrderedJsonObject& other) const { return toJson() == other.toJson(); }

private:
    QStringList _keys;
    QList<QByteArray> _encoded; // compact JSON of each value, parallel to _keys
    QJsonObject _object;
};

} // namespace korva
