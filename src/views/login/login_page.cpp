/*
 * Builds the login screen: a gradient brand panel on the left, and beside it a centred form with a
 * language menu in the corner. The fields write into LoginController, and its change signals come
 * back to refresh the button, the eye and the email text, so the controller holds the state and
 * the widgets follow it. Texts and colours are set in retranslate() and positions in relayout().
 * New text can change the sizes, so relayout() has to follow retranslate().
 */
#include "views/login/login_page.h"

#include "controllers/login_controller.h"
#include "kit/in_app_notification_banner.h"
#include "kit/korva_brand_mark.h"
#include "kit/korva_buttons.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "views/login/password_line_edit.h"
#include "views/pages/interface_language.h"
#include "views/pages/page_glyphs.h"
#include "views/pages/page_parts.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace korva {

namespace {

// Plain text keeps a translation that contains tags or an ampersand entity from being read as
// markup.
QLabel* loginLabel(QWidget* parent, double size, int weight) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(text::font(size, weight));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The stretches above and below the contents keep them centred vertically at any height. The inks
// are fixed white, so a theme change affects only the gradient and a repaint is enough.
DesktopBrandPanel::DesktopBrandPanel(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(48, 48, 48, 48);
    column->addStretch(1);
    auto* mark = new KorvaBrandMark(96, Qt::white, this);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    _name = loginLabel(this, 36, 700);
    _name->setText(QStringLiteral("Korva")); // the product's name, never translated
    _name->setAlignment(Qt::AlignHCenter);
    text::setInk(_name, Qt::white, true);
    column->addWidget(_name);
    column->addSpacing(12);
    _description = loginLabel(this, 15, 400);
    _description->setAlignment(Qt::AlignHCenter);
    text::setInk(_description, QColor(255, 255, 255, 230), true);
    column->addWidget(_description);
    column->addStretch(1);
    retranslate();
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void DesktopBrandPanel::retranslate() {
    _description->setText(AppTranslations::tr("enterpriseAppDesc"));
}

// The colours are read at each paint, not stored, so the panel follows the theme without any other
// update.
void DesktopBrandPanel::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, lerpColor(c.accent, Qt::white, 0.35));
    gradient.setColorAt(1, c.accent);
    p.fillRect(rect(), gradient);
}

LoginLanguageSelector::LoginLanguageSelector(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("login_language_selector"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isMenuOpen())
            closeMenu();
        else
            openMenu();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Leaves 32 pixels of the window free, up to a width of 200: a window of 1000 gives 200, one of
// 200 gives 168, and one of 20 gives 0 instead of a negative width.
int LoginLanguageSelector::menuWidthFor(int windowWidth) {
    return std::max(0, std::min(windowWidth - 32, 200));
}

QSize LoginLanguageSelector::sizeHint() const {
    const QFontMetrics fm(text::font(14, 500));
    // The fixed parts add up to 76 pixels. paintEvent keeps 68 for the globe, the chevron and the
    // gaps, so at this width the label has 8 pixels more than the name needs and is not cut.
    // Change both places together.
    return {16 + 18 + 6 +
                fm.horizontalAdvance(InterfaceLanguage::nativeName(InterfaceLanguage::currentTag())) + 6 +
                14 + 16,
            36};
}

void LoginLanguageSelector::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    if (underMouse() || isMenuOpen()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.muted);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const double h = height();
    paintPageGlyph(p, PageGlyph::globe, QRectF(12, (h - 18) / 2, 18, 18), c.textSecondary);
    // The globe ends at 12 + 18 = 30, and a gap of 6 puts the label at 36. On the right it stops
    // 32 pixels before the edge, 4 short of the chevron.
    const QRectF label(36, 0, width() - 36 - 32, h);
    text::drawElided(p, label, InterfaceLanguage::nativeName(InterfaceLanguage::currentTag()),
                     text::font(14, 500), c.primary);
    paintPageGlyph(p, isMenuOpen() ? PageGlyph::chevronUp : PageGlyph::chevronDown,
                   QRectF(width() - 28, (h - 14) / 2, 14, 14), c.textSecondary);
}

// The name shown follows the language and its width sets the size hint, so the geometry is stale
// as well as the picture.
void LoginLanguageSelector::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        updateGeometry();
        update();
    }
    QAbstractButton::changeEvent(event);
}

