/*
 * Builds a conversation list pane on a ContactsController and a MainController, while the API and
 * the broker behind them are fakes that a test answers and feeds by hand. A test calls
 * startWorkspace first, since hub, store and pane stay null until then; after that, message pushes
 * an event in through the broker and shown reads back what has reached the pane's model. The
 * language is pinned to en_US for the test and put back afterwards.
 */
#pragma once

// A list pane over the real list store and hub, fed by the deferred workspace fakes.

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/workspace_fixture.h"
#include "kit/uniform_list_view.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "support/task_runner.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/conversations/conversation_search_model.h"

#include <QCoreApplication>

namespace korva::test {

class ListPaneFixture : public WidgetTest, public WorkspaceFakes {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        previousTag = AppTranslations::currentTag();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        setUpWorkspace();
    }
    void TearDown() override {
        // The pane was built from the store and the hub, so it goes before the workspace under
        // them is taken down.
        pane.reset();
        tearDownWorkspace();
        AppTranslations::setCurrentTag(previousTag);
        WidgetTest::TearDown();
    }
    // The hub and the store started as the main route does; the store's first list answered.
    void startWorkspace(const QList<ContactsModelPtr>& rows) {
        using namespace std::chrono_literals;
        hub = startHub();
        ASSERT_TRUE(hub->isStarted());
        store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        pane = std::make_unique<ConversationListPane>(store, hub);
        pane->resize(ConversationListPane::kWidth, 720);
        pane->show();
        if (!rows.isEmpty() || api->conversationCalls.last())
            api->conversationCalls.last()->resolve(rows);
        // A list of thousands is made ready on a worker before the store listens.
        ASSERT_TRUE(waitUntil([&] { return store->isListeningToPulse(); }, 20s));
        // Favourite and channel requests still open at this point are answered here, so they
        // cannot complete in the middle of a test.
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        for (const auto& c : api->channelCalls.pending())
            c->resolve({QStringLiteral("whatsapp"), std::nullopt});
        QCoreApplication::processEvents();
    }
    // Sender and recipient are the same id, and the message id is made of recipient and text: c1
    // with hi gives m-c1-hi. A test that wants distinct messages for one recipient must vary the
    // text.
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
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ContactsController> store;
    std::unique_ptr<ConversationListPane> pane;
};

} // namespace korva::test
