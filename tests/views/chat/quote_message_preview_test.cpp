// Quotes in use: the composer's preview (hidden without a quote, the cross, the viewer and
// the compact player with the composer's key) and the media and audio taps of the quote box
// under a bubble, which go to the media side with the keys and addresses the quotes define.
#include "chat_test_support.h"

#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"
#include "views/chat/quote_message_preview.h"

#include <QSignalSpy>
#include <QTest>

using namespace korva;
using test::makeMessage;

namespace {

class QuotesTest : public test::WidgetTest {
protected:
    test::RecordingMedia media;
};

MessageModelPtr quoting(const char* id, const char* quotedId) {
    auto m = makeMessage({QString::fromLatin1(id), QStringLiteral("reply"), true, 0, 250});
    m->metadata = std::make_shared<msg::Metadata>();
    m->metadata->context = std::make_shared<msg::Context>();
    m->metadata->context->messageId = QString::fromLatin1(quotedId);
    return m;
}

} // namespace

TEST_F(QuotesTest, ComposerPreviewFollowsTheQuote) {
    test::Page page;
    page.resize(600, 100);
    auto* preview = new QuoteMessagePreview(&page);
    preview->setMedia(&media);
    preview->setGeometry(0, 0, 600, 60);
    page.show();
    EXPECT_FALSE(preview->isVisible()); // no quote: nothing, no space

    QSignalSpy close(preview, &QuoteMessagePreview::closeRequested);
    preview->setQuote(makeMessage({QStringLiteral("q"), QStringLiteral("<i>quoted</i> text")}));
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(preview->description());
    EXPECT_EQ(preview->description()->body, QuoteDescription::Body::text);
    preview->resize(600, preview->sizeHint().height());
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->closeRect().center().toPoint());
    EXPECT_EQ(close.count(), 1);
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->bodyRect().center().toPoint());
    EXPECT_TRUE(media.calls.isEmpty()); // a text quote opens nothing

    // A photo whose src is missing: the composer falls back to the text for the viewer.
    auto photo = makeMessage({QStringLiteral("p"), QStringLiteral("https://cdn.example.com/p.jpg")});
    photo->type = QStringLiteral("image");
    photo->metadata = std::make_shared<msg::Metadata>();
    preview->setQuote(photo);
    preview->resize(600, preview->sizeHint().height());
    EXPECT_EQ(preview->thumbRect().size(), QSizeF(36, 36));
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->bodyRect().center().toPoint());
    ASSERT_EQ(media.count(QStringLiteral("open")), 1);
    EXPECT_EQ(media.calls.last().a, QStringLiteral("image"));
    EXPECT_EQ(media.calls.last().b, QStringLiteral("https://cdn.example.com/p.jpg"));

    // Audio: one duration read when none is stored, and the composer's own player key.
    auto voice = makeMessage({QStringLiteral("v"), QString()});
    voice->type = QStringLiteral("audio");
    voice->metadata = std::make_shared<msg::Metadata>();
    voice->metadata->src = QStringLiteral("https://cdn.example.com/v.ogg");
    preview->setQuote(voice);
    preview->resize(600, preview->sizeHint().height());
    EXPECT_EQ(media.count(QStringLiteral("duration")), 1);
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->playerRect().center().toPoint());
    ASSERT_EQ(media.count(QStringLiteral("toggle")), 1);
    EXPECT_EQ(media.calls.last().b, QStringLiteral("__input__https://cdn.example.com/v.ogg"));
    media.durations.insert(QStringLiteral("https://cdn.example.com/v.ogg"), 7000);
    preview->setQuote(voice);
    EXPECT_EQ(media.count(QStringLiteral("duration")), 1); // stored: not read again

    // An address that is not a web address opens and plays nothing.
    voice->metadata->src = QStringLiteral("file:///etc/hosts");
    preview->setQuote(voice);
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->playerRect().center().toPoint());
    EXPECT_EQ(media.count(QStringLiteral("toggle")), 1);

    preview->setQuote(nullptr);
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(QuotesTest, QuoteBoxTapsReachTheMediaSide) {
    test::Page window;
    window.resize(800, 700);
    ChatBody body(&window);
    body.setGeometry(window.rect());
    body.setMedia(&media);
    test::ChatList chat;
    auto photo = makeMessage({QStringLiteral("p1"), QStringLiteral("https://cdn.example.com/p.jpg")});
    photo->type = QStringLiteral("image");
    photo->metadata = std::make_shared<msg::Metadata>(); // src missing
    auto voice = makeMessage({QStringLiteral("v1"), QString()});
    voice->type = QStringLiteral("audio");
    voice->metadata = std::make_shared<msg::Metadata>();
    voice->metadata->src = QStringLiteral("https://cdn.example.com/v.ogg");
    chat.addNewest(photo);
    chat.addNewest(voice);
    chat.addNewest(quoting("r1", "p1"));
    chat.addNewest(quoting("r2", "v1"));
    chat.attach(body);
    window.show();
    QCoreApplication::processEvents();
    MessageListView* list = body.listView();
    list->settleLayout();
    const auto centre = [&](const char* id, QRectF BubbleLayout::*rect) {
        const int row = body.rows()->rowOfId(QString::fromLatin1(id));
        const BubbleLayout* L = list->bubbleDelegate()->layoutForRow(row);
        EXPECT_NE(L, nullptr);
        return (L->*rect).center().toPoint() + list->visualRect(body.rows()->index(row)).topLeft();
    };
    QSignalSpy scroll(&body, &ChatBody::scrollToMessageRequested);

    // The photo quote's box shows the placeholder, but a tap opens the viewer with the text URL.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre("r1", &BubbleLayout::quoteBox));
    ASSERT_EQ(media.count(QStringLiteral("open")), 1);
    EXPECT_EQ(media.calls.last().b, QStringLiteral("https://cdn.example.com/p.jpg"));
    EXPECT_EQ(scroll.count(), 0);

    list->viewport()->repaint();
    EXPECT_GE(media.count(QStringLiteral("duration")), 1);
    EXPECT_EQ(media.calls.last().a, QStringLiteral("https://cdn.example.com/v.ogg"));
    media.durations.insert(QStringLiteral("https://cdn.example.com/v.ogg"), 7000);
    const int asked = media.count(QStringLiteral("duration"));
    list->viewport()->repaint();
    EXPECT_EQ(media.count(QStringLiteral("duration")), asked);

    // Quoted audio: the compact player toggles under the owner's key; the rest of the box does nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre("r2", &BubbleLayout::quoteGlyph));
    ASSERT_EQ(media.count(QStringLiteral("toggle")), 1);
    EXPECT_EQ(media.calls.last().b, QStringLiteral("r2_https://cdn.example.com/v.ogg"));
    EXPECT_EQ(scroll.count(), 0);

    // The voice message itself: its content goes to the media side with its own id as key.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre("v1", &BubbleLayout::content));
    ASSERT_EQ(media.count(QStringLiteral("activate")), 1);
    EXPECT_EQ(media.calls.last().a, QStringLiteral("https://cdn.example.com/v.ogg"));
    EXPECT_TRUE(media.calls.last().b.startsWith(QStringLiteral("v1/")));
}
