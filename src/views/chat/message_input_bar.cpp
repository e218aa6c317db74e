/*
 * Turns typing, pasting and button presses into the signals of the composer bar, and shows the
 * state it is handed. Text edits run from the field through onFieldChanged() into _inputText, from
 * which refreshSend() derives the look of the send button. Pasted or dropped media takes a longer
 * way: the field reports it, offer() queues it, confirmNext() asks about one item at a time, and
 * only a yes emits imageChosen or videoChosen. Files picked through the media button skip that
 * queue. Setters such as setInputText() update the view without reporting the change back as an
 * edit.
 */
#include "views/chat/message_input_bar.h"

#include "kit/desktop_file_picker.h"
#include "kit/korva_confirm_button.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/layout_scale.h"
#include "utils/wait_guard.h"
#include "views/chat/media_choice_dialog.h"
#include "views/chat/media_glyphs.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUuid>
#include <QVBoxLayout>

namespace korva {

namespace {

// Shared by the media button, the field box and the send button, so the row lines up.
constexpr int kRowHeight = 40;
// Height of the border line painted along the top; the layout leaves the same margin, so the
// content does not cover it.
constexpr int kTopLine = 1;

enum class MediaKind { none, image, video };

// Judged by the suffix alone, lowercased first so that IMG.PNG and img.png count alike; the file
// is not opened. A suffix in both lists is an image, as that list is asked first.
MediaKind kindOfFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (DesktopFilePicker::imageFilter().extensions.contains(suffix))
        return MediaKind::image;
    if (DesktopFilePicker::videoFilter().extensions.contains(suffix))
        return MediaKind::video;
    return MediaKind::none;
}

QStringList mediaFilesOf(const QMimeData* source) {
    QStringList paths;
    if (!source || !source->hasUrls())
        return paths;
    for (const QUrl& url : source->urls())
        if (url.isLocalFile() && kindOfFile(url.toLocalFile()) != MediaKind::none)
            paths << url.toLocalFile();
    return paths;
}

// The rounded muted box the text field sits in.
class FieldBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KorvaColors::of().muted);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

// --- text field --------------------------------------------------------------------------

ComposerTextField::ComposerTextField(QWidget* parent)
    : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("composer_text_field"));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;}"));
    setFont(text::font(14));
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to come after the font and the document margin, since sizeHint() measures both. With a
    // line of 17 and a margin of 2 the height is 17 + 4 + 4 = 25.
    setFixedHeight(sizeHint().height());
}

QSize ComposerTextField::sizeHint() const {
    const int line = fontMetrics().lineSpacing();
    return {200, line + 2 * int(document()->documentMargin()) + 4};
}

QSize ComposerTextField::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void ComposerTextField::focusInEvent(QFocusEvent* event) {
    _caretPlaced = true;
    QPlainTextEdit::focusInEvent(event);
}

void ComposerTextField::mousePressEvent(QMouseEvent* event) {
    _caretPlaced = true;
    QPlainTextEdit::mousePressEvent(event);
}

void ComposerTextField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Enter never reaches the editor: a repeat of a held key does nothing at all.
    event->accept();
    if (event->isAutoRepeat())
        return;
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        QTextCursor cursor = textCursor();
        // Before the first focus or click the caret is wherever the document left it, so the break
        // goes to the end of the text instead.
        if (!_caretPlaced)
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n"));
        setTextCursor(cursor);
        return;
    }
    Q_EMIT enterPressed();
}

// Lets pictures and media files through, which a plain text edit turns down when no text comes
// with them.
bool ComposerTextField::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasImage() || !mediaFilesOf(source).isEmpty() ||
           QPlainTextEdit::canInsertFromMimeData(source);
}

void ComposerTextField::insertFromMimeData(const QMimeData* source) {
    // Files come first, because a source may offer a picture or text beside them, such as their
    // paths. In a mixed set the media files are reported and the others are left out. A picture
    // that cannot be read falls through to the text.
    const QStringList files = mediaFilesOf(source);
    if (!files.isEmpty()) {
        Q_EMIT filesPasted(files);
        return;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            Q_EMIT imagePasted(image);
            return;
        }
    }
    // Text only, whatever else the clipboard offers.
    if (source->hasText())
        insertPlainText(source->text());
}

// --- translate toggle --------------------------------------------------------------------

TranslateToggle::TranslateToggle(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("composer_translate_toggle"));
    setCursor(Qt::PointingHandCursor);
    // A click does not change the pill by itself; it moves only when setOn() is called, so it
    // shows the mode the owner settled on.
    setCheckable(false);
    setAccessibleName(AppTranslations::tr(QStringLiteral("translateBadge")));
    _anim.setDuration(150);
    _anim.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _blend = v.toDouble();
        update();
    });
}

