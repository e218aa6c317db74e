/*
 * Shows a searchable contact list on the left and the chosen contact's details on the right.
 * Search text goes to ContactRowsModel, whose rows the delegate paints; a click passes the row to
 * select(), which marks it in the model and hands it to the detail pane. The pane first shows what
 * the shared row already holds, then fetches details by lead id in a coroutine and writes phone
 * and name back into that row. Each load takes a new generation ticket, so an answer to an earlier
 * load is dropped. The pane's buttons emit signals that the page passes on.
 */
#include "views/contacts/contacts_page.h"

#include "business/conversation_service.h"
#include "kit/korva_avatar.h"
#include "kit/korva_buttons.h"
#include "kit/korva_channel_badge.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "utils/layout_scale.h"
#include "utils/wait_guard.h"
#include "views/contacts/contact_rows_model.h"
#include "views/contacts/contact_view_parts.h"
#include "views/contacts/followup_identity.h"
#include "views/contacts/followup_timeline_card.h"
#include "views/contacts/followup_todo_card.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace korva {

namespace {

// No row and no name both read "unknown"; a name that is present but empty is returned as it is.
QString nameOrUnknown(const ContactsModelPtr& row) {
    if (!row || !row->recipientFullname)
        return AppTranslations::tr("unknown");
    return *row->recipientFullname;
}

// The follow-up cards get an empty id when there is no row or the row has no request id.
QString followupContactId(const ContactsModelPtr& row) {
    return row ? row->requestId().value_or(QString()) : QString();
}

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Names and addresses come from outside, and QLabel's default format would render text that
    // looks like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QIcon magnifier() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(KorvaColors::of().textSecondary, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(5, 5, 16, 16));
    // The lens is centred on (13, 13) with radius 8, so its rim crosses the diagonal near 18.7;
    // starting the handle at 19 makes the two strokes meet.
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pixmap);
}

} // namespace

// One contact row: avatar, name (or "unknown"), channel badge and masked phone.
class ContactRowDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed. paint() looks rows up in it by the view's row number, so the view has
    // to show this model directly: a sorting or filtering proxy in between would shift the
    // numbers.
    ContactRowDelegate(ContactRowsModel* model, QObject* parent)
        : QStyledItemDelegate(parent)
        , _model(model) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The width is left at 0 because paint() works from the rectangle the view gives it. The
        // height is the same for each row, which the list's uniform item sizes depend on, and is
        // rounded up so that a fractional scale cuts nothing off.
        return {0, int(std::ceil(LayoutScale::instance().h(64)))};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& c = KorvaColors::of();
        const auto& s = LayoutScale::instance();
        const ContactsModelPtr& row = _model->rows().at(index.row());
        const QRectF r = option.rect;
        // The view uses one painter for its rows, so pen, brush, font and render hints are put
        // back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Asks the model, not the style option, for the selection: the list runs with NoSelection,
        // so the view itself never marks a row as selected.
        if (_model->isSelected(row) || (option.state & QStyle::State_MouseOver))
            p->fillRect(r, c.muted);
        const double avatar = s.w(40);
        const QRectF circle(r.left() + s.w(16), r.center().y() - avatar / 2, avatar, avatar);
        p->setPen(Qt::NoPen);
        p->setBrush(KorvaAvatar::colorFor(row->recipientFullname));
        p->drawEllipse(circle);
        QFont initial = option.font;
        // QFont refuses pixel sizes below 1, which a very small scale could round to.
        initial.setPixelSize(std::max(1, int(std::lround(s.sp(16)))));
        initial.setWeight(QFont::DemiBold);
        p->setFont(initial);
        p->setPen(Qt::white);
        p->drawText(circle, Qt::AlignCenter, KorvaAvatar::initialOf(row->recipientFullname));

        const double textX = circle.right() + s.w(12);
        // Leaves the same 12-unit margin at the right edge as between avatar and text; the name is
        // elided to this width.
        const double textW = r.right() - textX - s.w(12);
        QFont nameFont = option.font;
        nameFont.setPixelSize(std::max(1, int(std::lround(s.sp(14)))));
        nameFont.setWeight(QFont::Medium);
        p->setFont(nameFont);
        p->setPen(c.primary);
        const QFontMetricsF nm(nameFont);
        // The name box ends 1 px above the row's centre and the second line starts 3 px below it,
        // which leaves a gap of 4 px whatever the font heights are.
        const QRectF nameRect(textX, r.center().y() - nm.height() - 1, textW, nm.height());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    nm.elidedText(nameOrUnknown(row), Qt::ElideRight, textW));

        QFont small = option.font;
        small.setPixelSize(std::max(1, int(std::lround(s.sp(12)))));
        p->setFont(small);
        const QFontMetricsF sm(small);
        double x = textX;
        const double lineTop = r.center().y() + 3;
        const KorvaChannel channel = row->channel();
        // Without a known channel no chip is drawn and x stays at textX, so the masked phone moves
        // to the start of the line.
        if (channel != KorvaChannel::unknown) {
            const QString label = KorvaChannelBadge::labelFor(channel);
            // One font height is reserved for the glyph and 8 scaled units for padding. With a
            // font height of 15 the glyph spans 3 to 16 from the chip's left edge and the label
            // starts at 17. Change this width together with the two offsets below, or the label
            // will run out of the chip.
            const double chipW = sm.horizontalAdvance(label) + s.w(8) + sm.height();
            const QRectF chip(x, lineTop, chipW, sm.height() + 2);
            p->setPen(Qt::NoPen);
            p->setBrush(c.muted.darker(104));
            p->drawRoundedRect(chip, 4, 4);
            paintChannelGlyph(*p, channel,
                              QRectF(chip.left() + 3, chip.top() + 2, sm.height() - 2, sm.height() - 2),
                              c.textSecondary);
            p->setPen(c.textSecondary);
            p->drawText(chip.adjusted(sm.height() + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            x = chip.right() + s.w(8);
        }
        p->setPen(c.textSecondary);
        p->drawText(QRectF(x, lineTop, r.right() - x - s.w(12), sm.height() + 2),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    ContactsPage::maskedPhone(row->recipient));
        p->restore();
    }

private:
    ContactRowsModel* _model;
};