// Builds a new menu each time, so the names, the check mark and the bold entry match the current
// language. popup() returns at once; the choice and the closing are handled by the connections
// made here.
void LoginLanguageSelector::openMenu() {
    if (_menu)
        return;
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so _menu must be cleared before that, in aboutToHide or
    // closeMenu().
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = InterfaceLanguage::currentTag();
    for (const QString& tag : InterfaceLanguage::tags()) {
        QAction* action = menu->addAction(InterfaceLanguage::nativeName(tag));
        action->setObjectName(QStringLiteral("login_language_option_") + tag);
        action->setCheckable(true);
        action->setChecked(tag == current);
        QFont font = text::font(14, tag == current ? 600 : 400);
        action->setFont(font);
        // The tag is captured by value because the loop variable is gone when the action fires. If
        // the menu has already hidden itself, closeMenu() only repaints.
        connect(action, &QAction::triggered, this, [this, tag] {
            closeMenu();
            // Applied also when it is the current one.
            spawn(InterfaceLanguage::apply(tag));
            updateGeometry();
            update();
        });
    }
    QWidget* top = window();
    const int width = menuWidthFor(top->width());
    menu->setFixedWidth(width);
    // The anchor is the selector's bottom right corner, 4 pixels lower, in window coordinates.
    // Subtracting the menu's width from it later aligns the right edges.
    const QPoint anchor = mapTo(top, QPoint(this->width(), height() + 4));
    // The height from the selector's bottom to the window's bottom, less 8. In a window 600 high
    // with the selector ending at 52, that is 600 - 52 - 8 = 540; the menu starts at 56 and ends
    // by 596.
    menu->setMaximumHeight(std::max(0, top->height() - (anchor.y() - 4) - 8));
    // Also covers closings that did not start here, such as Escape or a click elsewhere; without
    // it _menu would point at a deleted menu and the chevron would stay up.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        _menu = nullptr;
        update();
    });
    // Set before popup(), so the selector already counts as open when it repaints.
    _menu = menu;
    _menuTopLeft = top->mapToGlobal(anchor - QPoint(width, 0));
    menu->popup(_menuTopLeft);
    update();
}

// _menu is cleared first because close() emits aboutToHide, whose handler writes the same member;
// the local pointer keeps the menu reachable for the call.
void LoginLanguageSelector::closeMenu() {
    if (QMenu* menu = _menu) {
        _menu = nullptr;
        menu->close();
    }
    update();
}

