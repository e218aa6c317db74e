#include "views/main/desktop_project_popover.h"

#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "views/main/motion.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace korva {

using namespace std::chrono_literals;

namespace {
constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 44;

void driveHover(Motion* motion, bool on) {
    if (MotionPolicy::animationsDisabled())
        motion->setValue(on ? 1 : 0);
    else
        on ? motion->forward() : motion->reverse();
}
} // namespace

QPoint projectPopoverPlacement(const QRect& anchor, const QSize& window, Qt::LayoutDirection direction) {
    const int width = DesktopProjectPopover::kWidth;
    // QRect::right() is one short of the edge; the edge is what lines up.
    const int x = direction == Qt::RightToLeft ? anchor.x() + anchor.width() - width : anchor.x();
    const int left = std::clamp(x, 16, std::max(16, window.width() - (width + 16)));
    const int top = std::min(anchor.y() + anchor.height() + 8,
                             std::max(16, window.height() - (DesktopProjectPopover::kMaxHeight + 16)));
    return {left, top};
}

ProjectRow::ProjectRow(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , _label(label)
    , _selected(selected)
    , _hover(new Motion(100ms, 100ms, this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setCheckable(false);
    connect(_hover, &Motion::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ProjectRow::sizeHint() const {
    return {DesktopProjectPopover::kWidth, kRowHeight};
}

void ProjectRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    driveHover(_hover, true);
}

void ProjectRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    driveHover(_hover, false);
}

void ProjectRow::keyPressEvent(QKeyEvent* event) {
    // Enter chooses as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = KorvaColors::of();
    const double fill = _selected ? 1.0 : _hover->value();
    if (fill > 0) {
        QColor muted = colors.muted;
        muted.setAlphaF(muted.alphaF() * fill);
        p.fillRect(rect(), muted);
    }
    if (hasFocus()) {
        p.setPen(QPen(colors.accent, 1.5));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QFont f = font();
    f.setBold(_selected);
    p.setFont(f);
    p.setPen(colors.primary);
    const int checkWidth = _selected ? 28 : 0;
    const QRect textRect = rect().adjusted(14, 0, -14 - checkWidth, 0);
    // Server text: drawn plain, cut with an ellipsis on one line.
    const QString shown = QFontMetrics(f).elidedText(_label, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if (_selected) {
        const QPointF c(width() - 24, height() / 2.0);
        p.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QList<QPointF>{c + QPointF(-6, 0), c + QPointF(-2, 4), c + QPointF(6, -5)});
    }
}

PopIconButton::PopIconButton(QWidget* parent)
    : QAbstractButton(parent)
    , _hover(new Motion(100ms, 100ms, this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(AppTranslations::tr(QStringLiteral("desktopPopoverClose")));
    connect(_hover, &Motion::valueChanged, this, qOverload<>(&QWidget::update));
}

void PopIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    driveHover(_hover, true);
}

void PopIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    driveHover(_hover, false);
}

void PopIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = KorvaColors::of();
    if (_hover->value() > 0) {
        QColor muted = colors.muted;
        muted.setAlphaF(muted.alphaF() * _hover->value());
        p.setPen(Qt::NoPen);
        p.setBrush(muted);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    p.setPen(QPen(colors.textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
}

DesktopProjectPopover::DesktopProjectPopover(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("desktopProjectPopover"));
    // Takes the focus itself when shown, but Tab never lands on the popover as such.
    setFocusPolicy(Qt::ClickFocus);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("desktopProjectPopoverPanel"));
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget(_panel);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 8, 0);
    auto* title = new QLabel(AppTranslations::tr(QStringLiteral("desktopProjectSection")), header);
    title->setObjectName(QStringLiteral("desktopProjectPopoverTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    headerRow->addWidget(title, 1);
    auto* close = new PopIconButton(header);
    close->setObjectName(QStringLiteral("desktopProjectPopoverClose"));
    connect(close, &QAbstractButton::clicked, this, &DesktopProjectPopover::closeRequested);
    headerRow->addWidget(close);
    column->addWidget(header);

    auto* scroll = new QScrollArea(_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    _listHost = new QWidget(scroll);
    _listHost->setAutoFillBackground(false);
    _list = new QVBoxLayout(_listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    scroll->setWidget(_listHost);
    _listHost->setAutoFillBackground(false); // setWidget turns it on
    column->addWidget(scroll, 1);
    _empty = new QLabel(AppTranslations::tr(QStringLiteral("no_project_data")), _panel);
    _empty->setObjectName(QStringLiteral("desktopProjectPopoverEmpty"));
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(56);
    column->addWidget(_empty);
    _title = title;
    _close = close;
    restyle();
    connect(&Theme::instance(), &Theme::changed, this, &DesktopProjectPopover::restyle);
    setProjects({}, std::nullopt);
}

void DesktopProjectPopover::restyle() {
    const auto& colors = KorvaColors::of();
    for (QLabel* label : {_title, _empty}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == _title ? colors.primary : colors.textSecondary);
        label->setPalette(palette);
    }
    update();
}

void DesktopProjectPopover::retranslate() {
    _title->setText(AppTranslations::tr(QStringLiteral("desktopProjectSection")));
    _empty->setText(AppTranslations::tr(QStringLiteral("no_project_data")));
    _close->setAccessibleName(AppTranslations::tr(QStringLiteral("desktopPopoverClose")));
}

void DesktopProjectPopover::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QRect DesktopProjectPopover::panelRect() const {
    return _panel->geometry();
}

void DesktopProjectPopover::setProjects(const QList<ProjectInfoModel>& projects,
                                        const std::optional<QString>& currentId) {
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const auto& project : projects) {
        const auto id = project.projectId();
        const QString name = project.idProject ? project.idProject->name.value_or(QString()) : QString();
        auto* row = new ProjectRow(name, id && currentId && *id == *currentId, _listHost);
        connect(row, &QAbstractButton::clicked, this, [this, project] { Q_EMIT projectChosen(project); });
        _list->addWidget(row);
    }
    _list->addStretch();
    const bool empty = projects.isEmpty();
    _empty->setVisible(empty);
    _listHost->parentWidget()->parentWidget()->setVisible(!empty); // the scroll area
    const int body = empty ? 56 + 8 : int(projects.size()) * kRowHeight + 8;
    const int height = std::min(kMaxHeight, kHeaderHeight + body);
    resize(kWidth + 2 * kShadowMargin, height + 2 * kShadowMargin);
    _panel->setGeometry(kShadowMargin, kShadowMargin, kWidth, height);
}

QList<ProjectRow*> DesktopProjectPopover::rows() const {
    QList<ProjectRow*> found;
    for (int i = 0; i < _list->count(); ++i)
        if (auto* row = qobject_cast<ProjectRow*>(_list->itemAt(i)->widget()))
            found.append(row);
    return found;
}

void DesktopProjectPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = KorvaColors::of();
    const QRectF panel(_panel->geometry());
    paintBoxShadows(p, panel, 12,
                    Theme::instance().isDark() ? KorvaMotion::shadowPopDark() : KorvaMotion::shadowPop());
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace korva