// ---------------------------------------------------------------------------------------

ContactDetailPane::ContactDetailPane(ProjectIdSource projectId, ConversationServiceSource services,
                                     QWidget* parent)
    : QWidget(parent)
    , _projectId(std::move(projectId))
    , _services(std::move(services)) {
    const auto& s = LayoutScale::instance();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(s.w(24)), int(s.h(24)), int(s.w(24)), int(s.h(24)));
    column->setSpacing(int(s.h(10)));

    auto* header = new QHBoxLayout;
    _avatar = new KorvaAvatar(std::nullopt, s.w(56), s.sp(20), this);
    header->addWidget(_avatar);
    auto* who = new QVBoxLayout;
    _name = plainLabel(this);
    QFont nameFont = _name->font();
    nameFont.setPixelSize(std::max(1, int(std::lround(s.sp(18)))));
    nameFont.setWeight(QFont::DemiBold);
    _name->setFont(nameFont);
    who->addWidget(_name);
    auto* line = new QHBoxLayout;
    _badge = new KorvaChannelBadge(KorvaChannel::unknown, this);
    line->addWidget(_badge);
    _phone = plainLabel(this);
    line->addWidget(_phone, 1);
    who->addLayout(line);
    header->addLayout(who, 1);
    column->addLayout(header);

    _groupTitle = plainLabel(this);
    QFont groupFont = _groupTitle->font();
    groupFont.setWeight(QFont::DemiBold);
    _groupTitle->setFont(groupFont);
    column->addWidget(_groupTitle);
    auto* group = new QGridLayout;
    group->setHorizontalSpacing(int(s.w(16)));
    group->setVerticalSpacing(int(s.h(8)));
    // The four rows are phone, e-mail, company and address. The position is the sole link between
    // a row, its caption in retranslate() and its value in detailValues(), so all three have to
    // keep one order and one length.
    for (int i = 0; i < 4; ++i) {
        auto* label = plainLabel(this);
        auto* value = plainLabel(this);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        _rowLabels.append(label);
        _rowValues.append(value);
        group->addWidget(label, i, 0, Qt::AlignTop);
        group->addWidget(value, i, 1);
    }
    group->setColumnStretch(1, 1);
    column->addLayout(group);

    _errorBlock = new ContactErrorBlock([this] { retry(); }, this);
    column->addWidget(_errorBlock);

    _todoTitle = plainLabel(this);
    column->addWidget(_todoTitle);
    // Both cards start with an empty contact id and get the real one from setConversation().
    _todoCard = new FollowupTodoCard(QString(), FollowupIdentity::userId(), this);
    column->addWidget(_todoCard);
    _stageTitle = plainLabel(this);
    column->addWidget(_stageTitle);
    _timelineCard = new FollowupTimelineCard(QString(), FollowupIdentity::userId(), this);
    column->addWidget(_timelineCard);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(int(s.w(12)));
    // The callbacks read _conversation when tapped, so they act on the row shown at that moment
    // and do nothing when there is none.
    auto* openChat = new KorvaPrimaryButton(
        AppTranslations::tr("goToChat"),
        [this] {
            if (_conversation)
                Q_EMIT openChatRequested(_conversation);
        },
        s.h(40), nullptr, this);
    auto* details = new KorvaGhostButton(
        AppTranslations::tr("contactDetails"),
        [this] {
            if (_conversation)
                Q_EMIT editContactRequested(_conversation);
        },
        s.h(40), std::nullopt, this);
    // retranslate() finds both buttons by these object names, since no member points to them. A
    // name changed here alone would leave that button in its old language.
    details->setObjectName(QStringLiteral("desktopContactDetailsButton"));
    openChat->setObjectName(QStringLiteral("desktopContactOpenChatButton"));
    buttons->addWidget(openChat, 1);
    buttons->addWidget(details, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    retranslate();
    sync();
}

