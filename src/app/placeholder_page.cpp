/*
 * Builds a page that shows its route's name centred in one label and keeps the name for route().
 */
#include "app/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korva {

PlaceholderPage::PlaceholderPage(const QString& route, QWidget* parent)
    : QWidget(parent)
    , _route(route) {
    setObjectName(QStringLiteral("placeholderPage"));
    setAutoFillBackground(true);
    auto* label = new QLabel(route, this);
    label->setObjectName(QStringLiteral("placeholderRoute"));
    // Markup-like characters in a route appear literally; the label's default format would guess
    // at rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace korva
