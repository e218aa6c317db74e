#include "kit/loading_overlay.h"

#include "core/business_exception.h"
#include "core/exception_handler_mixin.h"
#include "core/loading_indicator.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korva {
namespace {

using namespace std::chrono_literals;

// A window with a page under the overlay: a button, a text field and a window shortcut.
class LoadingOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = LoadingOverlay::style();
        window.resize(900, 600);
        page = new QWidget(&window);
        auto* layout = new QVBoxLayout(page);
        button = new QPushButton(QStringLiteral("Press"), page);
        field = new QLineEdit(page);
        layout->addWidget(button);
        layout->addWidget(field);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(page);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2), page);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        overlay = new LoadingOverlay(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }
    void TearDown() override { LoadingOverlay::setStyle(saved); }

    // A click routed the way the platform routes it: by position in the window.
    void clickThroughWindow() {
        const QPoint at = button->mapTo(&window, button->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    }
    // Every way in: by position, straight at the button, typing, and the shortcut.
    void tryEverything() {
        clickThroughWindow();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("ab"));
        QTest::keyClick(field, Qt::Key_F2, Qt::ControlModifier);
    }

    LoadingOverlayStyle saved;
    QWidget window;
    QWidget* page = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    LoadingOverlay* overlay = nullptr;
    int clicks = 0;
    int shortcuts = 0;
};

// While the overlay shows, no click, key or shortcut reaches the page; after dismiss all do.
TEST_F(LoadingOverlayTest, BlocksPageInputOnlyWhileShown) {
    overlay->show(QStringLiteral("logout"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), window.rect());
    tryEverything();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(shortcuts, 0);

    overlay->dismiss();
    EXPECT_FALSE(overlay->isVisible());
    tryEverything();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(shortcuts, 1);
}

// Only a running call holds the page: while an error or a toast alone shows (also one left by
// a failed call's loading state), every click, key and shortcut reaches the page, clicks by
// position included, and the focused field keeps its focus.
TEST_F(LoadingOverlayTest, ToastOrErrorAloneLetsInputThrough) {
    auto lasting = LoadingOverlay::style();
    lasting.displayDuration = 60s; // still on screen after the typing
    LoadingOverlay::setStyle(lasting);
    struct Row {
        const char* name;
        std::function<void()> raise;
        LoadingOverlay::Mode mode;
    };
    const QList<Row> rows = {
        {"toast", [&] { overlay->showToast(QStringLiteral("saved")); }, LoadingOverlay::Mode::Toast},
        {"error", [&] { overlay->showError(QStringLiteral("failed")); }, LoadingOverlay::Mode::Error},
        {"toast after loading",
         [&] {
             overlay->show(QStringLiteral("sending"));
             overlay->showToast(QStringLiteral("network"));
             overlay->dismiss();
         },
         LoadingOverlay::Mode::Toast},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        field->setFocus();
        row.raise();
        ASSERT_TRUE(overlay->isVisible());
        ASSERT_EQ(overlay->mode(), row.mode);
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClick(window.windowHandle(), 'c'); // to whatever has the focus
        tryEverything();
        EXPECT_EQ(clicks, 2 * round);
        EXPECT_EQ(field->text(), QStringLiteral("cab").repeated(round));
        EXPECT_EQ(shortcuts, round);
        EXPECT_EQ(overlay->mode(), row.mode) << "the input did not take the message down";
        overlay->clear();
    }
    // The loading state still holds everything.
    field->setFocus();
    overlay->show(QStringLiteral("logout"));
    QTest::keyClick(window.windowHandle(), 'c');
    EXPECT_EQ(QApplication::focusWidget(), field);
    tryEverything();
    EXPECT_EQ(clicks, 2 * round);
    EXPECT_EQ(field->text(), QStringLiteral("cab").repeated(round));
    EXPECT_EQ(shortcuts, round);
}

// The loading state spins with its status until dismissed; an error shows the icon; texts are
// shown as plain text.
TEST_F(LoadingOverlayTest, LoadingAndErrorStates) {
    overlay->show(QStringLiteral("logout"));
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Loading);
    EXPECT_TRUE(overlay->isSpinning());
    EXPECT_FALSE(overlay->showsErrorIcon());
    EXPECT_EQ(overlay->text(), QStringLiteral("logout"));
    QTest::qWait(50);
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Loading); // no time-out of its own

    overlay->showError(QStringLiteral("<b>im_token_unavailable</b>"));
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Error);
    EXPECT_FALSE(overlay->isSpinning());
    EXPECT_TRUE(overlay->showsErrorIcon());
    auto labels = overlay->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (auto* label : labels) {
        if (label->text() == overlay->text()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    overlay->dismiss();
    EXPECT_FALSE(overlay->isSpinning());
}

// Toasts and errors go by themselves after the display time; a loading state shown in the
// meantime cancels that.
TEST_F(LoadingOverlayTest, ToastGoesAfterTheDisplayTime) {
    configureLoadingOverlay();
    EXPECT_EQ(LoadingOverlay::style().displayDuration, 2000ms);
    EXPECT_EQ(LoadingOverlay::style().errorIconSize, 48);

    auto quick = LoadingOverlay::style();
    quick.displayDuration = 150ms;
    LoadingOverlay::setStyle(quick);
    overlay->showToast(QStringLiteral("saved"));
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Toast);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }, 2s));
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Hidden);
    clickThroughWindow();
    EXPECT_EQ(clicks, 1);

    overlay->showToast(QStringLiteral("saved"));
    overlay->show(QStringLiteral("loading"));
    QTest::qWait(400);
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Loading);
    EXPECT_TRUE(overlay->isVisible());
}

