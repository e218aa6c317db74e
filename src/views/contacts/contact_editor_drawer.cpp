/*
 * Edits the contact behind a conversation, in a drawer that loads the details by lead, sends back
 * only the changed fields and asks its owner to close it. Its state is the trio of loading flag,
 * saving flag and loaded details, plus an error text; each step changes these first and then calls
 * sync(), which derives what is visible, editable and tappable. Loading and saving are coroutines
 * tied to a generation ticket, and a new load advances the generation so that answers for an
 * earlier conversation are dropped. Without a lead id the contact fields stay read-only.
 */
#include "views/contacts/contact_editor_drawer.h"

#include "business/conversation_service.h"
#include "kit/korva_activity_spinner.h"
#include "kit/korva_buttons.h"
#include "kit/message_bar.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "utils/layout_scale.h"
#include "utils/wait_guard.h"
#include "views/contacts/contact_view_parts.h"
#include "views/contacts/followup_identity.h"
#include "views/contacts/followup_timeline_card.h"
#include "views/contacts/followup_todo_card.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace korva {

namespace {

// The header's close glyph; the muted ground while hovered.
class EditorIconButton : public HoverRepaintButton {
public:
    explicit EditorIconButton(QWidget* parent)
        : HoverRepaintButton(parent) {
        const int side = int(std::ceil(LayoutScale::instance().w(32)));
        setFixedSize(side, side);
        setAccessibleName(AppTranslations::tr(QStringLiteral("contactEditorClose")));
    }
    // The cursor is set along with the enabled state, so a blocked close button does not show a
    // hand.
    void setActive(bool active) {
        setEnabled(active);
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = KorvaColors::of();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.muted);
            p.drawEllipse(QRectF(rect()));
        }
        p.setPen(QPen(isEnabled() ? c.primary : c.textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap));
        // An inset of 34% on each side: a 32 pixel button gets a cross of about 10 pixels in its
        // middle.
        const QRectF g =
            QRectF(rect()).adjusted(width() * 0.34, height() * 0.34, -width() * 0.34, -height() * 0.34);
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    }
};

// Five label-over-field placeholders while the details load.
class EditorSkeleton : public QWidget {
public:
    using QWidget::QWidget;
    // The height is five rows of 72, the same pitch that paintEvent steps by; the two have to
    // change together.
    QSize sizeHint() const override { return {300, int(5 * LayoutScale::instance().h(72))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& s = LayoutScale::instance();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KorvaColors::of().muted);
        for (int i = 0; i < 5; ++i) {
            // Within a pitch of 72 the label bar takes 0 to 12 and the field bar 20 to 60, which
            // leaves 12 before the next row. The third row thus starts at 144, before scaling.
            const double top = i * s.h(72);
            p.drawRoundedRect(QRectF(0, top, s.w(80), s.h(12)), 4, 4);
            p.drawRoundedRect(QRectF(0, top + s.h(20), width(), s.h(40)), 8, 8);
        }
    }
};

// Turns a missing text into an empty one; a present text passes through unchanged.
QString trimmedOr(const std::optional<QString>& text) {
    return text.value_or(QString());
}

// Text of nothing but spaces becomes none, so the row does not hold an empty phone number.
OptText nonBlank(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? OptText() : OptText(t);
}

} // namespace

