#pragma once

// The contacts page's list: the active conversations the search keeps, in the list's order.
// It follows the list as it changes with the smallest steps it can name (rows inserted,
// removed or moved, matched by the conversation's recipient, and rows changed in place with
// the roles that changed); only another search resets it.

#include "models/contacts_model.h"
#include "utils/observable_list.h"
#include "utils/row_steps.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace korva {

class ContactRowsModel : public QAbstractListModel, private RowSteps {
    Q_OBJECT
public:
    enum Role {
        ChannelRole = Qt::UserRole + 1, // KorvaChannel as int
        MaskedPhoneRole,
        SelectedRole, // bool
    };

    explicit ContactRowsModel(QObject* parent = nullptr);

    // The rows come from the list; a list that goes leaves an empty model.
    void setSource(ObservableList<ContactsModel>* conversations);
    // Trimmed and lower-cased here; another query shows another list (a reset).
    void setQuery(const QString& query);
    // Looks at the list again and tells the view what changed.
    void sync();
    // Selected is a matter of the recipient, as the rest of the window has it.
    void setSelected(ContactsModelPtr selected);
    bool isSelected(const ContactsModelPtr& row) const;

    const QList<ContactsModelPtr>& rows() const { return _rows; }

    // The rows a query keeps, in list order: name or recipient containing the trimmed,
    // lower-cased query (all rows for an empty one).
    static QList<ContactsModelPtr> filtered(const QList<ContactsModelPtr>& rows, const QString& query);
    // "**** " and the last 4 characters of a recipient longer than 4; else the text itself.
    static QString maskedPhone(const std::optional<QString>& recipient);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // What a row showed when it was last looked at (shallow copies: a changed text no longer
    // shares its data).
    struct Stamp {
        std::optional<QString> name, recipient, channelType, channel, requestChannel;
        std::shared_ptr<conv::Attributes> attributes;
        static Stamp of(const ContactsModel& row);
    };

private:
    void beginRemove(int first, int last) override;
    void endRemove() override;
    void beginInsert(int first, int last) override;
    void endInsert() override;
    void beginMove(int from, int before) override;
    void endMove() override;
    void beginReset() override;
    void endReset() override;

    QPointer<ObservableList<ContactsModel>> _conversations;
    QMetaObject::Connection _changed;
    QString _query; // trimmed, lower case
    QList<ContactsModelPtr> _rows;
    QList<Stamp> _stamps; // one a row
    ContactsModelPtr _selected;
};

} // namespace korva
