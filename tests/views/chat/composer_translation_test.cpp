// The whole chat view on a real chat controller (its services faked): the translation
// preview's "Use" hands the translation to the text field ready to send.
#include "chat_test_support.h"

#include "controllers/chat_controller.h"
#include "controllers/chat_fakes.h"
#include "controllers/main_controller.h"
#include "support/task_runner.h"
#include "utils/async.h"
#include "views/chat/chat_controller_port.h"
#include "views/chat/chat_view.h"
#include "views/chat/message_input_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Runs a real ChatController between fakes: the test answers the API calls it finds pending and
// reads what was sent from the broker. The fakes are shared pointers held by both the fixture and
// the controller's context, so the test sees the same objects the controller uses. SetUp() takes
// the controller through init() and the loading of one contact before the view is created on it.
class ComposerTranslation : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        signIn();
        MainController::setFreshLoginFlag(false);
        ASSERT_TRUE(dir.isValid());
        ChatContext context;
        context.api = api;
        context.broker = broker;
        // Copied to a local so that the factory captures the shared state by value and does not
        // depend on the fixture.
        auto state = feed;
        context.makeRequestFeed = [state] { return std::make_unique<FakeChatRequestFeed>(state); };
        context.hub = [] { return std::shared_ptr<MainController>(); };
        context.updateBadge = [](qint64) {};
        context.cacheFolder = dir.path();
        chat = std::make_shared<ChatController>(context);
        chat->init();

        auto contact = std::make_shared<ContactsModel>();
        contact->recipient = QStringLiteral("cust-1");
        contact->conversWith = QStringLiteral("req-1");
        contact->recipientFullname = QStringLiteral("Customer One");
        bool loaded = false;
        // The coroutine takes its data as parameters and captures nothing. Parameters are kept in
        // the coroutine's frame, while the lambda object is a temporary that is gone after this
        // statement, so a capture would dangle at the first suspension. The done pointer refers to
        // a local of SetUp(), which is why SetUp() waits for it below.
        spawn([](std::shared_ptr<ChatController> c, ContactsModelPtr row, bool* done) -> QCoro::Task<void> {
            co_await c->loadForContact(std::move(row));
            *done = true;
        }(chat, contact, &loaded));
        // Loading stops at its request for messages. It is answered with an empty page once it is
        // pending, and then the load can finish.
        ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, 2s));
        api->pages.pending().first()->resolve({});
        ASSERT_TRUE(waitUntil([&] { return loaded; }, 2s));

        window.resize(900, 700);
        view = createChatView(chat.get(), QStringLiteral("Ada"), &window);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only in the active window, and the test depends on
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        // The view works on a plain pointer to the controller, so it goes before the controller
        // does.
        delete view;
        // Unanswered calls end, so no waiting work outlives the test.
        for (const auto& c : api->inputTranslations.pending())
            c->fail(std::runtime_error("test over"));
        for (const auto& c : api->pages.pending())
            c->fail(std::runtime_error("test over"));
        chat->close();
        // Expires when the last shared owner is gone. A coroutine that is still suspended could
        // hold one, so the event loop gets up to 3 s to finish such work.
        std::weak_ptr<ChatController> gone = chat;
        chat.reset();
        EXPECT_TRUE(waitUntil([&] { return gone.expired(); }, 3s));
        WidgetTest::TearDown();
    }

    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<FakeChatApi> api = std::make_shared<FakeChatApi>();
    std::shared_ptr<FakeChatBroker> broker = std::make_shared<FakeChatBroker>();
    std::shared_ptr<FakeChatRequestFeed::State> feed = std::make_shared<FakeChatRequestFeed::State>();
    std::shared_ptr<ChatController> chat;
    Page window;
    ChatView* view = nullptr;
};

// After "Use" the field holds the translation with the caret at its end and has the focus
// again, whether the pill was clicked or pressed from the keyboard: Return sends the
// translation.
TEST_F(ComposerTranslation, ReturnAfterUseSendsTheTranslation) {
    auto* composer = view->findChild<MessageInputBar*>();
    ASSERT_TRUE(composer);
    ComposerTextField* field = composer->textField();
    auto* use = view->findChild<QAbstractButton*>(QStringLiteral("translate_use_pill"));
    ASSERT_TRUE(use);
    chat->toggleTranslateMode();
    ASSERT_TRUE(chat->translateMode());

    // Both rounds use the same view, so the second also starts from the field that the first send
    // emptied. The words differ between rounds, so a leftover of the first cannot satisfy the
    // second.
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Space on the focused pill" : "a click on the pill");
        const QString typed = byKeyboard ? QStringLiteral("gracias") : QStringLiteral("hola");
        const QString translated = byKeyboard ? QStringLiteral("thank you") : QStringLiteral("hello");
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, typed);
        ASSERT_EQ(chat->inputText(), typed);
        clock.advance(600); // the typing pause before the translation is asked for
        ASSERT_TRUE(waitUntil([&] { return !api->inputTranslations.pending().isEmpty(); }, 2s));
        TranslateModel answer;
        answer.translatedText = translated;
        answer.detectedSourceLanguage = QStringLiteral("es");
        // The most recent request is the one answered, since it belongs to the text as it stands
        // after the pause.
        api->inputTranslations.pending().last()->resolve(answer);
        clock.advance(10);
        ASSERT_TRUE(use->isVisible());
        ASSERT_TRUE(use->isEnabled());

        if (byKeyboard) {
            use->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(use->hasFocus());
            QTest::keyClick(use, Qt::Key_Space);
        } else {
            QTest::mouseClick(use, Qt::LeftButton);
        }
        clock.advance(10);
        EXPECT_EQ(field->toPlainText(), translated);
        // The position after the last character equals the length: 5 for "hello", 9 for "thank
        // you".
        EXPECT_EQ(field->textCursor().position(), translated.size()) << "the caret at the end";
        EXPECT_TRUE(field->hasFocus())
            << "focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");

        // The broker keeps its messages across rounds, so the check is on the increase: 0 to 1,
        // then 1 to 2.
        const qsizetype before = broker->publishes.size();
        // The key goes to whichever widget has the focus, as on a real keyboard. Sent straight to
        // the field, it would pass even if the focus had stayed on the pill.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        clock.advance(10);
        ASSERT_EQ(broker->publishes.size(), before + 1) << "Return sent nothing";
        EXPECT_EQ(broker->publishes.last().text, translated);
        EXPECT_EQ(field->toPlainText(), QString());
    }
}

} // namespace
} // namespace korva
