// The settings overlay: its two views, the rows and what they open, the language and target
// sheets, the switch, and the logout confirmation.
#include "views/pages/settings_page.h"

#include "app/app_language_switch.h"
#include "app/main_window_parts_registration.h"
#include "config/app_links.h"
#include "kit/korva_buttons.h"
#include "kit/korva_switch.h"
#include "page_fixture.h"
#include "views/main/main_window_parts.h"
#include "views/pages/interface_language.h"
#include "views/pages/page_parts.h"
#include "views/pages/profile_page.h"

#include <QImageReader>
#include <QLabel>
#include <QTest>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Drives the settings overlay and the profile page with mouse and keyboard, and checks texts,
// stored values, opened links, routes and pixels. Tests that use open() first sign in and start a
// profile, then get a fresh page whose callbacks count the closes and collect the anchor
// rectangles in the fixture. A dialog or sheet is fetched after the click that opens it, and
// effects that come later are read after settle() or waitUntil(). The interface language is static
// state shared by all tests, so the fixture installs its applier before each one and restores
// English after it.
class SettingsPageTest : public PageFixture {
protected:
    // The applier is static, so it is set for each test and cleared in TearDown(). LanguageSheet
    // relies on it to turn a picked row into a real change of the texts.
    void SetUp() override {
        PageFixture::SetUp();
        InterfaceLanguage::setApplier([](QString tag) { return AppLanguageSwitch::apply(std::move(tag)); });
    }
    // The order matters. The page goes first, so it does not follow the language change; then the
    // language is applied to the end, while the base fixture is still up. LanguageSheet finishes
    // in es_ES, and without this step a later test that expects "English" would fail.
    void TearDown() override {
        page.reset();
        runTask(AppLanguageSwitch::apply(QStringLiteral("en_US")));
        InterfaceLanguage::setApplier({});
        PageFixture::TearDown();
    }
    // Can be called again in the same test, as Pictures does: the new page replaces the old one.
    // The counters are not reset, so closes and anchors add up over all pages of a test.
    void open(std::shared_ptr<ProfileController> profile) {
        page = std::make_unique<DesktopSettingsPage>(
            std::move(profile), [this] { ++closes; }, [this](QRect r) { anchors.append(r); });
        page->resize(1000, 760);
        page->show();
        settle();
    }
    std::unique_ptr<DesktopSettingsPage> page;
    int closes = 0;
    QList<QRect> anchors;
};

TEST_F(SettingsPageTest, TargetTitles) {
    // No code at all gives the prompt to choose, a known code gives the language's own name, and a
    // code outside the list gives "Unknown". TranslationSettings stores "xx" to reach that last
    // case through the page.
    EXPECT_EQ(DesktopSettingsPage::targetTitleFor(QString()), t("selectLanguage"));
    EXPECT_EQ(DesktopSettingsPage::targetTitleFor(QStringLiteral("ar")), QStringLiteral("العربية"));
    EXPECT_EQ(DesktopSettingsPage::targetTitleFor(QStringLiteral("zh-TW")), QStringLiteral("繁體中文"));
    EXPECT_EQ(DesktopSettingsPage::targetTitleFor(QStringLiteral("xx")), QStringLiteral("Unknown"));
}