// Creates the widgets, fills the fields from the controller, and only then connects them, so the
// initial texts are not sent back as edits. Labels, button texts and the eye's icon start empty
// and are filled by the calls at the end.
LoginPage::LoginPage(std::shared_ptr<LoginController> controller, QWidget* parent, ClearButton clearButton)
    : KorvaPage(parent)
    , _controller(std::move(controller)) {
    setObjectName(QStringLiteral("login_page"));
    _brand = new DesktopBrandPanel(this);
    _side = new QWidget(this);

    _form = new QWidget(_side);
    _form->setMaximumWidth(kFormMaxWidth);
    auto* column = new QVBoxLayout(_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = loginLabel(_form, 28, 700);
    column->addWidget(_title);
    column->addSpacing(8);
    _subtitle = loginLabel(_form, 15, 400);
    column->addWidget(_subtitle);
    column->addSpacing(32);

    _email = new QLineEdit(_form);
    _email->setObjectName(QStringLiteral("login_email"));
    _email->setMaxLength(LoginController::kEmailMaxLength);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    _email->setMinimumHeight(44);
    _email->setText(_controller->email());
    column->addWidget(_email);
    column->addSpacing(16);

    _password = new PasswordLineEdit(_form, LoginController::kPasswordMaxLength);
    _password->setObjectName(QStringLiteral("login_password"));
    _password->setMinimumHeight(44);
    _password->setText(_controller->password());
    _eye = _password->addAction(QIcon(), QLineEdit::TrailingPosition);
    _eye->setObjectName(QStringLiteral("login_password_eye"));
    column->addWidget(_password);
    _caps = loginLabel(_form, 12, 500);
    _caps->setObjectName(QStringLiteral("login_caps_lock"));
    _caps->setContentsMargins(4, 6, 0, 0);
    column->addWidget(_caps);
    column->addSpacing(20);

    _loginButton = new KorvaPrimaryButton(QString(), {}, 48, nullptr, _form);
    _loginButton->setObjectName(QStringLiteral("login_button"));
    column->addWidget(_loginButton);
    column->addSpacing(12);
    _apply = new QPushButton(_form);
    _apply->setObjectName(QStringLiteral("login_account_apply"));
    _apply->setFlat(true);
    _apply->setCursor(Qt::PointingHandCursor);
    column->addWidget(_apply, 0, Qt::AlignHCenter);

    // A child of the side panel and not of the form's layout, so relayout() places it by hand.
    // Being created after the form, it lies above it where the two overlap.
    _selector = new LoginLanguageSelector(_side);

    LoginController* c = _controller.get();
    connect(_email, &QLineEdit::textChanged, c, &LoginController::setEmail);
    // An edit in the field comes back here with equal text and stops; only a change made in the
    // controller is written to the field. The clear button is created before such text arrives, as
    // it is for typed text.
    connect(c, &LoginController::emailChanged, this, [this] {
        if (_email->text() != _controller->email()) {
            if (!_controller->email().isEmpty())
                addClearButton();
            _email->setText(_controller->email());
        }
        refreshButton();
    });
    // A field that already has text needs the button at once. Otherwise its creation is put off
    // until eventFilter() sees the first event that could bring input.
    if (clearButton == ClearButton::Now || !_email->text().isEmpty())
        addClearButton();
    else
        _email->installEventFilter(this);
    // With the Tab reason, QLineEdit selects its whole content on focus, so typing replaces a
    // password that is already there.
    connect(_email, &QLineEdit::returnPressed, this, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &QLineEdit::textChanged, c, &LoginController::setPassword);
    // Nothing is written back to the field here. The button depends on the password through
    // canSubmit(), and the eye is visible only while there is one.
    connect(c, &LoginController::passwordChanged, this, [this] {
        refreshButton();
        refreshEye();
    });
    connect(_password, &PasswordLineEdit::submitted, this, &LoginPage::startLogin);
    connect(_password, &PasswordLineEdit::capsLockChanged, this, &LoginPage::refreshCaps);
    // The click does not change the field directly: the controller flips its flag, and
    // obscurePasswordChanged brings the new state to refreshEye().
    connect(_eye, &QAction::triggered, c, &LoginController::onTogglePassword);
    connect(c, &LoginController::obscurePasswordChanged, this, &LoginPage::refreshEye);
    connect(c, &LoginController::isLoadingChanged, this, &LoginPage::refreshButton);
    connect(c, &LoginController::noticeRequested, this, [](const QString& title, const QString& text, int) {
        InAppNotificationBanner::show(title, text, {});
    });
    connect(c, &LoginController::accountApplyInfoRequested, this, &LoginPage::showAccountApplyInfo);
    connect(_apply, &QPushButton::clicked, c, &LoginController::showAccountApplyInfo);

    // The signals report only changes, so the starting state has to be applied once by hand.
    retranslate();
    refreshButton();
    refreshEye();
    refreshCaps();
    setMinimumSize(320, 480);
}

LoginPage::~LoginPage() = default;

// May be called repeatedly; once the button is enabled, further calls return at once. It can run
// from inside eventFilter(), and Qt allows a filter to be removed while it is active.
void LoginPage::addClearButton() {
    if (_email->isClearButtonEnabled())
        return;
    _email->removeEventFilter(this);
    _email->setClearButtonEnabled(true);
    // The clear button goes through the controller.
    if (auto* clear = _email->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        // Cuts the action's own connections to the field, so a click reaches only the controller,
        // and the email it then holds returns through emailChanged. The action is found by Qt's
        // internal object name; if the lookup fails, the built-in clearing stays in place.
        clear->disconnect(_email);
        connect(clear, &QAction::triggered, _controller.get(), &LoginController::onUsernameClear);
    }
}

// The event is passed on after the button is made, so the first key or click still reaches the
// field.
bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    // Whatever could put text into the field: the button must exist before the text does, or it
    // would not fade in with the first character.
    if (watched == _email) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::DragEnter:
            addClearButton();
            break;
        default:
            break;
        }
    }
    return KorvaPage::eventFilter(watched, event);
}

double LoginPage::brandFractionFor(int windowWidth) {
    return windowWidth >= kWideFrom ? 0.5 : 0.4;
}

