// The bubble layout: where each piece of a row goes for each kind of message, that the
// row's height is the layout's, that a point in each rect hits that piece, that its lines
// keep the glyphs they paint, and that moving a row to another width is a layout at it.
#include "chat_test_support.h"

#include "views/chat/bubble_layout.h"
#include "views/chat/bubble_painter.h"
#include "views/chat/sent_status_icon.h"

#include <QPainter>
#include <QStaticText>

using namespace korva;
using test::makeMessage;

namespace {

// Lays out one message as the test viewer sees it. The date text is filled in even when showDate
// is false, so the flag alone decides about the band in a message with a timestamp.
BubbleLayout layOut(const MessageModelPtr& m, double width = 800, bool showDate = false,
                    MessageModelPtr quoted = nullptr) {
    BubbleLayoutInputs in;
    in.viewer = test::viewer();
    in.showDate = showDate;
    in.dateText = bubble::dateFromMessage(*m);
    in.quoted = std::move(quoted);
    return layoutBubble(*m, in, width);
}

// A message without text whose type and source address decide what is shown. The tests use a file
// address for audio that cannot be played.
MessageModelPtr media(const char* type, const char* src, bool own = false) {
    auto m = makeMessage({QStringLiteral("m"), QString(), own});
    m->type = QString::fromLatin1(type);
    m->metadata = std::make_shared<msg::Metadata>();
    m->metadata->src = QString::fromLatin1(src);
    return m;
}

class BubbleLayoutTest : public test::WidgetTest {};

} // namespace

