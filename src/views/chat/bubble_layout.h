#pragma once

// One message row of the chat body, laid out once: every rect the painting draws into and
// the hit testing asks about comes from here, and the row's height is this layout's height.
// All outside text is laid out (and later drawn) as plain text.

#include "views/chat/message_bubble_facts.h"
#include "views/chat/quote_description.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

// A block of wrapped plain text: each line's text and baseline origin, in row coordinates.
struct BubbleTextBlock {
    struct Line {
        QString text;
        int sourceStart = 0; // where the line starts in the laid-out text
        QPointF baseline;
        // The glyphs as the layout shaped them, drawn as they are: a line is shaped once. Their
        // positions start from the line's top-left corner, the baseline at the font's ascent.
        QList<QGlyphRun> glyphs;
    };
    QFont font;
    QList<Line> lines;
    QRectF rect;
    int labelLength = 0; // the leading units drawn in the label colour (quote name labels)

    bool isEmpty() const { return lines.isEmpty(); }
    QString joined() const; // the lines' texts, one line each ("\n" between)
};

// Where a point of the row falls.
enum class BubbleHit {
    none,
    bubble,       // the bubble itself (text, or media outside its content)
    mediaContent, // the content rect of an image, video or audio bubble
    senderLabel,
    quoteBox,
    quoteAudio, // the compact player inside the quote box
    translationBox,
    failedChip,
    retryButton,
};

struct BubbleLayout {
    // Sizes the layout works with (logical pixels).
    static constexpr double kSideMargin = 16;
    static constexpr double kAvatar = 28;
    static constexpr double kAvatarGap = 8;
    static constexpr double kColumnCap = 520; // the widest bubble column
    static constexpr double kDateBand = 40;
    static constexpr double kDatePillHeight = 22;
    static constexpr double kTextSize = 14;
    static constexpr double kTextLineHeight = 1.55;
    static constexpr double kPadH = 12;
    static constexpr double kPadV = 8;
    static constexpr double kImageSide = 200;
    static constexpr double kVideoWidth = 200;
    static constexpr double kVideoHeight = 150;
    static constexpr double kAudioMaxWidth = 250;
    static constexpr double kAudioHeight = 32;
    static constexpr double kQuoteMaxWidth = 240;
    static constexpr double kQuoteThumb = 36;
    static constexpr double kLoadingRowHeight = 40;

    double width = 0;
    double height = 0;
    bool hidden = false; // a template message: no space, nothing drawn
    MessageBubbleFacts facts;
    SentStatusMark mark = SentStatusMark::none;

    bool showDate = false;
    std::optional<QString> dateText; // the pill's date ("2025-03-05")
    QRectF dateBand;                 // the band the pill is centred in

    QRectF avatar;
    QRectF senderLabel; // the name, and the AI badge after it
    QRectF aiBadge;
    BubbleTextBlock senderName;

    QRectF bubble;
    QRectF content;       // text block, warning row or media rect
    BubbleTextBlock text; // text content, or the warning row's text
    QRectF warningGlyph;  // the load-failed rows' triangle
    std::optional<MediaArea> media;

    std::optional<QuoteDescription> quote;
    std::weak_ptr<MessageModel> quotedMessage; // as found when laid out
    QRectF quoteBox;
    BubbleTextBlock quoteText; // text, not-found and labels
    QRectF quoteThumb;
    QRectF quoteAudio; // glyph and duration of the compact player
    QRectF quoteGlyph;
    QRectF quoteDuration;

    QRectF translationBox;
    QRectF translationGlobe;
    BubbleTextBlock translationLabel;
    BubbleTextBlock translationText;

    QRectF failedChip;
    QString chipText; // elided
    QRectF chipGlyph;
    QRectF chipChevron;
    QRectF retryButton;

    QRectF timeText;
    QString time;
    QRectF statusIcon;

    BubbleHit hitTest(QPointF pos) const;
    // The width the row's text wraps at for a row width; rows keep their height while it holds.
    static double columnWidth(double rowWidth);
    // The same row at another row width of the same column width: nothing wraps anew, the date
    // band spans the new width and an own row's pieces follow the right edge.
    void moveToWidth(double rowWidth);
};

struct BubbleLayoutInputs {
    BubbleViewer viewer;
    bool showDate = false;
    std::optional<QString> dateText;
    MessageModelPtr quoted; // the quoted message as found, when there is a quote
};

BubbleLayout layoutBubble(const MessageModel& message, const BubbleLayoutInputs& inputs, double width);
// A row's height guessed without laying out its text, for rows far from the viewport.
double estimateBubbleHeight(const MessageModel& message, const BubbleViewer& viewer, bool showDate,
                            double width);

// Fonts of the bubble.
namespace bubble_fonts {
QFont text();
QFont small(); // the time, the labels
QFont name();  // the sender label
QFont quote();
QFont quoteNotFound();
QFont translation();
QFont chip();
QFont pill();
QFont avatar();
QFont badge();
} // namespace bubble_fonts

} // namespace korva
