#include "app/bootstrap.h"

#include "app/after_first_frame.h"
#include "app/app_language_switch.h"
#include "app/chat_registration.h"
#include "app/contacts_registration.h"
#include "app/login_registration.h"
#include "app/main_window_parts_registration.h"
#include "app/main_window_registration.h"
#include "app/root_window.h"
#include "app/service_registrations.h"
#include "app/widget_wiring.h"
#include "app/workspace_registration.h"
#include "framework/app_dependencies.h"
#include "kit/loading_overlay.h"
#include "l10n/app_translations.h"
#include "live/audio_backend.h"
#include "live/media_backend_warm_up.h"
#include "storage/storage_service.h"
#include "utils/logger.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sqlite3.h>

#include <stdexcept>

namespace korva {

namespace {
const LogTag kTag{QStringLiteral("Bootstrap"), &lcApp};

// Shown when opening the store takes more than a moment: the credential store may be asking
// the agent for its password in a window of its own, and nothing else is on screen yet.
std::unique_ptr<QWidget> storeWaitNotice() {
    auto notice = std::make_unique<QWidget>();
    notice->setObjectName(QStringLiteral("storeWaitNotice"));
    notice->setWindowTitle(QStringLiteral("Korva"));
    auto* layout = new QVBoxLayout(notice.get());
    auto* text = new QLabel(AppTranslations::tr(QStringLiteral("credential_store_waiting")), notice.get());
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    notice->resize(440, 140);
    return notice;
}
} // namespace

void loadSqlite() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("SQLite is unusable: " + message);
}

BootstrapSteps defaultBootstrapSteps() {
    BootstrapSteps steps;
    steps.initAudio = [] {
        // Loading libmpv maps a couple of hundred libraries, which the login page does not
        // need: it loads once the first frame is out, or at the first playback before that.
        // Without it the window still comes up; only audio playback is off.
        AudioBackend::loadOnFirstUse();
        // The first video thumbnail would otherwise start GStreamer on the UI thread.
        AfterFirstFrame::add([] { MediaBackendWarmUp::startInBackground(); });
        AfterFirstFrame::add([] {
            if (!AudioBackend::initialize())
                Logger::e(kTag, QStringLiteral("audio backend unavailable"), AudioBackend::lastError());
        });
    };
    steps.loadSqlite = &loadSqlite;
    steps.openStore = [] { return StorageService::init(); };
    steps.setupDependencies = [] {
        registerMainWindowParts();
        provideServiceFactories();
        registerWorkspaceControllers();
        registerChatController();
        installContactsFollowups();
        registerLoginPages();
        registerMainWindowPages();
        AppDependencies::setup();
    };
    steps.configureOverlay = &configureLoadingOverlay;
    steps.startRoot = [] {
        // Theme, locale and font go in before the first widget is built.
        installUiFoundation();
        AppLanguageSwitch::installInitialLocale();
        auto window = startRootWindow();
        attachRootWindow(window.get());
        AfterFirstFrame::watch(window.get());
        return window;
    };
    return steps;
}

QCoro::Task<std::unique_ptr<RootWindow>> bootstrap(BootstrapSteps steps) {
    steps.initAudio();
    steps.loadSqlite();
    std::exception_ptr storeError;
    {
        std::unique_ptr<QWidget> notice;
        QTimer noticeDelay;
        noticeDelay.setSingleShot(true);
        QObject::connect(&noticeDelay, &QTimer::timeout, [&notice] {
            notice = storeWaitNotice();
            notice->show();
        });
        noticeDelay.start(kStoreWaitNoticeDelay);
        try {
            co_await steps.openStore();
        } catch (...) {
            storeError = std::current_exception();
        }
    }
    if (storeError)
        Logger::e(kTag, QStringLiteral("StorageService init failed"), storeError);
    steps.setupDependencies();
    steps.configureOverlay();
    try {
        co_return steps.startRoot();
    } catch (...) {
        Logger::e(kTag, QStringLiteral("App start failed"), std::current_exception());
    }
    co_return std::unique_ptr<RootWindow>{};
}

} // namespace korva
