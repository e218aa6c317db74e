// Pictures of a conversation with every kind of bubble, in light and dark and in two UI
// languages, written into the build tree; a few pixels that follow from the palette are
// checked: the own and the other bubble, the failed bubble, the delivery marks, the pill.
#include "chat_test_support.h"

#include "l10n/app_translations.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"
#include "views/chat/sent_status_icon.h"

#include <QImageReader>
#include <QScrollBar>

using namespace korva;
using test::makeMessage;

namespace {

// Leaves every other metadata field as it was constructed, so a message's address is the only
// thing that sets it apart.
std::shared_ptr<msg::Metadata> withSrc(const char* src) {
    auto md = std::make_shared<msg::Metadata>();
    md->src = QString::fromLatin1(src);
    return md;
}

// Oldest first.
QList<MessageModelPtr> conversation() {
    // Both days start at nine in the morning local time, and offsets are in milliseconds: 60'000
    // is one minute later. The template row at day2 - 1000 falls at 08:59:59 on 5 March, so it
    // already belongs to the second day and c1, a1 and ai1 make up the first.
    const qint64 day1 = test::localMs(2025, 3, 4, 9);
    const qint64 day2 = test::localMs(2025, 3, 5, 9);
    QList<MessageModelPtr> rows;
    const auto add = [&](MessageModelPtr m) { rows.append(std::move(m)); };
    add(makeMessage({QStringLiteral("c1"),
                     QStringLiteral("Hello, my order has not arrived yet. <b>Order</b> #4411"), false,
                     day1}));
    // The last value is the delivery state, and the test's colour checks depend on it: 250 must
    // give blue ticks, 1 grey ticks, 0 the clock and -100 the failed bubble.
    add(makeMessage({QStringLiteral("a1"), QStringLiteral("Let me check that for you right away."), true,
                     day1 + 60'000, 250}));
    auto ai = makeMessage(
        {QStringLiteral("ai1"), QStringLiteral("Tracking says it ships tomorrow."), false, day1 + 120'000});
    ai->senderFullname.reset();
    ai->attributes = std::make_shared<msg::Attributes>();
    ai->attributes->userFullname = QStringLiteral("Korva Assistant");
    add(ai);
    auto tmpl = makeMessage({QStringLiteral("t1"), QStringLiteral("template"), true, day2 - 1000});
    tmpl->type = QStringLiteral("template");
    add(tmpl);
    auto photo = makeMessage({QStringLiteral("i1"), QString(), false, day2});
    photo->type = QStringLiteral("image");
    photo->metadata = withSrc("https://cdn.example.com/parcel.jpg");
    add(photo);
    // The metadata object exists but its address is never set, which is a different case from
    // having no metadata at all. The test finds this row by i2 and expects the placeholder box.
    auto broken = makeMessage({QStringLiteral("i2"), QString(), false, day2 + 10'000});
    broken->type = QStringLiteral("image");
    broken->metadata = std::make_shared<msg::Metadata>();
    add(broken);
    auto voice = makeMessage({QStringLiteral("v1"), QString(), false, day2 + 20'000});
    voice->type = QStringLiteral("audio");
    voice->metadata = withSrc("https://cdn.example.com/voice.ogg");
    add(voice);
    auto video = makeMessage({QStringLiteral("vid1"), QString(), true, day2 + 30'000, 1});
    video->type = QStringLiteral("video");
    video->metadata = withSrc("https://cdn.example.com/howto.mp4");
    add(video);
    auto reply = makeMessage(
        {QStringLiteral("r1"), QStringLiteral("Yes, it should arrive tomorrow."), true, day2 + 40'000, 1});
    // The quoted id c1 is a row of this same conversation, so the quoted message can be found.
    reply->metadata = std::make_shared<msg::Metadata>();
    reply->metadata->context = std::make_shared<msg::Context>();
    reply->metadata->context->messageId = QStringLiteral("c1");
    add(reply);
    auto lost =
        makeMessage({QStringLiteral("r2"), QStringLiteral("About the earlier one"), false, day2 + 50'000});
    // This quoted id matches no row in the list, which covers a reply whose original isn't loaded.
    // The row also carries a translation, so the other side's translated bubble is in the picture
    // too.
    lost->metadata = std::make_shared<msg::Metadata>();
    lost->metadata->context = std::make_shared<msg::Context>();
    lost->metadata->context->messageId = QStringLiteral("wamid.HBgLMzQ2MDAwMDAwMDAVAgARGBI");
    lost->translatedText = QStringLiteral("Acerca del anterior");
    add(lost);
    // One row serves two checks: state 0 gives the clock mark, and the translated text gives the
    // translation box inside an own bubble.
    auto translatedOwn =
        makeMessage({QStringLiteral("a3"), QStringLiteral("Thank you for waiting"), true, day2 + 60'000, 0});
    translatedOwn->translatedText = QStringLiteral("Gracias por esperar");
    add(translatedOwn);
    auto failed = makeMessage(
        {QStringLiteral("f1"), QStringLiteral("Can I help with anything else?"), true, day2 + 70'000, -100});
    add(failed);
    return rows;
}

class ChatPictures : public test::WidgetTest {
protected:
    // The language is set through a static call and the test ends on zh_CN, so it is put back here
    // for the tests that follow. TearDown also runs when an ASSERT leaves the test body early.
    void TearDown() override {
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        WidgetTest::TearDown();
    }
    test::ManualClock clock;
};

} // namespace

// Runs four passes, two languages by two palettes, over one shared set of message objects. Each
// pass builds a new window, saves its picture and compares pixels at positions taken from the
// delegate's own layout, so the checks follow the layout when texts change length. A failed ASSERT
// ends the remaining passes as well.
TEST_F(ChatPictures, ConversationWithEveryBubbleKind) {
    const QList<MessageModelPtr> rows = conversation();
    for (const char* tag : {"en_US", "zh_CN"}) {
        // Language and palette are both set before the window and the chat body are built, so
        // these are constructed under the combination being tested.
        AppTranslations::setCurrentTag(QString::fromLatin1(tag));
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            test::usePalette(b);
            SCOPED_TRACE(std::string(tag) + (b == Brightness::dark ? " dark" : " light"));
            const KorvaColors& c = KorvaColors::of();
            test::Page window;
            window.resize(760, 1800);
            // The body is a child of the window but lives on the stack. Declared after the window,
            // it is destroyed first and leaves its parent; in the opposite order the window would
            // try to delete it.
            ChatBody body(&window);
            body.setGeometry(window.rect());
            test::ChatList chat;
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                chat.list.append(*it); // the engine's order: newest first
            chat.attach(body);
            window.show();
            QCoreApplication::processEvents();
            MessageListView* list = body.listView();
            // The layout must be settled before the scroll range is read. A range of 0 means that
            // nothing is scrolled out of view, which the pixel lookups below need.
            list->settleLayout();
            ASSERT_EQ(list->verticalScrollBar()->maximum(), 0) << "the whole conversation is in the picture";

            const QString path =
                test::savePicture(&window, QStringLiteral("chat-conversation-") + QString::fromLatin1(tag));
            // The saved file is read back, so the checks apply to the picture on disk. A failed
            // read gives a null image, which stays null through the conversion and is caught by
            // the assertion.
            QImageReader reader(path);
            const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull());
            // Goes from message id to row, then to the delegate's layout, whose rectangles are
            // relative to the row. The returned origin is the row's top left corner in window
            // coordinates, and adding it turns a layout position into a picture position. Layouts
            // fetched early are read again after later lookups, so the delegate must keep them in
            // place.
            const auto layoutOf = [&](const char* id) {
                const int row = body.rows()->rowOfId(QString::fromLatin1(id));
                const BubbleLayout* L = list->bubbleDelegate()->layoutForRow(row);
                EXPECT_NE(L, nullptr) << id;
                const QPoint origin =
                    list->viewport()->mapTo(&window, list->visualRect(body.rows()->index(row)).topLeft());
                return std::make_pair(L, origin);
            };
            const auto at = [&](QPoint origin, QPointF p) { return image.pixel(origin + p.toPoint()); };

            // Own bubble: primary fill, in its left padding; the other's: surface fill.
            auto [own, ownAt] = layoutOf("a1");
            EXPECT_TRUE(test::near(at(ownAt, {own->bubble.left() + 5, own->bubble.center().y()}),
                                   c.primary.rgba(), 2));
            auto [other, otherAt] = layoutOf("c1");
            EXPECT_TRUE(test::near(at(otherAt, {other->bubble.left() + 5, other->bubble.center().y()}),
                                   c.surface.rgba(), 2));
            EXPECT_GT(other->bubble.left(), 30);
            // In a window 760 wide, a short own message starting beyond 300 can only be on the
            // right-hand side.
            EXPECT_GT(own->bubble.left(), 300);
            // Failed: dangerSoft with the red error circle after the time.
            auto [failed, failedAt] = layoutOf("f1");
            EXPECT_TRUE(test::near(at(failedAt, {failed->bubble.left() + 5, failed->bubble.center().y()}),
                                   c.dangerSoft.rgba(), 2));
            const QRect failedIcon = failed->statusIcon.toRect().translated(failedAt);
            EXPECT_GT(test::countColor(image, sent_status::kErrorRed.rgba(), failedIcon, 12), 20);
            // Read: blue ticks; delivered: grey ticks and no blue; sending: the grey clock.
            const QRect blue = own->statusIcon.toAlignedRect().translated(ownAt);
            // Thin strokes blend with the bubble behind them, so matching pixels are counted with
            // a wide tolerance instead of sampling one point. The aligned rectangle rounds
            // outwards and keeps the icon's edge pixels.
            EXPECT_GT(test::countColor(image, sent_status::kBlue.rgba(), blue, 30), 6);
            auto [grey, greyAt] = layoutOf("r1");
            const QRect greyIcon = grey->statusIcon.toAlignedRect().translated(greyAt);
            EXPECT_GT(test::countColor(image, sent_status::kGrey.rgba(), greyIcon, 30), 6);
            EXPECT_EQ(test::countColor(image, sent_status::kBlue.rgba(), greyIcon, 30), 0);
            auto [clockL, clockAt] = layoutOf("a3");
            // The clock and the delivered ticks share the same grey, so the colour count alone
            // could not tell them apart.
            EXPECT_EQ(clockL->mark, SentStatusMark::clock);
            EXPECT_GT(test::countColor(image, sent_status::kGrey.rgba(),
                                       clockL->statusIcon.toAlignedRect().translated(clockAt), 30),
                      4);
            // The pill of the first day: muted ground in its band's centre row.
            const QRect band = other->dateBand.toRect().translated(otherAt);
            EXPECT_GT(test::countColor(image, c.muted.rgba(),
                                       QRect(band.left(), band.center().y() - 6, band.width(), 12), 2),
                      60);
            // A photo without an address: the 200 x 200 box in the muted colour, its text in the
            // secondary text colour in the box's middle (no warning row).
            auto [broken, brokenAt] = layoutOf("i2");
            const QRect box = broken->bubble.toRect().translated(brokenAt);
            EXPECT_EQ(box.size(), QSize(200, 200));
            // If the two colours were this close, the samples below would also pass on a plain
            // bubble without the box.
            ASSERT_FALSE(test::near(c.muted.rgba(), c.surface.rgba(), 2));
            // For a box from 0 to 199 the points are (20, 20), (179, 179) and (99, 30), all away
            // from the text in the middle.
            for (const QPoint inside : {box.topLeft() + QPoint(20, 20), box.bottomRight() - QPoint(20, 20),
                                        QPoint(box.center().x(), box.top() + 30)})
                EXPECT_TRUE(test::near(image.pixel(inside), c.muted.rgba(), 2)) << "no muted box";
            // Grows into the bounding box of all text-coloured pixels, as uniting with an empty
            // rectangle gives the other one. Pixels at (60, 95) and (140, 105) would give a centre
            // of (100, 100). The two-pixel inset keeps the box's edge out.
            QRect ink;
            for (int y = box.top() + 2; y < box.bottom() - 2; ++y)
                for (int x = box.left() + 2; x < box.right() - 2; ++x)
                    if (test::near(image.pixel(x, y), c.textSecondary.rgba(), 40))
                        ink |= QRect(x, y, 1, 1);
            ASSERT_FALSE(ink.isEmpty()) << "no text in the box";
            EXPECT_NEAR(ink.center().x(), box.center().x(), 3) << "the text is not centred";
            EXPECT_NEAR(ink.center().y(), box.center().y(), 5) << "the text is not centred";
            // The own translation box: the accent colour at 90 %.
            auto [tr, trAt] = layoutOf("a3");
            const QRgb accentPixel =
                at(trAt, {tr->translationBox.left() + 4, tr->translationBox.center().y()});
            // At 90 % a tenth of the background shows through, which moves a channel by at most
            // 25.5. An accent red of 40 over 255 gives about 61, a difference of 21 and within the
            // limit of 30.
            EXPECT_LT(std::abs(qRed(accentPixel) - c.accent.red()), 30);
        }
    }
}