// Builds all widgets first and only then fills them: retranslate(), resetFields() and the sync()
// inside load() touch nearly all of them without null checks, so a new widget has to be made
// before those calls.
ContactEditorDrawer::ContactEditorDrawer(ContactsModelPtr conversation, std::optional<QString> projectId,
                                         ConversationServiceSource services, QWidget* parent)
    : QWidget(parent)
    , _conversation(std::move(conversation))
    , _projectId(std::move(projectId))
    , _services(std::move(services)) {
    const auto& s = LayoutScale::instance();
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(int(s.w(20)), int(s.h(16)), int(s.w(12)), int(s.h(12)));
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(std::max(1, int(std::lround(s.sp(16)))));
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    header->addWidget(_title, 1);
    auto* close = new EditorIconButton(this);
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    _close = close;
    header->addWidget(_close);
    column->addLayout(header);

    // The skeleton and the body take turns in the same place.
    _skeleton = new QWidget(this);
    auto* skeletonBox = new QVBoxLayout(_skeleton);
    skeletonBox->setContentsMargins(int(s.w(20)), int(s.h(8)), int(s.w(20)), 0);
    skeletonBox->addWidget(new EditorSkeleton(_skeleton));
    skeletonBox->addStretch(1);
    column->addWidget(_skeleton, 1);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // Made without a parent, because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* body = new QWidget;
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(int(s.w(20)), int(s.h(4)), int(s.w(20)), int(s.h(16)));
    fields->setSpacing(int(s.h(8)));

    _readonlyNote = new QLabel(body);
    _readonlyNote->setTextFormat(Qt::PlainText);
    _readonlyNote->setWordWrap(true);
    _readonlyNote->setMargin(int(s.w(10)));
    _readonlyNote->setAutoFillBackground(true);
    fields->addWidget(_readonlyNote);

    // Kept as a plain widget in _errorBlock and cast back where needed, so this member must not be
    // given another type of widget.
    auto* errorBlock = new ContactErrorBlock([this] { retry(); }, body);
    _errorBlock = errorBlock;
    fields->addWidget(_errorBlock);

    // Adds a label above its editor and remembers the label. The order of calls is the order of
    // _fieldLabels, which retranslate() matches with its keys by index.
    const auto addField = [&](QWidget* editor) {
        auto* label = new QLabel(body);
        label->setTextFormat(Qt::PlainText);
        _fieldLabels.append(label);
        fields->addWidget(label);
        fields->addWidget(editor);
    };
    _name = new QLineEdit(body);
    _phone = new QLineEdit(body);
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _email = new QLineEdit(body);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _company = new QLineEdit(body);
    _address = new QPlainTextEdit(body);
    // Tab moves on to the next field, as in the single-line editors, instead of typing a tab into
    // the address.
    _address->setTabChangesFocus(true);
    // Room for three lines: the line spacing three times, plus the document margin and the frame
    // at top and bottom.
    _address->setFixedHeight(_address->fontMetrics().lineSpacing() * 3 +
                             int(_address->document()->documentMargin() * 2) + _address->frameWidth() * 2);
    for (QWidget* editor :
         {static_cast<QWidget*>(_name), static_cast<QWidget*>(_phone), static_cast<QWidget*>(_email),
          static_cast<QWidget*>(_company), static_cast<QWidget*>(_address)})
        addField(editor);

    _todoTitle = new QLabel(body);
    _todoTitle->setTextFormat(Qt::PlainText);
    fields->addSpacing(int(s.h(8)));
    fields->addWidget(_todoTitle);
    // The cards get an empty contact id when there is no conversation or it has no request id.
    const QString contactId = trimmedOr(_conversation ? _conversation->requestId() : std::nullopt);
    _todoCard = new FollowupTodoCard(contactId, FollowupIdentity::userId(), body);
    fields->addWidget(_todoCard);
    _stageTitle = new QLabel(body);
    _stageTitle->setTextFormat(Qt::PlainText);
    fields->addWidget(_stageTitle);
    _timelineCard = new FollowupTimelineCard(contactId, FollowupIdentity::userId(), body);
    fields->addWidget(_timelineCard);
    fields->addStretch(1);
    _scroll->setWidget(body);
    // The drawer paints its own surface; the scrolling body lets it show through (setWidget
    // turned the body's own fill on).
    _scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(int(s.w(20)), int(s.h(12)), int(s.w(20)), int(s.h(16)));
    footer->setSpacing(int(s.w(12)));
    _save = new KorvaPrimaryButton(AppTranslations::tr("save"), {}, s.h(40), nullptr, this);
    _cancel = new KorvaGhostButton(AppTranslations::tr("cancel"), {}, s.h(40), std::nullopt, this);
    footer->addWidget(_cancel, 1);
    footer->addWidget(_save, 1);
    column->addLayout(footer);

    // The texts come first, then what the row already knows, then the load, which hides the body
    // behind the skeleton.
    retranslate();
    resetFields();
    load();
}

ContactEditorDrawer::~ContactEditorDrawer() = default;

