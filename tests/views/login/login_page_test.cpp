// The sign-in page offscreen: its two geometries, the button rule, Enter, the clear and eye
// buttons, the language selector, the account dialog, a whole sign-in against the fake back
// end, and pictures in all five languages, light and dark.
#include "views/login/login_page.h"

#include "app/app_language_switch.h"
#include "app/app_router.h"
#include "app/key_value_token_storage.h"
#include "business/auth_service.h"
#include "controllers/login_controller.h"
#include "controllers/main_controller.h"
#include "framework/router.h"
#include "kit/in_app_notification_banner.h"
#include "kit/korva_buttons.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "network/client_fixture.h"
#include "storage/storage_service.h"
#include "views/login/password_line_edit.h"
#include "views/pages/interface_language.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

QString t(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : c.unicode();
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QMessageBox* visibleMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

class LoginPageTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        StorageService::setBoxForTesting(nullptr);
        InterfaceLanguage::setApplier([](QString tag) { return AppLanguageSwitch::apply(std::move(tag)); });
        runTask(AppLanguageSwitch::apply(QStringLiteral("en_US")));
        controller = std::make_shared<LoginController>(nullptr);
        page = std::make_unique<LoginPage>(controller);
        page->resize(1280, 800);
        page->show();
        InAppNotificationBanner::setOverlayHost(page.get());
    }
    void TearDown() override {
        InAppNotificationBanner::setOverlayHost(nullptr);
        if (auto* box = visibleMessageBox())
            box->deleteLater();
        page.reset();
        runTask(AppLanguageSwitch::apply(QStringLiteral("en_US")));
        InterfaceLanguage::setApplier({});
        StorageService::setBoxForTesting(nullptr);
        WidgetTest::TearDown();
    }

    std::shared_ptr<LoginController> controller;
    std::unique_ptr<LoginPage> page;
};

// 40 % of the width below 1024 px, 50 % from 1024 px; the form never wider than 400.
TEST_F(LoginPageTest, TwoGeometries) {
    const std::pair<int, int> rows[] = {{1023, 409}, {1024, 512}, {900, 360}, {1600, 800}};
    for (const auto& [width, brand] : rows) {
        SCOPED_TRACE(width);
        page->resize(width, 700);
        QApplication::processEvents();
        EXPECT_EQ(page->brandPanel()->width(), brand);
        EXPECT_EQ(page->brandPanel()->height(), 700);
        EXPECT_EQ(page->formSide()->x(), brand);
        EXPECT_EQ(page->formSide()->width(), width - brand);
        EXPECT_LE(page->emailField()->width(), LoginPage::kFormMaxWidth);
        // The selector sits in the right side's top right corner.
        const QRect selector = page->languageSelector()->geometry();
        EXPECT_EQ(selector.right(), page->formSide()->width() - 17);
        EXPECT_EQ(selector.top(), 16);
    }
    EXPECT_EQ(LoginPage::brandFractionFor(1023), 0.4);
    EXPECT_EQ(LoginPage::brandFractionFor(1024), 0.5);
}

// The button has its action exactly with an "@", 8 password characters and no request.
TEST_F(LoginPageTest, ButtonRuleFollowsTheFields) {
    struct Row {
        const char* email;
        const char* password;
        bool enabled;
    };
    const Row rows[] = {
        {"", "", false},           {"agent", "12345678", false},    {"a@b", "1234567", false},
        {"a@b", "12345678", true}, {"x@y.zz", "longer-pass", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.email);
        page->emailField()->clear();
        page->passwordField()->clear();
        typeText(page->emailField(), QString::fromLatin1(row.email));
        typeText(page->passwordField(), QString::fromLatin1(row.password));
        EXPECT_EQ(controller->email(), QString::fromLatin1(row.email));
        EXPECT_EQ(controller->password(), QString::fromLatin1(row.password));
        EXPECT_EQ(page->loginButton()->hasOnTap(), row.enabled);
    }
    // The clear button empties the e-mail through the controller and disables the button.
    QAction* clear = page->emailField()->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_EQ(page->emailField()->text(), QString());
    EXPECT_EQ(controller->email(), QString());
    EXPECT_FALSE(page->loginButton()->hasOnTap());
    // The e-mail field takes the longest address the standards allow.
    EXPECT_EQ(page->emailField()->maxLength(), 254);
}

