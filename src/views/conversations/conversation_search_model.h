#pragma once

// The conversation list as shown: the category's rows narrowed by the search. With an empty
// search every row passes through one to one. Unlike a sort-filter proxy it keeps the list's
// moves as moves (a row that went to the top is one move here too, or nothing when the search
// hides it), so the view keeps its layout, its current row and its scroll position.

#include "models/contacts_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

namespace korva {

class ConversationListModel;

class ConversationSearchModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ConversationSearchModel(ConversationListModel* source, QObject* parent = nullptr);

    // Trimmed here; a different text shows another list (a reset).
    void setSearchText(const QString& text);
    QString searchText() const { return _search; }

    ConversationListModel* sourceModel() const { return _source; }
    int sourceRow(int row) const { return _all ? row : _rows.at(row); }
    const ContactsModelPtr& rowAt(int row) const;
    // Rows of the source before the search narrows them.
    int sourceCount() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool _matches(int sourceRow) const;
    void _rebuild();
    // The first shown row whose source row is at least `sourceRow`.
    int _lowerBound(int sourceRow) const;

    void _onInserted(int first, int last);
    void _onAboutToRemove(int first, int last);
    void _onRemoved(int first, int last);
    void _onMoved(int start, int end, int before);
    void _onDataChanged(int first, int last, const QList<int>& roles);

    QPointer<ConversationListModel> _source;
    QString _search;
    bool _all = true; // no search: rows pass through
    QList<int> _rows; // with a search: the source rows shown, ascending
};

} // namespace korva
