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
    // Raised by every change of which rows the list holds (not by moves or in-place changes),
    // so that an index over the rows knows when to rebuild.
    quint64 membershipRevision() const { return _membership; }

    void replace(QList<Ptr> items) {
        _items = std::move(items);
        ++_membership;
        Q_EMIT changed();
    }
    void clear() {
        if (_items.isEmpty())
            return;
        _items.clear();
        ++_membership;
        Q_EMIT changed();
    }
    void prepend(Ptr item) {
        _items.prepend(std::move(item));
        ++_membership;
        Q_EMIT changed();
    }
    void removeAt(qsizetype i) {
        _items.removeAt(i);
        ++_membership;
        Q_EMIT changed();
    }
    // Inserts at the top without announcing it (the caller refreshes).
    void prependQuietly(Ptr item) { _items.prepend(std::move(item)); }
    // Moves the row at i to the top without announcing it.
    void moveToTopQuietly(qsizetype i) {
        if (i > 0)
            std::rotate(_items.begin(), _items.begin() + i, _items.begin() + i + 1);
    }

private:
    QList<Ptr> _items;
    quint64 _membership = 0;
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