// The start road makes the e-mail field's clear button only when asked (after the first frame)
// or when input reaches the field first. Without it the empty page paints the same; made by the
// first key, it fades in with that character as the button made up front does, and it clears
// through the controller.
TEST_F(LoginPageTest, ClearButtonMadeLaterLooksTheSame) {
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // a steady cursor: pictures taken apart compare
    // After the clear button's fade and the window's activation, unfocused (no cursor, the
    // resting border).
    const auto settled = [](QWidget* w, QLineEdit* field) {
        waitUntil([] { return false; }, 400ms);
        field->clearFocus();
        return w->grab().toImage();
    };
    const auto later = [this] {
        auto p = std::make_unique<LoginPage>(std::make_shared<LoginController>(nullptr), nullptr,
                                             LoginPage::ClearButton::WhenAsked);
        p->resize(page->size());
        p->show();
        return p;
    };

    auto asked = later();
    EXPECT_FALSE(asked->emailField()->isClearButtonEnabled());
    const QImage before = settled(asked.get(), asked->emailField());
    asked->addClearButton();
    asked->addClearButton();
    ASSERT_TRUE(asked->emailField()->isClearButtonEnabled());
    EXPECT_EQ(settled(asked.get(), asked->emailField()), before) << "an empty field shows no clear button";
    typeText(asked->emailField(), QStringLiteral("a@b"));
    asked->emailField()->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))->trigger();
    EXPECT_EQ(asked->emailField()->text(), QString());
    EXPECT_EQ(asked->controller()->email(), QString());

    auto typed = later();
    const QImage empty = settled(typed->emailField(), typed->emailField());
    typeText(typed->emailField(), QStringLiteral("a"));
    ASSERT_TRUE(typed->emailField()->isClearButtonEnabled());
    typeText(page->emailField(), QStringLiteral("a"));
    const QImage late = settled(typed->emailField(), typed->emailField());
    EXPECT_EQ(late, settled(page->emailField(), page->emailField()));
    // The button's corner of the field changed: the icon is painted.
    const QRect corner(late.width() - 40, 0, 40, late.height());
    bool painted = false;
    for (int y = corner.top(); y <= corner.bottom() && !painted; ++y)
        for (int x = corner.left(); x <= corner.right() && !painted; ++x)
            painted = late.pixel(x, y) != empty.pixel(x, y);
    EXPECT_TRUE(painted) << "no clear icon after the first character";
    QApplication::setCursorFlashTime(flashTime);
}

// Enter in the password field signs in whatever the button says: 7 characters give the
// notice titled "Error" at the top; Enter in the e-mail field only moves on.
TEST_F(LoginPageTest, EnterRunsTheChecks) {
    QSignalSpy notices(controller.get(), &LoginController::noticeRequested);
    page->emailField()->setFocus();
    typeText(page->emailField(), QStringLiteral("agent@example.com"));
    QTest::keyClick(page->emailField(), Qt::Key_Return);
    EXPECT_EQ(notices.count(), 0);
    typeText(page->passwordField(), QStringLiteral("1234567"));
    EXPECT_FALSE(page->loginButton()->hasOnTap());
    QTest::keyClick(page->passwordField(), Qt::Key_Return);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(1).toString(), t("password_too_short"));
    ASSERT_NE(InAppNotificationBanner::current(), nullptr);
    EXPECT_EQ(InAppNotificationBanner::current()->title(), QStringLiteral("Error"));
    EXPECT_EQ(InAppNotificationBanner::current()->body(), t("password_too_short"));
}

