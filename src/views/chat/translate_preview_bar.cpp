/*
 * Shows an input translation in one row: badge, source, target pill, preview and use pill. State
 * flows one way: setState stores a copy and apply writes it into the child widgets, while taps
 * leave as targetChosen and useRequested without changing the stored state. A theme or language
 * change runs apply again on the same state, so it must stay repeatable. Pills and backgrounds
 * read their colours while painting, but the labels and the spinner have to be given theirs.
 */
#include "views/chat/translate_preview_bar.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_text.h"
#include "kit/language_picker_sheet.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/wait_guard.h"
#include "views/chat/elided_text_label.h"
#include "views/chat/media_glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace korva {

namespace {

// A text in a rounded fill; colours asked for at paint time so they follow the theme.
class Pill : public QAbstractButton {
public:
    using Colors = std::function<std::pair<QColor, QColor>(bool enabled)>; // fill, ink
    Pill(Colors colors, bool chevron, QWidget* parent)
        : QAbstractButton(parent)
        , _colors(std::move(colors))
        , _chevron(chevron) {
        setCursor(Qt::PointingHandCursor);
    }
    // Text plus 10 on each side, and 14 more for the chevron: a text 40 wide needs 74, of which
    // paintEvent leaves 42 between its margins of 10 and 22.
    QSize sizeHint() const override {
        const QFontMetrics fm(text::font(12, 600));
        return {fm.horizontalAdvance(text()) + 20 + (_chevron ? 14 : 0), 26};
    }
    QColor fillColor() const { return _colors(isEnabled()).first; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [fill, ink] = _colors(isEnabled());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Keeps the fill 26 high and centred when the layout makes the button taller: at height
        // 40, 7 stay empty above and below.
        const QRectF r = QRectF(rect()).adjusted(0, (height() - 26) / 2.0, 0, -(height() - 26) / 2.0);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(ink);
        p.setFont(text::font(12, 600));
        p.drawText(r.adjusted(10, 0, _chevron ? -22 : -10, 0), Qt::AlignCenter, text());
        if (_chevron)
            glyphs::chevronDown(p, QRectF(r.right() - 20, r.center().y() - 6, 12, 12), ink);
    }

private:
    Colors _colors;
    bool _chevron;
};

class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(22);
        const QFontMetrics fm(text::font(11, 700));
        // At least as wide as it is high: a text 8 wide would need 20 and gets 22, one 30 wide
        // gets 42.
        setFixedWidth(std::max(22, fm.horizontalAdvance(AppTranslations::tr("translateBadge")) + 12));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KorvaColors::of().accent);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(Qt::white);
        p.setFont(text::font(11, 700));
        p.drawText(rect(), Qt::AlignCenter, AppTranslations::tr("translateBadge"));
    }
};

// Sets no colour, since apply inks these labels again on each theme change.
QLabel* plainLabel(QWidget* parent, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setInk(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

// --- preview text ------------------------------------------------------------------------

TranslationPreview::TranslationPreview(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _anim.setDuration(kFadeMs);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    // One value drives both texts: paintEvent draws the new one at _fade and the old one at 1 -
    // _fade.
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _fade = v.toDouble();
        update();
    });
}

// The early return lets apply pass the same translation repeatedly without restarting the fade.
// The first text has an empty predecessor and fades in from nothing. A change in mid-fade drops
// the oldest text and fades out from the one that was coming in.
void TranslationPreview::setText(const QString& text) {
    if (text == _text)
        return;
    _old = _text;
    _text = text;
    _fade = 0;
    // Starting an animation that is already running does nothing, so it is stopped first to begin
    // again from 0.
    _anim.stop();
    _anim.start();
    update();
}

QSize TranslationPreview::sizeHint() const {
    // Room for two lines whatever the text is, so a longer translation does not change the height
    // asked for.
    return {200, int(QFontMetrics(text::font(13)).lineSpacing() * 2)};
}

void TranslationPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Never displayed; it only breaks the text into the lines to draw.
    ElidedTextLabel measure;
    measure.setTextFont(text::font(13));
    measure.setMaxLines(2);
    const QFontMetricsF fm(text::font(13));
    const auto draw = [&](const QString& text, double opacity) {
        // Once the fade ends the old text has opacity 0 and is skipped, line breaking included.
        if (text.isEmpty() || opacity <= 0)
            return;
        measure.setText(text);
        const QStringList lines = measure.shownLines(width());
        // Each text is centred by its own line count: with height 40 and spacing 16, one line
        // starts at 12 and two start at 4.
        double y = (height() - lines.size() * fm.lineSpacing()) / 2;
        p.setOpacity(opacity);
        for (const QString& line : lines) {
            p.drawText(QRectF(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
    };
    p.setFont(text::font(13));
    p.setPen(KorvaColors::of().primary);
    draw(_old, 1 - _fade);
    draw(_text, _fade);
}

// --- the bar -----------------------------------------------------------------------------

QString TranslatePreviewBar::sourceLabel(const QString& detected) {
    return detected.isEmpty() ? QStringLiteral("AUTO") : detected.toUpper();
}

QString TranslatePreviewBar::targetLabel(const QString& target) {
    return QStringLiteral("\u2192 ") + target.toUpper();
}

// The order of the tests decides: with both texts empty the bar waits even if translating is set,
// and a running translation hides an earlier result.
TranslatePreviewBar::Preview TranslatePreviewBar::previewOf(const TranslatePreviewState& s) {
    if (s.sourceText.isEmpty() && s.translatedText.isEmpty())
        return Preview::waiting;
    if (s.translating)
        return Preview::translating;
    return Preview::translation;
}

// A translation on hand cannot be used while another is under way.
bool TranslatePreviewBar::canUse(const TranslatePreviewState& s) {
    return !s.translating && !s.translatedText.isEmpty();
}

TranslatePreviewBar::TranslatePreviewBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("translate_preview_bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    _badge = new Badge(this);
    row->addWidget(_badge);
    auto* source = plainLabel(this, text::font(12, 600));
    _source = source;
    row->addWidget(source);
    _target = new Pill(
        [](bool) {
            const KorvaColors& c = KorvaColors::of();
            return std::make_pair(c.surface, c.primary);
        },
        true, this);
    _target->setObjectName(QStringLiteral("translate_target_pill"));
    connect(_target, &QAbstractButton::clicked, this, &TranslatePreviewBar::openTargetPicker);
    row->addWidget(_target);

    // This box takes the row's spare width, which keeps the use pill at the far end. Inside it,
    // the waiting label and the preview take turns.
    auto* previewBox = new QWidget(this);
    auto* previewRow = new QHBoxLayout(previewBox);
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(6);
    _spinner = new KorvaActivitySpinner(7, KorvaColors::of().textSecondary, previewBox);
    previewRow->addWidget(_spinner);
    auto* waiting = plainLabel(previewBox, text::font(13));
    _waiting = waiting;
    previewRow->addWidget(waiting);
    _preview = new TranslationPreview(previewBox);
    previewRow->addWidget(_preview, 1);
    row->addWidget(previewBox, 1);

    _use = new Pill(
        [](bool enabled) {
            const KorvaColors& c = KorvaColors::of();
            return enabled ? std::make_pair(c.accent, QColor(Qt::white))
                           : std::make_pair(c.border, c.textSecondary);
        },
        false, this);
    _use->setObjectName(QStringLiteral("translate_use_pill"));
    _use->setText(AppTranslations::tr("use_translation"));
    connect(_use, &QAbstractButton::clicked, this, &TranslatePreviewBar::useRequested);
    row->addWidget(_use);

    // Connected and first applied at the end, because apply dereferences the child widgets created
    // above.
    connect(&Theme::instance(), &Theme::changed, this, &TranslatePreviewBar::apply);
    apply();
}

void TranslatePreviewBar::setState(const TranslatePreviewState& state) {
    _state = state;
    apply();
}

void TranslatePreviewBar::apply() {
    const KorvaColors& c = KorvaColors::of();
    auto* source = static_cast<QLabel*>(_source);
    source->setText(sourceLabel(_state.detectedSource));
    setInk(source, c.textSecondary);
    _target->setText(targetLabel(_state.target));
    // The pill's width depends on its text, so the layout must measure it again when the target
    // code gets longer or shorter.
    _target->updateGeometry();
    auto* waiting = static_cast<QLabel*>(_waiting);
    setInk(waiting, c.textSecondary);
    _spinner->setColor(c.textSecondary);
    // Each case sets the visibility of all three widgets, so the result does not depend on what
    // was shown before.
    switch (previewOf(_state)) {
    case Preview::waiting:
        waiting->setText(AppTranslations::tr("waiting_input"));
        waiting->show();
        _spinner->hide();
        _preview->hide();
        break;
    case Preview::translating:
        waiting->setText(AppTranslations::tr("translating"));
        waiting->show();
        _spinner->show();
        _preview->hide();
        break;
    case Preview::translation:
        waiting->hide();
        _spinner->hide();
        _preview->show();
        break;
    }
    // Keyed by content: the shown text changes (and fades) only with a new translation.
    if (previewOf(_state) == Preview::translation)
        _preview->setText(_state.translatedText);
    // Also switches the pill's colours, and a disabled button sends no clicked, so useRequested
    // comes only from a usable translation.
    _use->setEnabled(canUse(_state));
    update();
}

void TranslatePreviewBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Set only here and in the constructor; apply refreshes the other translated texts.
        _use->setText(AppTranslations::tr("use_translation"));
        apply();
    }
    QWidget::changeEvent(event);
}

void TranslatePreviewBar::openTargetPicker() {
    LanguagePickerSheet::show(
        this,
        [this, alive = WaitGuard::of(this)](const QString& code) {
            if (alive)
                Q_EMIT targetChosen(code);
        },
        _state.target);
}

// Paints the rounded ground the child widgets stand on.
void TranslatePreviewBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvaColors::of().muted);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace korva
