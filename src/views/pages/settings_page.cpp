/*
 * Shows the settings in two stacked views under one header, a home view of grouped rows and a
 * translation view, with sheets and dialogs opened on top. build creates all widgets with blank
 * texts, retranslate fills in words and colours, and small refresh methods copy the controller's
 * values into the rows whenever it signals a change. User choices travel the other way: they are
 * sent to the controller or the interface language as coroutines, and controller changes return by
 * signal. A null controller is accepted, and the rows then show fallbacks. One sheet pointer and
 * one dialog pointer are shared by everything the page opens.
 */
#include "views/pages/settings_page.h"

#include "config/app_links.h"
#include "controllers/profile_controller.h"
#include "kit/korva_brand_mark.h"
#include "kit/korva_buttons.h"
#include "kit/korva_switch.h"
#include "kit/korva_text.h"
#include "kit/link_opener.h"
#include "l10n/app_translations.h"
#include "l10n/constants/supported_languages.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "views/pages/interface_language.h"
#include "views/pages/page_parts.h"
#include "views/pages/profile_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

namespace {

// Wrapping is the default for notes. The title, the sample line and its chip pass false to stay on
// one line.
QLabel* plainLabel(QWidget* parent, double size, int weight, bool wrap = true) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(text::font(size, weight));
    label->setWordWrap(wrap);
    return label;
}

// Parameters by value: a coroutine keeps no reference across its waits.
QCoro::Task<void> applyThenClose(QString tag, QPointer<ActionSheet> sheet) {
    // The sheet stays open until the language has been applied. The user may cancel it meanwhile,
    // hence the guarded pointer and the check after the wait.
    co_await InterfaceLanguage::apply(tag);
    if (sheet)
        sheet->close();
}

// Holding the controller as a shared_ptr parameter keeps it alive until the save has finished,
// even if the page goes away. With a null controller nothing is saved and the sheet just closes.
QCoro::Task<void> saveThenClose(std::shared_ptr<ProfileController> controller, QString code,
                                QPointer<ActionSheet> sheet) {
    if (controller)
        co_await controller->saveTranslateTarget(code);
    if (sheet)
        sheet->close();
}