void TranslateToggle::setOn(bool on) {
    if (on == _on)
        return;
    _on = on;
    _anim.stop();
    // Starts from the blend on screen: switched off at 0.6, it fades from 0.6 to 0 with no jump to
    // 1.
    _anim.setStartValue(_blend);
    _anim.setEndValue(on ? 1.0 : 0.0);
    _anim.start();
}

void TranslateToggle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(AppTranslations::tr(QStringLiteral("translateBadge")));
        // The label's width is part of sizeHint(), so the layout must ask again.
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

QSize TranslateToggle::sizeHint() const {
    const QFont f = text::font(13, 600);
    const int text = QFontMetrics(f).horizontalAdvance(AppTranslations::tr(QStringLiteral("translateBadge")));
    // Padding, glyph, gap, label, padding: a label 20 wide gives 64. paintEvent() places its parts
    // with the same 12, 16 and 4, so change them together.
    return {12 + 16 + 4 + text + 12, 32};
}

void TranslateToggle::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = lerpColor(c.muted, c.primary, _blend);
    const QColor ink = lerpColor(c.textSecondary, c.onPrimary, _blend);
    // The pill stays 32 high and centred if the layout makes the widget taller: at 40 it is inset
    // by 4 above and below.
    const QRectF pill = QRectF(rect()).adjusted(0, (height() - 32) / 2.0, 0, -(height() - 32) / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    glyphs::textFormat(p, QRectF(pill.left() + 12, pill.center().y() - 8, 16, 16), ink);
    p.setPen(ink);
    p.setFont(text::font(13, 600));
    p.drawText(pill.adjusted(12 + 16 + 4, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               AppTranslations::tr(QStringLiteral("translateBadge")));
}

// --- round glyph button ------------------------------------------------------------------

RoundGlyphButton::RoundGlyphButton(Glyph glyph, int side, QWidget* parent)
    : QAbstractButton(parent)
    , _glyph(glyph)
    , _side(side) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void RoundGlyphButton::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? c.border : c.muted);
    p.drawEllipse(QRectF(rect()));
    // Half the side, centred: a button of 40 gets a glyph of 20, 10 in from each edge.
    const double g = _side * 0.5;
    _glyph(p, QRectF((_side - g) / 2, (_side - g) / 2, g, g), c.textSecondary);
}

// --- the bar -----------------------------------------------------------------------------

MessageInputBar::MessageInputBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("message_input_bar"));
    // The strip spans the pane (its top line with it); only its content stops at the cap,
    // centred, so a wide pane is not left with an empty band on one side.
    auto* strip = new QHBoxLayout(this);
    strip->setContentsMargins(0, kTopLine, 0, 0);
    strip->setSpacing(0);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("message_input_content"));
    // The content takes the width up to its cap; the two growing gaps share what is left.
    strip->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    strip->addWidget(_content, 1);
    strip->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyContentCap();
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, &MessageInputBar::applyContentCap);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(12, 8, 12, 12);
    _column->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    _toggle = new TranslateToggle(_content);
    connect(_toggle, &QAbstractButton::clicked, this, &MessageInputBar::translateToggleRequested);
    row->addWidget(_toggle);

    _media = new RoundGlyphButton(&glyphs::microphone, kRowHeight, _content);
    _media->setObjectName(QStringLiteral("composer_media_button"));
    _media->setAccessibleName(AppTranslations::tr(QStringLiteral("media_select")));
    connect(_media, &QAbstractButton::clicked, this, &MessageInputBar::openMediaChoice);
    row->addWidget(_media);

    auto* box = new FieldBox(_content);
    box->setFixedHeight(kRowHeight);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(14, 0, 14, 0);
    _field = new ComposerTextField(box);
    boxLayout->addWidget(_field, 1, Qt::AlignVCenter);
    row->addWidget(box, 1);
    connect(_field, &QPlainTextEdit::textChanged, this, &MessageInputBar::onFieldChanged);
    connect(_field, &ComposerTextField::enterPressed, this, &MessageInputBar::onEnter);
    connect(_field, &ComposerTextField::filesPasted, this, &MessageInputBar::onFilesPasted);
    connect(_field, &ComposerTextField::imagePasted, this, &MessageInputBar::onImagePasted);

    _sendController = new KorvaConfirmButtonController(this);
    const KorvaColors& c = KorvaColors::of();
    _send = new KorvaConfirmButton(
        _sendController, glyphs::iconOf(&glyphs::upArrow, c.textSecondary, 20),
        [this] { Q_EMIT sendRequested(); }, false, false, kRowHeight, c.accent, c.muted, _content);
    _send->setObjectName(QStringLiteral("composer_send_button"));
    _send->setIconSize(QSize(20, 20));
    row->addWidget(_send);
    _column->addLayout(row);

    connect(&Theme::instance(), &Theme::changed, this, [this] {
        // Dropped before refreshSend(), which fills the cache again; inks of the former theme
        // would otherwise stay in it.
        _sendIcons.clear();
        refreshInk();
        refreshSend();
        update();
    });
    refreshInk();
    refreshHint();
    refreshSend();
}

