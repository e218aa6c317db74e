// Translation of the composer's text on its own: the composer text is the test's, the REST
// calls fakes, the debounce on the test's clock; no chat controller.
#include "chat_fakes.h"
#include "controllers/chat_composer_translation.h"
#include "support/manual_timers.h"
#include "support/task_runner.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// A namespace of its own: the folder's tests are compiled together.
namespace korva::chat_composer_translation_test {
namespace {

using namespace test;
using namespace std::chrono_literals;

class ChatComposerTranslationTest : public ::testing::Test {
protected:
    ChatComposerTranslationTest() {
        resetStore();
        conversation.requestId = QStringLiteral("req-1");
        conversation.recipient = QStringLiteral("cust-1");
    }
    ~ChatComposerTranslationTest() override { api->failPending(); }

    ChatComposerTranslation::Port port() {
        return {
            .conversation = conversation,
            .api = api,
            .debounce = 50ms,
            .closed = [] { return false; },
            .inputText = [this] { return text; },
            .guard = [this] { return WaitGuard::of(&owner).round(round); },
            .keepAlive = [] { return std::shared_ptr<const void>(); },
        };
    }
    // What the owner does when the agent types: the text changes, then the part hears of it.
    void type(ChatComposerTranslation& part, const QString& typed) {
        text = typed;
        part.inputChanged(typed);
    }
    static TranslateModel answer(const QString& translated) {
        TranslateModel m;
        m.translatedText = translated;
        m.detectedSourceLanguage = QStringLiteral("en");
        return m;
    }

    ManualTimers clock;
    QObject owner;
    Generation round;
    ChatConversation conversation;
    std::shared_ptr<FakeChatApi> api = std::make_shared<FakeChatApi>();
    QString text;
};

// An answer is taken only for the text it was asked for, still in the composer; a text typed
// meanwhile gets its own request after the pause.
TEST_F(ChatComposerTranslationTest, AnswerAppliedOnlyToTheUnchangedText) {
    ChatComposerTranslation part(port());
    QSignalSpy changed(&part, &ChatComposerTranslation::translationChanged);
    type(part, QStringLiteral("hello"));
    part.toggleMode(); // on, with text: at once
    ASSERT_EQ(api->inputTranslations.count(), 1);
    EXPECT_EQ(api->inputTranslations.last()->args,
              (QStringList{QStringLiteral("req-1"), QStringLiteral("zh"), QStringLiteral("hello")}));
    EXPECT_TRUE(part.isTranslating());
    EXPECT_FALSE(part.canUse());

    type(part, QStringLiteral("hello there"));
    api->inputTranslations.last()->resolve(answer(QStringLiteral("你好")));
    EXPECT_EQ(part.translatedText(), QString());
    EXPECT_FALSE(part.isTranslating());
    EXPECT_FALSE(part.canUse());

    clock.advance(50ms);
    ASSERT_EQ(api->inputTranslations.count(), 2);
    EXPECT_EQ(api->inputTranslations.last()->args.at(2), QStringLiteral("hello there"));
    changed.clear();
    api->inputTranslations.last()->resolve(answer(QStringLiteral("你好啊")));
    EXPECT_EQ(part.translatedText(), QStringLiteral("你好啊"));
    EXPECT_EQ(part.sourceText(), QStringLiteral("hello there"));
    EXPECT_EQ(part.detectedSourceLanguage(), std::optional<QString>(QStringLiteral("en")));
    EXPECT_TRUE(part.canUse());
    EXPECT_EQ(changed.count(), 1);

    // Typing on makes the preview unusable at once, before any new answer.
    type(part, QStringLiteral("hello there!"));
    EXPECT_FALSE(part.canUse());
}

// An answer for a conversation that went (the owner's round moved on) is dropped.
TEST_F(ChatComposerTranslationTest, AnswerForAConversationThatWentIsDropped) {
    ChatComposerTranslation part(port());
    type(part, QStringLiteral("hello"));
    part.toggleMode();
    ASSERT_EQ(api->inputTranslations.count(), 1);
    round.advance();
    api->inputTranslations.last()->resolve(answer(QStringLiteral("你好")));
    EXPECT_EQ(part.translatedText(), QString());
    EXPECT_FALSE(part.canUse());
}

// The conversation's own target is used and stored, and announced.
TEST_F(ChatComposerTranslationTest, ConversationTargetStoredAndAnnounced) {
    ChatComposerTranslation part(port());
    QSignalSpy targets(&part, &ChatComposerTranslation::targetsChanged);
    EXPECT_EQ(part.effectiveTarget(), QStringLiteral("zh"));
    runTask(part.setTarget(QStringLiteral("fr")));
    EXPECT_EQ(targets.count(), 1);
    EXPECT_EQ(part.effectiveTarget(), QStringLiteral("fr"));

    ChatComposerTranslation again(port());
    again.loadTargets();
    EXPECT_EQ(again.effectiveTarget(), QStringLiteral("fr"));
}

} // namespace
} // namespace korva::chat_composer_translation_test
