/*
 * Sets up a page test's surroundings and takes them down again: fake server, broker and shell
 * published through the workspace context, a real router, and a recorder for opened links. A test
 * first stores its user with signInAs, then calls startProfile for the controller its page is
 * built on, and uses settle to let posted work finish before it checks anything. Context, router,
 * registry and link handler are shared by the whole process, so TearDown has to undo what SetUp
 * and the test put there.
 */
#pragma once

// The profile, settings and project pages on real controllers whose server, broker and shell
// are the workspace fakes, with a route stack, links recorded instead of opened and the
// interface in English.

#include "app/app_router.h"
#include "app/workspace_registration.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "controllers/workspace_fakes.h"
#include "framework/router.h"
#include "kit/link_opener.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "support/task_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QUrl>

namespace korva::test {

inline QString t(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

// The button of a dialog with that label.
inline QAbstractButton* dialogButton(QMessageBox* box, const QString& label) {
    if (!box)
        return nullptr;
    // The label must match exactly, so it has to be looked up in the language the dialog was built
    // in.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == label)
            return b;
    return nullptr;
}

class PageFixture : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        MainController::setFreshLoginFlag(false);
        ProjectController::resetCacheForTesting();
        api = std::make_shared<DeferredApi>();
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        WorkspaceContext::setForTesting(WorkspaceContext{api, broker, shell, {}});
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        // The handler captures the fixture, which is why TearDown clears it before the fixture is
        // gone. Returning true reports the link as opened.
        LinkOpener::setUrlHandlerForTesting([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override {
        // A test that stopped at a failed assertion can leave its dialog behind, where the next
        // visibleDialog would find it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                w->deleteLater();
        LinkOpener::setUrlHandlerForTesting({});
        // The controllers leave the registry while the router and the workspace context still
        // stand.
        auto& registry = DependencyRegistry::instance();
        registry.remove<ProfileController>();
        registry.remove<ContactsController>();
        registry.remove<ProjectController>();
        registry.remove<MainController>();
        router.reset();
        Router::setInstance(nullptr);
        WorkspaceContext::resetForTesting();
        AppRouter::resetProvidersForTesting();
        StorageService::setBoxForTesting(nullptr);
        WidgetTest::TearDown();
    }

    // A signed-in agent with a name and an e-mail.
    void signInAs(std::optional<QString> first, std::optional<QString> last,
                  std::optional<QString> email = QStringLiteral("ada@example.com")) {
        signIn(kProjectA);
        UserInfoModel user;
        user.id = kAgentUserId;
        user.firstname = std::move(first);
        user.lastname = std::move(last);
        user.email = std::move(email);
        StorageService::saveUserInfo(user);
    }
    std::shared_ptr<ProfileController> startProfile() {
        // Starting on the main route makes a later arrival at the login route a real change that a
        // logout test can wait for.
        router->replaceAll(AppRouter::kMain);
        return DependencyRegistry::instance().put<ProfileController>(std::make_shared<ProfileController>());
    }
    static QMessageBox* visibleDialog() {
        // Hidden boxes that still wait for deletion are passed over; null means that no dialog is
        // showing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        return nullptr;
    }
    static void settle() {
        // Handling one event can post others, hence several rounds. processEvents leaves objects
        // given to deleteLater alone, so their deletion is sent separately at the end.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::shared_ptr<RecordingShell> shell;
    std::unique_ptr<Router> router;
    // In the order the links were opened, so tests can match entries to their clicks by index.
    QList<QUrl> opened;
};

} // namespace korva::test