// The rectangle of a widget in its window's coordinates.
QRect windowRectOf(QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

// The callbacks are stored for later taps. The two web link rows go through _openLink, which is
// read at the moment of the tap, not copied into the rows.
DesktopSettingsPage::DesktopSettingsPage(std::shared_ptr<ProfileController> controller, CloseCallback close,
                                         OpenProjectPicker openProjectPicker, QWidget* parent)
    : KorvaPage(parent)
    , _controller(std::move(controller))
    , _close(std::move(close))
    , _openProjectPicker(std::move(openProjectPicker))
    , _openLink([](const QString& link) { spawn(LinkOpener::openOrToast(link)); }) {
    setObjectName(QStringLiteral("desktop_settings_page"));
    build();
    if (_controller) {
        ProfileController* c = _controller.get();
        connect(c, &ProfileController::userInfoChanged, this, &DesktopSettingsPage::refreshAccount);
        connect(c, &ProfileController::selectedProjectChanged, this, &DesktopSettingsPage::refreshProject);
        connect(c, &ProfileController::translateTargetChanged, this, &DesktopSettingsPage::refreshTarget);
        // After construction the switch takes its value from here, as retranslate does not touch
        // it. The handler may use _controller unchecked because the connection is made just when
        // there is one.
        connect(c, &ProfileController::autoTranslateChanged, this,
                [this] { _autoSwitch->setValue(_controller->autoTranslate()); });
    }
    // Relies on build having created every widget. The version row stays blank at this point, as
    // the version text is read on a later turn of the event loop.
    retranslate();
    // Asked once per page; dropped when the page has gone.
    QTimer::singleShot(0, this, [this] {
        _versionText = PackageInfo::versionText(PackageInfo::current());
        refreshVersion();
    });
}

DesktopSettingsPage::~DesktopSettingsPage() = default;

// Lays out the header and both views, leaving captions and titles empty for retranslate. Handlers
// capture `this` and look up texts and links when tapped, so they follow a language change.
void DesktopSettingsPage::build() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* back = new QPushButton(header);
    back->setObjectName(QStringLiteral("settings_back_icon"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(36, 36);
    connect(back, &QPushButton::clicked, this, [this] { showTranslateView(false); });
    _backIcon = back;
    headerRow->addWidget(back);
    _title = plainLabel(header, 20, 700, false);
    headerRow->addWidget(_title, 1);
    auto* backToChats = new QPushButton(header);
    backToChats->setObjectName(QStringLiteral("settings_back_to_chats"));
    backToChats->setFlat(true);
    backToChats->setCursor(Qt::PointingHandCursor);
    connect(backToChats, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page made without a close callback ignores
        // the click.
        if (_close)
            _close();
    });
    _backToChats = backToChats;
    headerRow->addWidget(backToChats);
    page->addWidget(header);

    _views = new QStackedWidget(this);
    page->addWidget(_views, 1);

    // Home view.
    auto* home = new QWidget(_views);
    // Column of at most 720, with 20 between the groups. The translation view uses the same
    // numbers, so content does not shift when switching.
    QVBoxLayout* homeColumn = scrollingColumn(home, 720, 16, 20);
    _accountGroup = new PageGroup(QString(), home);
    _accountName = new PageRow(QString(), QString());
    _versionRow = new PageRow(QString(), QString());
    _accountGroup->addRow(_accountName);
    _accountGroup->addRow(_versionRow);
    homeColumn->addWidget(_accountGroup);

    _projectGroup = new PageGroup(QString(), home);
    _projectRow = new PageRow(QString(), QString(), PageGlyph::chevronRight, [this] { openProjectPicker(); });
    _projectRow->setObjectName(QStringLiteral("settings_current_project_row"));
    _projectGroup->addRow(_projectRow);
    homeColumn->addWidget(_projectGroup);

    _languageGroup = new PageGroup(QString(), home);
    _languageRow =
        new PageRow(QString(), QString(), PageGlyph::chevronRight, [this] { showLanguageSheet(); });
    _languageGroup->addRow(_languageRow);
    homeColumn->addWidget(_languageGroup);

    _translateGroup = new PageGroup(QString(), home);
    _translateRow =
        new PageRow(QString(), QString(), PageGlyph::chevronRight, [this] { showTranslateView(true); });
    _translateGroup->addRow(_translateRow);
    homeColumn->addWidget(_translateGroup);

    _actionsGroup = new PageGroup(QString(), home);
    _webAdmin = new PageRow(QString(), AppLinks::displayText(AppLinks::webConsole(), false),
                            PageGlyph::chevronRight, [this] { _openLink(AppLinks::webConsole()); });
    // Unlike its neighbours this row opens a notice, not a link. Its title is translated at the
    // tap, so it matches the current language.
    _help = new PageRow(QString(), QString(), PageGlyph::chevronRight,
                        [this] { showInfoLinkDialog(AppTranslations::tr("desktopHelpLink")); });
    _privacy = new PageRow(QString(), AppLinks::displayText(AppLinks::privacyPage(), true),
                           PageGlyph::chevronRight, [this] { _openLink(AppLinks::privacyPage()); });
    _about = new PageRow(QString(), std::nullopt, PageGlyph::chevronRight, [this] { showAboutDialog(); });
    // The one row marked destructive, and without a trailing glyph.
    _logoutRow = new PageRow(
        QString(), std::nullopt, std::nullopt, [this] { confirmLogout(); }, true);
    for (PageRow* row : {_webAdmin, _help, _privacy, _about, _logoutRow})
        _actionsGroup->addRow(row);
    homeColumn->addWidget(_actionsGroup);
    homeColumn->addStretch(1);
    _views->addWidget(home);

    // Translation view.
    auto* translate = new QWidget(_views);
    QVBoxLayout* column = scrollingColumn(translate, 720, 16, 20);
    auto* targetBlock = new QWidget(translate);
    auto* targetLayout = new QVBoxLayout(targetBlock);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->setSpacing(8);
    _targetCaption = plainLabel(targetBlock, 12, 500);
    targetLayout->addWidget(_targetCaption);
    auto* targetGroup = new PageGroup(QString(), targetBlock);
    // The row has no value: the chosen language's name is its title, and the caption above it says
    // what the setting is.
    _targetRow =
        new PageRow(QString(), std::nullopt, PageGlyph::chevronRight, [this] { showTargetLanguageSheet(); });
    _targetRow->setObjectName(QStringLiteral("settings_target_language_row"));
    targetGroup->addRow(_targetRow);
    targetLayout->addWidget(targetGroup);
    column->addWidget(targetBlock);

    auto* autoGroup = new PageGroup(QString(), translate);
    _autoRow = new PageRow(QString(), std::nullopt);
    // Starts from the controller's value, or off without one. A flip is passed to the controller,
    // whose change signal then sets the switch again.
    _autoSwitch = new KorvaSwitch(_controller && _controller->autoTranslate(), [this](bool on) {
        if (_controller)
            spawn(_controller->toggleAutoTranslate(on));
    });
    _autoRow->setTrailing(_autoSwitch);
    autoGroup->addRow(_autoRow);
    column->addWidget(autoGroup);

    _previewNote = plainLabel(translate, 13, 400);
    column->addWidget(_previewNote);

    auto* info = new QWidget(translate);
    info->setObjectName(QStringLiteral("settings_info_block"));
    // Filling alone would use the inherited background. retranslate sets this widget's Window
    // colour, and the two together make the tinted block; the chip below works the same way.
    info->setAutoFillBackground(true);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 12, 16, 12);
    infoLayout->setSpacing(6);
    _infoSource = plainLabel(info, 13, 400);
    infoLayout->addWidget(_infoSource);
    auto* targetLine = new QHBoxLayout;
    targetLine->setSpacing(4);
    _infoTarget = plainLabel(info, 13, 400, false);
    targetLine->addWidget(_infoTarget);
    _chip = plainLabel(info, 12, 600, false);
    // A fixed sample placeholder, shown literally with its braces. It is not translated, so
    // retranslate updates its colours but not its text.
    _chip->setText(QStringLiteral("{{customer_name}}"));
    _chip->setContentsMargins(6, 2, 6, 2);
    _chip->setAutoFillBackground(true);
    targetLine->addWidget(_chip);
    targetLine->addStretch(1);
    infoLayout->addLayout(targetLine);
    column->addWidget(info);

    _backToSettings = new KorvaGhostButton(
        QString(), [this] { showTranslateView(false); }, 44);
    column->addWidget(_backToSettings);
    column->addStretch(1);
    _views->addWidget(translate);
    // Must follow the adding of both views and the creation of the header, since it sets the stack
    // index, the title and the visibility of the header buttons.
    showTranslateView(false);
}