// The home view's rows, and the switch to the translation view and back.
TEST_F(SettingsPageTest, ViewsAndRows) {
    // With no second name the title must be "Ada" alone. With "Agent" as the second name, the
    // profile page in MountedByTheMainWindow shows "Ada Agent".
    signInAs(QStringLiteral("Ada"), std::nullopt);
    open(startProfile());
    EXPECT_FALSE(page->isTranslateView());
    EXPECT_EQ(page->titleLabel()->text(), t("settings"));
    EXPECT_FALSE(page->backIcon()->isVisible());
    EXPECT_TRUE(page->backToChatsButton()->isVisible());
    EXPECT_EQ(page->accountNameRow()->title(), QStringLiteral("Ada"));
    EXPECT_EQ(page->accountNameRow()->value(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(page->versionRow()->value(), PackageInfo::versionText(PackageInfo::current()));
    EXPECT_EQ(page->projectRow()->value(), QStringLiteral("Project a0"));
    EXPECT_EQ(page->languageRow()->value(), QStringLiteral("English"));
    EXPECT_EQ(page->languageRow()->title(), t("language"));
    // The section captions, none shown as its key.
    QStringList captions;
    // findChildren() returns hidden widgets too, so a caption counts even when its group is not on
    // screen. Groups without a caption are passed over, and further captions beside the expected
    // ones do no harm.
    for (PageGroup* group : page->findChildren<PageGroup*>())
        if (!group->caption().isEmpty())
            captions.append(group->caption());
    const QStringList expected{t("desktopAccountSection"), t("desktopProjectSection"),
                               t("desktopUiLanguageSection"), t("translate"),
                               t("desktopAccountActionsSection")};
    for (const QString& caption : expected)
        EXPECT_TRUE(captions.contains(caption)) << caption.toStdString();
    // The loop compares t() with t(), which would also agree if a missing text came back as its
    // key. This literal makes sure that a real text is found.
    EXPECT_EQ(t("desktopUiLanguageSection"), QStringLiteral("Interface language"));
    EXPECT_EQ(page->privacyRow()->value(), AppLinks::displayText(AppLinks::privacyPage(), true));

    // The button only reports through the callback. The page itself stays usable, and the test
    // goes on with it.
    QTest::mouseClick(page->backToChatsButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    QTest::mouseClick(page->translateRow(), Qt::LeftButton);
    EXPECT_TRUE(page->isTranslateView());
    EXPECT_EQ(page->titleLabel()->text(), t("desktopTranslateSettings"));
    EXPECT_TRUE(page->backIcon()->isVisible());
    EXPECT_FALSE(page->backToChatsButton()->isVisible());
    // There are two ways back from the translation view, the icon and the button. Both lead to the
    // home view and not out of the overlay, so closes is still 1 at the end.
    QTest::mouseClick(page->backIcon(), Qt::LeftButton);
    EXPECT_FALSE(page->isTranslateView());
    QTest::mouseClick(page->translateRow(), Qt::LeftButton);
    QTest::mouseClick(page->backToSettingsButton(), Qt::LeftButton);
    EXPECT_FALSE(page->isTranslateView());
    EXPECT_EQ(closes, 1);
}

// The project row opens the popover under itself, also with no project; without a profile
// controller it reads "—".
TEST_F(SettingsPageTest, ProjectRow) {
    signIn(std::nullopt);
    open(startProfile());
    EXPECT_EQ(page->projectRow()->value(), t("no_project_selected"));
    QTest::mouseClick(page->projectRow(), Qt::LeftButton);
    ASSERT_EQ(anchors.size(), 1);
    QWidget* row = page->projectRow();
    // The rectangle is the row's top left corner in window coordinates with the row's own size. A
    // position relative to the row's parent would put the popover in the wrong place as soon as
    // the row is nested.
    EXPECT_EQ(anchors.first(), QRect(row->mapTo(row->window(), QPoint()), row->size()));
    // A selected project shows its name, rebuilt when it changes.
    auto profile = DependencyRegistry::instance().find<ProfileController>();
    // The row follows the controller inside this call, so there is no settle() before the check.
    profile->setSelectedProject(membership(kProjectB));
    EXPECT_EQ(page->projectRow()->value(), QStringLiteral("Project b0"));
    // A null controller and empty callbacks must be enough to build a page. This one is neither
    // shown nor clicked.
    DesktopSettingsPage none(std::shared_ptr<ProfileController>(), {}, {});
    EXPECT_EQ(none.projectRow()->value(), QStringLiteral("—"));
    EXPECT_EQ(none.currentProjectName(), QStringLiteral("—"));
}

// Help shows the information dialog and opens nothing; the link rows open their links.
TEST_F(SettingsPageTest, HelpOpensNothing) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    open(startProfile());
    QTest::mouseClick(page->helpRow(), Qt::LeftButton);
    QMessageBox* box = visibleDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), t("desktopHelpLink"));
    EXPECT_EQ(box->informativeText(), t("desktopInfoLinkDialog"));
    dialogButton(box, t("confirm"))->click();
    settle();
    // Checked after the dialog is confirmed, so the confirm button must not open a link either.
    // The help row of the profile page is different: it opens the support chat.
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(page->privacyRow(), Qt::LeftButton);
    QTest::mouseClick(page->webAdminRow(), Qt::LeftButton);
    // The links may arrive after the clicks, so both are awaited before they are read by index.
    // They must come in the order of the clicks.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, 2s));
    EXPECT_EQ(opened.at(0), QUrl(AppLinks::privacyPage()));
    EXPECT_EQ(opened.at(1), QUrl(AppLinks::webConsole()));
    // About: the version after "Korva ".
    QTest::mouseClick(page->aboutRow(), Qt::LeftButton);
    box = visibleDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Korva ") + page->versionText());
    dialogButton(box, t("confirm"))->click();
    settle();
}

