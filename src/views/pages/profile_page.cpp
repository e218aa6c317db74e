/*
 * Builds the profile page as one centred column and keeps its texts current from three sources.
 * retranslate writes the translated texts and the ink colours, refreshUser the signed-in user's
 * name and email, and loadVersion a version text that arrives one event-loop turn after
 * construction. The constructor creates the widgets mostly blank, subscribes to the controller's
 * user changes and then runs those three. Taps on the link rows go out through LinkOpener, and the
 * logout button leads to a shared confirmation dialog.
 */
#include "views/pages/profile_page.h"

#include "config/app_links.h"
#include "controllers/profile_controller.h"
#include "kit/korva_avatar.h"
#include "kit/korva_text.h"
#include "kit/link_opener.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "views/pages/page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

QString displayNameOf(const std::optional<UserInfoModel>& user) {
    if (!user)
        return {};
    // Collecting the parts before joining leaves no stray space: "Ada" with an empty last name
    // gives "Ada", and both missing give an empty string, which refreshUser replaces with a
    // translated fallback.
    QStringList parts;
    if (user->firstname && !user->firstname->isEmpty())
        parts.append(*user->firstname);
    if (user->lastname && !user->lastname->isEmpty())
        parts.append(*user->lastname);
    return parts.join(QLatin1Char(' '));
}

QString versionLineOf(const QString& versionText) {
    return versionText.isEmpty() ? QStringLiteral("Korva") : QStringLiteral("Korva ") + versionText;
}

DesktopProfilePage::DesktopProfilePage(std::shared_ptr<ProfileController> controller, QWidget* parent)
    : KorvaPage(parent)
    , _controller(std::move(controller)) {
    setObjectName(QStringLiteral("desktop_profile_page"));
    // The column's own spacing is 0, so the gaps of 28, 28 and 16 between the blocks are added one
    // by one below.
    QVBoxLayout* column = scrollingColumn(this, 480, 32, 0);
    QWidget* columnWidget = column->parentWidget();

    auto* card = new QWidget(columnWidget);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(16);
    _avatar = new KorvaAvatar(QString(), 56, 22, card);
    cardRow->addWidget(_avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    _name = new QLabel(card);
    _name->setTextFormat(Qt::PlainText);
    _name->setFont(text::font(18, 600));
    _email = new QLabel(card);
    _email->setTextFormat(Qt::PlainText);
    _email->setFont(text::font(13, 400));
    // Ignored drops the text's width from the layout, so a long name or email cannot force the
    // card wider than the column. The labels take whatever the avatar leaves.
    for (QLabel* label : {_name, _email})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(_name);
    names->addWidget(_email);
    cardRow->addLayout(names, 1);
    column->addWidget(card);
    column->addSpacing(28);

    auto* group = new PageGroup(QString(), columnWidget);
    _group = group;
    _webAdmin =
        new PageRow(QString(), AppLinks::displayText(AppLinks::webConsole(), false), PageGlyph::openOutside,
                    [] { spawn(LinkOpener::openOrToast(AppLinks::webConsole())); });
    _privacy =
        new PageRow(QString(), AppLinks::displayText(AppLinks::privacyPage(), true), PageGlyph::openOutside,
                    [] { spawn(LinkOpener::openOrToast(AppLinks::privacyPage())); });
    _help = new PageRow(QString(), QString(), PageGlyph::openOutside,
                        [] { spawn(LinkOpener::openOrToast(AppLinks::supportChat())); });
    for (PageRow* row : {_webAdmin, _privacy, _help})
        group->addRow(row);
    column->addWidget(group);
    column->addSpacing(28);

    _version = new QLabel(columnWidget);
    _version->setTextFormat(Qt::PlainText);
    _version->setAlignment(Qt::AlignHCenter);
    _version->setFont(text::font(12, 400));
    column->addWidget(_version);
    column->addSpacing(16);
    _logout = new DangerGhostButton(
        QString(), [this] { confirmLogout(); }, columnWidget);
    _logout->setObjectName(QStringLiteral("desktop_profile_logout"));
    column->addWidget(_logout);
    column->addStretch(1);

    // Without a controller there is nothing to follow, and refreshUser then shows the fallback
    // name and no email.
    if (_controller)
        connect(_controller.get(), &ProfileController::userInfoChanged, this,
                &DesktopProfilePage::refreshUser);
    // Has to come after all widgets exist, because it writes to each label and row.
    retranslate();
    refreshUser();
    loadVersion();
}

DesktopProfilePage::~DesktopProfilePage() = default;

void DesktopProfilePage::loadVersion() {
    // Asked once per mounting, after it is shown; dropped when the page has gone.
    QTimer::singleShot(0, this, [this] {
        // Kept in the field as well as shown, since retranslate writes the label again from it.
        // Until this runs the label reads just "Korva".
        _versionText = PackageInfo::versionText(PackageInfo::current());
        _version->setText(versionLineOf(_versionText));
    });
}

void DesktopProfilePage::refreshUser() {
    const std::optional<UserInfoModel> user =
        _controller ? _controller->userInfo() : std::optional<UserInfoModel>{};
    const QString name = displayNameOf(user);
    // The avatar gets the real name, possibly empty, and not the translated fallback that the
    // label shows.
    _avatar->setName(name);
    _name->setText(name.isEmpty() ? AppTranslations::tr("unknown_user") : name);
    _email->setText(user && user->email ? *user->email : QString());
    // Tests the text just set, so a missing and an empty email both hide the line.
    _email->setVisible(!_email->text().isEmpty());
}

void DesktopProfilePage::retranslate() {
    const KorvaColors& c = KorvaColors::of();
    text::setInk(_name, c.primary);
    text::setInk(_email, c.textSecondary);
    text::setInk(_version, c.textSecondary);
    // The cast holds because the constructor assigns nothing but a PageGroup to _group.
    static_cast<PageGroup*>(_group)->setCaption(AppTranslations::tr("desktopAccountActionsSection"));
    _webAdmin->setTitle(AppTranslations::tr("desktopWebAdmin"));
    _privacy->setTitle(AppTranslations::tr("desktopPrivacyShort"));
    _help->setTitle(AppTranslations::tr("desktopHelpLink"));
    _help->setValue(AppTranslations::tr("whatsappSupport"));
    _logout->setText(AppTranslations::tr("logout"));
    _version->setText(versionLineOf(_versionText));
    refreshUser();
}

void DesktopProfilePage::confirmLogout() {
    // The guarded pointer turns null when the dialog is deleted, so a further click while one
    // exists opens no second one.
    if (_dialog)
        return;
    _dialog = openLogoutConfirmation(this, _controller);
}

} // namespace korva