QAbstractButton* ContactEditorDrawer::retryButton() const {
    return static_cast<ContactErrorBlock*>(_errorBlock)->retryButton();
}

// A missing conversation, a missing lead and a blank lead all give an empty string, so a non-empty
// result also proves that _conversation is set.
QString ContactEditorDrawer::leadId() const {
    return _conversation ? _conversation->leadId.value_or(QString()).trimmed() : QString();
}

// Asked anew each time rather than stored, since a load can bring the lead id and so make the
// contact editable.
bool ContactEditorDrawer::isReadOnly() const {
    return leadId().isEmpty();
}

bool ContactEditorDrawer::isValidEmail(const QString& email) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[^\\s@]+")));
    return pattern.match(email).hasMatch();
}

// Returns the new value of each field that differs, under the key that is sent to the service. A
// cleared field counts as a change and is sent as an empty string, while an untouched one is left
// out.
QMap<QString, QString> ContactEditorDrawer::changesBetween(const Fields& t,
                                                           const ContactDetailsModel& loaded) {
    QMap<QString, QString> changes;
    const std::pair<const char*, std::pair<QString, QString>> pairs[] = {
        {"name", {t.name, loaded.name}},          {"phone", {t.phone, loaded.phone}},
        {"email", {t.email, loaded.email}},       {"company", {t.company, loaded.company}},
        {"address", {t.address, loaded.address}},
    };
    for (const auto& [key, values] : pairs) {
        if (values.first != values.second)
            changes.insert(QString::fromLatin1(key), values.first);
    }
    return changes;
}

// Moves the open drawer to another contact. The old details go before the load, so a save cannot
// compare the new contact's fields with the old values.
void ContactEditorDrawer::setConversation(ContactsModelPtr conversation, std::optional<QString> projectId) {
    if (conversation == _conversation && projectId == _projectId)
        return;
    _conversation = std::move(conversation);
    _projectId = std::move(projectId);
    _details.reset();
    // A save still on its way belongs to the old contact. load() below advances the generation, so
    // its ending will not reset this flag and it has to be done here.
    _saving = false;
    resetFields();
    const QString contactId = trimmedOr(_conversation ? _conversation->requestId() : std::nullopt);
    _todoCard->setIdentity(contactId, FollowupIdentity::userId());
    _timelineCard->setIdentity(contactId, FollowupIdentity::userId());
    load();
}

// Shows what the row itself holds until the details arrive. Email, company and address are
// cleared, as otherwise those of the previous contact would remain.
void ContactEditorDrawer::resetFields() {
    _name->setText(_conversation ? _conversation->displayName() : QString());
    _phone->setText(_conversation ? _conversation->contactPhone.value_or(QString()) : QString());
    _email->clear();
    _company->clear();
    _address->clear();
}

void ContactEditorDrawer::load() {
    // Advancing ends the round of any load or save still waiting; their guards turn false and they
    // leave without touching the fields.
    const Generation::Ticket generation = _generation.advance();
    _loading = true;
    _error.reset();
    sync();
    spawn(runLoad(generation));
}