// Index 0 is the home view and 1 the translation view, in the order build adds them. The header
// shows one of its two buttons at a time: the back icon inside the translation view, the way back
// to the chats on the home view.
void DesktopSettingsPage::showTranslateView(bool on) {
    _translateView = on;
    _views->setCurrentIndex(on ? 1 : 0);
    _backIcon->setVisible(on);
    _backToChats->setVisible(!on);
    _title->setText(on ? AppTranslations::tr("desktopTranslateSettings") : AppTranslations::tr("settings"));
}

// Tells apart two kinds of nothing: a dash when there is no controller, and a translated "none
// selected" text when the project, its id object or its name is missing or empty.
QString DesktopSettingsPage::currentProjectName() const {
    if (!_controller)
        return QStringLiteral("—");
    const auto& project = _controller->selectedProject();
    if (project && project->idProject && project->idProject->name && !project->idProject->name->isEmpty())
        return *project->idProject->name;
    return AppTranslations::tr("no_project_selected");
}

// An empty code means no target chosen yet, so the row shows the prompt to select a language.
QString DesktopSettingsPage::targetTitleFor(const QString& code) {
    if (code.isEmpty())
        return AppTranslations::tr("selectLanguage");
    return SupportedLanguages::getNativeNameByCode(code);
}

void DesktopSettingsPage::retranslate() {
    const KorvaColors& c = KorvaColors::of();
    // Passes the current flag back in, which rewrites the header title in the new language without
    // leaving the open view.
    showTranslateView(_translateView);
    text::setInk(_title, c.primary, true);
    static_cast<QPushButton*>(_backIcon)->setIcon(pageGlyphIcon(PageGlyph::chevronLeft, c.primary));
    static_cast<QPushButton*>(_backIcon)->setAccessibleName(AppTranslations::tr("desktopBackToSettings"));
    static_cast<QPushButton*>(_backToChats)->setText(AppTranslations::tr("desktopSettingsBack"));
    text::setInk(_backToChats, c.accent, true);
    _accountGroup->setCaption(AppTranslations::tr("desktopAccountSection"));
    _versionRow->setTitle(AppTranslations::tr("desktopVersionLabel"));
    _projectGroup->setCaption(AppTranslations::tr("desktopProjectSection"));
    _projectRow->setTitle(AppTranslations::tr("desktopCurrentProject"));
    _languageGroup->setCaption(AppTranslations::tr("desktopUiLanguageSection"));
    _languageRow->setTitle(AppTranslations::tr("language"));
    _languageRow->setValue(InterfaceLanguage::nativeName(InterfaceLanguage::currentTag()));
    _translateGroup->setCaption(AppTranslations::tr("translate"));
    _translateRow->setTitle(AppTranslations::tr("desktopTranslateSettings"));
    _translateRow->setValue(AppTranslations::tr("desktopTranslateSettingsHint"));
    _actionsGroup->setCaption(AppTranslations::tr("desktopAccountActionsSection"));
    _webAdmin->setTitle(AppTranslations::tr("desktopWebAdmin"));
    _help->setTitle(AppTranslations::tr("desktopHelpLink"));
    _help->setValue(AppTranslations::tr("desktopInfoLink"));
    _privacy->setTitle(AppTranslations::tr("desktopPrivacyShort"));
    _about->setTitle(AppTranslations::tr("desktopAboutShort"));
    _logoutRow->setTitle(AppTranslations::tr("logout"));
    _targetCaption->setText(AppTranslations::tr("translateTargetLang"));
    text::setInk(_targetCaption, c.textSecondary, true);
    _autoRow->setTitle(AppTranslations::tr("desktopAutoTranslate"));
    _previewNote->setText(AppTranslations::tr("desktopTranslatePreviewNote"));
    text::setInk(_previewNote, c.textSecondary, true);
    _infoSource->setText(AppTranslations::tr("desktopTranslatePreviewSource"));
    _infoTarget->setText(AppTranslations::tr("desktopTranslatePreviewTargetPrefix"));
    for (QLabel* label : {_infoSource, _infoTarget})
        text::setInk(label, c.primary, true);
    // The info block has no field of its own and is reached as the parent of _infoSource. Moving
    // that label into another widget would tint the wrong one.
    QWidget* info = _infoSource->parentWidget();
    QPalette infoPal = info->palette();
    infoPal.setColor(QPalette::Window, c.muted);
    info->setPalette(infoPal);
    // Edits a copy of the current palette and sets it back, so the colour roles not named here
    // stay as they were.
    QPalette chipPal = _chip->palette();
    chipPal.setColor(QPalette::Window, c.accentSoft);
    chipPal.setColor(QPalette::WindowText, c.highlight);
    _chip->setPalette(chipPal);
    _backToSettings->setText(AppTranslations::tr("desktopBackToSettings"));
    // These rows mix controller data with translated fallbacks such as the unknown user, so they
    // have to be written again after a language change too.
    refreshAccount();
    refreshProject();
    refreshTarget();
    refreshVersion();
}

