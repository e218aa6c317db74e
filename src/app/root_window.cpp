#include "app/root_window.h"

#include "app/app_router.h"
#include "app/host_session.h"
#include "app/page_host.h"
#include "kit/loading_overlay.h"
#include "live/mqtt_service.h"
#include "storage/storage_service.h"
#include "utils/layout_scale.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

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

bool RootWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The system colours changed: the frame follows the light or dark setting again.
    if (HostSession::isThemeChangeMessage(message))
        HostSession::applySystemTheme(reinterpret_cast<void*>(winId()));
    return QWidget::nativeEvent(eventType, message, result);
}

void RootWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Q_EMIT activated();
}

void RootWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    LayoutScale::instance().setSizes(LayoutScale::resolveDesignSize(size.width(), size.height()),
                                     QSizeF(size));
}

std::unique_ptr<RootWindow> startRootWindow(const std::optional<QString>& authToken) {
    auto window = std::make_unique<RootWindow>(AppRouter::routes());
    // The agent is back at the window: a live connection that is down is tried at once, not
    // at its next timed attempt (nothing happens while it is up or before a sign-in).
    QObject::connect(window.get(), &RootWindow::activated, window.get(),
                     [] { MqttService::instance().reconnectNow(); });
    // Logical pixels, which the toolkit scales by the monitor's DPI. The first geometry is the
    // outer window: the frame's corner goes to the origin (a move before the window exists
    // places the frame), and where the host can it then sizes the whole frame, title bar
    // included, at the monitor's DPI; elsewhere the size is the client area's.
    const QRect first = HostSession::current().window;
    window->resize(first.size());
    window->move(first.topLeft());
    window->start(firstRouteFor(authToken));
    // Shown only once its first page is built and laid out, placed, with the frame already themed.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    void* const native = reinterpret_cast<void*>(window->winId());
    // The toolkit hears of the host's move only on a later turn and would put its own
    // geometry back when it shows the window: it takes the native one now.
    if (HostSession::placeWindow(native) && window->windowHandle())
        window->setGeometry(window->windowHandle()->geometry());
    HostSession::applySystemTheme(native);
    window->show();
    return window;
}

std::unique_ptr<RootWindow> startRootWindow() {
    return startRootWindow(StorageService::loginToken());
}

} // namespace korva
