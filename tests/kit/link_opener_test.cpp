#include "kit/link_opener.h"
#include "kit/message_bar.h"
#include "l10n/app_translations.h"

#include "support/qt_printers.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace korva;

namespace {

// Records what would have been handed to the desktop; no browser starts in tests.
class LinkOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        LinkOpener::setUrlHandlerForTesting([this](const QUrl& url) {
            opened.append(url);
            return handlerResult;
        });
    }
    void TearDown() override { LinkOpener::setUrlHandlerForTesting({}); }

    QList<QUrl> opened;
    bool handlerResult = true;
};

MessageBar* barIn(QWidget& window) {
    return window.findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Trimmed, then "https://" in front unless the link starts with "http://" or "https://" as
// written (upper case does not count).
TEST_F(LinkOpenerTest, NormalisesAndOpensLinks) {
    const struct {
        QString link;
        QString expected;
    } cases[] = {
        {"  example.com/help \n", "https://example.com/help"},
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://example.com", "https://example.com"},
        {"HTTPS://example.com", "https://HTTPS://example.com"},
        {"", "https://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkOpener::normalizeLink(c.link), c.expected);
        opened.clear();
        EXPECT_TRUE(test::runTask(LinkOpener::openInBrowser(c.link)));
        ASSERT_EQ(opened.size(), 1) << c.link.toStdString();
        EXPECT_EQ(opened.first(), QUrl(c.expected));
    }
    handlerResult = false;
    EXPECT_FALSE(test::runTask(LinkOpener::openInBrowser("example.com")));
}

// Only well-formed http and https URLs reach the desktop, each as one URL: nothing in a
// link is split or run as a command.
TEST_F(LinkOpenerTest, HandsOnlyWebUrlsToTheDesktop) {
    EXPECT_FALSE(test::runTask(LinkOpener::openInBrowser("javascript:alert(1)")));
    EXPECT_TRUE(opened.isEmpty());
    for (const QString& link : {QStringLiteral("mailto:a@b.c"), QStringLiteral("file:/etc/passwd"),
                                QStringLiteral("example.com/?a=1&b=2 & calc")})
        test::runTask(LinkOpener::openInBrowser(link));
    ASSERT_EQ(opened.size(), 3);
    for (const QUrl& url : opened)
        EXPECT_EQ(url.scheme(), "https") << url.toString().toStdString();
    EXPECT_EQ(opened.last().host(), "example.com");
    EXPECT_EQ(opened.last().query(QUrl::FullyDecoded), "a=1&b=2 & calc");
}

// A failed open shows the translated notice across the bottom of the window for 2 s.
TEST_F(LinkOpenerTest, FailureShowsTheMessageBarForTwoSeconds) {
    AppTranslations::setCurrentTag("fr_FR");
    QWidget window;
    window.resize(640, 400);
    window.show();
    QApplication::setActiveWindow(&window);

    handlerResult = true;
    test::runTask(LinkOpener::openOrToast("example.com"));
    EXPECT_EQ(barIn(window), nullptr);

    handlerResult = false;
    QElapsedTimer clock;
    clock.start();
    test::runTask(LinkOpener::openOrToast("example.com"));
    MessageBar* bar = barIn(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), AppTranslations::lookup("fr_FR", "browserOpenFailed").value());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->geometry().width(), 640);
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1);
    const QImage pixels = bar->grab().toImage();
    EXPECT_EQ(pixels.pixelColor(1, 1), QColor(0x30, 0x30, 0x30)); // square corner, no margin

    window.resize(800, 400);
    EXPECT_EQ(bar->geometry().width(), 800);

    QPointer<MessageBar> watched(bar);
    EXPECT_TRUE(test::waitUntil([&] { return watched.isNull(); }, std::chrono::seconds(4)));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LE(clock.elapsed(), 3000);
    AppTranslations::setCurrentTag("en_US");
}