void DesktopSettingsPage::refreshAccount() {
    const std::optional<UserInfoModel> user =
        _controller ? _controller->userInfo() : std::optional<UserInfoModel>{};
    const QString name = displayNameOf(user);
    _accountName->setTitle(name.isEmpty() ? AppTranslations::tr("unknown_user") : name);
    // A missing email clears the value, while the row itself stays visible.
    _accountName->setValue(user && user->email ? *user->email : QString());
}

void DesktopSettingsPage::refreshProject() {
    _projectRow->setValue(currentProjectName());
}

// Updates the row and, if the target sheet is open, moves its check mark, so a change arriving
// while the user is choosing shows in both places.
void DesktopSettingsPage::refreshTarget() {
    _targetRow->setTitle(targetTitleFor(_controller ? _controller->translateTarget() : QString()));
    // _sheet may instead hold the interface language sheet, whose rows follow another list, so the
    // object name decides. The literal must match the one set in showTargetLanguageSheet.
    if (_sheet && _sheet->objectName() == QLatin1String("target_language_sheet")) {
        const QList<LanguageInfo>& all = SupportedLanguages::all();
        // Position in SupportedLanguages::all(), which is also the order of the sheet's rows: a
        // target equal to the third entry gives 2. It stays -1 when no code matches or there is no
        // controller.
        int index = -1;
        for (int i = 0; i < all.size(); ++i)
            if (_controller && all.at(i).code == _controller->translateTarget())
                index = i;
        _sheet->setChecked(index);
    }
}

