/*
 * Exercises the joins between routing, root window and kit widgets on a real window instead of on
 * each part alone. The fixture provides route pages before a test and afterwards clears the
 * providers, registry entries and transition hook, which would otherwise carry over into the next
 * test. Tests that need the kit's foundation install it themselves before they use it.
 */
#include "app/widget_wiring.h"

#include "app/app_router.h"
#include "app/page_host.h"
#include "app/root_window.h"
#include "core/loading_indicator.h"
#include "kit/circle_reveal_transition.h"
#include "kit/language_picker_sheet.h"
#include "kit/loading_overlay.h"
#include "support/route_pages.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace korva {
namespace {

class WidgetWiringTest : public ::testing::Test {
protected:
    void SetUp() override { test::provideRoutePages(); }
    void TearDown() override {
        // The window goes first, while the providers and registry entries it was started with
        // still exist.
        window.reset();
        AppRouter::resetProvidersForTesting();
        DependencyRegistry::instance().clear();
        PageHost::setTransitionHook(RouteTransition::Kind::CircleReveal, {});
        // A null receiver covers objects throughout the thread, so deletions still queued by this
        // test happen before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<RootWindow> window;
};

// "/chat" opens inside a circle reveal over the main page, which stays painted below it.
TEST_F(WidgetWiringTest, ChatRouteOpensWithTheCircleReveal) {
    installUiFoundation();
    window = startRootWindow(QStringLiteral("token"));
    attachRootWindow(window.get());
    window->resize(1000, 700);
    window->router().push(AppRouter::kChat);

    QWidget* page = window->pageHost().currentPage();
    ASSERT_NE(page, nullptr);
    // The cast gives null for a parent of another type, so the assertion below fails if the page
    // was shown without this transition.
    auto* reveal = qobject_cast<CircleRevealTransition*>(page->parentWidget());
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->page(), page);
    EXPECT_EQ(test::routeOfPage(page), AppRouter::kChat);
    ASSERT_TRUE(test::waitUntil([&] { return reveal->status() == CircleRevealTransition::Status::completed; },
                                std::chrono::seconds(3)));
    EXPECT_EQ(window->pageHost().visiblePages().size(), 2); // "/main" still shown beneath

    // After the pop the raw pointer may dangle; the QPointer turns null on destruction and can be
    // polled.
    QPointer<CircleRevealTransition> closing = reveal;
    window->router().pop();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closing.isNull();
        },
        std::chrono::seconds(3)));
}

// What code below the views shows through the loading indicator reaches the window's overlay.
TEST_F(WidgetWiringTest, LoadingIndicatorDrivesTheWindowOverlay) {
    window = startRootWindow(std::nullopt);
    EXPECT_FALSE(window->overlay().isVisible());
    LoadingIndicator::instance().show(QStringLiteral("logout"));
    // No event loop turns between show() and this check, so the overlay has to react
    // synchronously.
    EXPECT_TRUE(window->overlay().isVisible());
    LoadingIndicator::instance().dismiss();
    EXPECT_FALSE(window->overlay().isVisible());
}

// The default picker rows are the seven translation languages, in their order.
TEST_F(WidgetWiringTest, PickerListsTheTranslationLanguages) {
    installUiFoundation();
    QStringList codes;
    for (const auto& l : LanguagePickerSheet::defaultLanguages())
        codes << l.code;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("fr"),
                                  QStringLiteral("es"), QStringLiteral("zh-TW"), QStringLiteral("id"),
                                  QStringLiteral("ar")}));
}

} // namespace
} // namespace korva
