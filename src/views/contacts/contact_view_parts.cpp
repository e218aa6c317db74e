/*
 * Holds the pieces the contact views share: writing server details into a row, turning a failure
 * into readable text, and a message block with a retry button. The block keeps its own copy of the
 * retry callback, because the button's callback is taken away and given back as retry is switched
 * off and on.
 */
#include "views/contacts/contact_view_parts.h"

#include "core/business_exception.h"
#include "core/network_exception.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "models/contacts_model.h"
#include "theme/korva_colors.h"
#include "utils/layout_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace korva {

void HoverRepaintButton::enterEvent(QEnterEvent* event) {
    // update() just queues the repaint, so the hover state is current by the time painting runs.
    update();
    QAbstractButton::enterEvent(event);
}

void HoverRepaintButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void takeContactDetails(ContactsModel& row, const ContactDetailsModel& details) {
    const QString phone = details.phone.trimmed();
    // A blank phone clears the row's old one, while an empty name leaves the row's name alone.
    row.contactPhone = phone.isEmpty() ? std::optional<QString>() : std::optional<QString>(phone);
    if (!details.name.isEmpty())
        row.recipientFullname = details.name;
}

QString contactErrorMessage(std::exception_ptr error) {
    try {
        // Rethrown so that the catch clauses can sort it by type; a null pointer throws nothing
        // and falls through to the general text.
        if (error)
            std::rethrow_exception(error);
    } catch (const BusinessException& e) {
        return e.message();
    } catch (const NetworkException& e) {
        return e.message();
    } catch (...) {
    }
    return AppTranslations::tr(QStringLiteral("operation_failed"));
}

ContactErrorBlock::ContactErrorBlock(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , _onRetry(std::move(onRetry)) {
    const auto& s = LayoutScale::instance();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.w(12)), int(s.h(10)), int(s.w(12)), int(s.h(10)));
    _label = new QLabel(this);
    // Messages can come from the server, so markup in them is shown as typed.
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, KorvaColors::of().danger);
    _label->setPalette(pal);
    row->addWidget(_label, 1);
    _retry = new KorvaGhostButton(AppTranslations::tr(QStringLiteral("retry")), _onRetry, s.h(28),
                                  std::nullopt, this);
    row->addWidget(_retry);
}

void ContactErrorBlock::setText(const QString& text) {
    _label->setText(text);
}

QString ContactErrorBlock::text() const {
    return _label->text();
}

void ContactErrorBlock::setRetryEnabled(bool enabled) {
    // _onRetry stays untouched, so a later enable restores the same callback.
    _retry->setOnTap(enabled ? _onRetry : std::function<void()>());
}

void ContactErrorBlock::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        _retry->setText(AppTranslations::tr(QStringLiteral("retry")));
    QWidget::changeEvent(event);
}

void ContactErrorBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvaColors::of().dangerSoft);
    const double r = LayoutScale::instance().r(8);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace korva
