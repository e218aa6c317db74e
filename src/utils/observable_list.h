#pragma once

// Observable containers for controller state. Rows are shared objects changed in place, so
// a change made to a row directly is announced with refresh().

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <memory>

namespace korva {

class ObservableListBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;
    virtual int count() const = 0;
    // Tells the listeners that rows changed in place.
    void refresh() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

template <typename T> class ObservableList : public ObservableListBase {
public:
    using Ptr = std::shared_ptr<T>;
    using ObservableListBase::ObservableListBase;

    const QList<Ptr>& items() const { return _items; }
    int count() const override { return int(_items.size()); }
    bool isEmpty() const { return _items.isEmpty(); }
    const Ptr& at(qsizetype i) const { return _items.at(i); }

    void replace(QList<Ptr> items) {
        _items = std::move(items);
        Q_EMIT changed();
    }
    void clear() {
        if (_items.isEmpty())
            return;
        _items.clear();
        Q_EMIT changed();
    }
    void prepend(Ptr item) {
        _items.prepend(std::move(item));
        Q_EMIT changed();
    }
    void removeAt(qsizetype i) {
        _items.removeAt(i);
        Q_EMIT changed();
    }
    // Moves the row at i to the top without announcing it.
    void moveToTopQuietly(qsizetype i) {
        if (i > 0)
            std::rotate(_items.begin(), _items.begin() + i, _items.begin() + i + 1);
    }
    // Changes made through the returned list are announced by refresh().
    QList<Ptr>& mutableItems() { return _items; }

private:
    QList<Ptr> _items;
};

// Text keys to 64-bit counts, with their total.
class ObservableCountMap : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
public:
    using QObject::QObject;

    const QHash<QString, qint64>& values() const { return _values; }
    qint64 value(const QString& key) const { return _values.value(key, 0); }
    bool contains(const QString& key) const { return _values.contains(key); }
    qint64 total() const { return _total; }

    void increment(const QString& key) {
        _values[key] += 1;
        _total += 1;
        Q_EMIT changed();
    }
    void remove(const QString& key) {
        const auto it = _values.constFind(key);
        if (it == _values.constEnd())
            return;
        _total -= it.value();
        _values.erase(it);
        Q_EMIT changed();
    }
    void replace(QHash<QString, qint64> values) {
        _values = std::move(values);
        _total = 0;
        for (auto it = _values.constBegin(); it != _values.constEnd(); ++it)
            _total += it.value();
        Q_EMIT changed();
    }
    void clear() {
        if (_values.isEmpty())
            return;
        _values.clear();
        _total = 0;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QHash<QString, qint64> _values;
    qint64 _total = 0;
};

} // namespace korva
