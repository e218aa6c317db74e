/*
 * Turns a message into rects, shaped glyph lines and a row height, which painting and hit testing
 * then share. layoutBubble runs a cursor down the row from the date band to the time row, placing
 * each piece from the left of the column, and shifts the pieces of an own row to the right at the
 * end. wrapText does the line breaking and shaping for the text blocks. moveToWidth reuses a
 * finished layout when only the row width has changed, and estimateBubbleHeight repeats the
 * vertical sums without shaping anything, so a change of spacing in layoutBubble has to be made in
 * the estimate too.
 */
#include "views/chat/bubble_layout.h"

#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "views/chat/sent_status_icon.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>

namespace korva {

namespace bubble_fonts {

namespace {

// Every font of the rows, made once per application font (a language switch may change it):
// thousands of rows are laid out with the same few fonts.
struct Fonts {
    // The application font the other fonts were made under; a difference from the current one
    // triggers a rebuild.
    QFont base;
    QFont text, small, name, quote, quoteNotFound, translation, chip, pill, avatar, badge;
};

const Fonts& fonts() {
    static Fonts f;
    static bool made = false;
    const QFont app = QGuiApplication::font();
    // The flag is needed besides the comparison: a default-constructed QFont already takes the
    // application font, so on the first call base can equal app while the other fonts are still
    // unset.
    if (!made || !(f.base == app)) {
        made = true;
        f.base = app;
        f.text = korva::text::font(BubbleLayout::kTextSize);
        f.small = korva::text::font(11);
        f.name = korva::text::font(11, 500);
        f.quote = korva::text::font(12);
        f.quoteNotFound = korva::text::font(10);
        f.quoteNotFound.setItalic(true);
        f.translation = korva::text::font(14);
        f.translation.setItalic(true);
        f.chip = korva::text::font(12, 500);
        f.pill = korva::text::font(11, 500);
        f.avatar = korva::text::font(12, 600);
        f.badge = korva::text::font(9, 700);
    }
    return f;
}

} // namespace

QFont text() {
    return fonts().text;
}
QFont small() {
    return fonts().small;
}
QFont name() {
    return fonts().name;
}
QFont quote() {
    return fonts().quote;
}
QFont quoteNotFound() {
    return fonts().quoteNotFound;
}
QFont translation() {
    return fonts().translation;
}
QFont chip() {
    return fonts().chip;
}
QFont pill() {
    return fonts().pill;
}
QFont avatar() {
    return fonts().avatar;
}
QFont badge() {
    return fonts().badge;
}

} // namespace bubble_fonts

QString BubbleTextBlock::joined() const {
    QStringList parts;
    for (const Line& l : lines)
        parts << l.text;
    return parts.join(QLatin1Char('\n'));
}

namespace {

// Shared by the sender label, the translation label and the time row, in the layout and in the
// estimate alike.
constexpr double kLabelHeight = 16;
constexpr double kGap = 4;

// The glyphs of a laid-out line, placed as the line's text alone would be drawn from its
// top-left corner (left-aligned, the baseline where that draws it, leading included).
QList<QGlyphRun> glyphsOf(QTextLine& line) {
    line.setLeadingIncluded(true);
    return line.glyphRuns();
}

// One line of text shaped alone (an elided line).
QList<QGlyphRun> shapeAlone(const QString& text, const QFont& font) {
    if (text.isEmpty())
        return {};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A line needs a width before its glyphs are positioned; this one is far beyond a row's, so
    // the text stays in one piece.
    line.setLineWidth(1e6);
    QList<QGlyphRun> runs = glyphsOf(line);
    layout.endLayout();
    return runs;
}

bool endsInSpace(const QString& text) {
    return !text.isEmpty() && text.back().isSpace();
}

// Wraps plain text into lines no wider than maxWidth, from topLeft down; with maxLines the
// last allowed line ends in an ellipsis when text is left over. Each paragraph is shaped once:
// its line breaking and its glyphs come from the same layout.
BubbleTextBlock wrapText(const QString& text, const QFont& font, double lineHeight, double maxWidth,
                         QPointF topLeft, int maxLines = 0) {
    BubbleTextBlock block;
    block.font = font;
    const QFontMetricsF fm(font);
    // Centres the font's ascent plus descent in the line height. With a line height of 21.7, an
    // ascent of 13 and a descent of 4, the baseline falls (21.7 - 17) / 2 + 13 = 15.35 below the
    // line's top.
    const double baselineOffset = (lineHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    // The widest line so far. It becomes the width of the block's rect, which lets a bubble shrink
    // around short text instead of filling the column.
    double natural = 0;
    double y = topLeft.y();
    const auto addLine = [&](const QString& lineText, int start, double w, QList<QGlyphRun> glyphs) {
        block.lines.append({lineText, start, QPointF(topLeft.x(), y + baselineOffset), std::move(glyphs)});
        natural = std::max(natural, w);
        y += lineHeight;
    };
    const bool oneParagraph = !text.contains(QLatin1Char('\n'));
    // Where the current paragraph starts in the whole text, counting the newline that split()
    // removed. For "ab\n\ncd" the paragraphs start at 0, 3 and 4, and sourceStart is built on
    // these positions.
    int offset = 0;
    bool full = false;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (full)
            break;
        // A blank paragraph is not shaped but still takes a full line height. Empty input splits
        // into one empty paragraph, so the block always has at least one line and callers may use
        // lines.first().
        if (paragraph.isEmpty()) {
            if (maxLines > 0 && block.lines.size() >= maxLines) {
                full = true;
                break;
            }
            addLine(QString(), offset, 0, {});
            offset += 1;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line is asked for its text length: setting it is
            // what breaks the line.
            line.setLineWidth(maxWidth);
            const int start = line.textStart();
            const bool last = start + line.textLength() >= paragraph.size();
            if (oneParagraph && start == 0 && last) {
                // Most messages are one short line: it keeps its whole advance (trailing spaces
                // too) as long as that fits.
                const double w = endsInSpace(text) ? fm.horizontalAdvance(text) : line.horizontalAdvance();
                if (w <= maxWidth) {
                    addLine(text, 0, w, glyphsOf(line));
                    break;
                }
            }
            // The last allowed line is elided if this paragraph goes on or another one follows.
            // With maxLines 1, "one\ntwo" stops at "one" with text left over, so the rest is
            // flattened to "one two" and cut only if that is wider than maxWidth.
            if (maxLines > 0 && block.lines.size() == maxLines - 1) {
                const QString rest = text.mid(offset + start);
                const bool more = !last || offset + paragraph.size() < text.size();
                if (more) {
                    QString flat = rest;
                    // One character replaces one character, so positions in the flattened text
                    // still match the source up to the ellipsis.
                    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    const QString elided = fm.elidedText(flat, Qt::ElideRight, maxWidth);
                    // The glyphs of the wrapped line do not fit the elided string, so it is shaped
                    // again on its own.
                    addLine(elided, offset + start, fm.horizontalAdvance(elided), shapeAlone(elided, font));
                    full = true;
                    break;
                }
            }
            addLine(paragraph.mid(start, line.textLength()), offset + start,
                    std::min(maxWidth, line.naturalTextWidth()), glyphsOf(line));
        }
        layout.endLayout();
        offset += int(paragraph.size()) + 1;
    }
    block.rect = QRectF(topLeft, QSizeF(natural, y - topLeft.y()));
    return block;
}

// Moves every rect and line of a block horizontally.
void shift(BubbleTextBlock& b, double dx) {
    b.rect.translate(dx, 0);
    // Only the baseline origin moves: the glyph positions are relative to their line and stay
    // valid.
    for (auto& l : b.lines)
        l.baseline.rx() += dx;
}

} // namespace

double BubbleLayout::columnWidth(double rowWidth) {
    // A row of 600 leaves 548 - 16 = 532 of room and a column of 399. A row of 800 would give 549
    // and is capped at 520; a row of 200 would give 99 and is raised to 120. Outside the range
    // between those limits the column stays constant while the row is resized, which is when
    // moveToWidth can be used.
    const double room = rowWidth - 2 * kSideMargin - kAvatar - kAvatarGap;
    return std::clamp(room * 0.75, 120.0, kColumnCap);
}

void BubbleLayout::moveToWidth(double rowWidth) {
    // Valid only while columnWidth is the same for the old and the new width, since no text is
    // wrapped again here. The height is left alone for the same reason.
    const double d = rowWidth - width;
    width = rowWidth;
    if (hidden || d == 0)
        return;
    if (!dateBand.isNull())
        dateBand.setWidth(rowWidth);
    // Other people's rows hang from the left edge, which a resize does not move, so the new width
    // and date band are all they need.
    if (!facts.own)
        return;
    // The pieces the layout stood against the right edge (the sender label stays on the left).
    for (QRectF* r : {&avatar, &bubble, &content, &warningGlyph, &timeText})
        r->translate(d, 0);
    // Rects that were never set may be translated as well: isNull() looks at width and height
    // only, so they still count as absent afterwards.
    shift(text, d);
    if (quote) {
        for (QRectF* r : {&quoteBox, &quoteThumb, &quoteAudio, &quoteGlyph, &quoteDuration})
            r->translate(d, 0);
        shift(quoteText, d);
    }
    if (!translationBox.isNull()) {
        translationBox.translate(d, 0);
        translationGlobe.translate(d, 0);
        shift(translationLabel, d);
        shift(translationText, d);
    }
    if (facts.failed)
        for (QRectF* r : {&failedChip, &chipGlyph, &chipChevron, &retryButton})
            r->translate(d, 0);
    if (!statusIcon.isNull())
        statusIcon.translate(d, 0);
}

// Vertical positions are final once the cursor y has passed a piece, and the mirroring at the end
// changes x alone. That is why the height can be fixed before it. A new piece for own rows has to
// be added to the mirroring here and to moveToWidth, or it stays behind on the left.
BubbleLayout layoutBubble(const MessageModel& m, const BubbleLayoutInputs& in, double width) {
    BubbleLayout L;
    L.width = width;
    L.facts = MessageBubbleFacts::of(m, in.viewer);
    const MessageBubbleFacts& f = L.facts;
    // The height stays 0 and no rect is set; hitTest and moveToWidth check the hidden flag, and
    // the estimate gives 0 for the same kind.
    if (f.kind == QLatin1String("template")) {
        L.hidden = true;
        return L;
    }
    const bool own = f.own;
    const double col = BubbleLayout::columnWidth(width);
    // Everything is laid out from the left edge of the column, then own rows are mirrored
    // to stand against the right edge.
    const double colLeft = BubbleLayout::kSideMargin + BubbleLayout::kAvatar + BubbleLayout::kAvatarGap;
    double y = 4;

    L.showDate = in.showDate;
    L.dateText = in.dateText;
    if (in.showDate && in.dateText) {
        L.dateBand = QRectF(0, y, width, BubbleLayout::kDateBand);
        y += BubbleLayout::kDateBand;
    }

    // The avatar lines up with this point, below the date band: 4 without a band, 44 with one.
    const double rowTop = y;

    if (f.showSenderLabel && f.name) {
        const QFont nf = bubble_fonts::name();
        const double badge = f.aiSender ? 22 : 0;
        // The width is practically unlimited so that the name's natural width can be measured
        // first; it is cut to the column below only if needed.
        L.senderName = wrapText(*f.name, nf, kLabelHeight, 1e9, QPointF(colLeft, y), 1);
        const QFontMetricsF fm(nf);
        // The badge keeps its size and the name gives way: in a column of 520 the name gets 520 -
        // 22 - 4 = 494 beside a badge.
        const double maxName = col - (badge > 0 ? badge + kGap : 0);
        if (L.senderName.rect.width() > maxName) {
            auto& line = L.senderName.lines.first();
            // Text, glyphs and rect width have to change together, because the glyphs are what
            // gets drawn and the width places the badge and the label's hit area. The baseline
            // stays as it was.
            line.text = fm.elidedText(*f.name, Qt::ElideRight, maxName);
            line.glyphs = shapeAlone(line.text, nf);
            L.senderName.rect.setWidth(fm.horizontalAdvance(line.text));
        }
        L.senderLabel =
            QRectF(colLeft, y, L.senderName.rect.width() + (badge > 0 ? kGap + badge : 0), kLabelHeight);
        if (badge > 0)
            L.aiBadge = QRectF(L.senderName.rect.right() + kGap, y + 1, badge, kLabelHeight - 2);
        y += kLabelHeight + 2;
    }

    // The bubble and its content.
    const double padH = BubbleLayout::kPadH;
    const double padV = BubbleLayout::kPadV;
    switch (f.content) {
    case BubbleContent::image:
        L.media = MediaArea::image;
        L.content = QRectF(colLeft, y, BubbleLayout::kImageSide, BubbleLayout::kImageSide);
        L.bubble = L.content;
        break;
    case BubbleContent::video:
        L.media = MediaArea::video;
        L.content = QRectF(colLeft, y, BubbleLayout::kVideoWidth, BubbleLayout::kVideoHeight);
        L.bubble = L.content;
        break;
    case BubbleContent::audio: {
        L.media = MediaArea::audio;
        // The player gives up width in a narrow column: at the minimum of 120 it gets 120 - 24 =
        // 96 instead of 250.
        const double w = std::min(BubbleLayout::kAudioMaxWidth, col - 2 * padH);
        L.content = QRectF(colLeft + padH, y + padV, w, BubbleLayout::kAudioHeight);
        L.bubble = L.content.adjusted(-padH, -padV, padH, padV);
        break;
    }
    case BubbleContent::imageFailed: {
        // The photo's own box, with its text in the middle: the row keeps the size a photo has.
        const double side = BubbleLayout::kImageSide;
        // The media field stays unset here, so a click on this box is reported as the bubble and
        // not as media content.
        L.content = QRectF(colLeft, y, side, side);
        L.bubble = L.content;
        const QFont font = bubble_fonts::text();
        const QFontMetricsF fm(font);
        const double lh = BubbleLayout::kTextSize * BubbleLayout::kTextLineHeight;
        L.text = wrapText(AppTranslations::tr(QStringLiteral("image_load_failed")), font, lh, side - 2 * padH,
                          QPointF(colLeft, y));
        // Two lines of 21.7 make 43.4, so the block moves down by (200 - 43.4) / 2 = 78.3.
        const double dy = (side - L.text.rect.height()) / 2;
        double left = colLeft + side;
        for (auto& line : L.text.lines) {
            // Spaces at the ends of a wrapped line are left out of the width, or they would push
            // the visible words off centre.
            const double lineWidth = fm.horizontalAdvance(line.text.trimmed());
            line.baseline = QPointF(colLeft + (side - lineWidth) / 2, line.baseline.y() + dy);
            left = std::min(left, line.baseline.x());
        }
        L.text.rect = QRectF(left, y + dy, L.text.rect.width(), L.text.rect.height());
        break;
    }
    case BubbleContent::audioFailed:
    case BubbleContent::videoFailed: {
        const char* key = f.content == BubbleContent::imageFailed   ? "image_load_failed"
                          : f.content == BubbleContent::audioFailed ? "audio_load_failed"
                                                                    : "video_load_failed";
        const double glyph = 16;
        const double lh = BubbleLayout::kTextSize * BubbleLayout::kTextLineHeight;
        L.text = wrapText(AppTranslations::tr(QLatin1String(key)), bubble_fonts::text(), lh,
                          col - 2 * padH - glyph - 6, QPointF(colLeft + padH + glyph + 6, y + padV));
        // Centred on the first text line, not on the block, so it stays beside the first words
        // when the message wraps.
        L.warningGlyph = QRectF(colLeft + padH, y + padV + (lh - glyph) / 2, glyph, glyph);
        L.content = L.text.rect.united(L.warningGlyph);
        L.bubble = L.content.adjusted(-padH, -padV, padH, padV);
        break;
    }
    case BubbleContent::text: {
        L.text = wrapText(m.text.value_or(QString()), bubble_fonts::text(),
                          BubbleLayout::kTextSize * BubbleLayout::kTextLineHeight, col - 2 * padH,
                          QPointF(colLeft + padH, y + padV));
        L.content = L.text.rect;
        // The minimum of 36 keeps a bubble visible for empty or very short text, whose own width
        // plus padding may be only 24.
        L.bubble = QRectF(colLeft, y, std::max(36.0, L.text.rect.width() + 2 * padH),
                          L.text.rect.height() + 2 * padV);
        break;
    }
    }
    y = L.bubble.bottom();

    // The quote box.
    if (!f.quotedId.isEmpty()) {
        L.quote = QuoteDescription::forBubble(in.quoted, f.quotedId, f.ownId);
        // Held weakly, so a layout that is kept around does not keep the quoted message alive; it
        // has to be locked before use.
        L.quotedMessage = in.quoted;
        const QuoteDescription& q = *L.quote;
        y += kGap;
        const double qPadH = 8, qPadV = 6;
        // 240 - 16 = 224 for the body of every quote kind. The box is built around the measured
        // body afterwards, so 240 is its upper bound for wrapped text.
        const double inner = BubbleLayout::kQuoteMaxWidth - 2 * qPadH;
        const QPointF at(colLeft + qPadH, y + qPadV);
        double w = 0, h = 0;
        switch (q.body) {
        case QuoteDescription::Body::notFound:
            L.quoteText = wrapText(q.text, bubble_fonts::quoteNotFound(), 14, inner, at, 2);
            w = L.quoteText.rect.width();
            h = L.quoteText.rect.height();
            break;
        case QuoteDescription::Body::text:
            // Label and text are wrapped as one string so the text flows on right after the name.
            // labelLength marks how many leading units take the label colour.
            L.quoteText = wrapText(q.label + q.text, bubble_fonts::quote(), 17, inner, at, 2);
            L.quoteText.labelLength = int(q.label.size());
            w = L.quoteText.rect.width();
            h = L.quoteText.rect.height();
            break;
        case QuoteDescription::Body::media: {
            const double th = BubbleLayout::kQuoteThumb;
            // Stays 0 without a label, which puts the thumbnail at the box's inner left edge. A
            // label gets at most 224 - 36 - 4 = 184, and its line height equals the thumbnail's,
            // which centres it vertically beside the picture.
            double labelW = 0;
            if (!q.label.isEmpty()) {
                // The label shrinks first: the thumbnail always keeps its square.
                L.quoteText = wrapText(q.label, bubble_fonts::quote(), th, inner - th - kGap, at, 1);
                L.quoteText.labelLength = int(q.label.size());
                labelW = L.quoteText.rect.width() + kGap;
            }
            L.quoteThumb = QRectF(at.x() + labelW, at.y(), th, th);
            w = labelW + th;
            h = th;
            break;
        }
        case QuoteDescription::Body::audio: {
            const double rowH = 20;
            const QFontMetricsF dfm(bubble_fonts::quote());
            // A fixed sample sets the width, so the box does not depend on the actual duration and
            // needs no new layout when that becomes known.
            const double durW = dfm.horizontalAdvance(QStringLiteral("0000s"));
            const double playerW = 18 + kGap + durW;
            double labelW = 0;
            if (!q.label.isEmpty()) {
                L.quoteText = wrapText(q.label, bubble_fonts::quote(), rowH, inner - playerW - kGap, at, 1);
                L.quoteText.labelLength = int(q.label.size());
                labelW = L.quoteText.rect.width() + kGap;
            }
            L.quoteGlyph = QRectF(at.x() + labelW, at.y() + 1, 18, 18);
            L.quoteDuration = QRectF(L.quoteGlyph.right() + kGap, at.y(), durW, rowH);
            L.quoteAudio = L.quoteGlyph.united(L.quoteDuration);
            w = labelW + playerW;
            h = rowH;
            break;
        }
        case QuoteDescription::Body::empty:
            w = 24;
            h = 12;
            break;
        }
        L.quoteBox = QRectF(colLeft, y, w + 2 * qPadH, h + 2 * qPadV);
        y = L.quoteBox.bottom();
    }

    // The translation box.
    if (m.translatedText && !m.translatedText->isEmpty()) {
        y += kGap;
        const double tPadH = 10, tPadV = 8;
        const double inner = col - 2 * tPadH;
        L.translationGlobe = QRectF(colLeft + tPadH, y + tPadV + 2, 12, 12);
        L.translationLabel =
            wrapText(AppTranslations::tr(QStringLiteral("translate_from")), bubble_fonts::small(),
                     kLabelHeight, inner - 16, QPointF(L.translationGlobe.right() + 4, y + tPadV), 1);
        L.translationText = wrapText(*m.translatedText, bubble_fonts::translation(), 14 * 1.45, inner,
                                     QPointF(colLeft + tPadH, y + tPadV + kLabelHeight + kGap));
        // The label is measured by its right edge from the inner left edge, so the globe in front
        // of it counts. The box is as wide as this label row or the text, whichever is wider.
        const double w =
            std::max(L.translationLabel.rect.right() - colLeft - tPadH, L.translationText.rect.width());
        L.translationBox = QRectF(colLeft, y, w + 2 * tPadH, L.translationText.rect.bottom() - y + tPadV);
        y = L.translationBox.bottom();
    }

    // The avatar beside the top of the column.
    const double avatarLeft = BubbleLayout::kSideMargin;
    L.avatar = QRectF(avatarLeft, rowTop, BubbleLayout::kAvatar, BubbleLayout::kAvatar);
    // The rows below start under the column or the avatar, whichever reaches lower.
    y = std::max(y, L.avatar.bottom());

    // The failed row.
    if (f.failed) {
        y += 6;
        const QFont cf = bubble_fonts::chip();
        const QFontMetricsF fm(cf);
        const double h = 24;
        // 150 is kept back for the chip's glyph, chevron and padding and for the retry button; the
        // text gets at least 40 even in the narrowest column.
        L.chipText = fm.elidedText(bubble::sendErrorText(m), Qt::ElideRight, std::max(40.0, col - 150));
        const double textW = fm.horizontalAdvance(L.chipText);
        // The sum follows the order of the parts. For a text of 100 the chip is 144 wide, and its
        // chevron starts at 144 - 16 = 128, one gap after the text.
        L.failedChip = QRectF(colLeft, y, 8 + 12 + kGap + textW + kGap + 8 + 8, h);
        L.chipGlyph = QRectF(colLeft + 8, y + 6, 12, 12);
        L.chipChevron = QRectF(L.failedChip.right() - 8 - 8, y + 8, 8, 8);
        const QString retry = AppTranslations::tr(QStringLiteral("retry"));
        L.retryButton = QRectF(L.failedChip.right() + 8, y, fm.horizontalAdvance(retry) + 24, h);
        y += h;
    }

    // The time row.
    y += kGap;
    // A message without a time still takes the height of this row, and the estimate counts it
    // without a condition too.
    L.time = bubble::sendTime(m).value_or(QString());
    const QFontMetricsF tfm(bubble_fonts::small());
    L.timeText = QRectF(colLeft, y, tfm.horizontalAdvance(L.time), kLabelHeight);
    if (own) {
        L.mark = bubble::statusMark(m);
        const QSizeF s = sent_status::sizeOf(L.mark);
        // An empty size leaves statusIcon null, which the mirroring below and moveToWidth take to
        // mean there is no icon.
        if (!s.isEmpty())
            L.statusIcon = QRectF(L.timeText.right() + sent_status::kTimeGap,
                                  y + (kLabelHeight - s.height()) / 2, s.width(), s.height());
    }
    y += kLabelHeight + 8;
    L.height = std::ceil(y);

    if (own) {
        // Mirror: the avatar goes to the right edge and every piece's right edge follows
        // the column's right edge, each piece keeping its own width.
        L.avatar.moveLeft(width - BubbleLayout::kSideMargin - BubbleLayout::kAvatar);
        // In a row of 800 the avatar starts at 756 and the column ends at 748. A bubble 100 wide,
        // laid out from 52 to 152, then shifts by 596.
        const double colRight = L.avatar.left() - BubbleLayout::kAvatarGap;
        // Groups that move together keep their inner arrangement: the shift of a group is
        // set by its widest member (the bubble, the quote box, the failed row, the time row).
        const auto groupShift = [&](double groupRight) { return colRight - groupRight; };
        const double dBubble = groupShift(L.bubble.right());
        L.bubble.translate(dBubble, 0);
        L.content.translate(dBubble, 0);
        L.warningGlyph.translate(dBubble, 0);
        shift(L.text, dBubble);
        if (L.quote) {
            const double d = groupShift(L.quoteBox.right());
            for (QRectF* r : {&L.quoteBox, &L.quoteThumb, &L.quoteAudio, &L.quoteGlyph, &L.quoteDuration})
                r->translate(d, 0);
            shift(L.quoteText, d);
        }
        if (!L.translationBox.isNull()) {
            const double d = groupShift(L.translationBox.right());
            L.translationBox.translate(d, 0);
            L.translationGlobe.translate(d, 0);
            shift(L.translationLabel, d);
            shift(L.translationText, d);
        }
        if (f.failed) {
            const double d = groupShift(L.retryButton.right());
            for (QRectF* r : {&L.failedChip, &L.chipGlyph, &L.chipChevron, &L.retryButton})
                r->translate(d, 0);
        }
        // The icon follows the time, so it is the right end of the group when present.
        const double timeRight = L.statusIcon.isNull() ? L.timeText.right() : L.statusIcon.right();
        const double d = groupShift(timeRight);
        L.timeText.translate(d, 0);
        if (!L.statusIcon.isNull())
            L.statusIcon.translate(d, 0);
    }
    return L;
}

// Follows the vertical steps of layoutBubble in the same order, with guessed line counts in place
// of shaped text.
double estimateBubbleHeight(const MessageModel& m, const BubbleViewer& viewer, bool showDate, double width) {
    const MessageBubbleFacts f = MessageBubbleFacts::of(m, viewer);
    if (f.kind == QLatin1String("template"))
        return 0;
    const double col = BubbleLayout::columnWidth(width);
    const double lineH = BubbleLayout::kTextSize * BubbleLayout::kTextLineHeight;
    // About 7.5 px a character at the text size; a row's real height replaces this once shown.
    const auto lines = [&](const QString& t, double room) {
        // 200 characters in a room of 496 give 1 + floor(1500 / 496) = 4 lines. Each newline adds
        // one more, and the lower bound of 40 keeps a tiny or negative room from blowing up the
        // count.
        return 1.0 + std::floor(t.size() * 7.5 / std::max(40.0, room)) + t.count(QLatin1Char('\n'));
    };
    double h = 4;
    // The date text is not passed in here, so the presence of a timestamp is taken as the sign
    // that there is one.
    if (showDate && m.timestamp)
        h += BubbleLayout::kDateBand;
    double column = 0;
    if (f.showSenderLabel && f.name)
        column += kLabelHeight + 2;
    switch (f.content) {
    case BubbleContent::image:
    case BubbleContent::imageFailed:
        column += BubbleLayout::kImageSide;
        break;
    case BubbleContent::video:
        column += BubbleLayout::kVideoHeight;
        break;
    case BubbleContent::audio:
        column += BubbleLayout::kAudioHeight + 2 * BubbleLayout::kPadV;
        break;
    case BubbleContent::text:
        column += lines(m.text.value_or(QString()), col - 2 * BubbleLayout::kPadH) * lineH +
                  2 * BubbleLayout::kPadV;
        break;
    // The failed audio and video rows, assumed to fit on one line.
    default:
        column += lineH + 2 * BubbleLayout::kPadV;
        break;
    }
    // The gap, the box's padding above and below, and a body of two quote lines of 17. Other quote
    // kinds differ from this until the row is laid out.
    if (!f.quotedId.isEmpty())
        column += kGap + 2 * 6 + 34;
    if (m.translatedText && !m.translatedText->isEmpty())
        column += kGap + 16 + kLabelHeight + kGap + lines(*m.translatedText, col - 20) * 14 * 1.45;
    h += std::max(column, BubbleLayout::kAvatar);
    if (f.failed)
        h += 6 + 24;
    h += kGap + kLabelHeight + 8;
    return std::ceil(h);
}

// The first match wins, so inner pieces are tested before what surrounds them: the compact player
// before the quote box, the media content before the bubble. In an audio bubble the padding around
// the player therefore reports the bubble. The avatar, the date and the time row give none.
BubbleHit BubbleLayout::hitTest(QPointF p) const {
    if (hidden)
        return BubbleHit::none;
    if (!retryButton.isNull() && retryButton.contains(p))
        return BubbleHit::retryButton;
    if (!failedChip.isNull() && failedChip.contains(p))
        return BubbleHit::failedChip;
    if (quote && !quoteAudio.isNull() && quoteAudio.contains(p))
        return BubbleHit::quoteAudio;
    if (quote && quoteBox.contains(p))
        return BubbleHit::quoteBox;
    if (!translationBox.isNull() && translationBox.contains(p))
        return BubbleHit::translationBox;
    if (!senderLabel.isNull() && senderLabel.contains(p))
        return BubbleHit::senderLabel;
    if (media && content.contains(p))
        return BubbleHit::mediaContent;
    if (bubble.contains(p))
        return BubbleHit::bubble;
    return BubbleHit::none;
}

} // namespace korva