void DesktopSettingsPage::refreshVersion() {
    _versionRow->setValue(_versionText);
}

// Hands the picker the row's rectangle in window coordinates. A hidden row, for example while the
// translation view is in front, has no place on screen to offer, so nothing opens then.
void DesktopSettingsPage::openProjectPicker() {
    if (!_projectRow->isVisible() || !_openProjectPicker)
        return;
    _openProjectPicker(windowRectOf(_projectRow));
}

void DesktopSettingsPage::showLanguageSheet() {
    const QString current = InterfaceLanguage::currentTag();
    QList<SheetAction> actions;
    for (const QString& tag : InterfaceLanguage::tags()) {
        // _sheet is read through `this` at the tap, when it already points to the sheet opened
        // below. Capturing its value here would store whatever it held before. The tag is copied,
        // as the loop variable does not last.
        actions.append({InterfaceLanguage::nativeName(tag), tag == current,
                        [this, tag] { spawn(applyThenClose(tag, _sheet)); }});
    }
    _sheet = ActionSheet::open(this, AppTranslations::tr("selectLanguage"), actions,
                               AppTranslations::tr("cancel"));
    _sheet->setObjectName(QStringLiteral("ui_language_sheet"));
}

void DesktopSettingsPage::showTargetLanguageSheet() {
    // Without a controller the comparison is made against an empty code.
    const QString current = _controller ? _controller->translateTarget() : QString();
    QList<SheetAction> actions;
    for (const LanguageInfo& language : SupportedLanguages::all()) {
        const QString code = language.code;
        // The coroutine receives its own copies of the controller pointer, the code and the sheet
        // pointer, so it does not depend on the page while it waits.
        actions.append({language.nativeName, code == current,
                        [this, code] { spawn(saveThenClose(_controller, code, _sheet)); }});
    }
    _sheet = ActionSheet::open(this, AppTranslations::tr("translateTargetLang"), actions,
                               AppTranslations::tr("cancel"));
    // refreshTarget recognises the sheet by this name. With another name the check mark would no
    // longer follow the controller.
    _sheet->setObjectName(QStringLiteral("target_language_sheet"));
}

void DesktopSettingsPage::showInfoLinkDialog(const QString& title) {
    // Opens nothing.
    _dialog = openAlertDialog(this, title, AppTranslations::tr("desktopInfoLinkDialog"),
                              {{AppTranslations::tr("confirm"), false, true}}, {});
}

// Uses the version text as it stands at the tap, so before it has loaded the dialog reads just
// "Korva".
void DesktopSettingsPage::showAboutDialog() {
    _dialog = openAlertDialog(this, AppTranslations::tr("desktopAboutShort"), versionLineOf(_versionText),
                              {{AppTranslations::tr("confirm"), false, true}}, {});
    // A temporary 48-sized mark is rendered into a pixmap and destroyed at the end of the
    // statement. The dialog keeps the picture, not the widget.
    _dialog->setIconPixmap(KorvaBrandMark(48).grab());
}

void DesktopSettingsPage::confirmLogout() {
    // _dialog also holds the about and link notices, so visibility is checked too: a notice
    // already closed but not yet deleted does not block the logout, while one still showing does.
    if (_dialog && _dialog->isVisible())
        return;
    _dialog = openLogoutConfirmation(this, _controller);
}

} // namespace korva
