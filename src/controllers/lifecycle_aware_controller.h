#pragma once

// Base of the screen controllers that follow the application's lifecycle. On the desktop the
// application counts as paused when it stops being the active application (inactive or
// hidden) and when it quits, and as resumed when it becomes active again.

#include "core/exception_handler_mixin.h"
#include "framework/dependency_registry.h"
#include "utils/wait_guard.h"

#include <QObject>
#include <QtGlobal>

#include <memory>

namespace korva {

enum class AppLifecycleState { resumed, paused };

// Turns the platform's application state into paused and resumed, once per change.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& instance();

    AppLifecycleState state() const { return _state; }
    // The application is quitting: what a pause writes must reach the disk now.
    bool isQuitting() const { return _quitting; }

    // What the platform reports; public so that tests can drive it.
    void handleApplicationState(Qt::ApplicationState state);
    void handleAboutToQuit();

Q_SIGNALS:
    void stateChanged(korva::AppLifecycleState state);

private:
    AppLifecycle();
    void enter(AppLifecycleState state);

    AppLifecycleState _state = AppLifecycleState::resumed;
    bool _quitting = false;
};

class LifecycleAwareController : public QObject,
                                 public Lifecycle,
                                 public ExceptionHandlerMixin,
                                 public std::enable_shared_from_this<LifecycleAwareController> {
    Q_OBJECT
public:
    explicit LifecycleAwareController(QObject* parent = nullptr);
    ~LifecycleAwareController() override;

    // A strong reference to the concrete controller, held across waits: the one way a
    // controller (or a part it owns) keeps it alive while it waits. Empty when no shared_ptr
    // owns it.
    template <typename T> std::shared_ptr<T> selfAs() {
        return std::static_pointer_cast<T>(weak_from_this().lock());
    }

    // What a coroutine takes before a wait: after it, the controller still exists and has not
    // been closed. Add the rounds (and the session) the work also belongs to.
    WaitGuard openGuard() const { return WaitGuard::of(this).round(openRound()); }

protected:
    void observeAppLifecycle();
    void stopObservingAppLifecycle();
    bool isObservingAppLifecycle() const { return _observing; }
    virtual void didChangeAppLifecycleState(AppLifecycleState state);

private:
    QMetaObject::Connection _lifecycleConnection;
    bool _observing = false;
};

} // namespace korva
