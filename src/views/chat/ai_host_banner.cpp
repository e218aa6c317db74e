/*
 * Turns an AiHostState into a Look with the pure function lookOf(), then pushes that Look into the
 * child widgets through apply(). setState(), a theme change and a language change all end in
 * apply(); of these, the theme change alone reuses the Look as it is. Nothing here changes the
 * hosting state: the retry link and the switch emit signals, and the display follows once a new
 * state arrives through setState(). The dot and the card background are painted by hand and read
 * their colours at paint time.
 */
#include "views/chat/ai_host_banner.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_switch.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/chat/elided_text_label.h"
#include "views/chat/media_glyphs.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace korva {

namespace {

// The status dot, followed by the robot glyph while hosted.
class DotMark : public QWidget {
public:
    explicit DotMark(const AiHostBanner* banner, QWidget* parent)
        : QWidget(parent)
        , _banner(banner) {
        // Room for both marks is kept even without the robot, so the texts beside it do not shift:
        // the dot covers x 1 to 9, the robot 12 to 28 of the 30.
        setFixedSize(30, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_banner->dotColor());
        p.drawEllipse(QPointF(5, height() / 2.0), 4, 4);
        if (_banner->look().robot)
            glyphs::robot(p, QRectF(12, height() / 2.0 - 8, 16, 16), KorvaColors::of().accent);
    }

private:
    const AiHostBanner* _banner;
};

// Underlined "retry" with a tap area of at least 44 x 44.
class RetryLink : public QAbstractButton {
public:
    explicit RetryLink(QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("ai_host_retry"));
        setCursor(Qt::PointingHandCursor);
        setText(AppTranslations::tr("retry"));
        setAccessibleName(text());
    }
    QSize sizeHint() const override {
        // Measured in the size and weight paintEvent() uses. A text 20 wide gives 28, raised to
        // 44; one 60 wide gives 68.
        const QFontMetrics fm(text::font(13, 600));
        return {std::max(44, fm.horizontalAdvance(text()) + 8), 44};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = text::font(13, 600);
        f.setUnderline(true);
        p.setFont(f);
        QColor ink = KorvaColors::of().onPrimary;
        if (!isEnabled())
            ink.setAlphaF(0.4);
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// The branches are ordered by priority: a state with both loading and loadFailed set shows as
// loading, and a failed load hides an enabled host. Past those two, availability counts only once
// the status is known, so available without statusKnown ends as unavailable.
AiHostBanner::Look AiHostBanner::lookOf(const AiHostState& s) {
    Look l{};
    const bool available = s.statusKnown && s.available;
    if (s.loading) {
        l.kind = Kind::loading;
        l.title = AppTranslations::tr("loading");
        l.description = l.title;
        l.dot = Dot::secondary;
    } else if (s.loadFailed) {
        l.kind = Kind::failed;
        l.title = AppTranslations::tr("aiHostStatusLoadFailed");
        const QString error = s.error.trimmed();
        // The hint stands alone for a blank error; otherwise the error goes on its own line above
        // it.
        l.description = error.isEmpty()
                            ? AppTranslations::tr("aiHostStatusRetryHint")
                            : error + QLatin1Char('\n') + AppTranslations::tr("aiHostStatusRetryHint");
        l.dot = Dot::secondary;
        l.retryShown = true;
    } else if (available && s.enabled) {
        l.kind = Kind::hosted;
        l.title = AppTranslations::tr("ai_hosted");
        l.description = AppTranslations::tr("aiHostBannerDesc");
        l.dot = Dot::accent;
        l.robot = true;
    } else if (available) {
        l.kind = Kind::active;
        l.title = AppTranslations::tr("conversation_active");
        l.description = AppTranslations::tr("conversationActiveBannerDesc");
        l.dot = Dot::online;
    } else {
        l.kind = Kind::unavailable;
        l.title = AppTranslations::tr("desktopAiHostUnavailable");
        l.description = l.title;
        l.dot = Dot::secondary;
    }
    // Reads s.available, not the local available: after a failed load the status may still be
    // unknown, and that alone must not disable retry.
    l.retryEnabled = !s.loading && !s.toggling && s.available;
    // The switch follows the confirmed state, whatever the state row says.
    l.switchValue = available && s.enabled;
    l.switchEnabled = s.canToggle;
    l.spinner = s.toggling;
    return l;
}

AiHostBanner::AiHostBanner(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ai_host_banner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // The mark keeps a plain pointer to the banner; being its child, it cannot outlive it.
    _dot = new DotMark(this, this);
    row->addWidget(_dot, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    _title = new ElidedTextLabel(this);
    _title->setMaxLines(2);
    _title->setTextFont(text::font(14, 600));
    _title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(_title);
    _description = new ElidedTextLabel(this);
    _description->setTextFont(text::font(12));
    _description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(_description);
    _retry = new RetryLink(this);
    connect(_retry, &QAbstractButton::clicked, this, &AiHostBanner::retryRequested);
    column->addWidget(_retry, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    auto* switchColumn = new QVBoxLayout();
    switchColumn->setSpacing(4);
    // The value passed by the switch is dropped, as the request carries no target; apply() sets
    // the shown value from the state.
    _switch = new KorvaSwitch(
        false, [this](bool) { Q_EMIT toggleRequested(); }, this);
    _switch->setObjectName(QStringLiteral("ai_host_switch"));
    _switch->setOnTrackColor([] { return KorvaColors::of().accent; });
    switchColumn->addWidget(_switch, 0, Qt::AlignHCenter);
    _spinner = new KorvaActivitySpinner(7, KorvaColors::of().onPrimary, this);
    switchColumn->addWidget(_spinner, 0, Qt::AlignHCenter);
    switchColumn->addStretch(1);
    row->addLayout(switchColumn);

    connect(&Theme::instance(), &Theme::changed, this, &AiHostBanner::apply);
    // Must precede apply(): kind and dot have no default values. The default state gives the
    // unavailable look.
    _look = lookOf(_state);
    apply();
}

void AiHostBanner::setState(const AiHostState& state) {
    // Kept so that changeEvent() can rebuild the look in a new language.
    _state = state;
    _look = lookOf(state);
    apply();
}

QColor AiHostBanner::dotColor() const {
    const KorvaColors& c = KorvaColors::of();
    switch (_look.dot) {
    case Dot::accent:
        return c.accent;
    case Dot::online:
        return c.online;
    case Dot::secondary:
        break;
    }
    return c.textSecondary;
}

QRect AiHostBanner::dotRect() const {
    // Matches the circle DotMark paints: at height 20, centre (5, 10) and radius 4 give a square
    // of 8 from (1, 6).
    return QRect(_dot->mapTo(this, QPoint(1, _dot->height() / 2 - 4)), QSize(8, 8));
}

void AiHostBanner::apply() {
    const KorvaColors& c = KorvaColors::of();
    _title->setText(_look.title);
    _title->setColor(c.onPrimary);
    _description->setText(_look.description);
    QColor soft = c.onPrimary;
    soft.setAlphaF(0.7);
    _description->setColor(soft);
    _retry->setVisible(_look.retryShown);
    _retry->setEnabled(_look.retryEnabled);
    _switch->setValue(_look.switchValue);
    _switch->setEnabled(_look.switchEnabled);
    _switch->setAccessibleName(_look.title);
    _spinner->setColor(c.onPrimary);
    _spinner->setVisible(_look.spinner);
    // DotMark holds no copy of the look, so it has to be repainted to show a new one.
    _dot->update();
    update();
}

void AiHostBanner::changeEvent(QEvent* event) {
    // The look's texts come from the translation table: a new language reads them again.
    if (event->type() == QEvent::LanguageChange) {
        _look = lookOf(_state);
        // apply() does not set the link's text, so it is renewed here.
        _retry->setText(AppTranslations::tr("retry"));
        _retry->setAccessibleName(_retry->text());
        apply();
    }
    QWidget::changeEvent(event);
}

void AiHostBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvaColors::of().primary);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace korva
