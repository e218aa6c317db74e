#pragma once

// The sign-in page of "/login": the brand panel on the left (40 % of the width below
// 1024 px, 50 % from 1024 px), the sign-in form on the right and the interface-language
// selector in its top right corner. Every state of the form lives in the login controller,
// so a language switch only re-reads the texts and keeps what the agent typed.

#include "kit/korva_page.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
#include <QMenu>
class QPushButton;

namespace korva {

class KorvaPrimaryButton;
class LoginController;
class PasswordLineEdit;

// The product picture, "Korva" and the enterprise note on the accent gradient.
class DesktopBrandPanel : public QWidget {
    Q_OBJECT
public:
    explicit DesktopBrandPanel(QWidget* parent = nullptr);
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _name;
    QLabel* _description;
};

// Globe, the current language's native name and a chevron; opens the five-language menu.
class LoginLanguageSelector : public QAbstractButton {
    Q_OBJECT
public:
    explicit LoginLanguageSelector(QWidget* parent = nullptr);
    bool isMenuOpen() const { return _menu != nullptr; }
    QMenu* menu() const { return _menu; }
    void openMenu();
    void closeMenu();
    // The menu's width for a window width: min(W - 32, 200).
    static int menuWidthFor(int windowWidth);
    // Where the menu was asked to open (global); the screen may move it to fit.
    QPoint menuTopLeft() const { return _menuTopLeft; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<QMenu> _menu;
    QPoint _menuTopLeft;
};

class LoginPage : public KorvaPage {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1024;
    static constexpr int kFormMaxWidth = 400;

    // When the e-mail field's clear button is made. Looking up its icon in the desktop's icon
    // theme takes tens of milliseconds; an empty field shows no button, so the start road asks
    // for it (addClearButton) once the first frame is on the screen. Input reaching the field
    // first makes it at once, before the field takes that input.
    enum class ClearButton { Now, WhenAsked };

    explicit LoginPage(std::shared_ptr<LoginController> controller, QWidget* parent = nullptr,
                       ClearButton clearButton = ClearButton::Now);
    ~LoginPage() override;

    // The e-mail field's clear button, wired to the controller; once only.
    void addClearButton();

    // Brand share of the width: 0.5 from 1024 px, else 0.4.
    static double brandFractionFor(int windowWidth);

    DesktopBrandPanel* brandPanel() const { return _brand; }
    QWidget* formSide() const { return _side; }
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    QLineEdit* emailField() const { return _email; }
    PasswordLineEdit* passwordField() const { return _password; }
    QAction* eyeAction() const { return _eye; }
    QLabel* capsLockLabel() const { return _caps; }
    KorvaPrimaryButton* loginButton() const { return _loginButton; }
    QPushButton* accountApplyButton() const { return _apply; }
    LoginLanguageSelector* languageSelector() const { return _selector; }
    LoginController* controller() const { return _controller.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate() override;
    void afterLanguageChange() override;
    void relayout();
    void refreshButton();
    void refreshEye();
    void refreshCaps();
    void showAccountApplyInfo();
    void startLogin();

    std::shared_ptr<LoginController> _controller;
    DesktopBrandPanel* _brand;
    QWidget* _side;
    QWidget* _form;
    QLabel* _title;
    QLabel* _subtitle;
    QLineEdit* _email;
    PasswordLineEdit* _password;
    QAction* _eye;
    QLabel* _caps;
    KorvaPrimaryButton* _loginButton;
    QPushButton* _apply;
    LoginLanguageSelector* _selector;
};

} // namespace korva
