// The profile section: the user card, the links, the version line and the logout with its
// confirmation (cancel keeps the session, a double confirm starts one logout).
#include "views/pages/profile_page.h"

#include "config/app_links.h"
#include "kit/korva_avatar.h"
#include "page_fixture.h"
#include "views/main/desktop_rail.h"
#include "views/pages/page_parts.h"

#include <QImageReader>
#include <QLabel>
#include <QTest>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

TEST(ProfileTexts, DisplayNameVersionAndLinks) {
    struct Row {
        std::optional<QString> first, last;
        const char* expected;
    };
    // A missing part and an empty one count the same: the joining space goes with them, so neither
    // " Agent" nor "Ada " may come out.
    const Row rows[] = {
        {QStringLiteral("Ada"), QStringLiteral("Agent"), "Ada Agent"},
        {std::nullopt, QStringLiteral("Agent"), "Agent"},
        {QString(), QStringLiteral("Agent"), "Agent"},
        {QStringLiteral("Ada"), QString(), "Ada"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Row& row : rows) {
        UserInfoModel user;
        user.firstname = row.first;
        user.lastname = row.last;
        EXPECT_EQ(displayNameOf(user), QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(displayNameOf(std::nullopt), QString());
    // With no version the line is the bare name, without a trailing space.
    EXPECT_EQ(versionLineOf(QString()), QStringLiteral("Korva"));
    EXPECT_EQ(versionLineOf(QStringLiteral("2.0.2+2070")), QStringLiteral("Korva 2.0.2+2070"));
    EXPECT_EQ(PackageInfo::versionText(PackageInfo{QStringLiteral("2.0.2"), QStringLiteral("2070")}),
              QStringLiteral("2.0.2+2070"));
    EXPECT_EQ(PackageInfo::versionText(std::nullopt), QStringLiteral("—"));
    // The scheme is dropped in both modes, for http as well as https; the flag decides whether the
    // closing slash goes too.
    EXPECT_EQ(AppLinks::displayText(QStringLiteral("https://www.korva.app/privacy/"), true),
              QStringLiteral("www.korva.app/privacy"));
    EXPECT_EQ(AppLinks::displayText(QStringLiteral("https://www.korva.app/privacy/"), false),
              QStringLiteral("www.korva.app/privacy/"));
    EXPECT_EQ(AppLinks::displayText(QStringLiteral("http://admin.example.com/console"), false),
              QStringLiteral("admin.example.com/console"));
}

class ProfilePageTest : public PageFixture {};

TEST_F(ProfilePageTest, CardLinksAndVersion) {
    // With no first name the display name is the last name alone, so the markup reaches the label
    // and the avatar unchanged.
    signInAs(std::nullopt, QStringLiteral("<b>Agent</b>"));
    auto profile = startProfile();
    DesktopProfilePage page(profile);
    page.resize(900, 700);
    page.show();
    // Server texts are plain: the markup shows as typed.
    EXPECT_EQ(page.nameLabel()->text(), QStringLiteral("<b>Agent</b>"));
    EXPECT_EQ(page.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.emailLabel()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(page.avatar()->name(), QStringLiteral("<b>Agent</b>"));
    // "Korva" until the package information has been asked for.
    EXPECT_EQ(page.versionLabel()->text(), QStringLiteral("Korva"));
    // Lets the answer with the package information arrive; the line then has the "version+build"
    // form that versionText gives.
    settle();
    EXPECT_EQ(page.versionLabel()->text(), QStringLiteral("Korva ") + QStringLiteral(KORVA_VERSION) +
                                               QLatin1Char('+') + QStringLiteral(KORVA_BUILD_NUMBER));

    EXPECT_EQ(page.privacyRow()->value(), AppLinks::displayText(AppLinks::privacyPage(), true));
    EXPECT_FALSE(page.privacyRow()->value().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(page.webAdminRow()->value().startsWith(QStringLiteral("https")));
    EXPECT_EQ(page.helpRow()->value(), t("whatsappSupport"));
    QTest::mouseClick(page.helpRow(), Qt::LeftButton);
    QTest::mouseClick(page.privacyRow(), Qt::LeftButton);
    QTest::mouseClick(page.webAdminRow(), Qt::LeftButton);
    // The links may open after the click has returned, so the test waits. Asserting the count also
    // protects the indexed reads below.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3; }, 2s));
    EXPECT_EQ(opened.at(0), QUrl(AppLinks::supportChat()));
    EXPECT_EQ(opened.at(1), QUrl(AppLinks::privacyPage()));
    EXPECT_EQ(opened.at(2), QUrl(AppLinks::webConsole()));

    // No user: the avatar of an empty name and "Unknown User".
    StorageService::removeUserInfo();
    // The controller is replaced after the stored user is gone, so the second page is built on one
    // that started without a user. The first page keeps its own controller through the shared
    // pointer.
    DependencyRegistry::instance().remove<ProfileController>();
    auto empty = DependencyRegistry::instance().put<ProfileController>(std::make_shared<ProfileController>());
    DesktopProfilePage nobody(empty);
    EXPECT_EQ(nobody.nameLabel()->text(), t("unknown_user"));
    EXPECT_EQ(nobody.avatar()->name(), QString());
    // This page is not shown, so isVisible() would be false whatever the label's state;
    // isVisibleTo asks whether it would appear together with the page.
    EXPECT_FALSE(nobody.emailLabel()->isVisibleTo(&nobody));
}

// The profile's Help row and the rail's support button open one and the same support chat.
TEST_F(ProfilePageTest, HelpRowAndRailSupportButtonOpenTheOneSupportLink) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    auto profile = startProfile();
    QWidget window;
    window.resize(1000, 700);
    // Rail and page belong to the window, which deletes them when it leaves the scope.
    auto* rail = new DesktopRail(nullptr, &window);
    rail->setGeometry(0, 0, DesktopRail::kWidth, 700);
    auto* page = new DesktopProfilePage(profile, &window);
    page->setGeometry(DesktopRail::kWidth, 0, 900, 700);
    window.show();
    QTest::mouseClick(page->helpRow(), Qt::LeftButton);
    QTest::mouseClick(rail->supportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, 2s));
    // Both entries must be the same address, whichever of the two widgets was clicked.
    EXPECT_EQ(opened.at(0), QUrl(AppLinks::supportChat()));
    EXPECT_EQ(opened.at(1), QUrl(AppLinks::supportChat()));
}

// Cancel keeps the session; confirming twice, or again while it runs, starts one logout.
TEST_F(ProfilePageTest, LogoutConfirmation) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    auto profile = startProfile();
    DesktopProfilePage page(profile);
    page.resize(900, 700);
    page.show();

    QTest::mouseClick(page.logoutButton(), Qt::LeftButton);
    // No settle is needed: the click returns with the dialog already up, so opening it does not
    // block the test.
    QMessageBox* box = visibleDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), t("logout"));
    EXPECT_EQ(box->informativeText(), t("confirm_logout"));
    // Escape closes an ordinary message box that has an escape button. Here the same box must
    // still be up after the events have run, so that the session's fate is decided by a button.
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    ASSERT_EQ(visibleDialog(), box) << "closed only by its actions";
    dialogButton(box, t("cancel"))->click();
    settle();
    EXPECT_EQ(visibleDialog(), nullptr);
    // Cancelling leaves no trace: no request to the server, no running logout and the login token
    // still stored.
    EXPECT_EQ(api->logoutCalls.count(), 0);
    EXPECT_FALSE(profile->isLoggingOut());
    EXPECT_TRUE(StorageService::hasLoginToken());

    QTest::mouseClick(page.logoutButton(), Qt::LeftButton);
    box = visibleDialog();
    ASSERT_NE(box, nullptr);
    QAbstractButton* confirm = dialogButton(box, t("logout"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // No events are run between the two clicks, so the second one reaches the same button before
    // the dialog is cleared away.
    confirm->click(); // a double confirm
    settle();
    // The fake server holds its answer until it is resolved below, which keeps the logout running
    // for the checks in between.
    EXPECT_EQ(api->logoutCalls.count(), 1);
    EXPECT_TRUE(profile->isLoggingOut());
    // Another confirmation while it runs changes nothing.
    QTest::mouseClick(page.logoutButton(), Qt::LeftButton);
    // Whether a dialog opens during a logout is left open here; if one does, confirming it must
    // not send a second request.
    if (QMessageBox* again = visibleDialog())
        dialogButton(again, t("logout"))->click();
    settle();
    EXPECT_EQ(api->logoutCalls.count(), 1);
    // The answer lets the logout go on to the login route. Those steps run through the event loop,
    // so the route is waited for before the token is checked.
    api->logoutCalls.last()->resolve({});
    ASSERT_TRUE(waitUntil([&] { return router->current().name == AppRouter::kLogin; }, 3s));
    EXPECT_FALSE(StorageService::hasLoginToken());
}

TEST_F(ProfilePageTest, Pictures) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    auto profile = startProfile();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // The palette is chosen before the page is built, and a new page is made for each
        // brightness.
        usePalette(b);
        DesktopProfilePage page(profile);
        page.resize(900, 640);
        page.show();
        settle();
        const QString path = savePicture(&page, QStringLiteral("profile-page"));
        // The check reads the written file back, so it covers the saved picture too. ARGB32 makes
        // its pixels comparable with rgba().
        const QImage image = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
        const KorvaColors& c = KorvaColors::of();
        EXPECT_EQ(image.pixel(3, 3), c.background.rgba());
        // The logout button's label is in the danger colour.
        QWidget* logout = page.logoutButton();
        // The button's rectangle in page coordinates keeps other text in the danger colour out of
        // the count.
        const QRect box(logout->mapTo(&page, QPoint()), logout->size());
        // Smoothed letter edges blend with the ground, so near matches are counted over the whole
        // label instead of testing one pixel.
        EXPECT_GT(countColor(image, c.danger.rgba(), box, 30), 20);
        // The avatar is painted in its name's colour.
        QWidget* avatar = page.avatar();
        // Halfway across and four pixels below the top edge: an avatar 64 wide is sampled at (32,
        // 4).
        const QPoint middle = avatar->mapTo(&page, QPoint(avatar->width() / 2, 4));
        // The colour comes from the full display name, so an avatar given just "Ada" could fail
        // here.
        EXPECT_TRUE(near(image.pixel(middle), KorvaAvatar::colorFor(QStringLiteral("Ada Agent")).rgba(), 40));
    }
}

} // namespace
} // namespace korva
