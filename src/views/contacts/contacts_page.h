#pragma once

#include "kit/korva_page.h"
#include "models/contacts_model.h"
#include "utils/generation.h"
#include "utils/observable_list.h"
#include "views/contacts/contact_view_parts.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;

namespace korva {

class ContactErrorBlock;
class ContactRowsModel;
class FollowupTimelineCard;
class FollowupTodoCard;
class KorvaAvatar;
class KorvaChannelBadge;

// The selected contact: the row's own data, the details the server keeps by lead id, the
// follow-up cards, and the buttons that open the chat or the editor.
class ContactDetailPane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
public:
    using ProjectIdSource = std::function<std::optional<QString>()>;
    ContactDetailPane(ProjectIdSource projectId, ConversationServiceSource services,
                      QWidget* parent = nullptr);

    // Loads again when the request id or the lead id differs from the shown row's.
    void setConversation(ContactsModelPtr conversation);
    const ContactsModelPtr& conversation() const { return _conversation; }

    bool isLoading() const { return _loading; }
    QString errorText() const { return _error.value_or(QString()); }
    const std::optional<ContactDetailsModel>& details() const { return _details; }
    // The four detail rows as shown (phone, e-mail, company, address).
    QStringList detailValues() const;
    QString shownName() const;
    void retry() { load(); }
    FollowupTodoCard* todoCard() const { return _todoCard; }
    FollowupTimelineCard* timelineCard() const { return _timelineCard; }

Q_SIGNALS:
    void openChatRequested(const korva::ContactsModelPtr& conversation);
    void editContactRequested(const korva::ContactsModelPtr& conversation);
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void load();
    QCoro::Task<void> runLoad(Generation::Ticket generation, ContactsModelPtr row, QString leadId);
    void sync();
    void retranslate();

    ProjectIdSource _projectId;
    ConversationServiceSource _services;
    ContactsModelPtr _conversation;
    std::optional<ContactDetailsModel> _details;
    std::optional<QString> _error;
    bool _loading = false;
    Generation _generation;

    KorvaAvatar* _avatar = nullptr;
    QLabel* _name = nullptr;
    KorvaChannelBadge* _badge = nullptr;
    QLabel* _phone = nullptr;
    QLabel* _groupTitle = nullptr;
    QList<QLabel*> _rowLabels;
    QList<QLabel*> _rowValues;
    ContactErrorBlock* _errorBlock = nullptr;
    QLabel* _todoTitle = nullptr;
    QLabel* _stageTitle = nullptr;
    FollowupTodoCard* _todoCard = nullptr;
    FollowupTimelineCard* _timelineCard = nullptr;
};

// The contacts section of the main window: the active conversations as contacts with a
// search box on the left, the selected one on the right.
class ContactsPage : public KorvaPage {
    Q_OBJECT
public:
    // Over a list (none: an empty one), the source of its project and the service that
    // holds the contact details.
    ContactsPage(ObservableList<ContactsModel>* conversations, ContactDetailPane::ProjectIdSource projectId,
                 ConversationServiceSource services, QWidget* parent = nullptr);
    ~ContactsPage() override;

    // The rows a query keeps, in list order: name or recipient containing the trimmed,
    // lower-cased query (all rows for an empty one).
    static QList<ContactsModelPtr> filtered(const QList<ContactsModelPtr>& rows, const QString& query);
    // "**** " and the last 4 characters of a recipient longer than 4; else the text itself.
    static QString maskedPhone(const std::optional<QString>& recipient);

    QLineEdit* searchField() const { return _search; }
    QListView* listView() const { return _list; }
    QList<ContactsModelPtr> shownRows() const;
    const ContactsModelPtr& selected() const { return _selected; }
    void select(const ContactsModelPtr& row);
    ContactDetailPane* detailPane() const { return _pane; }
    bool showsNoContactsHint() const;

public Q_SLOTS:
    // Shows what changed in the rows meanwhile (the editor drawer writes the selected row in
    // place without telling anyone); the main window calls it when the drawer closes.
    void refresh();

public:
    bool showsEmptyDetail() const;

Q_SIGNALS:
    void openChatRequested(const korva::ContactsModelPtr& conversation);
    void editContactRequested(const korva::ContactsModelPtr& conversation);

protected:
    void retranslate() override;

private:
    void build();
    void rebuildList();

    QPointer<ObservableList<ContactsModel>> _conversations;
    ContactDetailPane::ProjectIdSource _projectId;
    ConversationServiceSource _services;
    ContactsModelPtr _selected;
    QLineEdit* _search = nullptr;
    QListView* _list = nullptr;
    ContactRowsModel* _model = nullptr;
    QLabel* _noContacts = nullptr;
    QWidget* _divider = nullptr;
    QStackedWidget* _right = nullptr;
    QLabel* _emptyDetail = nullptr;
    QScrollArea* _paneScroll = nullptr;
    ContactDetailPane* _pane = nullptr;
};

} // namespace korva
