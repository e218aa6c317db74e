/*
 * Lists the supported languages in a panel at the bottom of the window and reports the one tapped.
 * open builds the rows and covers the window with the sheet, which draws its rows itself instead
 * of using child widgets. Painting and hit testing share panelRect, rowRect and cancelRect, so
 * what is drawn and what reacts stay aligned. Every way out goes through close, which calls back
 * only when a language was chosen.
 */
#include "views/chat/translation_language_sheet.h"

#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "l10n/constants/supported_languages.h"
#include "theme/korva_colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korva {

namespace {
constexpr double kRow = 48;
constexpr double kTitle = 52;
constexpr double kGap = 8;
constexpr double kPanelWidth = 420;
} // namespace

// The comparison is exact; with no translation, or a code outside the list, no row is checked.
QList<TranslationLanguageRow> TranslationLanguageSheet::rowsFor(const std::optional<QString>& translatedTo) {
    QList<TranslationLanguageRow> rows;
    for (const LanguageInfo& l : SupportedLanguages::all())
        rows.append({l.code, l.name, translatedTo && *translatedTo == l.code});
    return rows;
}

// Returns null when there is no window to cover. The window owns the sheet, which deletes itself
// on closing.
TranslationLanguageSheet* TranslationLanguageSheet::open(QWidget* context,
                                                         const std::optional<QString>& translatedTo,
                                                         OnChosen onChosen) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* sheet = new TranslationLanguageSheet(window, rowsFor(translatedTo), std::move(onChosen));
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::PopupFocusReason);
    return sheet;
}

TranslationLanguageSheet::TranslationLanguageSheet(QWidget* window, QList<TranslationLanguageRow> rows,
                                                   OnChosen onChosen)
    : QWidget(window)
    , _rows(std::move(rows))
    , _onChosen(std::move(onChosen)) {
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
}

// Must add up the same parts as the row and cancel rectangles: 10 rows give 52 + 480 + 8 + 48 + 12
// = 600. The panel floats 12 above the window's bottom edge.
QRectF TranslationLanguageSheet::panelRect() const {
    const double w = std::min<double>(kPanelWidth, width() - 24);
    const double h = kTitle + _rows.size() * kRow + kGap + kRow + 12;
    return QRectF((width() - w) / 2, height() - h - 12, w, h);
}

QRectF TranslationLanguageSheet::rowRect(int i) const {
    const QRectF p = panelRect();
    return QRectF(p.left(), p.top() + kTitle + i * kRow, p.width(), kRow);
}

// Measured from the bottom, it starts kGap below the last row.
QRectF TranslationLanguageSheet::cancelRect() const {
    const QRectF p = panelRect();
    return QRectF(p.left(), p.bottom() - 12 - kRow, p.width(), kRow);
}

void TranslationLanguageSheet::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
    const QRectF panel = panelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(panel, 14, 14);
    p.setPen(c.textSecondary);
    p.setFont(text::font(13, 500));
    p.drawText(QRectF(panel.left(), panel.top(), panel.width(), kTitle), Qt::AlignCenter | Qt::TextSingleLine,
               AppTranslations::tr(QStringLiteral("change_language")));
    p.setFont(text::font(16));
    for (int i = 0; i < _rows.size(); ++i) {
        const QRectF r = rowRect(i);
        p.fillRect(QRectF(r.left() + 16, r.top(), r.width() - 32, 0.5), c.border);
        p.setPen(c.accent);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, _rows[i].name);
        if (_rows[i].checked) {
            QPainterPath tick;
            // The tick's starting point; its strokes reach 14 to the right, which leaves 22 to the
            // panel's edge.
            const QPointF o(r.right() - 36, r.center().y());
            tick.moveTo(o + QPointF(0, 0));
            tick.lineTo(o + QPointF(5, 5));
            tick.lineTo(o + QPointF(14, -6));
            p.setPen(QPen(c.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    }
    const QRectF cancel = cancelRect();
    // Fills the band between the last row and cancel.
    p.fillRect(QRectF(panel.left(), cancel.top() - kGap, panel.width(), kGap), c.muted);
    p.setPen(c.danger);
    p.setFont(text::font(16, 600));
    p.drawText(cancel, Qt::AlignCenter | Qt::TextSingleLine, AppTranslations::tr(QStringLiteral("cancel")));
}

void TranslationLanguageSheet::mousePressEvent(QMouseEvent* event) {
    _pressed = true;
    event->accept();
}

void TranslationLanguageSheet::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Ignores a release whose press did not land on this sheet, such as one begun before it
    // opened.
    if (!std::exchange(_pressed, false))
        return;
    const QPointF pos = event->position();
    for (int i = 0; i < _rows.size(); ++i)
        if (rowRect(i).contains(pos)) {
            close(_rows[i].code);
            return;
        }
    // Taps on the dimmed area cancel; those on the title or the band match nothing and leave the
    // sheet open.
    if (cancelRect().contains(pos) || !panelRect().contains(pos))
        close(std::nullopt);
}

void TranslationLanguageSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only the first call counts, so the callback runs at most once. Deletion is deferred, so
// _onChosen is still valid on the last line, and the sheet is already hidden when the callback
// runs.
void TranslationLanguageSheet::close(const std::optional<QString>& code) {
    if (std::exchange(_done, true))
        return;
    hide();
    deleteLater();
    if (code && _onChosen)
        _onChosen(*code);
}

} // namespace korva
