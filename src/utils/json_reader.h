#pragma once

#include "utils/json_decode_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace korva {

// The integer of an integral JSON number (200 and 200.0 alike); none for any other value,
// fractions included.
std::optional<qint64> jsonIntegral(const QJsonValue& value);

// The usual text form of a JSON value: a text unchanged, numbers and booleans as written,
// lists and objects as compact JSON, null as "null".
QString jsonTextForm(const QJsonValue& value);

// Reads every element of a list with `read` (called with each object); an element that is not
// an object throws JsonDecodeError naming it as name[index].
template <typename Read> auto jsonObjectList(const QJsonArray& items, const QString& name, Read read) {
    QList<decltype(read(QJsonObject()))> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isObject())
            throw JsonDecodeError(QStringLiteral("%1[%2]").arg(name).arg(i), QStringLiteral("an object"));
        out.append(read(item.toObject()));
    }
    return out;
}

// The list under "result" of an answer body, read with `read`.
template <typename Read> auto jsonResultList(const QJsonObject& body, const QString& name, Read read) {
    const QJsonValue result = body.value(QLatin1String("result"));
    if (!result.isArray())
        throw JsonDecodeError(name + QStringLiteral(".result"), QStringLiteral("a list"));
    return jsonObjectList(result.toArray(), name, read);
}

// jsonResultList for a body handed over whole: each item is let go of once read, so that a large
// decoded answer shrinks while its models are built rather than being held whole beside them.
// Only a list that nothing else holds is freed so; a shared one is copied (its items are not).
template <typename Read> auto jsonTakeResultList(QJsonObject&& body, const QString& name, Read read) {
    QJsonArray items;
    {
        const QJsonValue result = std::exchange(body, QJsonObject()).value(QLatin1String("result"));
        if (!result.isArray())
            throw JsonDecodeError(name + QStringLiteral(".result"), QStringLiteral("a list"));
        items = result.toArray();
    }
    QList<decltype(read(QJsonObject()))> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        {
            const QJsonValue item = std::as_const(items).at(i);
            if (!item.isObject())
                throw JsonDecodeError(QStringLiteral("%1[%2]").arg(name).arg(i), QStringLiteral("an object"));
            out.append(read(item.toObject()));
        }
        items.replace(i, QJsonValue());
    }
    return out;
}

// Strict reading of one JSON object: a missing key and null both give none; a present
// value of another JSON type than asked throws JsonDecodeError naming the key path.
class JsonReader {
public:
    JsonReader(QJsonObject object, QLatin1String name)
        : _object(std::move(object))
        , _name(name) {}
    JsonReader(QJsonObject object, const JsonReader& parent, QLatin1String key)
        : _object(std::move(object))
        , _name(key)
        , _parent(&parent) {}

    const QJsonObject& object() const { return _object; }
    QJsonValue value(QLatin1String key) const { return _object.value(key); }

    std::optional<QString> text(QLatin1String key) const {
        const QJsonValue v = _object.value(key);
        if (v.isString())
            return v.toString();
        if (isAbsent(v))
            return std::nullopt;
        fail(key, "a text");
    }
    std::optional<qint64> integer(QLatin1String key) const {
        const QJsonValue v = _object.value(key);
        if (isAbsent(v))
            return std::nullopt;
        if (auto n = jsonIntegral(v))
            return n;
        fail(key, "an integer");
    }
    std::optional<bool> boolean(QLatin1String key) const {
        const QJsonValue v = _object.value(key);
        if (v.isBool())
            return v.toBool();
        if (isAbsent(v))
            return std::nullopt;
        fail(key, "a boolean");
    }
    std::optional<QJsonArray> list(QLatin1String key) const {
        const QJsonValue v = _object.value(key);
        if (v.isArray())
            return v.toArray();
        if (isAbsent(v))
            return std::nullopt;
        fail(key, "a list");
    }
    // A list whose every item is a text.
    std::optional<QStringList> textList(QLatin1String key) const;
    // A nested record, read with R::fromJson(const JsonReader&).
    template <class R>
    auto record(QLatin1String key) const
        -> std::optional<decltype(R::fromJson(std::declval<const JsonReader&>()))> {
        const QJsonValue v = _object.value(key);
        if (v.isObject())
            return R::fromJson(JsonReader(v.toObject(), *this, key));
        if (isAbsent(v))
            return std::nullopt;
        fail(key, "an object");
    }

    // The same, held by shared pointer (records that several models may share).
    template <class R>
    auto shared(QLatin1String key) const
        -> std::shared_ptr<decltype(R::fromJson(std::declval<const JsonReader&>()))> {
        using T = decltype(R::fromJson(std::declval<const JsonReader&>()));
        const QJsonValue v = _object.value(key);
        if (v.isObject())
            return std::make_shared<T>(R::fromJson(JsonReader(v.toObject(), *this, key)));
        if (isAbsent(v))
            return nullptr;
        fail(key, "an object");
    }

    // The same for a tolerant field: a value of any other JSON type is simply not there.
    template <class R>
    auto looseShared(QLatin1String key) const
        -> std::shared_ptr<decltype(R::fromJson(std::declval<const JsonReader&>()))> {
        using T = decltype(R::fromJson(std::declval<const JsonReader&>()));
        const QJsonValue v = _object.value(key);
        if (!v.isObject())
            return nullptr;
        return std::make_shared<T>(R::fromJson(JsonReader(v.toObject(), *this, key)));
    }

    static bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    QString pathOf(QLatin1String key) const;
    [[noreturn]] void fail(QLatin1String key, const char* expected) const;

private:
    QString path() const;

    QJsonObject _object;
    QLatin1String _name;
    const JsonReader* _parent = nullptr;
};

} // namespace korva
