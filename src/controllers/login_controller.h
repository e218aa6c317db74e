#pragma once

// The sign-in form's state and the sign-in sequence: checks, the login request, the new
// session stored, the IM token exchanged, then the main window. The password is kept only
// here and in the field; it is never logged.

#include "controllers/lifecycle_aware_controller.h"
#include "models/login_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace korva {

class AuthService;

class LoginController : public LifecycleAwareController {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // The longest address the mail standards allow.
    static constexpr int kEmailMaxLength = 254;
    static constexpr int kPasswordMaxLength = 32;
    static constexpr int kPasswordMinLength = 8;
    static constexpr int kNoticeDurationMs = 3000;

    // Looks the AuthService up in the registry.
    LoginController();
    explicit LoginController(std::shared_ptr<AuthService> auth);
    ~LoginController() override;

    const QString& email() const { return _email; }
    void setEmail(const QString& email);
    const QString& password() const { return _password; }
    void setPassword(const QString& password);
    bool obscurePassword() const { return _obscurePassword; }
    bool isLoading() const { return _isLoading; }

    // What the login button asks: an "@" in the e-mail, 8 password characters, no request.
    bool canSubmit() const;

    // The sign-in; a call while one runs returns at once.
    QCoro::Task<void> login();
    void onUsernameClear();
    void onTogglePassword();
    // Asks the page to show the account-application dialog.
    void showAccountApplyInfo();

    // Whole text against the address pattern; no trailing line break slips through.
    static bool isValidEmail(const QString& text);

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void obscurePasswordChanged();
    void isLoadingChanged();
    // The floating notice at the top of the window (title, text, how long).
    void noticeRequested(const QString& title, const QString& text, int durationMs);
    void accountApplyInfoRequested();

private:
    QCoro::Task<void> _signIn(QString email, QString password);
    QCoro::Task<void> _handleLoginSuccess(LoginModel model);
    void _setLoading(bool on);

    std::shared_ptr<AuthService> _auth;
    QString _email;
    QString _password;
    bool _obscurePassword = true;
    bool _isLoading = false;
};

} // namespace korva