MessageInputBar::~MessageInputBar() {
    // The confirmation stands on the window, which outlives the composer.
    dropOfferedMedia();
}

void MessageInputBar::setQuotePreview(QWidget* preview) {
    // The same widget again must not go further, or it would be deleted while shown.
    if (_quote == preview)
        return;
    if (_quote)
        _quote->deleteLater();
    _quote = preview;
    if (preview) {
        preview->setParent(_content);
        _column->insertWidget(0, preview);
        preview->show();
    }
}

void MessageInputBar::setTextDocument(QTextDocument* document) {
    if (!document || _field->document() == document)
        return;
    // A plain text edit lays out only documents with the plain layout.
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    // Font and margin belong to the document, not to the field. The field's fixed height was
    // measured with a margin of 2, so each document put in gets that margin.
    document->setDefaultFont(_field->font());
    document->setDocumentMargin(2);
    _field->setDocument(document);
    // Taken over by hand, so that the button follows the new text at once and a later textChanged
    // with the same text is not reported as an edit.
    _inputText = document->toPlainText();
    refreshHint();
    refreshSend();
}

void MessageInputBar::setInputText(const QString& text) {
    _inputText = text;
    // Writing the same text again would reset the caret and the undo history, so text that came
    // from the field itself leaves it alone. The blocker keeps textChanged from going out for a
    // change that was not typed.
    if (_field->toPlainText() != text) {
        const QSignalBlocker block(_field);
        _field->setPlainText(text);
        _field->moveCursor(QTextCursor::End);
    }
    refreshSend();
}

void MessageInputBar::setSending(bool sending) {
    _sending = sending;
    _media->setEnabled(!sending);
    refreshSend();
}

void MessageInputBar::setTranslateMode(bool on) {
    _translateMode = on;
    _toggle->setOn(on);
    refreshHint();
}

void MessageInputBar::setSentCount(int count) {
    if (!_sentSeen) {
        // The count the controller had when the composer came: nothing to celebrate.
        _sentSeen = true;
        _highestSent = std::max(_highestSent, count);
        return;
    }
    // If the first count was 7, then 7 or anything lower plays nothing, 8 plays once, and a jump
    // from 8 to 10 plays once too.
    if (count > _highestSent) {
        _highestSent = count;
        _sendController->playSuccess();
    }
}

void MessageInputBar::onFieldChanged() {
    const QString text = _field->toPlainText();
    // textChanged also fires for changes of format alone; comparing the text keeps those from
    // being reported as edits.
    if (text == _inputText)
        return;
    _inputText = text;
    refreshSend();
    Q_EMIT inputTextEdited(text);
}

void MessageInputBar::onEnter() {
    // Text made only of spaces or line breaks is not sent by Enter.
    if (!_inputText.trimmed().isEmpty())
        Q_EMIT sendRequested();
}

void MessageInputBar::onFilesPasted(const QStringList& paths) {
    for (const QString& path : paths) {
        if (kindOfFile(path) == MediaKind::image)
            offer(path, false);
        else if (kindOfFile(path) == MediaKind::video)
            offer(path, true);
    }
}

