#pragma once

// A list pane over the real list store and hub, fed by the deferred workspace fakes.

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/workspace_fakes.h"
#include "kit/uniform_list_view.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "support/task_runner.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/conversations/conversation_search_model.h"

#include <QCoreApplication>

namespace korva::test {

class ListPaneFixture : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        previousTag = AppTranslations::currentTag();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        signIn();
        MainController::setFreshLoginFlag(false);
        api = std::make_shared<DeferredApi>();
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        feed = std::make_shared<FakeRequestFeed::State>();
        auto state = feed;
        context = WorkspaceContext{api, broker, shell,
                                   [state] { return std::make_unique<FakeRequestFeed>(state); }};
    }
    void TearDown() override {
        pane.reset();
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        QCoreApplication::processEvents();
        AppTranslations::setCurrentTag(previousTag);
        WidgetTest::TearDown();
    }
    // The hub and the store started as the main route does; the store's first list answered.
    void startWorkspace(const QList<ContactsModelPtr>& rows) {
        using namespace std::chrono_literals;
        hub = DependencyRegistry::instance().put<MainController>(std::make_shared<MainController>(context));
        ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
        broker->fireConnected();
        QCoreApplication::processEvents();
        for (const auto& c : api->aiHostCalls.pending())
            c->resolve({});
        for (const auto& c : api->archivedCalls.pending())
            c->resolve({});
        store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        pane = std::make_unique<ConversationListPane>(store, hub);
        pane->resize(ConversationListPane::kWidth, 720);
        pane->show();
        if (!rows.isEmpty() || api->conversationCalls.last())
            api->conversationCalls.last()->resolve(rows);
        // A list of thousands is made ready on a worker before the store listens.
        ASSERT_TRUE(waitUntil([&] { return store->isListeningToPulse(); }, 20s));
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        for (const auto& c : api->channelCalls.pending())
            c->resolve({QStringLiteral("whatsapp"), std::nullopt});
        QCoreApplication::processEvents();
    }
    void message(const QString& recipient, const QString& text) {
        const QByteArray payload =
            QStringLiteral(R"({"message_id":"m-%1-%2","sender":"%1","recipient":"%1","text":"%2"})")
                .arg(recipient, text)
                .toUtf8();
        broker->deliver(MqttCallbackType::messageAdded, QJsonDocument::fromJson(payload).object(), recipient);
    }
    QStringList shown() const {
        QStringList out;
        for (int i = 0; i < pane->model()->rowCount(); ++i)
            out.append(pane->model()->index(i).data(ConversationListModel::RecipientRole).toString());
        return out;
    }

    QString previousTag;
    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::shared_ptr<RecordingShell> shell;
    std::shared_ptr<FakeRequestFeed::State> feed;
    WorkspaceContext context;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ContactsController> store;
    std::unique_ptr<ConversationListPane> pane;
};

} // namespace korva::test
