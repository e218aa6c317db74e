/*
 * Sends theme signals and Qt's language events to the subclass's retranslate(), and fills the page
 * with the current background colour.
 */
#include "kit/korva_page.h"

#include "theme/korva_colors.h"
#include "theme/theme.h"

#include <QEvent>
#include <QPainter>

namespace korva {

KorvaPage::KorvaPage(QWidget* parent)
    : QWidget(parent) {
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        retranslate();
        update();
    });
}

void KorvaPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        afterLanguageChange();
    }
    // The base class still receives each change event, language changes included.
    QWidget::changeEvent(event);
}

void KorvaPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), KorvaColors::of().background);
}

} // namespace korva
