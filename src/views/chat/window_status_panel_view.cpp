/*
 * Shows one status in two labels, a button and a painted mark, fed either by translation keys or
 * by ready texts. Both setters store what they were given and then run one render step that fills
 * the labels, the colours and the accessible name, and only after that may the change be
 * announced. Theme and language changes run the render step alone, so they restyle or retranslate
 * without an announcement. The mark is no child widget: it is painted into the left margin that
 * the layout leaves free.
 */
#include "views/chat/window_status_panel_view.h"

#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/main/pane_parts.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korva {

namespace {
constexpr int kMarkSize = 18;
constexpr int kPad = 16;
} // namespace

WindowStatusPanelView::WindowStatusPanelView(QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(this))
    , _detail(new QLabel(this))
    , _action(new PaneButton(PaneButton::Look::text, this)) {
    setObjectName(QStringLiteral("desktop_window_status_panel"));
    for (QLabel* l : {_title, _detail}) {
        // Plain text, so a detail from outside shows its angle brackets instead of being read as
        // rich text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    _title->setFont(text::font(14, 600));
    _detail->setFont(text::font(12, 400));
    _action->setObjectName(QStringLiteral("desktop_window_status_action"));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_title);
    column->addWidget(_detail);
    column->addWidget(_action, 0, Qt::AlignLeft);
    auto* row = new QHBoxLayout(this);
    // The left margin is 16 + 18 + 10 = 44: the mark painted at kPad, kMarkSize wide, and a gap of
    // 10. paintEvent relies on this space staying empty.
    row->setContentsMargins(kPad + kMarkSize + 10, 14, kPad, 14);
    row->addLayout(column);
    connect(_action, &QAbstractButton::clicked, this, &WindowStatusPanelView::actionTriggered);
    connect(&Theme::instance(), &Theme::changed, this, &WindowStatusPanelView::_render);
    _render();
}

void WindowStatusPanelView::setPanel(const WindowStatusPanel& panel) {
    // Compared before _raw and _panel are overwritten. Coming back from raw texts counts as a
    // change even when the stored panel is equal.
    const bool same = !_raw && panel == _panel;
    _raw = false;
    _panel = panel;
    _render();
    if (!same)
        _announce();
}

// Stores the texts beside a fresh panel that carries only the emphasis and whether there is an
// action, so panel() has no keys for these texts. Unlike setPanel it announces on each call, also
// for equal texts.
void WindowStatusPanelView::setTexts(const QString& title, const QString& detail, bool emphasis,
                                     const QString& actionLabel) {
    _raw = true;
    _rawTitle = title;
    _rawDetail = detail;
    _rawAction = actionLabel;
    _panel = WindowStatusPanel{};
    _panel.emphasis = emphasis;
    _panel.action =
        actionLabel.isEmpty() ? WindowStatusPanel::Action::none : WindowStatusPanel::Action::checkAgain;
    _render();
    _announce();
}

QString WindowStatusPanelView::titleText() const {
    return _title->text();
}

QString WindowStatusPanelView::detailText() const {
    return _detail->text();
}

// Rebuilds everything from the stored state and can run at any time; raw texts bypass the
// translation and so survive a language change as they are.
void WindowStatusPanelView::_render() {
    const KorvaColors& c = KorvaColors::of();
    _title->setText(_raw ? _rawTitle : AppTranslations::tr(_panel.titleKey));
    _detail->setText(_raw ? _rawDetail : AppTranslations::tr(_panel.detailKey));
    _action->setText(_raw ? _rawAction : AppTranslations::tr(_panel.actionLabelKey));
    _action->setVisible(_panel.action != WindowStatusPanel::Action::none);
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, _panel.emphasis ? c.danger : c.primary);
    _title->setPalette(titlePalette);
    QPalette detailPalette = _detail->palette();
    detailPalette.setColor(QPalette::WindowText, c.textSecondary);
    _detail->setPalette(detailPalette);
    // The events of _announce carry no text of their own, so the name has to be current before
    // they are sent.
    setAccessibleName(_title->text());
    setAccessibleDescription(_detail->text());
    update();
}

void WindowStatusPanelView::_announce() {
    // Qt has no live region: a name change (and an alert for emphasis) is what screen readers hear.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    if (_panel.emphasis) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void WindowStatusPanelView::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.fillRect(QRect(0, 0, width(), 1), c.border);
    p.setRenderHint(QPainter::Antialiasing);
    // The top, 14 + 1, follows the layout's top margin of 14 and sets the mark beside the first
    // title line.
    const QRectF mark(kPad, 14 + 1, kMarkSize, kMarkSize);
    const QColor ink = _panel.emphasis ? c.danger : c.textSecondary;
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    // The round cap turns the single points below into round dots.
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    const double x = mark.center().x();
    if (_panel.emphasis) { // an exclamation mark
        p.drawLine(QPointF(x, mark.top() + 5), QPointF(x, mark.top() + 10));
        p.drawPoint(QPointF(x, mark.top() + 13));
    } else { // an "i"
        p.drawPoint(QPointF(x, mark.top() + 5));
        p.drawLine(QPointF(x, mark.top() + 8.5), QPointF(x, mark.top() + 13));
    }
}

void WindowStatusPanelView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        _render();
    QWidget::changeEvent(event);
}

} // namespace korva