void MessageInputBar::onImagePasted(const QImage& image) {
    // Made at the first pasted picture and kept from then on, since pictures are handed on as
    // paths into it.
    if (!_pasteDir)
        _pasteDir = std::make_unique<QTemporaryDir>();
    if (!_pasteDir->isValid())
        return;
    // A fresh name per paste, so a picture still waiting in the queue is not overwritten. One that
    // cannot be saved is dropped without a message.
    const QString path =
        _pasteDir->filePath(QStringLiteral("pasted-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (image.save(path, "PNG"))
        offer(path, false);
}

void MessageInputBar::offer(const QString& path, bool video) {
    // Nothing leaves before the agent has seen it: a paste or a drop is easily a mistake.
    _offered.append({path, video});
    if (!_confirm)
        confirmNext();
}

// Opens one confirmation at a time. With a, b and c pasted together, a is asked for while b and c
// wait in _offered; each answer, yes or no, brings up the next until the queue is empty.
void MessageInputBar::confirmNext() {
    if (_offered.isEmpty() || _confirm)
        return;
    const Offered next = _offered.takeFirst();
    _confirm = MediaSendConfirmDialog::open(
        this, next.video ? MediaSendConfirmDialog::Kind::video : MediaSendConfirmDialog::Kind::image,
        next.path, [this, alive = WaitGuard::of(this), next](bool send) {
            if (!alive)
                return;
            // Cleared before confirmNext(), which returns at once while _confirm is set.
            _confirm = nullptr;
            // Hidden behind a status panel, the composer sends nothing.
            if (send && isVisible()) {
                if (next.video)
                    Q_EMIT videoChosen(next.path);
                else
                    Q_EMIT imageChosen(next.path);
            }
            confirmNext();
        });
}

void MessageInputBar::dropOfferedMedia() {
    // Emptied before the dismissal: should that run the confirmation's callback, confirmNext()
    // finds nothing more to open.
    _offered.clear();
    if (_confirm)
        _confirm->dismiss();
    _confirm = nullptr;
}

void MessageInputBar::openMediaChoice() {
    // The method is public, so disabling the media button during a send is not enough.
    if (_sending)
        return;
    MediaChoiceDialog::open(this, [this, alive = WaitGuard::of(this)](MediaChoiceDialog::Choice choice) {
        if (!alive || choice == MediaChoiceDialog::Choice::cancel)
            return;
        pick(choice == MediaChoiceDialog::Choice::video);
    });
}

namespace {

// Suspends until the file dialog has an answer. The bar comes as a QPointer by value, held in the
// coroutine for the whole wait, so a composer destroyed meanwhile is noticed. Without a path
// nothing is emitted.
QCoro::Task<void> pickFile(QPointer<MessageInputBar> bar, bool video) {
    auto picking = video ? DesktopFilePicker::pickVideo() : DesktopFilePicker::pickImage();
    const std::optional<QString> path = co_await std::move(picking);
    if (!bar || !path)
        co_return;
    if (video)
        Q_EMIT bar->videoChosen(*path);
    else
        Q_EMIT bar->imageChosen(*path);
}

} // namespace

void MessageInputBar::pick(bool video) {
    spawn(pickFile(QPointer<MessageInputBar>(this), video));
}

void MessageInputBar::refreshSend() {
    const KorvaColors& c = KorvaColors::of();
    // Text typed during a send still leaves the button disabled, with its arrow in the secondary
    // ink.
    const bool enabled = !_sending && !_inputText.isEmpty();
    _send->setColors(c.accent, c.muted);
    _send->setActionEnabled(enabled);
    _send->setBusy(_sending);
    // Each new icon is a new pixmap, whose scaled copies stay in Qt's pixmap cache: one icon per
    // ink, rather than one per keystroke.
    const QColor ink = enabled ? QColor(Qt::white) : c.textSecondary;
    auto icon = _sendIcons.constFind(ink.rgba());
    if (icon == _sendIcons.constEnd())
        icon = _sendIcons.insert(ink.rgba(), glyphs::iconOf(&glyphs::upArrow, ink, 20));
    // This runs on every edit, so an unchanged icon is not set again.
    if (_send->icon().cacheKey() != icon->cacheKey())
        _send->setIcon(*icon);
}

void MessageInputBar::refreshInk() {
    const KorvaColors& c = KorvaColors::of();
    // Starts from the field's current palette, so the other roles keep their colours.
    QPalette pal = _field->palette();
    pal.setColor(QPalette::Text, c.primary);
    pal.setColor(QPalette::PlaceholderText, c.textSecondary);
    _field->setPalette(pal);
}

void MessageInputBar::refreshHint() {
    _field->setPlaceholderText(AppTranslations::tr(_translateMode ? QStringLiteral("translate_mode_hint")
                                                                  : QStringLiteral("message_placeholder")));
}

// The cap is in design units, so it is worked out again whenever the layout scale changes.
void MessageInputBar::applyContentCap() {
    _content->setMaximumWidth(int(LayoutScale::instance().w(kMaxWidth)));
}

void MessageInputBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(QRect(0, 0, width(), kTopLine), KorvaColors::of().border);
}

void MessageInputBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // TranslateToggle renews its own label; the media button has no such handler, so its name
        // is set here.
        _media->setAccessibleName(AppTranslations::tr(QStringLiteral("media_select")));
        refreshHint();
    }
    QWidget::changeEvent(event);
}

void MessageInputBar::hideEvent(QHideEvent* event) {
    // Behind a status panel nothing of the composer animates or asks to send (a minimised
    // window hides it too, and keeps what it asks).
    if (!event->spontaneous())
        dropOfferedMedia();
    // Jumps to the last frame, which ends the run in its final look; a plain stop would freeze it
    // partway.
    if (_send->animation()->state() == QAbstractAnimation::Running)
        _send->animation()->setCurrentTime(_send->animation()->duration());
    QWidget::hideEvent(event);
}

} // namespace korva
