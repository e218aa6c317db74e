// The "/project" page: the initial of a project, the body by the controller's state, and the
// confirmation that switches the project and leaves the page.
#include "views/pages/project_page.h"

#include "page_fixture.h"

#include <QImageReader>
#include <QLabel>
#include <QTest>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Tests the project page with a ProjectController from the registry and an API double whose
// project calls the test fails or resolves by hand. Both page tests sign in, call
// openProjectRoute(), build the page and then answer the pending call before they look at the
// rows. That helper has to run before the page is built, because it registers the controllers and
// returns the one the page works on. named() makes a model whose project has just a name, so the
// rules for the initial are tested without a page.
std::optional<ProjectInfoModel> named(std::optional<QString> name) {
    ProjectInfoModel m;
    IdProject p;
    p.name = std::move(name);
    m.idProject = p;
    return m;
}

// The first whole character, upper-cased; "?" without one.
TEST(ProjectInitial, FirstGrapheme) {
    // Four bytes of UTF-8 make one character that QString holds as two QChars, a surrogate pair.
    // An initial cut after the first QChar would be half a character.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The accent after "e" is a separate combining QChar, so the expected initial has two QChars.
    // The last four rows lose the name at different depths: an empty name, no name, no project in
    // the model, and no model at all.
    const struct {
        std::optional<ProjectInfoModel> project;
        QString expected;
    } rows[] = {
        {named(QStringLiteral("shop")), QStringLiteral("S")},
        {named(QStringLiteral("Shop")), QStringLiteral("S")},
        {named(QStringLiteral("éclair")), QStringLiteral("É")},
        {named(QStringLiteral("e\u0301clair")), QStringLiteral("E\u0301")},
        {named(emoji + QStringLiteral(" Smile")), emoji},
        {named(QStringLiteral("<b>x</b>")), QStringLiteral("<")},
        {named(QString()), QStringLiteral("?")},
        {named(std::nullopt), QStringLiteral("?")},
        {ProjectInfoModel{}, QStringLiteral("?")},
        {std::nullopt, QStringLiteral("?")},
    };
    for (const auto& row : rows) {
        const QString got = ProjectPage::projectInitialOf(row.project);
        EXPECT_EQ(got, row.expected);
        // Half a pair would be a result of size 1 holding a surrogate. The whole emoji has size 2
        // and passes.
        for (const QChar c : got)
            EXPECT_FALSE(c.isSurrogate() && got.size() == 1) << "half a surrogate pair";
    }
}

class ProjectPageTest : public PageFixture {
protected:
    // "/main" below "/project", as the route table would have them.
    std::shared_ptr<ProjectController> openProjectRoute() {
        registerWorkspaceControllers();
        // The stack has to hold two routes, main and then project, or the confirmed switch in
        // ConfirmSwitch would have nothing to go back to.
        router->replaceAll(AppRouter::kMain);
        router->push(AppRouter::kProject);
        return DependencyRegistry::instance().find<ProjectController>();
    }
};

