#pragma once

// A plain list model over an ObservableList for tests and benchmarks (a bare view's model):
// it follows the list's row signals (insertions, removals, moves, rows changed in place)
// instead of rebuilding, and shows each row through the roles it is given.

#include "utils/observable_list.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace korva {

template <typename T> class ObservableListModel : public QAbstractListModel {
public:
    struct Role {
        int id;          // Qt::DisplayRole, or Qt::UserRole + n
        QByteArray name; // the role's name for roleNames()
        std::function<QVariant(const T& row)> value;
    };

    ObservableListModel(ObservableList<T>& list, std::vector<Role> roles, QObject* parent = nullptr)
        : QAbstractListModel(parent)
        , _list(&list)
        , _roles(std::move(roles)) {
        const QModelIndex top;
        ObservableListBase* source = &list;
        QObject::connect(source, &ObservableListBase::aboutToInsert, this,
                         [this, top](int first, int last) { beginInsertRows(top, first, last); });
        QObject::connect(source, &ObservableListBase::inserted, this, [this] { endInsertRows(); });
        QObject::connect(source, &ObservableListBase::aboutToRemove, this,
                         [this, top](int first, int last) { beginRemoveRows(top, first, last); });
        QObject::connect(source, &ObservableListBase::removed, this, [this] { endRemoveRows(); });
        QObject::connect(source, &ObservableListBase::aboutToMove, this, [this, top](int from, int to) {
            // Qt names the row the moved one goes before, counted before the move.
            beginMoveRows(top, from, from, top, to > from ? to + 1 : to);
        });
        QObject::connect(source, &ObservableListBase::moved, this, [this] { endMoveRows(); });
        QObject::connect(source, &ObservableListBase::rowsChanged, this,
                         [this](int first, int last) { Q_EMIT dataChanged(index(first), index(last)); });
        QObject::connect(source, &ObservableListBase::aboutToReset, this, [this] { beginResetModel(); });
        QObject::connect(source, &ObservableListBase::resetDone, this, [this] { endResetModel(); });
        // A list that goes first leaves an empty model.
        QObject::connect(source, &QObject::destroyed, this, [this] {
            _list = nullptr; // half destroyed already: nothing may read it any more
            beginResetModel();
            endResetModel();
        });
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || !_list ? 0 : _list->count();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!_list || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const auto& row = _list->at(index.row());
        if (!row)
            return {};
        for (const Role& r : _roles)
            if (r.id == role)
                return r.value(*row);
        return {};
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (const Role& r : _roles)
            names.insert(r.id, r.name);
        return names;
    }

private:
    ObservableList<T>* _list;
    std::vector<Role> _roles;
};

} // namespace korva
