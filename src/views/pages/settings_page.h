/*
 * Declares a settings page that switches between two views and reaches the rest of the app through
 * what it is given. Project data comes from a shared controller, while closing, picking a project
 * and opening links leave through callbacks stored as members. The flag _translateView records
 * which view is current, and the refresh methods are split by subject, so one part can be renewed
 * without rebuilding the others. Sheets and dialogs are held only as tracked pointers.
 */
#pragma once

// The main window's settings overlay: a home view (account, version, current project,
// interface language, translation settings entry, account actions) and a translation view
// (default target language, automatic translation). Mounted by the main window.

#include "kit/korva_page.h"

#include "views/pages/page_parts.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
#include <QMessageBox>
class QStackedWidget;

namespace korva {

class KorvaGhostButton;
class KorvaSwitch;
class PageGroup;
class PageRow;
class ProfileController;

class DesktopSettingsPage : public KorvaPage {
    Q_OBJECT
public:
    using CloseCallback = std::function<void()>;
    // The current-project row's rectangle in window coordinates.
    using OpenProjectPicker = std::function<void(QRect anchor)>;
    // Opens a link; the default hands it to the link opener.
    using LinkHandler = std::function<void(const QString& link)>;

    // Without a controller: "—" for the project.
    DesktopSettingsPage(std::shared_ptr<ProfileController> controller, CloseCallback close,
                        OpenProjectPicker openProjectPicker, QWidget* parent = nullptr);
    ~DesktopSettingsPage() override;

    // Answers from the flag, not from _views, so the two have to change together for the answer to
    // match what is on screen.
    bool isTranslateView() const { return _translateView; }
    void showTranslateView(bool on);
    QString currentProjectName() const;
    // The title of the target-language row for a code.
    static QString targetTitleFor(const QString& code);

    // Replaces the stored handler outright, even with an empty function. The constructor takes no
    // link handler, so this is the way to supply another one.
    void setLinkHandler(LinkHandler handler) { _openLink = std::move(handler); }

    // These accessors lend the page's own pointers without handing over ownership. Each pointer
    // starts as null and stays so until it is assigned.
    QLabel* titleLabel() const { return _title; }
    QWidget* backIcon() const { return _backIcon; }
    QWidget* backToChatsButton() const { return _backToChats; }
    PageRow* accountNameRow() const { return _accountName; }
    PageRow* versionRow() const { return _versionRow; }
    PageRow* projectRow() const { return _projectRow; }
    PageRow* languageRow() const { return _languageRow; }
    PageRow* translateRow() const { return _translateRow; }
    PageRow* webAdminRow() const { return _webAdmin; }
    PageRow* helpRow() const { return _help; }
    PageRow* privacyRow() const { return _privacy; }
    PageRow* aboutRow() const { return _about; }
    PageRow* logoutRow() const { return _logoutRow; }
    PageRow* targetRow() const { return _targetRow; }
    KorvaSwitch* autoTranslateSwitch() const { return _autoSwitch; }
    KorvaGhostButton* backToSettingsButton() const { return _backToSettings; }
    // Null when no sheet has been opened or the last one has been destroyed, so test the result on
    // each use.
    ActionSheet* openSheet() const { return _sheet; }
    QMessageBox* openDialog() const { return _dialog; }
    QString versionText() const { return _versionText; }

private:
    void build();
    // Private here, yet KorvaPage can still reach it through its virtual function, because access
    // is checked against the class the call is made through.
    void retranslate() override;
    void refreshAccount();
    void refreshProject();
    void refreshTarget();
    void refreshVersion();
    void openProjectPicker();
    void showLanguageSheet();
    void showTargetLanguageSheet();
    void showInfoLinkDialog(const QString& title);
    void showAboutDialog();
    void confirmLogout();

    // Shared ownership keeps the controller alive at least as long as the page.
    std::shared_ptr<ProfileController> _controller;
    CloseCallback _close;
    OpenProjectPicker _openProjectPicker;
    LinkHandler _openLink;
    bool _translateView = false;
    QString _versionText;

    QLabel* _title = nullptr;
    QWidget* _backIcon = nullptr;
    QWidget* _backToChats = nullptr;
    QStackedWidget* _views = nullptr;
    PageGroup* _accountGroup = nullptr;
    PageGroup* _projectGroup = nullptr;
    PageGroup* _languageGroup = nullptr;
    PageGroup* _translateGroup = nullptr;
    PageGroup* _actionsGroup = nullptr;
    PageRow* _accountName = nullptr;
    PageRow* _versionRow = nullptr;
    PageRow* _projectRow = nullptr;
    PageRow* _languageRow = nullptr;
    PageRow* _translateRow = nullptr;
    PageRow* _webAdmin = nullptr;
    PageRow* _help = nullptr;
    PageRow* _privacy = nullptr;
    PageRow* _about = nullptr;
    PageRow* _logoutRow = nullptr;
    QLabel* _targetCaption = nullptr;
    PageRow* _targetRow = nullptr;
    PageRow* _autoRow = nullptr;
    KorvaSwitch* _autoSwitch = nullptr;
    QLabel* _previewNote = nullptr;
    QLabel* _infoSource = nullptr;
    QLabel* _infoTarget = nullptr;
    QLabel* _chip = nullptr;
    KorvaGhostButton* _backToSettings = nullptr;
    // QPointer turns null by itself when the object is destroyed, so a sheet that deletes itself
    // leaves no dangling pointer.
    QPointer<ActionSheet> _sheet;
    // openDialog() converts this inline, which needs the complete QMessageBox type; a forward
    // declaration would not do.
    QPointer<QMessageBox> _dialog;
};

} // namespace korva