// The target sheet stores the code and moves the check mark; the switch stores its value.
TEST_F(SettingsPageTest, TranslationSettings) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    // Stored before the page is opened, so the page starts with a code that matches no language.
    // That is why all seven rows of the sheet must be unchecked below.
    StorageService::saveTranslateTarget(QStringLiteral("xx"));
    open(startProfile());
    QTest::mouseClick(page->translateRow(), Qt::LeftButton);
    EXPECT_EQ(page->targetRow()->title(), QStringLiteral("Unknown"));
    QTest::mouseClick(page->targetRow(), Qt::LeftButton);
    ActionSheet* sheet = page->openSheet();
    ASSERT_NE(sheet, nullptr);
    const QList<QAbstractButton*> rows = sheet->actionButtons();
    ASSERT_EQ(rows.size(), 7);
    QStringList names;
    for (QAbstractButton* r : rows) {
        names.append(r->text());
        EXPECT_FALSE(r->isChecked());
    }
    EXPECT_EQ(names.last(), QStringLiteral("العربية"));
    // Becomes null when the sheet is deleted, so the wait proves that it is gone and not just
    // hidden. The plain pointers in sheet and rows must not be used after that.
    QPointer<ActionSheet> alive(sheet);
    rows.last()->click();
    ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }, 2s));
    EXPECT_EQ(StorageService::translateTarget(), QStringLiteral("ar"));
    EXPECT_EQ(page->targetRow()->title(), QStringLiteral("العربية"));

    EXPECT_FALSE(page->autoTranslateSwitch()->value());
    QTest::mouseClick(page->autoTranslateSwitch(), Qt::LeftButton);
    // The stored value is awaited, because it may be written after the click has returned.
    ASSERT_TRUE(waitUntil([] { return StorageService::autoTranslate(); }, 2s));
    EXPECT_TRUE(page->autoTranslateSwitch()->value());
    // Opened again, the page shows the stored value.
    DesktopSettingsPage again(DependencyRegistry::instance().find<ProfileController>(), {}, {});
    EXPECT_TRUE(again.autoTranslateSwitch()->value());
}

// The language sheet: five rows with the current one checked; the current one again still
// applies and closes the sheet; another one switches the texts.
TEST_F(SettingsPageTest, LanguageSheet) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    open(startProfile());
    QTest::mouseClick(page->languageRow(), Qt::LeftButton);
    QPointer<ActionSheet> sheet = page->openSheet();
    ASSERT_FALSE(sheet.isNull());
    ASSERT_EQ(sheet->actionButtons().size(), 5);
    // The rows have a fixed order: index 2 is English, the language every test starts with, and
    // index 4 is Spanish.
    EXPECT_TRUE(sheet->actionButtons().at(2)->isChecked());
    EXPECT_EQ(sheet->cancelButton()->text(), t("cancel"));
    sheet->actionButtons().at(2)->click();
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }, 2s));
    QTest::mouseClick(page->languageRow(), Qt::LeftButton);
    sheet = page->openSheet();
    ASSERT_FALSE(sheet.isNull());
    sheet->actionButtons().at(4)->click(); // es_ES
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }, 2s));
    // The sheet being gone does not yet mean that the page has its new texts, so it gets time to
    // take them.
    settle();
    // lookup() names the language itself. t("settings") would follow the language in force and
    // would agree even if nothing had been switched.
    EXPECT_EQ(page->titleLabel()->text(),
              AppTranslations::lookup(QStringLiteral("es_ES"), QStringLiteral("settings")));
    EXPECT_EQ(page->languageRow()->value(), QStringLiteral("Español"));
    // Cancel closes without a change.
    QTest::mouseClick(page->languageRow(), Qt::LeftButton);
    sheet = page->openSheet();
    sheet->cancelButton()->click();
    settle();
    EXPECT_TRUE(sheet.isNull());
    // Still Spanish from the pick before, so cancel neither applied a row nor went back to
    // English. TearDown() restores the language.
    EXPECT_EQ(AppTranslations::currentTag(), QStringLiteral("es_ES"));
}

