#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace korva {

// A JSON value whose objects keep their keys in insertion order (QJsonObject sorts them),
// with a compact writer: no blanks, UTF-8, only '"', '\\' and control characters escaped.
class OrderedJson {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    OrderedJson() = default;
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool b) { set(Type::Bool, _bool, b); }
    OrderedJson(int n) { set(Type::Integer, _int, qint64(n)); }
    OrderedJson(qint64 n) { set(Type::Integer, _int, n); }
    OrderedJson(double d) { set(Type::Double, _double, d); }
    OrderedJson(QString s) { set(Type::String, _string, std::move(s)); }
    OrderedJson(const char*) = delete; // say QStringLiteral: no implicit encoding guesses
    OrderedJson(const QStringList& texts);
    template <class T> OrderedJson(const std::optional<T>& value) {
        if (value)
            *this = OrderedJson(*value);
    }

    static OrderedJson object() { return OrderedJson(Type::Object); }
    // An object of these fields, in this order (a key given twice keeps its first place).
    static OrderedJson object(std::initializer_list<std::pair<QString, OrderedJson>> fields);
    static OrderedJson array() { return OrderedJson(Type::Array); }
    // A copy of a parsed value; its objects come in QJsonObject's (sorted) key order.
    static OrderedJson fromJsonValue(const QJsonValue& value);

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isObject() const { return _type == Type::Object; }
    bool isArray() const { return _type == Type::Array; }

    // Objects: appends the key (or replaces the value of a key already there).
    OrderedJson& insert(QLatin1String key, OrderedJson value);
    OrderedJson& insert(const QString& key, OrderedJson value);
    // Objects: appends a key known not to be there yet (the writers of the models).
    OrderedJson& add(QLatin1String key, OrderedJson value) {
        _keys.emplace_back(key);
        _items.push_back(std::move(value));
        return *this;
    }
    // Arrays: appends an item.
    OrderedJson& append(OrderedJson value);

    // Objects: the keys in order, and the value of a key (nullptr when missing).
    QStringList keys() const;
    const OrderedJson* find(QStringView key) const;
    qsizetype size() const;
    const OrderedJson& at(qsizetype index) const { return _items.at(std::size_t(index)); }

    QByteArray toJsonText() const;
    void writeTo(QByteArray& out) const;
    QJsonValue toJsonValue() const;
    QJsonObject toJsonObject() const { return toJsonValue().toObject(); }

    // The same text on the wire.
    bool operator==(const OrderedJson& other) const { return toJsonText() == other.toJsonText(); }

private:
    explicit OrderedJson(Type t)
        : _type(t) {}
    template <class T> void set(Type type, T& slot, T value) {
        _type = type;
        slot = std::move(value);
    }

    Type _type = Type::Null;
    bool _bool = false;
    qint64 _int = 0;
    double _double = 0;
    QString _string;
    std::vector<QString> _keys;      // objects
    std::vector<OrderedJson> _items; // array items, or object values beside _keys
};

} // namespace korva