// Also called for the row already shown, each time the page rebuilds its list, so it has to be
// cheap when the contact is the same. The request id and the lead id decide that: if both match,
// the pane is redrawn from the row and the loaded details stay, with no new request.
void ContactDetailPane::setConversation(ContactsModelPtr conversation) {
    const ContactsModelPtr previous = _conversation;
    _conversation = std::move(conversation);
    // With no row before or none now this is false, so clearing the selection goes through load()
    // too, which ends the round of a request still under way.
    const bool sameIdentity = previous && _conversation &&
                              previous->requestId() == _conversation->requestId() &&
                              previous->leadId == _conversation->leadId;
    const QString contactId = followupContactId(_conversation);
    // Done before the early return, so the cards also pick up the current user id when the contact
    // is unchanged.
    _todoCard->setIdentity(contactId, FollowupIdentity::userId());
    _timelineCard->setIdentity(contactId, FollowupIdentity::userId());
    if (sameIdentity) {
        sync();
        return;
    }
    // Cleared before load() redraws, or the new contact would briefly appear with the e-mail,
    // company and address of the one before.
    _details.reset();
    _error.reset();
    load();
}

void ContactDetailPane::load() {
    // Every load starts a new round, also one that fetches nothing: an answer for the row
    // shown before must never land on this one.
    const Generation::Ticket generation = _generation.advance();
    // A lead id of blanks counts as none.
    const QString leadId = _conversation ? _conversation->leadId.value_or(QString()).trimmed() : QString();
    _error.reset();
    // Nothing can be fetched without a lead id. This is no error: the pane shows the row's own
    // phone and dashes for what it doesn't know.
    if (leadId.isEmpty()) {
        _loading = false;
        sync();
        return;
    }
    // Set and shown before the spawn. A QCoro task runs at once up to its first real wait, so a
    // request that finishes immediately has already set _loading to false when spawn() returns;
    // setting it afterwards would leave the placeholders up.
    _loading = true;
    sync();
    spawn(runLoad(generation, _conversation, leadId));
}

// Row and lead id are taken by value, so the coroutine keeps them while it waits, even if the pane
// moves to another row meanwhile. The row is not null here, because load() gets a non-empty lead
// id from an existing row.
QCoro::Task<void> ContactDetailPane::runLoad(Generation::Ticket generation, ContactsModelPtr row,
                                             QString leadId) {
    // Made before the wait and tested after it, ahead of the first use of a member: by then the
    // pane may be gone or showing a newer round.
    const WaitGuard alive = WaitGuard::of(this).round(_generation, generation);
    const std::optional<QString> projectId = _projectId ? _projectId() : std::nullopt;
    // Covers finding the service as well as the request, so a failure in either ends up in the
    // error block.
    try {
        auto fetching = serviceOf(_services)->getContactByLead(leadId, projectId);
        const ContactDetailsModel details = co_await fetching;
        if (!alive)
            co_return;
        // Writes into the shared row before sync(), because the header reads name and phone from
        // the row and not from _details. The list model finds the new name when it next compares
        // its stamps.
        takeContactDetails(*row, details);
        _details = details;
        _loading = false;
        sync();
    } catch (...) {
        // Tested here as well: the failure of an outdated request must not put its error over the
        // contact shown now.
        if (!alive)
            co_return;
        _loading = false;
        _error = contactErrorMessage(std::current_exception());
        sync();
    }
}

QString ContactDetailPane::shownName() const {
    return nameOrUnknown(_conversation);
}