// Loads in up to two requests: the conversation's detail when no lead is known yet, then the
// contact by its lead. After each wait the guard is tested before any member is used.
QCoro::Task<void> ContactEditorDrawer::runLoad(Generation::Ticket generation) {
    const WaitGuard alive = WaitGuard::of(this).round(_generation, generation);
    // Copies for the whole run, so the coroutine keeps using the row and project it started with
    // across its waits.
    const ContactsModelPtr row = _conversation;
    const std::optional<QString> projectId = _projectId;
    try {
        const auto service = [this] { return serviceOf(_services); };
        const OptText requestId = row ? row->requestId() : std::nullopt;
        // Only a row without a lead needs this request, and it takes both a request id and a
        // non-blank project id. Otherwise the step is skipped.
        if (leadId().isEmpty() && requestId && projectId && !projectId->trimmed().isEmpty()) {
            auto fetching = service()->getConversationDetail(*projectId, *requestId);
            const ContactsModelPtr detail = co_await fetching;
            if (!alive)
                co_return;
            if (detail)
                row->mergeRequestDetails(*detail);
            // The merge may have changed the name or phone. They are shown already here because
            // the contact may turn out to have no lead and then gets no further data.
            _name->setText(row->displayName());
            _phone->setText(row->contactPhone.value_or(QString()));
        }
        // Read again after the merge, which can have filled in the lead id.
        const QString lead = leadId();
        // Still no lead is no error: loading ends without details, and sync() shows the read-only
        // note.
        if (lead.isEmpty()) {
            _loading = false;
            sync();
            co_return;
        }
        auto fetching = service()->getContactByLead(lead, projectId);
        const ContactDetailsModel details = co_await fetching;
        if (!alive)
            co_return;
        // Set before sync(), which unlocks the fields only when details exist. They are also what
        // save() later compares with.
        _details = details;
        _name->setText(details.name);
        _phone->setText(details.phone);
        _email->setText(details.email);
        _company->setText(details.company);
        _address->setPlainText(details.address);
        // The row can be dereferenced here: a non-empty lead comes only from a set conversation,
        // and the guard has ruled out a switch since.
        takeContactDetails(*row, details);
        _loading = false;
        sync();
    } catch (...) {
        if (!alive)
            co_return;
        // _details stays empty after a failed load, which is how retry() knows to load again
        // rather than save.
        _loading = false;
        _error = errorMessage(std::current_exception());
        sync();
    }
}

QString ContactEditorDrawer::errorMessage(std::exception_ptr error) const {
    return contactErrorMessage(std::move(error));
}

// Checks and compares here, and sends in runSave(). Without loaded details there is nothing to
// compare with, so the call does nothing.
void ContactEditorDrawer::save() {
    if (_loading || _saving || !_details)
        return;
    // The current ticket, not a new one: the save belongs to the round that loaded the contact,
    // and a switch to another contact ends both.
    const Generation::Ticket generation = _generation.current();
    // Focus leaves the drawer's field before the texts are read, so a change made by a focus-out
    // handler is still included.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    const Fields trimmed{_name->text().trimmed(), _phone->text().trimmed(), _email->text().trimmed(),
                         _company->text().trimmed(), _address->toPlainText().trimmed()};
    // An empty email is allowed and can clear a stored one. A wrong one shows in the error block,
    // whose retry runs save() again because the details are there.
    if (!trimmed.email.isEmpty() && !isValidEmail(trimmed.email)) {
        _error = AppTranslations::tr("invalid_email");
        sync();
        return;
    }
    const QMap<QString, QString> changes = changesBetween(trimmed, *_details);
    // Nothing differs, so the drawer closes without a request and without the saved notice.
    if (changes.isEmpty()) {
        Q_EMIT closeRequested();
        return;
    }
    // Set before the coroutine starts, so a second tap returns at the top of save().
    _saving = true;
    _error.reset();
    sync();
    spawn(runSave(generation, changes, trimmed));
}

// Sends the changes, and on success writes name and phone into the row. The trimmed fields come
// along by value, so the row gets what was sent and not what the editors hold by then.
QCoro::Task<void> ContactEditorDrawer::runSave(Generation::Ticket generation, QMap<QString, QString> changes,
                                               Fields trimmed) {
    const WaitGuard alive = WaitGuard::of(this).round(_generation, generation);
    const ContactsModelPtr row = _conversation;
    const QString lead = leadId();
    const std::optional<QString> projectId = _projectId;
    try {
        auto updating = serviceOf(_services)->updateContactByLead(changes, lead, projectId);
        co_await updating;
    } catch (...) {
        if (!alive)
            co_return;
        // After a failure the drawer stays open with the typed texts and unlocks, so that the user
        // can correct them or retry.
        _saving = false;
        _error = errorMessage(std::current_exception());
        sync();
        co_return;
    }
    if (!alive)
        co_return;
    // The row was set when the save began, since details are loaded only through a lead.
    row->recipientFullname = trimmed.name;
    row->contactPhone = nonBlank(trimmed.phone);
    // The notice belongs to the window: the drawer goes away right after.
    MessageBar::showIn(window(), AppTranslations::tr("contactSaved"), std::chrono::seconds(2));
    // _saving stays true here, so save(), retry() and requestClose() do nothing more while the
    // owner reacts.
    Q_EMIT closeRequested();
}