// The eye shows while there is a password and switches the bullets off and on.
TEST_F(LoginPageTest, EyeButton) {
    EXPECT_FALSE(page->eyeAction()->isVisible());
    typeText(page->passwordField(), QStringLiteral("secret12"));
    EXPECT_TRUE(page->eyeAction()->isVisible());
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->passwordField()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                        page->passwordField()),
              0x2022);
    page->eyeAction()->trigger();
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(page->passwordField()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(page->eyeAction()->text(), t("hidePassword"));
    page->eyeAction()->trigger();
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(page->capsLockLabel()->isVisible());
    QTest::keyClick(page->passwordField(), Qt::Key_CapsLock);
    EXPECT_TRUE(page->capsLockLabel()->isVisible());
}

// The menu: five rows keyed by tag, the current one checked, min(W - 32, 200) wide, placed
// 4 below the selector's bottom right; a row applies its language and the typed text stays.
TEST_F(LoginPageTest, LanguageSelector) {
    EXPECT_EQ(LoginLanguageSelector::menuWidthFor(1280), 200);
    EXPECT_EQ(LoginLanguageSelector::menuWidthFor(150), 118);
    typeText(page->emailField(), QStringLiteral("agent@example.com"));
    typeText(page->passwordField(), QStringLiteral("secret12"));
    LoginLanguageSelector* selector = page->languageSelector();
    QTest::mouseClick(selector, Qt::LeftButton);
    ASSERT_TRUE(selector->isMenuOpen());
    QMenu* menu = selector->menu();
    EXPECT_EQ(menu->width(), 200);
    const QPoint corner = selector->mapToGlobal(QPoint(selector->width(), selector->height() + 4));
    EXPECT_EQ(selector->menuTopLeft(), corner - QPoint(200, 0));
    QStringList names;
    QAction* french = nullptr;
    for (QAction* action : menu->actions()) {
        names.append(action->objectName());
        EXPECT_EQ(action->isChecked(), action->objectName() == QLatin1String("login_language_option_en_US"));
        if (action->objectName() == QLatin1String("login_language_option_fr_FR"))
            french = action;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("login_language_option_zh_CN"),
                                  QStringLiteral("login_language_option_zh_TW"),
                                  QStringLiteral("login_language_option_en_US"),
                                  QStringLiteral("login_language_option_fr_FR"),
                                  QStringLiteral("login_language_option_es_ES")}));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->text(), QStringLiteral("Français"));
    french->trigger();
    ASSERT_TRUE(waitUntil([] { return AppTranslations::currentTag() == QLatin1String("fr_FR"); }, 2s));
    QApplication::processEvents();
    EXPECT_FALSE(selector->isMenuOpen());
    EXPECT_EQ(page->titleLabel()->text(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("login")));
    EXPECT_EQ(page->emailField()->placeholderText(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("username")));
    EXPECT_EQ(page->accountApplyButton()->text(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("accountApplyInfo")));
    EXPECT_NE(page->titleLabel()->text(),
              AppTranslations::lookup(QStringLiteral("en_US"), QStringLiteral("login")));
    EXPECT_EQ(page->emailField()->text(), QStringLiteral("agent@example.com"));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("secret12"));
    EXPECT_EQ(StorageService::locale(), QStringLiteral("fr_FR")); // the next start opens in French

    // A second press closes an open menu.
    QTest::mouseClick(selector, Qt::LeftButton);
    EXPECT_TRUE(selector->isMenuOpen());
    QTest::mouseClick(selector, Qt::LeftButton);
    EXPECT_FALSE(selector->isMenuOpen());
}

// The account dialog: plain text, closed only by its action.
TEST_F(LoginPageTest, AccountApplyDialog) {
    QTest::mouseClick(page->accountApplyButton(), Qt::LeftButton);
    QMessageBox* box = visibleMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), t("accountApplyInfo"));
    EXPECT_EQ(box->informativeText(), t("accountApplyDesc"));
    QTest::keyClick(box, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), t("confirm"));
    QPointer<QMessageBox> alive(box);
    box->buttons().first()->click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