// Every row that does something is reached with Tab, shows its ring and is tapped with Enter
// or Space; the rows that only show a value are skipped.
TEST_F(SettingsPageTest, RowsAreReachedAndTappedFromTheKeyboard) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    open(startProfile());
    page->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key clicks below would
    // have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QList<PageRow*> reached;
    page->backToChatsButton()->setFocus(Qt::TabFocusReason);
    // Twenty steps leave room for the eight rows and for the other widgets where Tab stops. If the
    // focus comes round again, the contains() check keeps a row from being listed twice.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto* row = qobject_cast<PageRow*>(QApplication::focusWidget()); row && !reached.contains(row)) {
            EXPECT_TRUE(row->keyboardFocus()) << row->title().toStdString();
            reached.append(row);
        }
    }
    // Lists are compared, so the order of the Tab stops counts as well. Rows that only show a
    // value, such as the account name and the version, must be absent.
    EXPECT_EQ(reached, (QList<PageRow*>{page->projectRow(), page->languageRow(), page->translateRow(),
                                        page->webAdminRow(), page->helpRow(), page->privacyRow(),
                                        page->aboutRow(), page->logoutRow()}));
    page->webAdminRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->webAdminRow(), Qt::Key_Return);
    page->privacyRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->privacyRow(), Qt::Key_Space);
    // Space with Ctrl must not count as a tap. The two expected links come from Return on the web
    // admin row and the plain Space before this.
    QTest::keyClick(page->privacyRow(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, 2s));
    EXPECT_EQ(opened.at(0), QUrl(AppLinks::webConsole()));
    EXPECT_EQ(opened.at(1), QUrl(AppLinks::privacyPage()));
    page->translateRow()->setFocus(Qt::TabFocusReason);
    // Enter on the keypad is a key of its own and carries a modifier, so a row that refused every
    // modifier would miss it.
    QTest::keyClick(page->translateRow(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(page->isTranslateView());
}

// The profile's link rows are reached with Tab and tapped with Enter or Space.
TEST_F(SettingsPageTest, ProfileRowsAreReachedAndTappedFromTheKeyboard) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    DesktopProfilePage profile(startProfile());
    profile.resize(900, 700);
    profile.show();
    profile.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&profile));
    QList<PageRow*> reached;
    for (int i = 0; i < 8; ++i) {
        // Nothing needs to have the focus at the start, so the first Tab may go to the page
        // itself. Later ones go to the widget that has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &profile, Qt::Key_Tab);
        if (auto* row = qobject_cast<PageRow*>(QApplication::focusWidget()); row && !reached.contains(row))
            reached.append(row);
    }
    EXPECT_EQ(reached, (QList<PageRow*>{profile.webAdminRow(), profile.privacyRow(), profile.helpRow()}));
    profile.helpRow()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(profile.helpRow(), Qt::Key_Space);
    // Only Space on the help row was pressed after the Tab round, so this one link also shows that
    // moving the focus opens nothing.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }, 2s));
    EXPECT_EQ(opened.at(0), QUrl(AppLinks::supportChat()));
}