TEST_F(BubbleLayoutTest, SidesAndSizesByKind) {
    // One row for each kind of message, with the side it must stand on. The sizes are given only
    // for media, since the size of a text bubble depends on the font.
    struct Case {
        const char* name;
        MessageModelPtr message;
        bool right;
        QSizeF bubble; // empty: not checked
        std::optional<MediaArea> media;
    };
    const Case cases[] = {
        {"other text", makeMessage({QStringLiteral("a"), QStringLiteral("Hello")}), false, {}, std::nullopt},
        {"own text",
         makeMessage({QStringLiteral("b"), QStringLiteral("Hello"), true, 0, 250}),
         true,
         {},
         std::nullopt},
        {"image", media("image", "https://cdn.example.com/p.jpg"), false, {200, 200}, MediaArea::image},
        {"own video",
         media("video", "https://cdn.example.com/v.mp4", true),
         true,
         {200, 150},
         MediaArea::video},
        {"audio",
         media("audio", "https://cdn.example.com/a.ogg"),
         false,
         {250 + 24, 32 + 16},
         MediaArea::audio},
        {"failed audio", media("audio", "file:///tmp/a.ogg"), false, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is 800 wide, so its middle is at 400. The time of an own message must lie wholly
        // to the right of it, and that of another sender wholly to the left.
        const BubbleLayout L = layOut(c.message);
        EXPECT_FALSE(L.hidden);
        // The failed audio has the type of an audio message but expects no media area, as it gets
        // no player.
        EXPECT_EQ(L.media, c.media);
        if (c.right) {
            // An own row is built from the right edge inwards: margin, avatar, gap, bubble. The
            // other side mirrors this from the left edge.
            EXPECT_DOUBLE_EQ(L.avatar.right(), 800 - BubbleLayout::kSideMargin);
            EXPECT_DOUBLE_EQ(L.bubble.right(), L.avatar.left() - BubbleLayout::kAvatarGap);
            EXPECT_GT(L.timeText.left(), 400);
        } else {
            EXPECT_DOUBLE_EQ(L.avatar.left(), BubbleLayout::kSideMargin);
            EXPECT_DOUBLE_EQ(L.bubble.left(), L.avatar.right() + BubbleLayout::kAvatarGap);
            EXPECT_LT(L.timeText.right(), 400);
        }
        // A default QSizeF is empty, so text rows skip this check. The audio bubble adds its
        // padding to the player, 250 + 24 by 32 + 16, or 274 by 48; image and video have none.
        if (!c.bubble.isEmpty()) {
            EXPECT_EQ(L.bubble.size(), c.bubble);
        }
        // Everything stands inside the row, below each other.
        EXPECT_LE(L.bubble.bottom(), L.timeText.top());
        EXPECT_LE(L.timeText.bottom(), L.height);
    }
}

TEST_F(BubbleLayoutTest, TextWrapsInTheColumnAndTheRowHeightFollows) {
    const BubbleLayout one = layOut(makeMessage({QStringLiteral("a"), QStringLiteral("Hi")}));
    // The line height comes from the layout's own constants, not from the font's metrics, so the
    // expected heights can be worked out here.
    const double lineH = BubbleLayout::kTextSize * BubbleLayout::kTextLineHeight;
    ASSERT_EQ(one.text.lines.size(), 1);
    // One line gives one line height plus the padding above and below it. The same sum with more
    // lines is checked further down.
    EXPECT_NEAR(one.bubble.height(), lineH + 2 * BubbleLayout::kPadV, 0.01);

    const QString longText = QStringLiteral("word ").repeated(200);
    const BubbleLayout many = layOut(makeMessage({QStringLiteral("a"), longText}));
    EXPECT_GT(many.text.lines.size(), 5);
    // However long the text, the bubble stops growing at the column cap and the text wraps. The
    // 0.01 allows for rounding.
    EXPECT_LE(many.bubble.width(), BubbleLayout::kColumnCap + 0.01);
    EXPECT_NEAR(many.bubble.height(), many.text.lines.size() * lineH + 2 * BubbleLayout::kPadV, 0.01);
    // Each line after the first must add a full line height to the row, not just to the bubble.
    // One pixel is left for rounding.
    EXPECT_GT(many.height, one.height + (many.text.lines.size() - 1) * lineH - 1);
    // Nothing of the text is lost in the wrapping.
    QString joined;
    for (const auto& l : many.text.lines)
        joined += l.text;
    // The lines are joined without a separator, so the spaces at which the text was wrapped must
    // still be at the line ends.
    EXPECT_EQ(joined, longText);

    // Explicit line breaks stay; an empty line keeps its height.
    const BubbleLayout breaks = layOut(makeMessage({QStringLiteral("a"), QStringLiteral("one\n\nthree")}));
    // joined() puts a line break between lines, so the two breaks come back only if the empty
    // middle line was kept as a line of its own.
    EXPECT_EQ(breaks.text.joined(), QStringLiteral("one\n\nthree"));

    // Above the column cap the width does not change a row's height (a resize keeps heights).
    EXPECT_EQ(layOut(makeMessage({QStringLiteral("a"), longText}), 900).height,
              layOut(makeMessage({QStringLiteral("a"), longText}), 1400).height);
    // At 420 the column is narrower than the cap, so the same text needs more lines than at 800
    // and the row gets taller.
    EXPECT_GT(layOut(makeMessage({QStringLiteral("a"), longText}), 420).height, many.height);
}

TEST_F(BubbleLayoutTest, TemplatesTakeNoSpaceAndDatesAddTheBand) {
    auto t = makeMessage({QStringLiteral("t"), QStringLiteral("hidden")});
    t->type = QStringLiteral("template");
    // The date is asked for on purpose: a hidden message must have no height even then, or the
    // list would show a band with nothing below it.
    const BubbleLayout hidden = layOut(t, 800, true);
    EXPECT_TRUE(hidden.hidden);
    EXPECT_EQ(hidden.height, 0);
    EXPECT_EQ(hidden.hitTest({60, 10}), BubbleHit::none);

    auto m = makeMessage({QStringLiteral("a"), QStringLiteral("Hello")});
    const BubbleLayout plain = layOut(m, 800, false);
    const BubbleLayout dated = layOut(m, 800, true);
    EXPECT_TRUE(plain.dateBand.isNull());
    EXPECT_DOUBLE_EQ(dated.dateBand.height(), BubbleLayout::kDateBand);
    // The band pushes the bubble down and makes the row taller by the same amount, so nothing
    // inside the bubble changes with it.
    EXPECT_DOUBLE_EQ(dated.bubble.top() - plain.bubble.top(), BubbleLayout::kDateBand);
    EXPECT_DOUBLE_EQ(dated.height - plain.height, BubbleLayout::kDateBand);
    // Without a timestamp the flag gets no band: the pill shows nothing.
    m->timestamp.reset();
    EXPECT_TRUE(layOut(m, 800, true).dateBand.isNull());
}

TEST_F(BubbleLayoutTest, HitTestingFindsEveryPiece) {
    // One message carries every extra at once, a translation, a quote and a failed send, so that
    // the order of all the pieces can be checked in a single row.
    auto failed = makeMessage({QStringLiteral("f"), QStringLiteral("Did not go"), true, 0, -100});
    failed->translatedText = QStringLiteral("N'est pas parti");
    failed->metadata = std::make_shared<msg::Metadata>();
    failed->metadata->context = std::make_shared<msg::Context>();
    failed->metadata->context->messageId = QStringLiteral("q1");
    auto quoted = makeMessage({QStringLiteral("q1"), QStringLiteral("The question")});
    // The context names only the id of the quoted message. The message itself has to be handed to
    // the layout separately.
    const BubbleLayout L = layOut(failed, 800, false, quoted);

    // These are assertions because the centre of a missing piece's null rect would make the hit
    // tests below meaningless.
    ASSERT_FALSE(L.failedChip.isNull());
    ASSERT_FALSE(L.retryButton.isNull());
    ASSERT_TRUE(L.quote);
    ASSERT_FALSE(L.translationBox.isNull());
    // Bubble, quote box, translation, failed row, time: top to bottom, all against the right.
    EXPECT_LE(L.bubble.bottom(), L.quoteBox.top());
    EXPECT_LE(L.quoteBox.bottom(), L.translationBox.top());
    EXPECT_LE(L.translationBox.bottom(), L.failedChip.top());
    EXPECT_LE(L.failedChip.bottom(), L.timeText.top());
    EXPECT_LE(L.quoteBox.width(), BubbleLayout::kQuoteMaxWidth);
    EXPECT_DOUBLE_EQ(L.quoteBox.right(), L.bubble.right());
    // The chip and the retry button share one row, with the button on the right.
    EXPECT_LT(L.failedChip.right(), L.retryButton.left());
    EXPECT_EQ(L.mark, SentStatusMark::failed);
    // The icon takes its size from the mark, and it follows the time text at a fixed gap.
    EXPECT_EQ(L.statusIcon.size(), sent_status::sizeOf(SentStatusMark::failed));
    EXPECT_DOUBLE_EQ(L.statusIcon.left(), L.timeText.right() + sent_status::kTimeGap);

    struct Case {
        QRectF rect;
        BubbleHit hit;
    };
    // The avatar and the time are pieces too, but a press on them does nothing, so they must
    // report none like the empty margin.
    const Case cases[] = {
        {L.bubble, BubbleHit::bubble},
        {L.quoteBox, BubbleHit::quoteBox},
        {L.translationBox, BubbleHit::translationBox},
        {L.failedChip, BubbleHit::failedChip},
        {L.retryButton, BubbleHit::retryButton},
        {L.avatar, BubbleHit::none},
        {L.timeText, BubbleHit::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L.hitTest(c.rect.center()), c.hit) << int(c.hit);
    EXPECT_EQ(L.hitTest({2, 2}), BubbleHit::none);

    const BubbleLayout pic = layOut(media("image", "https://cdn.example.com/p.jpg"));
    // The picture fills its bubble, and the content must win over the bubble around it: a press
    // opens the media, not the bubble's own action.
    EXPECT_EQ(pic.hitTest(pic.content.center()), BubbleHit::mediaContent);
}

TEST_F(BubbleLayoutTest, QuoteBoxBodies) {
    auto owner = makeMessage({QStringLiteral("o"), QStringLiteral("reply")});
    owner->metadata = std::make_shared<msg::Metadata>();
    owner->metadata->context = std::make_shared<msg::Context>();
    owner->metadata->context->messageId = QStringLiteral("missing-id");
    // No quoted message is handed over, so the box still appears and says that the message was not
    // found.
    const BubbleLayout notFound = layOut(owner);
    ASSERT_TRUE(notFound.quote);
    EXPECT_EQ(notFound.quote->body, QuoteDescription::Body::notFound);
    // The notice may wrap, and joined() adds a break at each wrap. Without the breaks it must
    // equal the full text, which shows that nothing was elided.
    EXPECT_EQ(notFound.quoteText.joined().remove(QLatin1Char('\n')),
              notFound.quote->text); // whole, up to ")"

    auto longQuoted = makeMessage({QStringLiteral("q"), QStringLiteral("quoted words ").repeated(40)});
    // The quoted message has the id q while the context names missing-id. The layout uses what it
    // is given and does not compare the ids, so finding the right message is up to the caller.
    const BubbleLayout text = layOut(owner, 800, false, longQuoted);
    EXPECT_EQ(text.quote->body, QuoteDescription::Body::text);
    ASSERT_EQ(text.quoteText.lines.size(), 2); // at most two lines
    EXPECT_TRUE(text.quoteText.lines.last().text.endsWith(QChar(0x2026)));
    // The label is the quoted sender's name with its full-width colon. Its length tells how many
    // leading characters of the block belong to it.
    EXPECT_EQ(text.quoteText.labelLength, QStringLiteral("Maria Lopez：").size());

    auto photo = media("image", "https://cdn.example.com/p.jpg");
    const BubbleLayout thumb = layOut(owner, 800, false, photo);
    // A quoted picture is shown as a small square of fixed size, which must lie within the quote
    // box.
    EXPECT_EQ(thumb.quoteThumb.size(), QSizeF(36, 36));
    EXPECT_TRUE(thumb.quoteBox.contains(thumb.quoteThumb));

    auto voice = media("audio", "https://cdn.example.com/a.ogg");
    const BubbleLayout audio = layOut(owner, 800, false, voice);
    EXPECT_EQ(audio.quote->body, QuoteDescription::Body::audio);
    // The play glyph has a hit of its own inside the quote box, so a press on it can be told from
    // a press on the quote.
    EXPECT_EQ(audio.hitTest(audio.quoteGlyph.center()), BubbleHit::quoteAudio);
    // The key begins with the id of the reply, o, not that of the quoted message, m. The same
    // recording quoted in two replies thus gets two separate keys.
    EXPECT_EQ(audio.quote->playerKey, QStringLiteral("o_https://cdn.example.com/a.ogg"));
}

namespace {

// Every rect and line origin of a layout, to compare two layouts piece by piece.
QList<QRectF> piecesOf(const BubbleLayout& L) {
    QList<QRectF> r{L.dateBand,   L.avatar,        L.senderLabel,    L.aiBadge,          L.bubble,
                    L.content,    L.warningGlyph,  L.quoteBox,       L.quoteThumb,       L.quoteAudio,
                    L.quoteGlyph, L.quoteDuration, L.translationBox, L.translationGlobe, L.failedChip,
                    L.chipGlyph,  L.chipChevron,   L.retryButton,    L.timeText,         L.statusIcon};
    // A block that wraps differently adds another number of entries, so the lists then differ in
    // length as well as in values.
    for (const BubbleTextBlock* b :
         {&L.senderName, &L.text, &L.quoteText, &L.translationLabel, &L.translationText}) {
        r.append(b->rect);
        // Only the origin of a line is noted, as a rect without a size. The texts themselves are
        // not part of the comparison.
        for (const auto& line : b->lines)
            r.append(QRectF(line.baseline, QSizeF()));
    }
    return r;
}

// The text of a block drawn as it was before the lines kept their glyphs: each line shaped
// on its own, from its top-left corner.
QImage referenceText(const BubbleTextBlock& block, QSize size) {
    // Format, background and text hint are the same as in keptText(), so a difference between the
    // images can only come from the text.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    const QFontMetricsF fm(block.font);
    for (const auto& line : block.lines) {
        QStaticText st(line.text);
        // Without this QStaticText guesses the format, and a text that looks like markup would be
        // drawn as rich text.
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), block.font);
        p.setFont(block.font);
        // drawStaticText() places the top-left corner, while a line keeps its baseline, so the
        // ascent is taken off to put both drawings at the same height.
        p.drawStaticText(line.baseline - QPointF(0, fm.ascent()), st);
    }
    return image;
}

QImage keptText(const BubbleTextBlock& block, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Both colours are black, like the single pen of referenceText(), so a label in another colour
    // cannot make the images differ.
    bubble_paint::textBlock(p, block, Qt::black, Qt::black);
    return image;
}

} // namespace