// Sets colours as well as texts: the inks and the style sheet hold fixed colour values, so they
// have to be written again to follow the palette.
void LoginPage::retranslate() {
    const KorvaColors& colors = KorvaColors::of();
    _brand->retranslate();
    _title->setText(AppTranslations::tr("login"));
    text::setInk(_title, colors.primary, true);
    _subtitle->setText(AppTranslations::tr("appName"));
    text::setInk(_subtitle, colors.textSecondary, true);
    _email->setPlaceholderText(AppTranslations::tr("username"));
    _password->setPlaceholderText(AppTranslations::tr("password"));
    _caps->setText(AppTranslations::tr("capsLockOn"));
    text::setInk(_caps, colors.warning, true);
    _loginButton->setText(AppTranslations::tr("login"));
    _apply->setText(AppTranslations::tr("accountApplyInfo"));
    text::setInk(_apply, colors.accent, true);
    // Fields in the page's palette; the bullet stays "•" under the style sheet too.
    const QString field =
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 0 12px; "
                       "background: %2; color: %3; lineedit-password-character: 8226; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(colors.border.name(), colors.surface.name(), colors.primary.name(), colors.accent.name());
    // The cast gives both list entries one type, which the braced list needs. The style sheet
    // names no placeholder colour, so that one is set through the palette.
    for (QLineEdit* edit : {_email, static_cast<QLineEdit*>(_password)}) {
        edit->setStyleSheet(field);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::PlaceholderText, colors.textSecondary);
        edit->setPalette(pal);
    }
    refreshEye();
    _selector->updateGeometry();
    _selector->update();
    // Drops the layout's cached sizes, so the next sizeHint() in relayout() measures the new
    // texts.
    if (auto* layout = _form->layout())
        layout->invalidate();
}

void LoginPage::startLogin() {
    spawn(_controller->login());
}

// Runs on email, password and loading changes, the signals that can alter canSubmit().
void LoginPage::refreshButton() {
    // Enabled exactly while it has its action.
    if (_controller->canSubmit())
        _loginButton->setOnTap([this] { startLogin(); });
    else
        _loginButton->setOnTap({});
}

// The icon shows the present state and the text names what a click will do: while the password is
// hidden, the eye is crossed and the text is "showPassword".
void LoginPage::refreshEye() {
    const bool hidden = _controller->obscurePassword();
    _password->setRevealed(!hidden);
    _eye->setVisible(!_controller->password().isEmpty());
    _eye->setIcon(
        pageGlyphIcon(hidden ? PageGlyph::eyeCrossed : PageGlyph::eye, KorvaColors::of().textSecondary));
    _eye->setText(AppTranslations::tr(hidden ? "showPassword" : "hidePassword"));
    _eye->setToolTip(_eye->text());
}

void LoginPage::refreshCaps() {
    _caps->setVisible(_password->isCapsLockOn());
}

void LoginPage::showAccountApplyInfo() {
    openAlertDialog(this, AppTranslations::tr("accountApplyInfo"), AppTranslations::tr("accountApplyDesc"),
                    {{AppTranslations::tr("confirm"), false, true}}, {});
}

void LoginPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LoginPage::relayout() {
    const int w = width();
    // The share is rounded to a whole percentage first, so a fraction such as 0.4 cannot lose a
    // unit to floating point. At 0.4 a width of 901 gives 40 * 901 / 100 = 360, and the side takes
    // the remaining 541, leaving no gap.
    const int brandWidth = int(std::lround(brandFractionFor(w) * 100)) * w / 100;
    _brand->setGeometry(0, 0, brandWidth, height());
    _side->setGeometry(brandWidth, 0, w - brandWidth, height());
    const int sideWidth = _side->width();
    // Keeps at least 24 pixels free on each side of the form, and never goes below zero in a very
    // narrow window.
    const int formWidth = std::min(kFormMaxWidth, std::max(0, sideWidth - 48));
    const int formHeight = _form->sizeHint().height();
    // Centred in both directions. A form of 400 in a height of 600 starts at 100; one taller than
    // the page starts at 0, so its top stays visible.
    _form->setGeometry((sideWidth - formWidth) / 2, std::max(0, (height() - formHeight) / 2), formWidth,
                       formHeight);
    const QSize hint = _selector->sizeHint();
    // Positioned from the right edge by its own hint, so a longer language name grows to the left
    // and the 16 pixel margin stays.
    _selector->setGeometry(sideWidth - 16 - hint.width(), 16, hint.width(), hint.height());
}

// New texts can change the form's height and the selector's width without any resize event, so the
// positions are computed again here.
void LoginPage::afterLanguageChange() {
    relayout();
}

} // namespace korva