// Logout: cancel keeps the session; confirm starts one logout.
TEST_F(SettingsPageTest, LogoutConfirmation) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    auto profile = startProfile();
    open(profile);
    QTest::mouseClick(page->logoutRow(), Qt::LeftButton);
    QMessageBox* box = visibleDialog();
    ASSERT_NE(box, nullptr);
    dialogButton(box, t("cancel"))->click();
    settle();
    EXPECT_EQ(api->logoutCalls.count(), 0);
    QTest::mouseClick(page->logoutRow(), Qt::LeftButton);
    box = visibleDialog();
    ASSERT_NE(box, nullptr);
    // The button is kept for two clicks with no event processing between them. The second click
    // arrives before settle() and must not start another logout, so one call is counted.
    QAbstractButton* confirm = dialogButton(box, t("logout"));
    confirm->click();
    confirm->click();
    settle();
    EXPECT_EQ(api->logoutCalls.count(), 1);
    // The login route is expected only after the server's answer, which the test gives here.
    api->logoutCalls.last()->resolve({});
    ASSERT_TRUE(waitUntil([&] { return router->current().name == AppRouter::kLogin; }, 3s));
}

// Takes four pictures, the home and the translation view in each palette. The palette is set
// before open(), so the page is built with the colours it is checked against.
TEST_F(SettingsPageTest, Pictures) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    StorageService::saveTranslateTarget(QStringLiteral("ar"));
    auto profile = startProfile();
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        usePalette(b);
        open(profile);
        const KorvaColors& c = KorvaColors::of();
        for (bool translate : {false, true}) {
            page->showTranslateView(translate);
            settle();
            const QString path = savePicture(page.get(), translate ? QStringLiteral("settings-translate")
                                                                   : QStringLiteral("settings-home"));
            const QImage image = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
            // A point 3 pixels in from the bottom left corner, where only the page's ground is
            // expected.
            EXPECT_EQ(image.pixel(3, image.height() - 3), c.background.rgba());
            if (!translate) {
                // The logout row's title is in the danger colour.
                QWidget* logout = page->logoutRow();
                const QRect box(logout->mapTo(page.get(), QPoint()), logout->size());
                // Pixels are counted over the whole row instead of reading one point, because the
                // place of the letters' strokes depends on the font.
                EXPECT_GT(countColor(image, c.danger.rgba(), box, 40), 10);
            } else {
                // The switch track is painted, and the group box is the surface.
                QWidget* sw = page->autoTranslateSwitch();
                const QRect box(sw->mapTo(page.get(), QPoint()), sw->size());
                // The expected colour comes from the switch itself, so the check holds for
                // whichever value the switch has.
                EXPECT_GT(countColor(image, page->autoTranslateSwitch()->trackColor().rgba(), box, 10), 20);
                QWidget* row = page->targetRow();
                EXPECT_EQ(image.pixel(row->mapTo(page.get(), QPoint(row->width() / 2, 3))), c.surface.rgba());
            }
        }
    }
}

} // namespace
} // namespace korva

namespace korva {
namespace {

// The main window gets the profile section and the settings overlay from the registration.
TEST_F(SettingsPageTest, MountedByTheMainWindow) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    // The result is dropped, but the call is needed: the arguments for the settings page hold
    // callbacks and no controller, so the parts have to find the profile by themselves.
    startProfile();
    registerMainWindowParts();
    QWidget host;
    int closed = 0;
    QList<QRect> anchors;
    // These callbacks fill local counters that hide the fixture's members, so the checks below see
    // only what the mounted page reports.
    SettingsPageArgs args{[&] { ++closed; }, [&](const QRect& r) { anchors.append(r); }};
    // The factory returns a general type. The cast gives null if nothing or another kind of page
    // was made, and the test stops there.
    auto* settings =
        qobject_cast<DesktopSettingsPage*>(MainWindowParts::instance().makeSettingsPage(args, &host));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->parentWidget(), &host);
    host.resize(900, 700);
    settings->resize(900, 700);
    host.show();
    settle();
    QTest::mouseClick(settings->backToChatsButton(), Qt::LeftButton);
    QTest::mouseClick(settings->projectRow(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(anchors.size(), 1);
    auto* profile = qobject_cast<DesktopProfilePage*>(MainWindowParts::instance().makeProfilePage(&host));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Ada Agent"));
    // The registration is static and would otherwise still be in place for the tests that follow.
    MainWindowParts::resetForTesting();
}

} // namespace
} // namespace korva
