#pragma once

// The page of "/main", the agent's working screen: the side rail, the conversation list, the
// content stack (chat pane, contacts and profile pages, the contact editor drawer, the
// settings overlay) and the project popover above everything. It owns the screen state
// (section, selection, overlays, their motions and the focus to give back after the popover);
// the data lives in the workspace controllers, the drawing in the panes it mounts.

#include "framework/dependency_registry.h"
#include "models/contacts_model.h"
#include "models/project_info_model.h"
#include "utils/generation.h"
#include "views/main/desktop_rail.h"
#include "views/main/main_window_parts.h"

#include <QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class ContactsController;
class DesktopProjectPopover;
class DesktopShortcuts;
class MainController;
class Motion;
class ProfileController;
class ProjectController;

// The workspace controllers the window works with; without one, its part stays empty.
struct MainPageControllers {
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ProjectController> projects;
    std::shared_ptr<ContactsController> store;
    std::shared_ptr<ProfileController> profile;
};

class MainPageDesktop : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListWidth = 280;
    static constexpr int kDrawerMaxWidth = 420;
    static constexpr int kReconnectingLineHeight = 28;

    // How a chosen project is switched to; true on success. Default: the project controller.
    using ProjectSwitcher = std::function<QCoro::Task<bool>(ProjectInfoModel)>;
    static void setProjectSwitcherForTesting(ProjectSwitcher switcher);

    // entry: the route entry of this page, to notice when a page above it leaves.
    explicit MainPageDesktop(MainPageControllers controllers, RouteEntryId entry = 0,
                             QWidget* parent = nullptr);
    ~MainPageDesktop() override;

    // State.
    MainSection section() const { return _section; }
    const ContactsModelPtr& selectedContact() const { return _selectedContact; }
    bool settingsOpen() const { return _settingsOpen; }
    bool settingsMounted() const { return _settingsMounted; }
    bool editorOpen() const { return _editorOpen; }
    const ContactsModelPtr& editorContact() const { return _editorContact; }
    bool popoverOpen() const { return _popoverOpen; }
    const std::optional<QRect>& popoverAnchor() const { return _popoverAnchor; }
    Generation::Ticket overlayGeneration() const { return _overlayGeneration.current(); }
    Generation::Ticket selectionGeneration() const { return _selectionGeneration.current(); }
    bool appActive() const { return _appActive; }
    Motion* drawerMotion() const { return _drawerMotion; }
    Motion* popoverMotion() const { return _popoverMotion; }
    Motion* settingsMotion() const { return _settingsMotion; }

    // Mounted parts (null while a part is not present).
    DesktopRail* rail() const { return _rail; }
    QWidget* listPane() const { return _list.widget; }
    QWidget* chatPane() const { return _chat.widget; }
    QWidget* contactsPage() const { return _contactsPage; }
    QWidget* profilePage() const { return _profilePage; }
    QWidget* editorDrawer() const { return _drawer; }
    QWidget* settingsPage() const { return _settingsPage; }
    DesktopProjectPopover* popover() const;
    QWidget* popoverBarrier() const { return _barrier; }
    QWidget* contentArea() const { return _content; }
    // The one line that says the live connection is down ("Reconnecting…"); hidden while up.
    QWidget* reconnectingLine() const { return _reconnectingLine; }
    QWidget* searchField() const;

    // The window's operations, as the panes call them.
    void selectContact(const ContactsModelPtr& conversation);
    void openEditor();
    void editContactFromSection(const ContactsModelPtr& conversation);
    void closeEditor();
    void goToChatFromContacts(const ContactsModelPtr& conversation);
    void switchSection(MainSection section);
    void openSettings();
    void closeSettings();
    void openProjectPicker(const QRect& anchor, QWidget* restoreFocus = nullptr);
    void closeProjectPicker();
    void handleEscape();
    // Choosing the project already shown only closes the popover.
    QCoro::Task<void> switchProject(ProjectInfoModel project);

    // The application's lifecycle; hidden or paused stops the motions where they stand. A
    // minimised window counts as hidden too (desktops rarely report the application hidden).
    void setAppActive(bool active);
    // After a page above has cleared the hub's open conversation: the one on screen is open again.
    void reassertOpenConversation();

Q_SIGNALS:
    // After every change of the screen state.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpWorkers();
    void clearSelection();
    void setSelection(const ContactsModelPtr& conversation);
    void scheduleAutoSelect();
    void driveMotion(Motion* motion, bool shown);
    void unfocus();
    void rebuild();
    void layoutParts();
    // A rectangle given from the start edge, as it stands on screen in this layout direction.
    QRect onScreen(const QRect& logical, const QRect& within) const;
    void placeDrawer();
    void placePopover();
    void mountSectionPages();
    void mountDrawer();
    void dropDrawer();
    void mountSettings();
    void dropSettings();
    void mountPopover();
    void dropPopover();
    void afterPopoverDismissed();
    void refreshPopoverRows();
    std::optional<QString> projectId() const;
    bool isCurrentProject(const ProjectInfoModel& project) const;
    void pushConversationToPanes();
    void showReconnecting();

    RouteEntryId _entry;
    std::shared_ptr<ContactsController> _store;
    std::shared_ptr<ProfileController> _profile;
    std::shared_ptr<MainController> _hub;
    std::shared_ptr<ProjectController> _projects;

    ContactsModelPtr _selectedContact;
    MainSection _section = MainSection::chats;
    bool _settingsOpen = false;
    bool _settingsMounted = false;
    bool _editorOpen = false;
    ContactsModelPtr _editorContact;
    bool _popoverOpen = false;
    std::optional<QRect> _popoverAnchor;
    QPointer<QWidget> _restoreFocus;
    Generation _overlayGeneration;
    bool _settingsOpenAtPopover = false;
    Generation _selectionGeneration;
    bool _appActive = true;
    bool _appStateActive = true;
    bool _minimized = false;
    QPointer<QWidget> _watchedWindow;
    void applyActive();
    Motion* _drawerMotion;
    Motion* _popoverMotion;
    Motion* _settingsMotion;

    DesktopRail* _rail = nullptr;
    ListPaneSlot _list;
    ChatPaneSlot _chat;
    QWidget* _content = nullptr;
    QPointer<QWidget> _contactsPage;
    QPointer<QWidget> _profilePage;
    QPointer<QWidget> _drawer;
    QPointer<QWidget> _settingsPage;
    QPointer<QGraphicsOpacityEffect> _settingsOpacity;
    QPointer<QWidget> _barrier;
    QPointer<DesktopProjectPopover> _popover;
    QPointer<QGraphicsOpacityEffect> _popoverOpacity;
    DesktopShortcuts* _shortcuts = nullptr;
    QLabel* _reconnectingLine = nullptr;
};

} // namespace korva
