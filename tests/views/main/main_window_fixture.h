#pragma once

// The main window on the real route table, registry and workspace controllers, with the
// controllers' REST calls, broker and shell faked (the calls wait until a test answers), and
// small stand-in panes that record what the window hands them.

#include "app/app_router.h"
#include "app/main_window_registration.h"
#include "app/workspace_registration.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "controllers/workspace_fakes.h"
#include "framework/router.h"
#include "kit/widget_test_support.h"
#include "support/plain_window_parts.h"
#include "views/main/main_page_desktop.h"
#include "views/main/main_window_parts.h"
#include "views/main/motion.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace korva::test {

struct PaneRecord {
    QList<ContactsModelPtr> conversations; // every setConversation, in order
    // Grows in step with conversations, one entry for each call; nullopt means the window had no
    // project id to give.
    QList<std::optional<QString>> projects;
    QList<ChatControllerSource> sources; // per pane built
    int reactivations = 0;
    // Read while the chat pane is being built, so changing it later has no effect on an open
    // window.
    bool withReactivate = false;
    QPointer<QPushButton> projectButton; // the list pane's
    QPointer<QLineEdit> search;
    QPointer<QPushButton> settingsProjectRow;
    // These callbacks stay empty until the factory of their part has run. They remain set after
    // the window is gone, unlike the QPointers above, so they are for use only while it lives.
    std::function<void(const QRect&, QWidget*)> openPicker;
    std::function<void(const QRect&)> openPickerFromSettings;
    std::function<void(const ContactsModelPtr&)> openChatFromContacts;
    std::function<void(const ContactsModelPtr&)> editFromContacts;
};

// The plain parts, with what the window hands the chat and list panes, the contacts page and
// the settings page recorded.
inline void installStandInParts(PaneRecord& record) {
    // Only the four factories below are replaced; other parts keep their plain form. This must run
    // before the window is built, as panes that already exist are not touched.
    installPlainWindowParts();
    auto& parts = MainWindowParts::instance();
    parts.chatPane = [&record](const ChatPaneArgs& args, QWidget* parent) {
        record.sources.append(args.controller);
        ChatPaneSlot slot = plainChatPane(parent);
        // Gives the chat pane a child that can hold the focus and take typed text, which the
        // search key tests need.
        auto* composer = new QLineEdit(slot.widget);
        composer->setObjectName(QStringLiteral("standInComposer"));
        slot.setConversation = [&record](const ContactsModelPtr& row, const std::optional<QString>& project) {
            record.conversations.append(row);
            record.projects.append(project);
        };
        if (record.withReactivate)
            slot.reactivate = [&record] { ++record.reactivations; };
        return slot;
    };
    parts.listPane = [&record](const ListPaneArgs& args, QWidget* parent) {
        ListPaneSlot slot = plainListPane(parent);
        auto* button = new QPushButton(QStringLiteral("Project"), slot.widget);
        button->setObjectName(QStringLiteral("standInProjectButton"));
        // Needs the plain list pane to have a QVBoxLayout; with any other layout the cast would
        // give null.
        qobject_cast<QVBoxLayout*>(slot.widget->layout())->insertWidget(0, button);
        record.projectButton = button;
        record.search = qobject_cast<QLineEdit*>(slot.searchField);
        record.openPicker = args.onOpenProjectPicker;
        return slot;
    };
    parts.contactsPage = [&record](const ContactsPageArgs& args, QWidget* parent) {
        record.openChatFromContacts = args.onOpenChat;
        record.editFromContacts = args.onEditContact;
        return plainPart("plainContactsPage", parent);
    };
    parts.settingsPage = [&record](const SettingsPageArgs& args, QWidget* parent) {
        QWidget* page = plainPart("plainSettingsPage", parent);
        record.settingsProjectRow = new QPushButton(QStringLiteral("Current project"), page);
        record.openPickerFromSettings = args.onOpenProjectPicker;
        return page;
    };
}

class MainWindowTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        signIn(kProjectA);
        ProjectController::resetCacheForTesting();
        MainController::setFreshLoginFlag(false);
        MotionPolicy::setAnimationsDisabledForTesting(true);
        api = std::make_shared<DeferredApi>();
        // A standing answer for this one call, so that tests need not reply to it themselves.
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        WorkspaceContext::setForTesting(WorkspaceContext{api, broker, shell, {}});
        MainWindowParts::resetForTesting();
        installStandInParts(record);
        registerWorkspaceControllers();
        registerMainWindowPages();
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kMain);
        auto& registry = DependencyRegistry::instance();
        store = registry.find<ContactsController>();
        hub = registry.find<MainController>();
        projects = registry.find<ProjectController>();
        profile = registry.find<ProfileController>();
    }
    // Takes things down from the outside in: the window goes while the router and controllers it
    // uses still exist, and its queued deletions are carried out. The fixture's own references are
    // released before the registry entries, so that none of them keeps a controller alive beyond
    // its removal.
    void TearDown() override {
        window.reset();
        flushDeletes();
        router.reset();
        Router::setInstance(nullptr);
        store.reset();
        hub.reset();
        projects.reset();
        profile.reset();
        auto& registry = DependencyRegistry::instance();
        registry.remove<ProfileController>();
        registry.remove<ContactsController>();
        registry.remove<ProjectController>();
        registry.remove<MainController>();
        WorkspaceContext::resetForTesting();
        AppRouter::resetProvidersForTesting();
        MainWindowParts::resetForTesting();
        MainPageDesktop::setProjectSwitcherForTesting({});
        MotionPolicy::resetForTesting();
        QCoreApplication::processEvents();
        WidgetTest::TearDown();
    }

    // The window in a shown, active top-level host (the keys need an active window).
    template <typename T> static std::shared_ptr<T> registeredOrNone() {
        // Asking first turns a missing registration into null, so a window can be opened after a
        // test has removed a controller.
        auto& registry = DependencyRegistry::instance();
        return registry.isRegistered<T>() ? registry.find<T>() : nullptr;
    }
    // The workspace controllers registered for this test, handed in as the window's
    // registration does.
    static MainPageControllers registeredControllers() {
        return {registeredOrNone<MainController>(), registeredOrNone<ProjectController>(),
                registeredOrNone<ContactsController>(), registeredOrNone<ProfileController>()};
    }
    // The page is a child of the host and is destroyed with it. A second call replaces the host,
    // which invalidates the pointer returned earlier.
    MainPageDesktop* open(QSize size = {1100, 700}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        page = new MainPageDesktop(registeredControllers(), router->current().id, window.get());
        page->setGeometry(window->rect());
        window->show();
        window->activateWindow();
        // EXPECT is used because the ASSERT macros cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QCoreApplication::processEvents();
        return page;
    }
    // Rows of the store's active list, as the server's answer would put them there.
    QList<ContactsModelPtr> fillActive(int n) {
        // The ids run from cust-0 upwards while the second value falls from 1000, so each row is
        // distinct. The returned pointers let a test compare the selection with a row by identity.
        QList<ContactsModelPtr> rows;
        for (int i = 0; i < n; ++i)
            rows.append(row(QStringLiteral("cust-%1").arg(i), 1000 - i, kProjectA));
        store->activeConversations().replace(rows);
        return rows;
    }
    // Handling one event can post another, so several passes let short chains finish. No time is
    // waited for, so this does not replace advancing a clock.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before the window, so it is also destroyed after it should TearDown not have run.
    PaneRecord record;
    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::shared_ptr<RecordingShell> shell;
    std::unique_ptr<Router> router;
    std::shared_ptr<ContactsController> store;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ProjectController> projects;
    std::shared_ptr<ProfileController> profile;
    std::unique_ptr<QWidget> window;
    // Owned by window; it dangles after window.reset() until open() sets it again.
    MainPageDesktop* page = nullptr;
};

} // namespace korva::test