// dismiss() ends a loading state only; an error or a toast stays for its display time, and
// clear() takes down anything.
TEST_F(LoadingOverlayTest, DismissEndsOnlyTheLoadingState) {
    auto quick = LoadingOverlay::style();
    quick.displayDuration = 400ms;
    LoadingOverlay::setStyle(quick);
    struct Row {
        const char* name;
        std::function<void()> present;
        LoadingOverlay::Mode afterDismiss;
    };
    const Row rows[] = {
        {"loading", [&] { overlay->show(QStringLiteral("loading")); }, LoadingOverlay::Mode::Hidden},
        {"toast", [&] { overlay->showToast(QStringLiteral("saved")); }, LoadingOverlay::Mode::Toast},
        {"error", [&] { overlay->showError(QStringLiteral("failed")); }, LoadingOverlay::Mode::Error},
        {"toast over loading",
         [&] {
             overlay->show(QStringLiteral("loading"));
             overlay->showToast(QStringLiteral("saved"));
         },
         LoadingOverlay::Mode::Toast},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.present();
        overlay->dismiss();
        EXPECT_EQ(overlay->mode(), row.afterDismiss);
        EXPECT_EQ(overlay->isVisible(), row.afterDismiss != LoadingOverlay::Mode::Hidden);
        // Whatever stayed goes by itself.
        EXPECT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }, 2s));
        EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Hidden);
    }
    overlay->showToast(QStringLiteral("saved"));
    overlay->clear();
    EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Hidden);
    EXPECT_FALSE(overlay->isVisible());
}

QCoro::Task<int> failsAsTheServerSays(QString text) {
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    co_await nothing();
    throw ServerException(500, text);
    co_return 0;
}

QCoro::Task<int> succeeds() {
    co_return 1;
}

// A failed safe call's toast is on screen through the window's overlay after the call ended,
// also when another safe call ends meanwhile; a safe call still ends another's loading state.
TEST_F(LoadingOverlayTest, SafeCallFailureStaysOnScreen) {
    configureLoadingOverlay(); // toasts for 2 s
    LoadingOverlayHost::install(overlay);
    LoadingIndicator::setInstance(nullptr);
    const QString text = QStringLiteral("Invalid username or password");
    const auto fail = [text] { return failsAsTheServerSays(text); };
    const auto fine = [] { return succeeds(); };

    EXPECT_EQ(test::runTask(runSafeCall(fail, QStringLiteral("login_loading"))), std::nullopt);
    const auto toastShown = [&] {
        return overlay->isVisible() && overlay->mode() == LoadingOverlay::Mode::Toast &&
               overlay->text() == text;
    };
    EXPECT_TRUE(toastShown());
    QTest::qWait(1000);
    EXPECT_TRUE(toastShown()) << "the toast went before its display time";
    // Painted: the box's dark face around the text in the middle of the window.
    const QImage picture = window.grab().toImage();
    QRect middle(0, 0, 120, 30);
    middle.moveCenter(picture.rect().center());
    int darkPixels = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            darkPixels += qGray(picture.pixel(x, y)) < 60;
    EXPECT_GT(darkPixels, middle.width() * middle.height() / 2);

    EXPECT_EQ(test::runTask(runSafeCall(fine)), std::optional<int>(1));
    EXPECT_TRUE(toastShown()) << "another call's end took the toast down";
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->isVisible(); }, 3s));

    overlay->show(QStringLiteral("logout"));
    EXPECT_EQ(test::runTask(runSafeCall(fine)), std::optional<int>(1));
    EXPECT_FALSE(overlay->isVisible());
    LoadingOverlayHost::uninstall(overlay);
}

// The overlay follows its window's size.
TEST_F(LoadingOverlayTest, CoversTheWindowWhenItResizes) {
    overlay->show(QString());
    window.resize(1100, 720);
    EXPECT_TRUE(test::waitUntil([&] { return overlay->geometry() == window.rect(); }, 2s));
    EXPECT_EQ(overlay->text(), QString());
}

} // namespace
} // namespace korva
