#include "controllers/lifecycle_aware_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace korva {

AppLifecycle& AppLifecycle::instance() {
    static AppLifecycle* lifecycle = new AppLifecycle();
    return *lifecycle;
}

AppLifecycle::AppLifecycle() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { handleApplicationState(s); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { handleAboutToQuit(); });
    }
}

void AppLifecycle::handleApplicationState(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        enter(AppLifecycleState::resumed);
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        enter(AppLifecycleState::paused);
        break;
    }
}

void AppLifecycle::handleAboutToQuit() {
    // Always announced, even when already paused: it is the last chance to save.
    _quitting = true;
    _state = AppLifecycleState::paused;
    Q_EMIT stateChanged(_state);
    _quitting = false;
}

void AppLifecycle::enter(AppLifecycleState state) {
    if (state == _state)
        return;
    _state = state;
    Q_EMIT stateChanged(state);
}

LifecycleAwareController::LifecycleAwareController(QObject* parent)
    : QObject(parent) {}

LifecycleAwareController::~LifecycleAwareController() {
    stopObservingAppLifecycle();
}

void LifecycleAwareController::observeAppLifecycle() {
    if (_observing)
        return;
    _observing = true;
    _lifecycleConnection = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                            [this](AppLifecycleState s) {
                                                if (!isClosed())
                                                    didChangeAppLifecycleState(s);
                                            });
}

void LifecycleAwareController::stopObservingAppLifecycle() {
    if (!_observing)
        return;
    _observing = false;
    QObject::disconnect(_lifecycleConnection);
}

void LifecycleAwareController::didChangeAppLifecycleState(AppLifecycleState) {}

} // namespace korva
