// The sign-in, profile, settings and project pages follow a language switch and a theme
// change: each shows the new language's texts, keeps its geometry right and paints the
// theme's background.
#include "page_fixture.h"

#include "app/app_language_switch.h"
#include "controllers/login_controller.h"
#include "controllers/project_controller.h"
#include "framework/dependency_registry.h"
#include "theme/korva_colors.h"
#include "views/login/login_page.h"
#include "views/pages/profile_page.h"
#include "views/pages/project_page.h"
#include "views/pages/settings_page.h"

#include <QLabel>

#include <functional>

namespace korva {
namespace {

using namespace test;

class PageLanguageTest : public PageFixture {
protected:
    // The language outlives the test, so it goes back to English even when an assertion ended the
    // test in Chinese.
    void TearDown() override {
        runTask(AppLanguageSwitch::apply(QStringLiteral("en_US")));
        PageFixture::TearDown();
    }
};

TEST_F(PageLanguageTest, EachPageFollowsTheLanguageAndTheTheme) {
    signInAs(QStringLiteral("Ada"), QStringLiteral("Agent"));
    auto profile = startProfile();
    auto login = std::make_shared<LoginController>(nullptr);
    struct Row {
        // A row builds its page, names the translation key to follow and reads the text the page
        // shows for it. The maker is a function so that the page is created inside the loop, after
        // language and palette are set.
        const char* name;
        std::function<QWidget*()> make;
        const char* key;
        std::function<QString(QWidget*)> shown;
        QPoint bare; // from the bottom right: a point with nothing on the page's background
    };
    const Row rows[] = {
        {"login", [&] { return new LoginPage(login); }, "login",
         [](QWidget* w) { return static_cast<LoginPage*>(w)->titleLabel()->text(); }, QPoint(2, 2)},
        {"profile", [&] { return new DesktopProfilePage(profile); }, "whatsappSupport",
         [](QWidget* w) { return static_cast<DesktopProfilePage*>(w)->helpRow()->value(); }, QPoint(2, 2)},
        {"settings", [&] { return new DesktopSettingsPage(profile, {}, {}); }, "desktopVersionLabel",
         [](QWidget* w) { return static_cast<DesktopSettingsPage*>(w)->versionRow()->title(); },
         QPoint(1096, 2)},
        {"project",
         [&] {
             // The lookup needs the registration and the push before it. As this runs when the
             // last row is reached, the pages above are tested without the project route on the
             // stack.
             registerWorkspaceControllers();
             router->push(AppRouter::kProject);
             return new ProjectPage(DependencyRegistry::instance().find<ProjectController>());
         },
         "projectSwitch", [](QWidget* w) { return static_cast<ProjectPage*>(w)->titleLabel()->text(); },
         QPoint(2, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before ended in Chinese and dark, so both are set back before the next page is
        // built.
        runTask(AppLanguageSwitch::apply(QStringLiteral("en_US")));
        usePalette(Brightness::light);
        std::unique_ptr<QWidget> page(row.make());
        page->resize(1100, 720);
        page->show();
        settle();
        const QString english = row.shown(page.get());
        ASSERT_EQ(english, AppTranslations::tr(QString::fromLatin1(row.key)));

        runTask(AppLanguageSwitch::apply(QStringLiteral("zh_CN")));
        settle();
        const QString chinese = row.shown(page.get());
        EXPECT_EQ(chinese, AppTranslations::tr(QString::fromLatin1(row.key)));
        // Without this, a key with the same text in both languages would pass even if the page
        // ignored the switch.
        EXPECT_NE(chinese, english);
        if (auto* signIn = qobject_cast<LoginPage*>(page.get())) {
            // The selector names the new language, so it is laid out again at its new width.
            QWidget* selector = signIn->languageSelector();
            // QRect::right() is the last column inside the rectangle, hence the + 1. On a form
            // side 500 wide the selector has to end at 484, where right() gives 483.
            EXPECT_EQ(selector->geometry().right() + 1, signIn->formSide()->width() - 16);
            EXPECT_EQ(selector->width(), selector->sizeHint().width());
        }

        usePalette(Brightness::dark);
        settle();
        // A repaint for the theme must not bring back the text the page was built with.
        EXPECT_EQ(row.shown(page.get()), chinese);
        const QImage image = page->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counted from the last pixel: in a 1100 x 720 image QPoint(2, 2) is (1097, 717), while
        // the settings row's QPoint(1096, 2) is (3, 717), near the left edge.
        const QPoint at(image.width() - 1 - row.bare.x(), image.height() - 1 - row.bare.y());
        EXPECT_EQ(image.pixel(at), KorvaColors::of().background.rgba());
    }
}

} // namespace
} // namespace korva