// Pictures in every language, light and dark; pixels from the palette: the page ground on
// the right, the accent at the brand panel's bottom right, ink in the title.
TEST_F(LoginPageTest, Pictures) {
    for (const QString& tag : AppTranslations::tags()) {
        runTask(AppLanguageSwitch::apply(tag));
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            usePalette(b);
            SCOPED_TRACE((tag + (b == Brightness::dark ? QStringLiteral(" dark") : QStringLiteral(" light")))
                             .toStdString());
            page->resize(1280, 800);
            QApplication::processEvents();
            const QString path = savePicture(page.get(), QStringLiteral("login-page-") + tag);
            QImageReader reader(path);
            ASSERT_EQ(reader.size(), QSize(1280, 800));
            const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
            const KorvaColors& c = KorvaColors::of();
            EXPECT_EQ(image.pixel(1270, 790), c.background.rgba());
            EXPECT_TRUE(near(image.pixel(637, 797), c.accent.rgba(), 6));
            EXPECT_FALSE(near(image.pixel(2, 2), c.accent.rgba(), 6)); // the lighter end
            QLabel* title = page->titleLabel();
            const QRect titleBox(title->mapTo(page.get(), QPoint()), title->size());
            EXPECT_GT(countColor(image, c.primary.rgba(), titleBox, 40), 10);
            EXPECT_EQ(title->text(), AppTranslations::lookup(tag, QStringLiteral("login")));
            // The fields take the palette's surface, not the platform's white.
            QLineEdit* email = page->emailField();
            const QPoint inField = email->mapTo(page.get(), QPoint(email->width() - 24, email->height() / 2));
            EXPECT_TRUE(near(image.pixel(inField), c.surface.rgba(), 2));
        }
    }
}

// A new agent signs in through the page against the fake back end and lands on "/main".
class LoginPageSignIn : public ClientFixture {
protected:
    void SetUp() override {
        StorageService::setBoxForTesting(nullptr);
        MainController::setFreshLoginFlag(false);
        AppRouter::resetProvidersForTesting();
        ClientFixture::SetUp();
        ApiProvider::Options options;
        options.baseUrl = backend.baseUrl();
        options.timeouts = relaxed();
        options.diagnostics = diagnostics;
        auth = std::make_shared<AuthService>(
            ApiProvider::create(std::make_shared<KeyValueTokenStorage>(), refresher, guard, options));
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kLogin);
    }
    void TearDown() override {
        DependencyRegistry::instance().remove<LoginController>();
        router.reset();
        Router::setInstance(nullptr);
        MainController::setFreshLoginFlag(false);
        StorageService::setBoxForTesting(nullptr);
        QApplication::processEvents();
    }
    std::shared_ptr<AuthService> auth;
    std::unique_ptr<Router> router;
};

TEST_F(LoginPageSignIn, ThroughThePageToTheMainWindow) {
    auto controller =
        DependencyRegistry::instance().put<LoginController>(std::make_shared<LoginController>(auth));
    QPointer<LoginPage> page = new LoginPage(controller);
    page->resize(1024, 700);
    page->show();
    typeText(page->emailField(), backend.account.email);
    typeText(page->passwordField(), backend.account.password);
    ASSERT_TRUE(page->loginButton()->hasOnTap());
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->isLoading());
    EXPECT_FALSE(page->loginButton()->hasOnTap());
    ASSERT_TRUE(waitUntil([&] { return router->current().name == AppRouter::kMain; }, 8s));
    EXPECT_EQ(StorageService::loginToken(), backend.account.loginToken);
    EXPECT_TRUE(MainController::freshLoginFlag());
    EXPECT_EQ(router->stack().size(), 1);
    ASSERT_EQ(backend.requestsTo("POST", QStringLiteral("/gateway-api/uaa-api/auth/login")).size(), 1);
    delete page.data();
}

} // namespace
} // namespace korva