// One button for two failures: without details the load failed and is repeated; with details the
// save or its email check failed, and the current texts are saved.
void ContactEditorDrawer::retry() {
    if (_loading || _saving)
        return;
    if (!_details) {
        load();
        return;
    }
    save();
}

// Only asks; hiding or deleting the drawer is up to whoever listens. During a load or save the
// request is ignored.
void ContactEditorDrawer::requestClose() {
    if (_loading || _saving)
        return;
    Q_EMIT closeRequested();
}

// Derives the whole view from the state and keeps nothing of its own, so it can be called after
// any change, in any number. Whoever changes _loading, _saving, _error or _details has to call it
// afterwards.
void ContactEditorDrawer::sync() {
    const auto& c = KorvaColors::of();
    const bool readOnly = isReadOnly();
    const bool editable = !_loading && !_saving && !readOnly && _details.has_value();
    _skeleton->setVisible(_loading);
    _scroll->setVisible(!_loading);
    _readonlyNote->setVisible(readOnly);
    QPalette warn = _readonlyNote->palette();
    warn.setColor(QPalette::Window, c.warningSoft);
    warn.setColor(QPalette::WindowText, c.warning);
    _readonlyNote->setPalette(warn);
    auto* block = static_cast<ContactErrorBlock*>(_errorBlock);
    block->setVisible(_error.has_value());
    block->setText(_error.value_or(QString()));
    block->setRetryEnabled(!_loading && !_saving);
    for (QLineEdit* edit : {_name, _phone, _email, _company}) {
        edit->setReadOnly(!editable);
        edit->setEnabled(editable);
        QPalette pal = edit->palette();
        // The muted ground marks a contact without a lead. Fields locked only for a load or save
        // keep the normal surface.
        pal.setColor(QPalette::Base, readOnly ? c.muted : c.surface);
        edit->setPalette(pal);
    }
    _address->setReadOnly(!editable);
    _address->setEnabled(editable);
    QPalette pal = _address->palette();
    pal.setColor(QPalette::Base, readOnly ? c.muted : c.surface);
    _address->setPalette(pal);

    static_cast<EditorIconButton*>(_close)->setActive(!_loading && !_saving);
    const bool canSave = !readOnly && !_loading && !_saving && _details.has_value();
    _save->setOnTap(canSave ? std::function<void()>([this] { save(); }) : std::function<void()>());
    // The spinner is made only when none is there, so further syncs during one save leave the
    // running one in place.
    if (_saving && !_save->child())
        _save->setChild(new KorvaActivitySpinner(LayoutScale::instance().w(8), Qt::white));
    else if (!_saving && _save->child())
        _save->setChild(nullptr);
    _cancel->setOnTap(!_loading && !_saving ? std::function<void()>([this] { requestClose(); })
                                            : std::function<void()>());
    // Sent on each sync, also when nothing differs. The first one comes from within the
    // constructor, before an owner can have connected, so an owner has to read the initial state
    // itself.
    Q_EMIT stateChanged();
}

void ContactEditorDrawer::retranslate() {
    _title->setText(AppTranslations::tr("contactDetails"));
    _readonlyNote->setText(AppTranslations::tr("desktopReadonlyContactNote"));
    // In the order in which the constructor added the fields. The loop runs over the labels, so a
    // sixth field needs a sixth key here or it reads past the array.
    const char* labels[] = {"contactName", "contactPhone", "contactEmail", "contactCompany",
                            "contactAddress"};
    for (int i = 0; i < _fieldLabels.size(); ++i)
        _fieldLabels.at(i)->setText(AppTranslations::tr(labels[i]));
    _todoTitle->setText(AppTranslations::tr("followupTodos"));
    _stageTitle->setText(AppTranslations::tr("followupStageTitle"));
    _save->setText(AppTranslations::tr("save"));
    _cancel->setText(AppTranslations::tr("cancel"));
    _close->setAccessibleName(AppTranslations::tr("contactEditorClose"));
}

void ContactEditorDrawer::changeEvent(QEvent* event) {
    // An error already shown keeps its old language, because _error holds finished text and not a
    // key.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ContactEditorDrawer::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), KorvaColors::of().surface);
}

} // namespace korva
