/*
 * Turns a failed message into up to three texts and shows them in an alert laid over the whole
 * window. SendErrorDetails::of picks the texts, open finds the window and creates the dialog, and
 * the constructor stacks a label for each text present, with the confirm button below. The dialog
 * is a child of the window and deletes itself when closed, so a caller that keeps the pointer must
 * expect it to go away.
 */
#include "views/chat/send_error_details.h"

#include "kit/korva_buttons.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "views/chat/message_bubble_facts.h"
#include "views/chat/surface_card.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korva {

SendErrorDetails SendErrorDetails::of(const MessageModel& m) {
    SendErrorDetails d;
    d.error = bubble::sendErrorText(m);
    // Borrowed from the message, and null when there is no metadata or no resource; then only the
    // error text is filled.
    const MessageResource* r =
        m.metadata && m.metadata->messageResource ? m.metadata->messageResource.get() : nullptr;
    // Tests that a code is present, not its value.
    if (r && r->statusErrorCode)
        d.codeLine = QStringLiteral("Code: ") + QString::number(*r->statusErrorCode);
    // Needs d.error set first: a server message equal to it is dropped, so the same sentence is
    // not shown twice.
    if (r && r->statusErrorMessage && *r->statusErrorMessage != d.error)
        d.detail = *r->statusErrorMessage;
    return d;
}

namespace {

// Wrapping makes a label's height depend on its width, which resizeEvent relies on.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = cardLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Returns null when there is no context to take a window from.
SendErrorDetailsDialog* SendErrorDetailsDialog::open(QWidget* context, const MessageModel& message) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* dialog = new SendErrorDetailsDialog(window, SendErrorDetails::of(message));
    dialog->show();
    dialog->raise();
    // Without the focus, Return and Escape would not reach keyPressEvent.
    dialog->setFocus(Qt::PopupFocusReason);
    return dialog;
}

SendErrorDetailsDialog::SendErrorDetailsDialog(QWidget* window, const SendErrorDetails& d)
    : QWidget(window) {
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    const KorvaColors& c = KorvaColors::of();
    _card = new SurfaceCard(this);
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    auto* title = plainLabel(AppTranslations::tr(QStringLiteral("send_failed_detail")), text::font(16, 600),
                             c.primary, _card);
    column->addWidget(title);
    _lines << title;
    if (d.codeLine) {
        auto* code = plainLabel(*d.codeLine, text::font(14, 600), c.primary, _card);
        column->addWidget(code);
        _lines << code;
    }
    auto* error = plainLabel(d.error, text::font(14, 600), c.primary, _card);
    column->addWidget(error);
    _lines << error;
    if (d.detail) {
        auto* detail = plainLabel(*d.detail, text::font(13), c.textSecondary, _card);
        column->addWidget(detail);
        _lines << detail;
    }
    // The button is a descendant of the dialog, so deletion waits for the event loop instead of
    // destroying it inside its own click.
    auto* confirm = new KorvaPrimaryButton(AppTranslations::tr(QStringLiteral("confirm")), [this] {
        hide();
        deleteLater();
    });
    confirm->setParent(_card);
    column->addSpacing(8);
    column->addWidget(confirm);
    _confirm = confirm;
    // Places the card at once; the null is harmless as the handler ignores its argument.
    resizeEvent(nullptr);
}

// Keeps 24 pixels free on each side: a window 800 wide gives a card of 360 at x 220, one 400 wide
// gives 352 at x 24. The size hint serves when the layout reports no height for that width.
void SendErrorDetailsDialog::resizeEvent(QResizeEvent*) {
    const int w = std::min(360, width() - 48);
    const int h = _card->layout()->heightForWidth(w) > 0 ? _card->layout()->heightForWidth(w)
                                                         : _card->sizeHint().height();
    _card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void SendErrorDetailsDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100));
}

// Accepting also keeps the press from travelling on to the parent window.
void SendErrorDetailsDialog::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a tap outside does nothing: only the action closes an alert
}

void SendErrorDetailsDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        hide();
        deleteLater();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korva
