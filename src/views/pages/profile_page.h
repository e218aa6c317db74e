#pragma once

// The main window's profile section: who is signed in, the account links, the version and
// the logout with its confirmation. Mounted by the main window as a plain widget.

#include "kit/korva_page.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
#include <QMessageBox>

namespace korva {

class DangerGhostButton;
class KorvaAvatar;
class PageRow;
class ProfileController;
struct UserInfoModel;

// The user's first and last name, each left out when missing or empty, joined by a space.
QString displayNameOf(const std::optional<UserInfoModel>& user);
// "Korva " + the version text, or "Korva" while the version text is empty.
QString versionLineOf(const QString& versionText);

class DesktopProfilePage : public KorvaPage {
    Q_OBJECT
public:
    DesktopProfilePage(std::shared_ptr<ProfileController> controller, QWidget* parent = nullptr);
    ~DesktopProfilePage() override;

    QString versionText() const { return _versionText; }
    QLabel* nameLabel() const { return _name; }
    QLabel* emailLabel() const { return _email; }
    QLabel* versionLabel() const { return _version; }
    KorvaAvatar* avatar() const { return _avatar; }
    PageRow* webAdminRow() const { return _webAdmin; }
    PageRow* privacyRow() const { return _privacy; }
    PageRow* helpRow() const { return _help; }
    DangerGhostButton* logoutButton() const { return _logout; }
    QMessageBox* logoutDialog() const { return _dialog; }

private:
    void loadVersion();
    void refreshUser();
    void retranslate() override;
    void confirmLogout();

    std::shared_ptr<ProfileController> _controller;
    QString _versionText;
    KorvaAvatar* _avatar;
    QLabel* _name;
    QLabel* _email;
    QLabel* _version;
    QWidget* _group;
    PageRow* _webAdmin;
    PageRow* _privacy;
    PageRow* _help;
    DangerGhostButton* _logout;
    QPointer<QMessageBox> _dialog;
};

} // namespace korva
