#include "app/root_window.h"

#include "app/app_router.h"
#include "app/page_host.h"
#include "kit/loading_overlay.h"
#include "support/route_pages.h"
#include "support/task_runner.h"
#include "utils/layout_scale.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace korva {
namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(FirstRoute, OnlyAnAbsentTokenOpensLogin) {
    const struct {
        std::optional<QString> token;
        const char* route;
    } cases[] = {
        {std::nullopt, "/login"},
        {QString(), "/main"},
        {QString(""), "/main"},
        {QStringLiteral("JWT abc"), "/main"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstRouteFor(c.token), QString::fromLatin1(c.route));
}

class RootWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppRouter::resetProvidersForTesting();
        test::provideRoutePages();
        PageHost::setTransitionHook(RouteTransition::Kind::CircleReveal, {});
    }
    void TearDown() override {
        window.reset();
        DependencyRegistry::instance().clear();
        AppRouter::resetProvidersForTesting();
        PageHost::setTransitionHook(RouteTransition::Kind::CircleReveal, {});
        flushDeletes();
    }
    QString shownRoute() const {
        const QWidget* page = window->pageHost().currentPage();
        return page && page->isVisible() ? test::routeOfPage(page) : QString();
    }

    std::unique_ptr<RootWindow> window;
};

// The window starts on the route chosen for the token and shows that route's page.
TEST_F(RootWindowTest, StartsOnTheFirstRoute) {
    window = startRootWindow(std::nullopt);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korva"));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shownRoute(), QStringLiteral("/login"));
    EXPECT_EQ(Router::instance(), &window->router());
    EXPECT_EQ(&LoadingOverlayHost::instance(), static_cast<LoadingOverlayHost*>(&window->overlay()));
    window.reset();
    EXPECT_EQ(Router::instance(), nullptr);

    window = startRootWindow(QString());
    EXPECT_EQ(shownRoute(), QStringLiteral("/main"));
}

// Replacing the stack shows the new page at once and deletes the old one on a later turn.
TEST_F(RootWindowTest, ReplacedPageGoesOnALaterTurn) {
    window = startRootWindow(std::nullopt);
    QPointer<QWidget> login = window->pageHost().currentPage();
    window->router().replaceAll(AppRouter::kMain);
    EXPECT_EQ(shownRoute(), QStringLiteral("/main"));
    ASSERT_FALSE(login.isNull());
    EXPECT_FALSE(login->isVisible());
    flushDeletes();
    EXPECT_TRUE(login.isNull());
}

// "/chat" is not opaque: the main page stays painted beneath it until it is popped.
TEST_F(RootWindowTest, ChatPageLeavesTheMainPageShown) {
    window = startRootWindow(QStringLiteral("token"));
    QWidget* main = window->pageHost().currentPage();
    window->router().push(AppRouter::kChat, {{QStringLiteral("projectId"), QStringLiteral("p")}});
    QPointer<QWidget> chat = window->pageHost().currentPage();
    EXPECT_EQ(shownRoute(), QStringLiteral("/chat"));
    EXPECT_EQ(window->pageHost().visiblePages(), (QList<QWidget*>{main, chat.data()}));

    window->router().pop();
    EXPECT_EQ(shownRoute(), QStringLiteral("/main"));
    EXPECT_EQ(window->pageHost().visiblePages(), QList<QWidget*>{main});
    flushDeletes();
    EXPECT_TRUE(chat.isNull());

    // An opaque route hides what is below it.
    window->router().push(AppRouter::kProject);
    EXPECT_EQ(window->pageHost().visiblePages().size(), 1);
}

// Coming back to the window says so (the live connection is tried at once on it); losing
// the activation does not.
TEST_F(RootWindowTest, ActivationIsAnnounced) {
    window = startRootWindow(std::nullopt);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy activations(window.get(), &RootWindow::activated);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(activations.count(), 0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(activations.count(), 1);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(activations.count(), 1);
}

// Resizing the window feeds the layout scaling with the new size as the design size.
TEST_F(RootWindowTest, ResizeFeedsTheLayoutScale) {
    window = startRootWindow(std::nullopt);
    window->resize(1000, 700);
    ASSERT_TRUE(test::waitUntil([] { return LayoutScale::instance().screenSize() == QSizeF(1000, 700); },
                                std::chrono::seconds(2)));
    EXPECT_EQ(LayoutScale::instance().designSize(), QSizeF(1000, 700));
}

// The page host drives the route's transition forward when it is pushed and backward when it
// is popped, and deletes the page only after the closing animation.
TEST_F(RootWindowTest, ChatTransitionRunsInAndOut) {
    QList<TransitionStatus> seen;
    QList<double> values;
    PageHost::setTransitionHook(RouteTransition::Kind::CircleReveal,
                                {nullptr, [&](QWidget*, double v, TransitionStatus s) {
                                     if (seen.isEmpty() || seen.last() != s)
                                         seen.append(s);
                                     values.append(v);
                                 }});
    window = startRootWindow(QStringLiteral("token"));
    window->router().push(AppRouter::kChat);
    QPointer<QWidget> chat = window->pageHost().currentPage();
    EXPECT_TRUE(chat->testAttribute(Qt::WA_TransparentForMouseEvents)); // no clicks while it opens
    ASSERT_TRUE(
        test::waitUntil([&] { return seen.contains(TransitionStatus::Completed); }, std::chrono::seconds(3)));
    EXPECT_FALSE(chat->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(seen.first(), TransitionStatus::Forward);
    EXPECT_DOUBLE_EQ(values.first(), 0.0);
    EXPECT_DOUBLE_EQ(values.last(), 1.0);

    window->router().pop();
    EXPECT_FALSE(chat.isNull());
    EXPECT_TRUE(window->pageHost().visiblePages().contains(chat.data())); // still animating out
    ASSERT_TRUE(
        test::waitUntil([&] { return seen.contains(TransitionStatus::Dismissed); }, std::chrono::seconds(3)));
    EXPECT_EQ(seen, (QList<TransitionStatus>{TransitionStatus::Forward, TransitionStatus::Completed,
                                             TransitionStatus::Reverse, TransitionStatus::Dismissed}));
    flushDeletes();
    EXPECT_TRUE(chat.isNull());
}

// A page may replace the route stack from its own click handler: the button finishes its
// click on a live widget and the page goes afterwards.
TEST_F(RootWindowTest, PageCanNavigateFromItsOwnClick) {
    QPointer<QPushButton> button;
    bool touchedAfterNavigating = false;
    AppRouter::providePage(AppRouter::kLogin, [&](const RouteEntry&) {
        auto page = std::make_unique<QWidget>();
        button = new QPushButton(QStringLiteral("Sign in"), page.get());
        QObject::connect(button, &QPushButton::clicked, [&] {
            Router::instance()->replaceAll(AppRouter::kMain);
            button->setText(QStringLiteral("done"));
            touchedAfterNavigating = true;
        });
        return page;
    });
    window = startRootWindow(std::nullopt);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(touchedAfterNavigating);
    EXPECT_EQ(shownRoute(), QStringLiteral("/main"));
    flushDeletes();
    EXPECT_TRUE(button.isNull());
}

} // namespace
} // namespace korva