// Loading, the list, failed with retry, empty without a button.
TEST_F(ProjectPageTest, BodyFollowsTheController) {
    signIn(std::nullopt);
    auto projects = openProjectRoute();
    ProjectPage page(projects);
    page.resize(800, 600);
    page.show();
    EXPECT_EQ(page.body(), ProjectPage::Body::loading);
    EXPECT_EQ(page.titleLabel()->text(), t("projectSwitch"));
    ASSERT_EQ(api->projectCalls.count(), 1);
    // The failure reaches the page inside this call, so the body is read without settle(). After
    // the clicks settle() is needed before the new request is counted.
    api->projectCalls.last()->fail(std::runtime_error("offline"));
    EXPECT_EQ(page.body(), ProjectPage::Body::failed);
    EXPECT_EQ(page.stateLabel()->text(), t("project_load_failed"));
    EXPECT_TRUE(page.retryButton()->isVisible());
    QTest::mouseClick(page.retryButton(), Qt::LeftButton);
    settle();
    // Checked before last() is used: with a count of 1 the answer would go to the call that has
    // already failed.
    ASSERT_EQ(api->projectCalls.count(), 2);
    EXPECT_EQ(page.body(), ProjectPage::Body::loading);
    // An empty answer is a success, so it gets its own text and no retry button.
    api->projectCalls.last()->resolve({});
    EXPECT_EQ(page.body(), ProjectPage::Body::empty);
    EXPECT_EQ(page.stateLabel()->text(), t("no_active_project"));
    EXPECT_FALSE(page.retryButton()->isVisible());

    ProjectInfoModel unnamed = membership(kProjectB);
    // A project without a name must still get its row, with the fallback text.
    unnamed.idProject->name.reset();
    ProjectInfoModel lower = membership(kProjectA);
    lower.idProject->name = QStringLiteral("demo shop");
    lower.role = QStringLiteral("agent");
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(api->projectCalls.count(), 3);
    api->projectCalls.last()->resolve({lower, unnamed});
    EXPECT_EQ(page.body(), ProjectPage::Body::list);
    ASSERT_EQ(page.rowButtons().size(), 2);
    EXPECT_EQ(page.rowButtons().at(0)->text(), QStringLiteral("demo shop"));
    EXPECT_EQ(page.rowButtons().at(1)->text(), t("unknownProject"));
    // A refresh while projects are listed keeps the list.
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    // This request is left open on purpose. After a failure a new request shows the loading body,
    // but here the rows must stay until the answer comes.
    settle();
    EXPECT_EQ(page.body(), ProjectPage::Body::list);
    api->projectCalls.last()->resolve({lower, unnamed});

    const QString path = savePicture(&page, QStringLiteral("project-page"));
    // The pixels are read from the written file. The points below are mapped from the row to the
    // page, because the picture covers the whole page.
    const QImage image = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
    const KorvaColors& c = KorvaColors::of();
    QWidget* row = page.rowButtons().at(0);
    // The initial's square is the accent, the ground is the page's.
    EXPECT_EQ(image.pixel(row->mapTo(&page, QPoint(18, row->height() / 2))), c.accent.rgba());
    EXPECT_EQ(image.pixel(row->mapTo(&page, QPoint(row->width() - 4, 4))), c.background.rgba());
}

// The confirmation names the project as plain text; cancel changes nothing; confirm switches
// and leaves the page.
TEST_F(ProjectPageTest, ConfirmSwitch) {
    signIn(kProjectA);
    auto projects = openProjectRoute();
    ProjectPage page(projects);
    page.show();
    ProjectInfoModel other = membership(kProjectB);
    // Tags in a name would vanish if the dialog read them as rich text, so they show whether the
    // name is taken literally.
    other.idProject->name = QStringLiteral("<i>Outlet</i>");
    api->projectCalls.last()->resolve({membership(kProjectA), other});
    ASSERT_EQ(page.rowButtons().size(), 2);
    EXPECT_EQ(ProjectPage::confirmTextFor(other),
              AppTranslations::tr(QStringLiteral("confirm_switch_project"),
                                  {{QStringLiteral("projectName"), QStringLiteral("<i>Outlet</i>")}}));
    EXPECT_TRUE(ProjectPage::confirmTextFor(other).contains(QStringLiteral("<i>Outlet</i>")));

    // The answer above listed the selected project first, so row 1 is the other one.
    QTest::mouseClick(page.rowButtons().at(1), Qt::LeftButton);
    QMessageBox* box = visibleDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), ProjectPage::confirmTextFor(other));
    dialogButton(box, t("cancel"))->click();
    // Gives an unwanted switch the time to happen before the stored project and the route are
    // checked.
    settle();
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectA);
    EXPECT_EQ(router->current().name, AppRouter::kProject);

    QTest::mouseClick(page.rowButtons().at(1), Qt::LeftButton);
    box = visibleDialog();
    ASSERT_NE(box, nullptr);
    dialogButton(box, t("confirm"))->click();
    settle();
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectB);
    EXPECT_EQ(router->current().name, AppRouter::kMain);
    // The stack went from two routes to one, so the page was left and main was not pushed a second
    // time.
    EXPECT_EQ(router->stack().size(), 1);
    // The last route is never popped.
    EXPECT_FALSE(router->pop());
    EXPECT_EQ(router->stack().size(), 1);
}

} // namespace
} // namespace korva
