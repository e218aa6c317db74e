#pragma once

// The top-level window: it runs the router, hosts its pages, carries the loading overlay above
// them and keeps the layout scaling fed with its size.

#include "framework/router.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace korva {

class LoadingOverlay;
class PageHost;

// "/login" when no login token is stored, else "/main"; only absence counts, so a stored
// empty token opens "/main".
QString firstRouteFor(const std::optional<QString>& authToken);

class RootWindow : public QWidget {
    Q_OBJECT
public:
    explicit RootWindow(QList<RouteDefinition> routes,
                        DependencyRegistry& registry = DependencyRegistry::instance(),
                        QWidget* parent = nullptr);
    ~RootWindow() override;

    // Replaces the route stack with the first route.
    void start(const QString& firstRoute);

    Router& router() const { return *_router; }
    PageHost& pageHost() const { return *_pageHost; }
    LoadingOverlay& overlay() const { return *_overlay; }

Q_SIGNALS:
    // The window became the active one (the agent came back to it).
    void activated();

protected:
    void changeEvent(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Router* _router = nullptr;
    PageHost* _pageHost = nullptr;
    LoadingOverlay* _overlay = nullptr;
};

// Builds and shows the root window with the application's routes, starting at the route
// chosen for `authToken`; it becomes the running window (router and overlay reachable
// through Router::instance() and LoadingOverlayHost::instance()).
std::unique_ptr<RootWindow> startRootWindow(const std::optional<QString>& authToken);
// The same with the login token read from the key-value store.
std::unique_ptr<RootWindow> startRootWindow();

} // namespace korva
