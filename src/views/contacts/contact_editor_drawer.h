#pragma once

#include "models/contacts_model.h"
#include "utils/generation.h"
#include "views/contacts/contact_view_parts.h"

#include <QCoroTask>
#include <QMap>
#include <QWidget>

#include <exception>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace korva {

class FollowupTimelineCard;
class FollowupTodoCard;
class KorvaGhostButton;
class KorvaPrimaryButton;

// The customer's contact details on the server (name, phone, e-mail, company, address, by
// lead id) and the local follow-up cards of the conversation. It changes the shared row in
// place. The main window slides it in, builds a new one for another conversation and
// closes it on closeRequested().
class ContactEditorDrawer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool readOnly READ isReadOnly NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
public:
    // The five texts under the keys the server takes.
    struct Fields {
        QString name, phone, email, company, address;
    };

    ContactEditorDrawer(ContactsModelPtr conversation, std::optional<QString> projectId,
                        ConversationServiceSource services, QWidget* parent = nullptr);
    ~ContactEditorDrawer() override;

    // Another row object or project id: drops what was loaded and loads again.
    void setConversation(ContactsModelPtr conversation, std::optional<QString> projectId);
    const ContactsModelPtr& conversation() const { return _conversation; }

    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    bool isReadOnly() const;
    QString errorText() const { return _error.value_or(QString()); }
    bool hasDetails() const { return _details.has_value(); }

    // "^[^\s@]+@[^\s@]+\.[^\s@]+$" on the whole text.
    static bool isValidEmail(const QString& email);
    // The trimmed texts that differ from the loaded values (compared as the server sent them).
    static QMap<QString, QString> changesBetween(const Fields& trimmed, const ContactDetailsModel& loaded);

    void save();
    // The error block's button: loads again without details, else saves again.
    void retry();

    QLineEdit* nameField() const { return _name; }
    QLineEdit* phoneField() const { return _phone; }
    QLineEdit* emailField() const { return _email; }
    QLineEdit* companyField() const { return _company; }
    QPlainTextEdit* addressField() const { return _address; }
    KorvaPrimaryButton* saveButton() const { return _save; }
    KorvaGhostButton* cancelButton() const { return _cancel; }
    QAbstractButton* closeButton() const { return _close; }
    QAbstractButton* retryButton() const;
    FollowupTodoCard* todoCard() const { return _todoCard; }
    FollowupTimelineCard* timelineCard() const { return _timelineCard; }

Q_SIGNALS:
    void closeRequested();
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString leadId() const;
    void resetFields();
    void load();
    QCoro::Task<void> runLoad(Generation::Ticket generation);
    QCoro::Task<void> runSave(Generation::Ticket generation, QMap<QString, QString> changes, Fields trimmed);
    QString errorMessage(std::exception_ptr error) const;
    void requestClose();
    void sync();
    void retranslate();

    ContactsModelPtr _conversation;
    std::optional<QString> _projectId;
    ConversationServiceSource _services;
    std::optional<ContactDetailsModel> _details;
    std::optional<QString> _error;
    bool _loading = true;
    bool _saving = false;
    Generation _generation;

    QLabel* _title = nullptr;
    QAbstractButton* _close = nullptr;
    QWidget* _skeleton = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _readonlyNote = nullptr;
    QWidget* _errorBlock = nullptr;
    QLabel* _errorLabel = nullptr;
    KorvaGhostButton* _retry = nullptr;
    QList<QLabel*> _fieldLabels;
    QLineEdit* _name = nullptr;
    QLineEdit* _phone = nullptr;
    QLineEdit* _email = nullptr;
    QLineEdit* _company = nullptr;
    QPlainTextEdit* _address = nullptr;
    QLabel* _todoTitle = nullptr;
    QLabel* _stageTitle = nullptr;
    FollowupTodoCard* _todoCard = nullptr;
    FollowupTimelineCard* _timelineCard = nullptr;
    KorvaPrimaryButton* _save = nullptr;
    KorvaGhostButton* _cancel = nullptr;
};

} // namespace korva
