#pragma once

// Plain pages for every route, for tests of the window and the router that need a page on
// each route but not the product's own (the composition root supplies those).

#include "app/app_router.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace korva::test {

inline void provideRoutePages() {
    for (const auto& route : AppRouter::routes()) {
        AppRouter::providePage(route.name, [name = route.name](const RouteEntry&) {
            auto page = std::make_unique<QWidget>();
            page->setObjectName(QStringLiteral("routePage"));
            page->setProperty("route", name);
            page->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(page.get());
            layout->addWidget(new QLabel(name, page.get()));
            return page;
        });
    }
}

// The route of a page made by provideRoutePages(); empty for any other widget.
inline QString routeOfPage(const QWidget* page) {
    return page && page->objectName() == QLatin1String("routePage") ? page->property("route").toString()
                                                                    : QString();
}

} // namespace korva::test