QStringList ContactDetailPane::detailValues() const {
    const auto orDash = [](const QString& v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    // While loading, placeholders hide even a phone the row already knows.
    if (_loading)
        return {QStringLiteral("…"), QStringLiteral("…"), QStringLiteral("…"), QStringLiteral("…")};
    QString phone;
    // Loaded details win over the row: if the server sent an empty phone, a dash is shown and the
    // row's phone is not consulted.
    if (_details)
        phone = _details->phone;
    else if (_conversation)
        phone = _conversation->contactPhone.value_or(QString());
    return {orDash(phone), orDash(_details ? _details->email : QString()),
            orDash(_details ? _details->company : QString()),
            orDash(_details ? _details->address : QString())};
}

// Redraws everything that depends on the row, the details, the loading flag or the error. Whoever
// changes one of these calls it afterwards; it changes none of them itself.
void ContactDetailPane::sync() {
    const auto& c = KorvaColors::of();
    _avatar->setName(_conversation ? _conversation->recipientFullname : std::nullopt);
    _name->setText(shownName());
    // The badge follows the row's channel and is hidden for an unknown one, which leaves the phone
    // alone on the line.
    _badge->setChannel(_conversation ? _conversation->channel() : KorvaChannel::unknown);
    _badge->setVisible(_badge->channel() != KorvaChannel::unknown);
    _phone->setText(_conversation ? _conversation->contactPhone.value_or(QString()) : QString());
    text::setInk(_phone, c.textSecondary);
    const QStringList values = detailValues();
    // Takes one value for each label row; detailValues() returns four in both of its branches,
    // matching the four rows built in the constructor.
    for (int i = 0; i < _rowValues.size(); ++i) {
        _rowValues.at(i)->setText(values.at(i));
        text::setInk(_rowLabels.at(i), c.textSecondary);
    }
    _errorBlock->setVisible(_error.has_value());
    _errorBlock->setText(_error.value_or(QString()));
    Q_EMIT stateChanged();
}

void ContactDetailPane::retranslate() {
    _groupTitle->setText(AppTranslations::tr("contactInfoSection"));
    // Same order as detailValues(): a caption moved here alone would stand beside the wrong value.
    const char* labels[] = {"contactPhone", "contactEmail", "contactCompany", "contactAddress"};
    for (int i = 0; i < _rowLabels.size(); ++i)
        _rowLabels.at(i)->setText(AppTranslations::tr(labels[i]));
    _todoTitle->setText(AppTranslations::tr("followupTodos"));
    _stageTitle->setText(AppTranslations::tr("followupStageTitle"));
    if (auto* openChat = findChild<QAbstractButton*>(QStringLiteral("desktopContactOpenChatButton")))
        openChat->setText(AppTranslations::tr("goToChat"));
    if (auto* details = findChild<QAbstractButton*>(QStringLiteral("desktopContactDetailsButton")))
        details->setText(AppTranslations::tr("contactDetails"));
}

void ContactDetailPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The name may be the translated word for "unknown", which sync() sets and retranslate()
        // doesn't.
        sync();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------

ContactsPage::ContactsPage(ObservableList<ContactsModel>* conversations,
                           ContactDetailPane::ProjectIdSource projectId, ConversationServiceSource services,
                           QWidget* parent)
    : KorvaPage(parent)
    , _conversations(conversations)
    , _projectId(std::move(projectId))
    , _services(std::move(services)) {
    build();
}

ContactsPage::~ContactsPage() = default;

void ContactsPage::build() {
    const auto& s = LayoutScale::instance();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    // The list column keeps 300 px at any scale, and the detail side takes the rest through its
    // stretch.
    left->setFixedWidth(300);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(int(s.w(12)), int(s.h(12)), int(s.w(12)), 0);
    leftColumn->setSpacing(int(s.h(8)));
    _search = new QLineEdit(left);
    _search->setObjectName(QStringLiteral("desktop_contacts_search_field"));
    _search->addAction(magnifier(), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    leftColumn->addWidget(_search);
    _model = new ContactRowsModel(this);
    _list = new QListView(left);
    _list->setModel(_model);
    _list->setItemDelegate(new ContactRowDelegate(_model, _list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // Selection goes by recipient and lives in the model, so the view's own index-based selection
    // is switched off.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setUniformItemSizes(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The bound is checked before the lookup, because at() asserts on a row outside the list.
        if (index.isValid() && index.row() < _model->rows().size())
            select(_model->rows().at(index.row()));
    });
    leftColumn->addWidget(_list, 1);
    _noContacts = plainLabel(left);
    _noContacts->setAlignment(Qt::AlignCenter);
    // The hint has the same stretch as the list and takes its place: rebuildList() shows one of
    // the two at a time.
    leftColumn->addWidget(_noContacts, 1);
    row->addWidget(left);

    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    row->addWidget(_divider);

    _right = new QStackedWidget(this);
    _emptyDetail = plainLabel(_right);
    _emptyDetail->setAlignment(Qt::AlignCenter);
    // The first widget added to a QStackedWidget becomes the current one, so the page opens with
    // the hint until select() gets a row.
    _right->addWidget(_emptyDetail);
    _paneScroll = new QScrollArea(_right);
    _paneScroll->setFrameShape(QFrame::NoFrame);
    _paneScroll->setWidgetResizable(true);
    auto* centring = new QWidget;
    auto* centre = new QHBoxLayout(centring);
    centre->setContentsMargins(0, 0, 0, 0);
    _pane = new ContactDetailPane(_projectId, _services, centring);
    _pane->setMaximumWidth(480);
    // Stretches of 1, 100 and 1 give the pane nearly all the width until it reaches its 480 px
    // limit; beyond that the sides share the rest. In a 680 px area the pane takes 480 and about
    // 100 stay free on either side.
    centre->addStretch(1);
    centre->addWidget(_pane, 100);
    centre->addStretch(1);
    _paneScroll->setWidget(centring);
    _paneScroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the background fill of its widget on.
    centring->setAutoFillBackground(false);
    _right->addWidget(_paneScroll);
    row->addWidget(_right, 1);
    connect(_pane, &ContactDetailPane::openChatRequested, this, &ContactsPage::openChatRequested);
    connect(_pane, &ContactDetailPane::editContactRequested, this, &ContactsPage::editContactRequested);

    // The query is set first, since rebuildList() judges by the rows the model holds afterwards.
    connect(_search, &QLineEdit::textChanged, this, [this] {
        _model->setQuery(_search->text());
        rebuildList();
    });
    // The model follows the list by itself; the page only shows or hides the list and the
    // selected row's header after it.
    _model->setSource(_conversations);
    if (_conversations)
        connect(_conversations.data(), &ObservableListBase::changed, this, [this] { rebuildList(); });
    retranslate();
    rebuildList();
}

// Passed on to the model, so that callers of the page and the list itself share one search rule.
QList<ContactsModelPtr> ContactsPage::filtered(const QList<ContactsModelPtr>& rows, const QString& query) {
    return ContactRowsModel::filtered(rows, query);
}

QString ContactsPage::maskedPhone(const std::optional<QString>& recipient) {
    return ContactRowsModel::maskedPhone(recipient);
}

QList<ContactsModelPtr> ContactsPage::shownRows() const {
    return _model->rows();
}

// Swaps list and hint by whether the model has rows. A selected contact that the search filters
// out stays selected and stays in the pane.
void ContactsPage::rebuildList() {
    const bool none = _model->rows().isEmpty();
    _list->setVisible(!none);
    _noContacts->setVisible(none);
    if (_selected)
        _pane->setConversation(_selected); // the header follows changes made to the row
}

void ContactsPage::refresh() {
    // Compares the rows with their stamps, which also finds texts edited inside a row; it comes
    // first so that rebuildList() sees the updated rows.
    _model->sync();
    rebuildList();
}

// A null row clears the selection: no row stays marked, the hint comes up, and the pane drops its
// details along with any answer still on its way.
void ContactsPage::select(const ContactsModelPtr& row) {
    _selected = row;
    _model->setSelected(row);
    // The cast is needed because the scroll area and the label are different pointer types with no
    // common one for the conditional.
    _right->setCurrentWidget(row ? static_cast<QWidget*>(_paneScroll) : _emptyDetail);
    _pane->setConversation(row);
}

bool ContactsPage::showsNoContactsHint() const {
    // isVisibleTo() gives the hint's own state even while the page is not on screen, where
    // isVisible() would be false.
    return _noContacts->isVisibleTo(this);
}

bool ContactsPage::showsEmptyDetail() const {
    return _right->currentWidget() == _emptyDetail;
}

void ContactsPage::retranslate() {
    _search->setPlaceholderText(AppTranslations::tr("searchContacts"));
    _noContacts->setText(AppTranslations::tr("noContactsHint"));
    _emptyDetail->setText(AppTranslations::tr("desktopEmptyChatTitle"));
    // The divider is a bare widget that fills itself with its Window colour, so the border colour
    // goes in through the palette.
    QPalette pal = _divider->palette();
    pal.setColor(QPalette::Window, KorvaColors::of().border);
    _divider->setPalette(pal);
}

} // namespace korva
