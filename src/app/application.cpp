#include "app/application.h"

#include "app/bootstrap.h"
#include "app/build_trust.h"
#include "app/host_plugins.h"
#include "app/host_session.h"
#include "app/root_window.h"
#include "app/single_instance.h"
#include "app/termination_signal.h"
#include "kit/korva_brand_mark.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <clocale>
#include <functional>

namespace korva {

namespace {

// Exceptions must not unwind through Qt's event dispatch: the last net logs them as
// uncaught errors and the application keeps running.
class KorvaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            reportUncaught(std::current_exception());
            return false;
        }
    }
};

struct StartState {
    std::unique_ptr<RootWindow> window;
};

QCoro::Task<void> start(StartState& state, BootstrapSteps steps,
                        std::function<void(const QString&)> tellNoStart) {
    try {
        state.window = co_await bootstrap(std::move(steps));
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    // No window means nothing the agent could use: end instead of lingering invisibly.
    if (!state.window) {
        tellNoStart(QStringLiteral("Korva could not start. See the log for details."));
        QCoreApplication::exit(1);
    }
}

} // namespace

void applyApplicationIdentity() {
    QApplication::setApplicationName(QStringLiteral("Korva"));
    QApplication::setOrganizationName(QStringLiteral("Korva"));
    // Docks match windows, badges and notifications to the installed korva.desktop by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("korva"));
    // Every window's title bar and task-bar button, dialogs included.
    QApplication::setWindowIcon(KorvaBrandMark::icon());
}

int runApplication(HostStart start) {
    // The toolkit gets the program name only: "-platformpluginpath" alone would load plugins
    // from any folder. The host's arguments stay data (the application reads none).
    static QByteArray programName;
    programName = start.programName.toLocal8Bit();
    static char* toolkitArgv[] = {programName.data(), nullptr};
    static int toolkitArgc = 1;
    HostSession::install(std::move(start));
    KorvaApplication app(toolkitArgc, toolkitArgv);
    applyApplicationIdentity();
    // Before anything opens the store: a second copy would overwrite this one's writes.
    SingleInstance instance(AppPaths::dataDir());
    if (!instance.isFirst()) {
        if (instance.askFirstToShow())
            return 0;
        QMessageBox::information(
            nullptr, QStringLiteral("Korva"),
            QStringLiteral("Korva is already running. Close it before starting it again."));
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, &showRunningWindow);
    trustBuildCertificateAuthority();
    QApplication::setQuitOnLastWindowClosed(true);
    // libmpv needs the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    // The plugins' channel handlers, in the host's order, before anything can call them.
    if (HostSession::current().registerAllPlugins)
        HostSession::current().registerAllPlugins(HostPlugins::registrar());
    // A session's end or a shutdown closes the window as the agent would: the store is
    // flushed and the broker link ends as at any quit.
    TerminationSignal termination(&closeWindowAndQuit);

    return runStartUp(defaultBootstrapSteps(), [](const QString& text) {
        QMessageBox::critical(nullptr, QStringLiteral("Korva"), text);
    });
}

int runStartUp(BootstrapSteps steps, std::function<void(const QString&)> tellNoStart) {
    StartState state;
    QTimer::singleShot(0, qApp, [&state, &steps, &tellNoStart] {
        spawn(start(state, std::move(steps), std::move(tellNoStart)));
    });
    const int code = QApplication::exec();
    state.window.reset();
    return code;
}

} // namespace korva
