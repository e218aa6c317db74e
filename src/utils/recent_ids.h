#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <deque>

namespace korva {

// The last `capacity` ids remembered, the oldest forgotten first: for "seen already" checks
// that run all day and must not grow with every message.
class RecentIds {
public:
    explicit RecentIds(std::size_t capacity)
        : _capacity(capacity ? capacity : 1) {}

    bool contains(const QString& id) const { return _ids.contains(id); }
    void insert(const QString& id) {
        if (_ids.contains(id))
            return;
        _ids.insert(id);
        _order.push_back(id);
        while (_order.size() > _capacity) {
            _ids.remove(_order.front());
            _order.pop_front();
        }
    }
    void clear() {
        _ids.clear();
        _order.clear();
    }
    std::size_t size() const { return _order.size(); }

private:
    std::size_t _capacity;
    QSet<QString> _ids;
    std::deque<QString> _order;
};

} // namespace korva