TEST_F(BubbleLayoutTest, LinesKeepTheirGlyphsAndPaintAsTheirTextAlone) {
    struct Case {
        const char* name;
        QString text;
    };
    // Each text is a case where kept glyphs could go astray: spaces that leave no ink, breaks in
    // the middle of a word, a script that runs the other way, or characters that may need another
    // font.
    const Case cases[] = {
        {"short", QStringLiteral("Hello, my parcel has not arrived yet")},
        {"trailing spaces", QStringLiteral("Thanks!   ")},
        {"wrapped",
         QStringLiteral("It left the warehouse this morning and should arrive by Friday, ").repeated(3)},
        {"paragraphs", QStringLiteral("first line\n\nthird line, after an empty one")},
        {"no spaces", QStringLiteral("x").repeated(120)},
        {"right to left", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd")},
        {"mixed scripts", QString::fromUtf8("Order \u8ba2\u5355 #4411 \u2014 caf\u00e9")},
        {"tab inside", QStringLiteral("a\tb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BubbleLayout L = layOut(makeMessage({QStringLiteral("a"), c.text}));
        ASSERT_FALSE(L.text.lines.isEmpty());
        // A line lacks glyphs exactly when it is blank, like the empty middle line of the
        // paragraphs case.
        for (const auto& line : L.text.lines)
            EXPECT_EQ(line.glyphs.isEmpty(), line.text.trimmed().isEmpty()) << line.text.toStdString();
        const QFontMetricsF fm(L.text.font);
        if (L.text.lines.size() == 1) {
            // A one-line message keeps its whole advance, trailing spaces included.
            EXPECT_DOUBLE_EQ(L.text.rect.width(), fm.horizontalAdvance(c.text));
        }
        // The kept glyphs paint what the line's own text paints, pixel for pixel, and that is
        // ink where the text stands.
        const QSize size(int(L.width), int(L.height));
        // The images cover the whole row because the lines are placed in the row's coordinates,
        // not in those of the block.
        const QImage kept = keptText(L.text, size);
        const QImage reference = referenceText(L.text, size);
        EXPECT_EQ(kept, reference);
        const QRect textArea = L.text.rect.toAlignedRect();
        // Two blank images would be equal too. Fewer white pixels than the area has proves that
        // something was painted there.
        EXPECT_LT(test::countColor(kept, qRgb(255, 255, 255), textArea),
                  textArea.width() * textArea.height());
        // The corner of 10 by 10 holds 100 pixels, and all of them must still be white.
        EXPECT_EQ(test::countColor(kept, qRgb(255, 255, 255), QRect(0, 0, 10, 10)), 100); // none outside
    }

    // An elided sender name and an elided quote line are shaped as they read.
    auto quoted = makeMessage({QStringLiteral("q"), QStringLiteral("quoted words ").repeated(40)});
    auto owner = makeMessage({QStringLiteral("o"), QStringLiteral("reply")});
    owner->metadata = std::make_shared<msg::Metadata>();
    owner->metadata->context = std::make_shared<msg::Context>();
    owner->metadata->context->messageId = QStringLiteral("q");
    // The name is set here and in the attributes below, so the label is too long whichever of the
    // two the layout reads.
    owner->senderFullname = QStringLiteral("A very long sender name ").repeated(30);
    owner->attributes = std::make_shared<msg::Attributes>();
    owner->attributes->userFullname = owner->senderFullname;
    const BubbleLayout L = layOut(owner, 800, false, quoted);
    ASSERT_EQ(L.quoteText.lines.size(), 2);
    ASSERT_TRUE(L.quoteText.lines.last().text.endsWith(QChar(0x2026)));
    ASSERT_FALSE(L.senderName.isEmpty());
    ASSERT_TRUE(L.senderName.lines.first().text.endsWith(QChar(0x2026)));
    for (const BubbleTextBlock* b : {&L.senderName, &L.quoteText}) {
        BubbleTextBlock plain = *b;
        plain.labelLength = 0; // every line from its glyphs
        EXPECT_EQ(keptText(plain, QSize(int(L.width), int(L.height))),
                  referenceText(plain, QSize(int(L.width), int(L.height))));
    }
}

TEST_F(BubbleLayoutTest, MovingToAnotherWidthOfTheSameColumnIsALayoutAtThatWidth) {
    auto quoted = makeMessage({QStringLiteral("q1"), QStringLiteral("The question")});
    // Changes the message it is given and returns the same one. It replaces the metadata, so it
    // cannot be used on a media message, whose source address is kept there.
    const auto withQuote = [](MessageModelPtr m) {
        m->metadata = std::make_shared<msg::Metadata>();
        m->metadata->context = std::make_shared<msg::Context>();
        m->metadata->context->messageId = QStringLiteral("q1");
        return m;
    };
    auto translated = makeMessage({QStringLiteral("t"), QStringLiteral("Thank you"), true, 0, 250});
    translated->translatedText = QStringLiteral("Gracias");
    auto otherTranslated = makeMessage({QStringLiteral("t2"), QStringLiteral("Hola")});
    otherTranslated->translatedText = QStringLiteral("Hello");
    auto failed = withQuote(makeMessage({QStringLiteral("f"), QStringLiteral("Did not go"), true, 0, -100}));
    failed->translatedText = QStringLiteral("N'est pas parti");
    struct Case {
        const char* name;
        MessageModelPtr message;
        bool showDate;
    };
    const Case cases[] = {
        {"other", makeMessage({QStringLiteral("a"), QStringLiteral("Hello")}), false},
        {"own", makeMessage({QStringLiteral("b"), QStringLiteral("Hello"), true, 0, 250}), false},
        {"own dated", makeMessage({QStringLiteral("c"), QStringLiteral("word ").repeated(60), true, 0, 1}),
         true},
        {"other dated", makeMessage({QStringLiteral("d"), QStringLiteral("Hi")}), true},
        {"own quoting", withQuote(makeMessage({QStringLiteral("e"), QStringLiteral("Yes"), true, 0, 1})),
         false},
        {"own translated", translated, false},
        {"other translated", otherTranslated, false},
        {"own failed, quoting, translated", failed, false},
        {"own video", media("video", "https://cdn.example.com/v.mp4", true), false},
        {"own broken audio", media("audio", "file:///tmp/a.ogg", true), false},
    };
    for (const Case& c : cases) {
        // Both directions are tried, since a row has to follow the window when it grows and when
        // it shrinks.
        for (const auto& [from, to] : {std::pair{800.0, 1240.0}, std::pair{1240.0, 900.0}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(from) + " to " + std::to_string(to));
            // The move is tested only between widths with the same column, where no line has to
            // wrap anew. This check holds the chosen widths to that condition.
            ASSERT_EQ(BubbleLayout::columnWidth(from), BubbleLayout::columnWidth(to));
            BubbleLayout moved = layOut(c.message, from, c.showDate, quoted);
            const BubbleLayout fresh = layOut(c.message, to, c.showDate, quoted);
            // Taken before the move, which changes the layout in place.
            const QList<QRectF> before = piecesOf(moved);
            moved.moveToWidth(to);
            EXPECT_EQ(moved.width, to);
            EXPECT_EQ(moved.height, fresh.height);
            EXPECT_EQ(piecesOf(moved), piecesOf(fresh));
            // Guards against a move that does nothing: from 800 to 1240 an own row has to shift by
            // 440. Rows of other senders may keep their places, so nothing is asked of them.
            if (c.message->sender == test::kAgent) {
                EXPECT_NE(piecesOf(moved), before); // an own row follows the right edge
            }
        }
    }
}
