#include "app/root_window.h"

#include "app/app_router.h"
#include "app/page_host.h"
#include "services/storage/storage_service.h"
#include "utils/layout_scale.h"
#include "widgets/common/loading_overlay.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace korva {

QString firstRouteFor(const std::optional<QString>& authToken) {
    return authToken.has_value() ? AppRouter::kMain : AppRouter::kLogin;
}

RootWindow::RootWindow(QList<RouteDefinition> routes, DependencyRegistry& registry, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Korva"));
    setMinimumSize(900, 600);
    _router = new Router(std::move(routes), registry, this);
    _pageHost = new PageHost(*_router, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_pageHost);
    // Created after the page host so that it stacks above every page.
    _overlay = new LoadingOverlay(this);
    Router::setInstance(_router);
    LoadingOverlayHost::install(_overlay);
}

RootWindow::~RootWindow() {
    LoadingOverlayHost::uninstall(_overlay);
    if (Router::instance() == _router)
        Router::setInstance(nullptr);
    // Pages go before the router releases the instances they use.
    delete _pageHost;
    _pageHost = nullptr;
    delete _router;
    _router = nullptr;
}

void RootWindow::start(const QString& firstRoute) {
    _router->replaceAll(firstRoute);
}

void RootWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    LayoutScale::instance().setSizes(LayoutScale::resolveDesignSize(size.width(), size.height()),
                                     QSizeF(size));
}

std::unique_ptr<RootWindow> startRootWindow(const std::optional<QString>& authToken) {
    auto window = std::make_unique<RootWindow>(AppRouter::routes());
    window->start(firstRouteFor(authToken));
    window->show();
    return window;
}

std::unique_ptr<RootWindow> startRootWindow() {
    return startRootWindow(StorageService::loginToken());
}

} // namespace korva
