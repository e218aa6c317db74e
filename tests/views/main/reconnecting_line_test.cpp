// The main window's one line about the live connection: shown only after the connection has
// been down for the notice delay, above the list and the chat pane, gone when it is back.
#include "main_window_fixture.h"

#include "l10n/app_translations.h"
#include "support/task_runner.h"
#include "theme/korva_colors.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

class ReconnectingLineTest : public MainWindowTest {
protected:
    void TearDown() override {
        MainController::setReconnectingNoticeDelayForTesting(10s);
        MainWindowTest::TearDown();
    }
};

TEST_F(ReconnectingLineTest, ShownAfterTheDelayDownAndGoneWhenBack) {
    MainController::setReconnectingNoticeDelayForTesting(150ms);
    auto* w = open();
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
    broker->fireConnected();
    settle();
    auto* line = qobject_cast<QLabel*>(w->reconnectingLine());
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(w->contentArea()->y(), 0);

    broker->fireDisconnected();
    settle();
    EXPECT_FALSE(line->isVisible()) << "said before the delay";
    ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }, 2s));
    EXPECT_EQ(line->text(), AppTranslations::tr(QStringLiteral("live_reconnecting")));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    // One line over the list and the chat pane, which move down under it.
    EXPECT_EQ(line->geometry(), QRect(DesktopRail::kWidth + 1, 0, w->width() - DesktopRail::kWidth - 1,
                                      MainPageDesktop::kReconnectingLineHeight));
    EXPECT_EQ(w->contentArea()->y(), MainPageDesktop::kReconnectingLineHeight);
    EXPECT_EQ(w->listPane()->y(), MainPageDesktop::kReconnectingLineHeight);
    const QImage picture = w->grab().toImage();
    EXPECT_EQ(picture.pixelColor(line->x() + 3, line->y() + 3), KorvaColors::of().warningSoft);

    broker->fireConnected();
    settle();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(w->contentArea()->y(), 0);
    EXPECT_EQ(w->listPane()->y(), 0);
}

} // namespace
} // namespace korva
