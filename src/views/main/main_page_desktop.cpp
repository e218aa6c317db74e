/*
 * Holds the state of the main window (section, selected conversation, which of drawer, popover and
 * settings are open) and keeps the mounted widgets in step with it. A change sets the flags first,
 * then calls rebuild(), which mounts, shows, disables and lays out the layers, and then drives the
 * Motion of a layer that moves. A layer closed with an animation stays mounted but disabled until
 * its Motion reports dismissed; that handler drops it. Two generation counters, for the selection
 * and for the overlays, let deferred work notice a newer choice and give up.
 */
#include "views/main/main_page_desktop.h"

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "framework/route_names.h"
#include "framework/router.h"
#include "kit/message_bar.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/wait_guard.h"
#include "views/main/desktop_project_popover.h"
#include "views/main/desktop_shortcuts.h"
#include "views/main/motion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace korva {

using namespace std::chrono_literals;

namespace {

constexpr auto kSwitchToastDuration = 1600ms;

// One function-local static behind a reference, so that setProjectSwitcherForTesting() and
// switchProject() work on the same object. While it is empty, the project controller does the
// switch.
MainPageDesktop::ProjectSwitcher& switcherOverride() {
    static MainPageDesktop::ProjectSwitcher switcher;
    return switcher;
}

// The controller and the project are taken by value and so live in the coroutine's frame: the
// switch can finish even if the page is destroyed meanwhile. Without a controller the result is
// false, which is announced as a failed operation.
QCoro::Task<bool> switchThrough(std::shared_ptr<ProjectController> projects, ProjectInfoModel project) {
    if (!projects)
        co_return false;
    co_return co_await projects->selectProject(std::move(project), false);
}

// An inert layer is disabled (no pointer, no keys, out of the focus chain, reported disabled
// to assistive tools) but must not turn grey: its disabled colours are its active ones.
void setInert(QWidget* widget, bool inert) {
    if (!widget)
        return;
    // rebuild() comes through here for its layers each time, so the property marks a palette that
    // has already been adapted and later calls only toggle the enabled state.
    if (inert && !widget->property("korvaInertPalette").toBool()) {
        QPalette palette = widget->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
        }
        widget->setPalette(palette);
        widget->setProperty("korvaInertPalette", true);
    }
    widget->setEnabled(!inert);
}

// Takes a mounted layer down: out of sight at once, deleted once its own events are done.
template <typename W> void dropLayer(QPointer<W>& layer) {
    if (!layer)
        return;
    layer->hide();
    layer->deleteLater();
    // Cleared by hand because a QPointer turns null only at the deferred deletion. Until then the
    // mount methods would take the old layer for a live one and make no new one, as when one
    // contact's drawer replaces another's.
    layer = nullptr;
}

// Shows a freshly made layer and keeps it.
template <typename W> void mountLayer(QPointer<W>& layer, W* made) {
    layer = made;
    // Qt keeps a child hidden if it is added to a parent that is already visible, so it has to be
    // shown explicitly.
    layer->show();
}

// Covers the window while the popover is present and keeps every pointer event from what
// lies beneath; a press dismisses only while the popover is open.
class PopoverBarrier : public QWidget {
public:
    PopoverBarrier(QWidget* parent, std::function<void()> onDismiss)
        : QWidget(parent)
        , _onDismiss(std::move(onDismiss)) {
        setObjectName(QStringLiteral("desktopPopoverBarrier"));
        setFocusPolicy(Qt::NoFocus);
    }
    // rebuild() copies _popoverOpen into this. During the closing animation the barrier still
    // swallows presses but no longer asks for a close.
    bool dismissible = true;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // An accepted event stops here; an ignored one would travel on to the page, which is the
        // barrier's parent.
        event->accept();
        if (dismissible && _onDismiss)
            _onDismiss();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    std::function<void()> _onDismiss;
};

} // namespace

// Passing an empty switcher brings the controller back into use.
void MainPageDesktop::setProjectSwitcherForTesting(ProjectSwitcher switcher) {
    switcherOverride() = std::move(switcher);
}

// The order of construction matters. The rail and the panes must exist before setUpWorkers(),
// which may select a conversation at once, push it to the panes and run rebuild(). The
// reconnecting line must exist before showReconnecting() and before the first layout.
MainPageDesktop::MainPageDesktop(MainPageControllers controllers, RouteEntryId entry, QWidget* parent)
    : QWidget(parent)
    , _entry(entry)
    , _store(std::move(controllers.store))
    , _profile(std::move(controllers.profile))
    , _hub(std::move(controllers.hub))
    , _projects(std::move(controllers.projects))
    , _drawerMotion(new Motion(240ms, 180ms, this))
    , _popoverMotion(new Motion(160ms, 100ms, this))
    , _settingsMotion(new Motion(120ms, 120ms, this)) {
    setObjectName(QStringLiteral("mainPageDesktop"));
    // Focusable only as the scope the focus falls back to; never reached by Tab.
    setFocusPolicy(Qt::ClickFocus);

    _rail = new DesktopRail(_hub ? _hub->unreadCounts() : nullptr, this);
    connect(_rail, &DesktopRail::sectionSelected, this, &MainPageDesktop::switchSection);
    connect(_rail, &DesktopRail::settingsToggled, this,
            [this] { _settingsOpen ? closeSettings() : openSettings(); });

    const auto& parts = MainWindowParts::instance();
    ListPaneArgs listArgs;
    listArgs.onSelect = [this](const ContactsModelPtr& row) { selectContact(row); };
    listArgs.onOpenProjectPicker = [this](const QRect& anchor, QWidget* focus) {
        openProjectPicker(anchor, focus);
    };
    _list = parts.makeListPane(listArgs, this);

    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("mainContentArea"));
    ChatPaneArgs chatArgs;
    chatArgs.projectId = projectId();
    chatArgs.onEditContact = [this] { openEditor(); };
    chatArgs.controller = ChatControllerSource::ownKeyed;
    _chat = parts.makeChatPane(chatArgs, _content);

    _reconnectingLine = new QLabel(this);
    _reconnectingLine->setObjectName(QStringLiteral("liveReconnectingLine"));
    _reconnectingLine->setAlignment(Qt::AlignCenter);
    _reconnectingLine->setTextFormat(Qt::PlainText);
    _reconnectingLine->hide();
    if (_hub)
        connect(_hub.get(), &MainController::reconnectingChanged, this, &MainPageDesktop::showReconnecting);

    _shortcuts = new DesktopShortcuts(this, [this] { return searchField(); });
    connect(_shortcuts, &DesktopShortcuts::dismissRequested, this, &MainPageDesktop::handleEscape);

    connect(_settingsMotion, &Motion::valueChanged, this, [this](double v) {
        if (_settingsOpacity)
            _settingsOpacity->setOpacity(v);
    });
    connect(_settingsMotion, &Motion::dismissed, this, [this] {
        if (!_settingsOpen && _settingsMounted) {
            // Reset before rebuild(), which would otherwise find settings marked as mounted
            // without a page and make a new one. The test above keeps the page if the settings
            // were opened again during the fade-out.
            _settingsMounted = false;
            dropSettings();
            rebuild();
        }
    });
    // Once the fade-in is complete, rebuild() can hide the chat pane, which has been painted
    // beneath the settings until now.
    connect(_settingsMotion, &Motion::completed, this, [this] { rebuild(); });
    connect(_drawerMotion, &Motion::valueChanged, this, [this] { placeDrawer(); });
    connect(_drawerMotion, &Motion::dismissed, this, [this] {
        if (!_editorOpen && _editorContact) {
            // The contact outlives _editorOpen so that the drawer keeps its place during the
            // closing slide. It has to go before rebuild(), which mounts a drawer for any contact
            // that has none.
            _editorContact.reset();
            dropDrawer();
            rebuild();
        }
    });
    connect(_popoverMotion, &Motion::valueChanged, this, [this] { placePopover(); });
    connect(_popoverMotion, &Motion::dismissed, this, [this] { afterPopoverDismissed(); });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Inactive counts as active here, since a window without the focus can still be in view.
        // Only the hidden and suspended states stop the animations.
        setAppActive(state == Qt::ApplicationActive || state == Qt::ApplicationInactive);
    });

    if (Router* router = Router::instance()) {
        // When a chat route is removed and this page is the current entry again, the page's own
        // conversation is made the open one once more.
        connect(router, &Router::entryRemoved, this, [this, router](const RouteEntry& left, bool) {
            if (left.name == RouteNames::kChat && _entry != 0 && router->current().id == _entry)
                reassertOpenConversation();
        });
    }
    if (_projects)
        connect(&_projects->projects(), &ObservableListBase::changed, this,
                &MainPageDesktop::refreshPopoverRows);

    // The palette is read at each paint; a theme switch repaints the whole frame.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        update();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
    });

    setUpWorkers();
    showReconnecting();
    // setUpWorkers() gets to rebuild() only when there is a conversation to select; an empty list
    // or an absent store still needs this first pass.
    rebuild();
}

MainPageDesktop::~MainPageDesktop() = default;

void MainPageDesktop::showReconnecting() {
    const bool on = _hub && _hub->isReconnecting();
    // Text and colours are set each time the line is turned on, so it takes the language and theme
    // of that moment.
    if (on) {
        const KorvaColors& colors = KorvaColors::of();
        _reconnectingLine->setText(AppTranslations::tr(QStringLiteral("live_reconnecting")));
        _reconnectingLine->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                                             .arg(colors.warningSoft.name(), colors.primary.name()));
    }
    if (on == _reconnectingLine->isVisible())
        return;
    _reconnectingLine->setVisible(on);
    layoutParts();
}

DesktopProjectPopover* MainPageDesktop::popover() const {
    return _popover;
}

// The field handed over by the list pane wins; otherwise it is looked up by object name inside the
// pane. The result may be null, which the shortcut accepts.
QWidget* MainPageDesktop::searchField() const {
    if (_list.searchField)
        return _list.searchField;
    return _list.widget ? _list.widget->findChild<QWidget*>(QStringLiteral("desktop_search_field")) : nullptr;
}

std::optional<QString> MainPageDesktop::projectId() const {
    return _store ? _store->projectId() : std::nullopt;
}

void MainPageDesktop::setUpWorkers() {
    if (!_store)
        return;
    // A change of scope drops the selection, while a new project id alone is only passed on to the
    // panes together with the current selection.
    connect(_store.get(), &ContactsController::scopeGenerationChanged, this, [this] { clearSelection(); });
    connect(_store.get(), &ContactsController::projectIdChanged, this, [this] { pushConversationToPanes(); });
    if (_profile) {
        connect(_profile.get(), &ProfileController::selectedProjectChanged, this, [this] {
            const auto& selected = _profile->selectedProject();
            const std::optional<QString> id = selected ? selected->projectId() : std::nullopt;
            // An unchanged id leaves the selection alone. On a real change the selection is
            // cleared before the store gets the new id, so no pane is handed the old conversation
            // with the new project.
            if (id != _store->projectId()) {
                clearSelection();
                _store->setProjectId(id);
            }
            // Needed even when the id is unchanged for the store, because the popover marks its
            // current row from the profile.
            refreshPopoverRows();
        });
    }
    connect(&_store->requests(), &ObservableListBase::changed, this, [this] {
        if (!_selectedContact)
            return;
        // The selected object need not be the instance in the requests list, so the two are
        // matched by request id. Details are merged into the selected object instead of replacing
        // it, which keeps comparisons by pointer valid elsewhere. A conversation without a request
        // id is left as it is.
        const auto requestId = _selectedContact->requestId();
        if (!requestId)
            return;
        for (const auto& row : _store->requests().items()) {
            if (row && row->requestId() == requestId) {
                if (row != _selectedContact)
                    _selectedContact->mergeRequestDetails(*row);
                pushConversationToPanes();
                return;
            }
        }
    });
    connect(&_store->activeConversations(), &ObservableListBase::changed, this, [this] {
        // With a selection, the list pane is only told again which row is selected. Only without
        // one may a changed list lead to an automatic choice.
        if (_selectedContact) {
            if (_list.setSelected)
                _list.setSelected(_selectedContact);
            return;
        }
        scheduleAutoSelect();
    });
    // Conversations already loaded at construction are selected directly; those that arrive later
    // go through the deferred scheduleAutoSelect().
    if (!_selectedContact && !_store->activeConversations().isEmpty())
        setSelection(_store->activeConversations().at(0));
}

void MainPageDesktop::scheduleAutoSelect() {
    if (!_store || _store->activeConversations().isEmpty())
        return;
    // Candidate, scope and selection generation are captured now and compared when the timer
    // fires. If the list changes twice before that, two timers are queued: the first selects and
    // advances the generation, so the second finds its own value outdated and does nothing.
    const ContactsModelPtr candidate = _store->activeConversations().at(0);
    const int scope = _store->scopeGeneration();
    const auto selection = _selectionGeneration.current();
    // After the next frame: an explicit choice or a re-scoping in between wins.
    QTimer::singleShot(0, this, [this, candidate, scope, selection] {
        if (!_store || _store->scopeGeneration() != scope || !_selectionGeneration.isCurrent(selection) ||
            _selectedContact)
            return;
        // The candidate need not still be first, but a row that has left the list must not be
        // selected.
        if (!_store->activeConversations().items().contains(candidate))
            return;
        setSelection(candidate);
    });
}

// The generation advances even when the same conversation is chosen again, so a pending automatic
// choice gives way to it.
void MainPageDesktop::setSelection(const ContactsModelPtr& conversation) {
    _selectionGeneration.advance();
    _selectedContact = conversation;
    pushConversationToPanes();
    rebuild();
}

// Both callbacks are optional. A null selection is passed on as well, which is how
// clearSelection() reaches the panes.
void MainPageDesktop::pushConversationToPanes() {
    if (_chat.setConversation)
        _chat.setConversation(_selectedContact, projectId());
    if (_list.setSelected)
        _list.setSelected(_selectedContact);
}

void MainPageDesktop::clearSelection() {
    _selectionGeneration.advance();
    _selectedContact.reset();
    _editorContact.reset();
    _editorOpen = false;
    // The drawer leaves at once, without its closing slide.
    dropDrawer();
    pushConversationToPanes();
    rebuild();
    // No drawer is left to slide, but its Motion still has to run back, or the next drawer would
    // appear in place without sliding in.
    driveMotion(_drawerMotion, false);
}

void MainPageDesktop::selectContact(const ContactsModelPtr& conversation) {
    // A popover that has just closed may have a focus restore pending. Advancing the generation
    // cancels it, so the focus is not pulled away after this choice.
    _overlayGeneration.advance();
    _restoreFocus = nullptr;
    // _editorContact is kept on purpose: the drawer slides out first, and the dismissed handler
    // then clears the contact.
    _editorOpen = false;
    setSelection(conversation);
    driveMotion(_drawerMotion, false);
}

void MainPageDesktop::openEditor() {
    if (!_selectedContact)
        return;
    editContactFromSection(_selectedContact);
}

void MainPageDesktop::editContactFromSection(const ContactsModelPtr& conversation) {
    if (!conversation)
        return;
    _overlayGeneration.advance();
    _restoreFocus = nullptr;
    // Another conversation's drawer is replaced, not reused.
    if (_editorContact && _drawer && _editorContact->recipient != conversation->recipient)
        dropDrawer();
    // Set before mountDrawer(), which reads the contact for its arguments and object name. A
    // mounted drawer for the same recipient is kept, and mountDrawer() then does nothing.
    _editorContact = conversation;
    _editorOpen = true;
    // The settings lie above the drawer in the content area, so they have to give way for it to be
    // seen.
    _settingsOpen = false;
    mountDrawer();
    rebuild();
    driveMotion(_settingsMotion, false);
    driveMotion(_drawerMotion, true);
}

void MainPageDesktop::closeEditor() {
    unfocus();
    _editorOpen = false;
    // A save changes the row in place: its list row and the chat header show it again.
    if (_editorContact) {
        // Without a list store there is no list row to redraw.
        if (_store) {
            // The object itself is searched for, not its recipient. A contact opened from another
            // section may be absent from this list; the index is then -1 and no row is refreshed.
            if (const qsizetype row = _store->activeConversations().items().indexOf(_editorContact); row >= 0)
                _store->activeConversations().refreshAt(int(row));
        }
        if (_editorContact == _selectedContact)
            pushConversationToPanes();
    }
    rebuild();
    driveMotion(_drawerMotion, false);
}

void MainPageDesktop::goToChatFromContacts(const ContactsModelPtr& conversation) {
    // A drawer editing another contact would stand over this chat: it closes.
    const bool drawerForOther =
        _editorOpen && _editorContact && (!conversation || _editorContact != conversation);
    // The section changes before the single rebuild() below, which then drops the contacts page
    // and shows the chat in one step. A drawer that edits this same contact stays open beside its
    // chat.
    _section = MainSection::chats;
    _settingsOpen = false;
    if (drawerForOther)
        _editorOpen = false;
    _selectionGeneration.advance();
    _selectedContact = conversation;
    pushConversationToPanes();
    rebuild();
    driveMotion(_settingsMotion, false);
    if (drawerForOther)
        driveMotion(_drawerMotion, false);
}

void MainPageDesktop::switchSection(MainSection section) {
    // Choosing the current section does something only while the settings cover it: with chats
    // selected and the settings open, the chats button closes the settings and the section stays
    // the same.
    if (section == _section && !_settingsOpen)
        return;
    _overlayGeneration.advance();
    _restoreFocus = nullptr;
    unfocus();
    _section = section;
    _settingsOpen = false;
    _editorOpen = false;
    rebuild();
    driveMotion(_settingsMotion, false);
    driveMotion(_drawerMotion, false);
}

void MainPageDesktop::openSettings() {
    _overlayGeneration.advance();
    _restoreFocus = nullptr;
    unfocus();
    _settingsOpen = true;
    // Unlike _settingsOpen, this stays true through the fade-out, so rebuild() keeps the page
    // until the Motion is dismissed.
    _settingsMounted = true;
    _editorOpen = false;
    mountSettings();
    rebuild();
    // The drawer is put away without a slide, because the settings fade in over its place.
    _drawerMotion->setValue(0);
    driveMotion(_settingsMotion, true);
}

void MainPageDesktop::closeSettings() {
    _overlayGeneration.advance();
    _restoreFocus = nullptr;
    unfocus();
    // From here on the page is disabled but still fading, and rebuild() shows the chat pane
    // beneath it again if the section is chats.
    _settingsOpen = false;
    rebuild();
    driveMotion(_settingsMotion, false);
}

void MainPageDesktop::openProjectPicker(const QRect& anchor, QWidget* restoreFocus) {
    _overlayGeneration.advance();
    // Read before unfocus(), which moves the focus to the page and would make the page itself the
    // widget to return to.
    _restoreFocus = restoreFocus ? restoreFocus : QApplication::focusWidget();
    _settingsOpenAtPopover = _settingsOpen;
    unfocus();
    // The anchor marks the popover as present, from here until its closing animation has ended;
    // _popoverOpen covers only the time before closing begins. Escape and the focus restore depend
    // on that difference.
    _popoverAnchor = anchor;
    _popoverOpen = true;
    _editorOpen = false;
    mountPopover();
    rebuild();
    _drawerMotion->setValue(0);
    driveMotion(_popoverMotion, true);
    // Done after rebuild(), which enables a popover reopened in the middle of closing; a disabled
    // widget cannot take the focus.
    if (_popover)
        _popover->setFocus(Qt::OtherFocusReason);
}

void MainPageDesktop::closeProjectPicker() {
    // Escape, a press on the barrier, the popover's own request and a chosen project all lead
    // here, so a second call during the closing animation must change nothing.
    if (!_popoverOpen)
        return;
    unfocus();
    _popoverOpen = false;
    rebuild();
    driveMotion(_popoverMotion, false);
}

void MainPageDesktop::afterPopoverDismissed() {
    // Nothing to do if the popover was opened again or has already been taken down.
    if (_popoverOpen || !_popoverAnchor)
        return;
    // Copied before the members are cleared, since the deferred step below compares this moment
    // with the state it finds later.
    QPointer<QWidget> node = _restoreFocus;
    const auto generation = _overlayGeneration.current();
    const bool settingsAtOpen = _settingsOpenAtPopover;
    _popoverAnchor.reset();
    _restoreFocus = nullptr;
    dropPopover();
    rebuild();
    QTimer::singleShot(0, this, [this, node, generation, settingsAtOpen] {
        // The focus goes back only if nothing newer has happened: the application is active, no
        // overlay or selection action has advanced the generation, no popover or editor is open,
        // and the settings are as they were when the popover opened.
        if (!_appActive || !_overlayGeneration.isCurrent(generation) || _popoverAnchor || _editorOpen ||
            _settingsOpen != settingsAtOpen)
            return;
        if (!node || !node->isVisible() || !node->isEnabled() || node->focusPolicy() == Qt::NoFocus)
            return;
        QWidget* now = QApplication::focusWidget();
        // Focus on the page is just the fallback left by unfocus() and may be replaced. Focus on
        // another widget was put there since, so it stays.
        if (now && now != this && now != node)
            return;
        node->setFocus(Qt::OtherFocusReason);
    });
}

void MainPageDesktop::handleEscape() {
    // Layers close from the top down: with the popover opened over the settings, the first Escape
    // closes the popover and a later one the settings. The anchor is tested instead of
    // _popoverOpen so that Escape during the closing animation does not reach the settings
    // beneath.
    if (_popoverAnchor)
        closeProjectPicker(); // nothing while it is already closing
    else if (_editorOpen)
        closeEditor();
    else if (_settingsOpen)
        closeSettings();
}

// The profile's selected project takes precedence over the store's id. A missing or empty id does
// not count as current, so two projects without ids are not taken for the same one.
bool MainPageDesktop::isCurrentProject(const ProjectInfoModel& project) const {
    const std::optional<QString> chosen = project.projectId();
    std::optional<QString> current = projectId();
    if (_profile && _profile->selectedProject())
        current = _profile->selectedProject()->projectId();
    return chosen && !chosen->isEmpty() && chosen == current;
}

QCoro::Task<void> MainPageDesktop::switchProject(ProjectInfoModel project) {
    closeProjectPicker();
    // The project on screen again: a switch would clear the hub beneath the open conversation
    // (its AI hosting state, its open key, every unread count) while the selection stays.
    if (isCurrentProject(project))
        co_return;
    // Taken before the wait, because the page may be destroyed while the switch is running. After
    // it, no member may be touched until the guard has been checked.
    const WaitGuard alive = WaitGuard::of(this);
    // The override is copied, and the default switcher captures the controller instead of the
    // page, so neither depends on the page during the wait.
    const auto switcher = switcherOverride()
                              ? switcherOverride()
                              : ProjectSwitcher([projects = _projects](ProjectInfoModel chosen) {
                                    return switchThrough(projects, std::move(chosen));
                                });
    bool switched = false;
    try {
        switched = co_await switcher(std::move(project));
    } catch (...) {
        // An exception is handled like a refused switch and ends in the same failure message.
        switched = false;
    }
    if (!alive)
        co_return;
    // Only a switch that went through is announced as one.
    MessageBar::showIn(window(),
                       AppTranslations::tr(switched ? QStringLiteral("desktopProjectSwitchedToast")
                                                    : QStringLiteral("operation_failed")),
                       kSwitchToastDuration);
}

void MainPageDesktop::setAppActive(bool active) {
    _appStateActive = active;
    applyActive();
}

void MainPageDesktop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != this && top != _watchedWindow) {
        // The page can end up in another window, so the filter moves along with it and only one
        // window is watched at a time.
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool MainPageDesktop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::WindowStateChange) {
        // The event is only observed; the base class decides whether it goes on to the window.
        _minimized = _watchedWindow->isMinimized();
        applyActive();
    }
    return QWidget::eventFilter(watched, event);
}

void MainPageDesktop::applyActive() {
    const bool active = _appStateActive && !_minimized;
    // The application state and minimizing can change independently; only a change of the combined
    // result leads to work.
    if (active == _appActive)
        return;
    _appActive = active;
    rebuild();
    if (active) {
        // driveMotion() starts no animation while inactive, so the flags may have moved on in the
        // meantime. Each Motion is sent towards its flag: a drawer closed while the window was
        // minimized slides out after it is restored.
        driveMotion(_drawerMotion, _editorOpen);
        driveMotion(_popoverMotion, _popoverOpen);
        driveMotion(_settingsMotion, _settingsOpen);
    } else {
        _drawerMotion->stop();
        _popoverMotion->stop();
        _settingsMotion->stop();
    }
}

void MainPageDesktop::reassertOpenConversation() {
    if (!_selectedContact)
        return;
    // The chat pane's own way of reactivating comes first; the hub is asked directly only when the
    // pane offers none.
    if (_chat.reactivate) {
        _chat.reactivate();
        return;
    }
    if (_hub)
        _hub->reopenConversation(_selectedContact->recipient.value_or(QString()), projectId());
}

// With animations disabled the value jumps to its end, even while inactive. Otherwise the Motion
// runs only while active, and applyActive() catches up later.
void MainPageDesktop::driveMotion(Motion* motion, bool shown) {
    if (MotionPolicy::animationsDisabled())
        motion->setValue(shown ? 1 : 0);
    else if (_appActive)
        shown ? motion->forward() : motion->reverse();
}

void MainPageDesktop::unfocus() {
    // The page itself is the focus scope the focus falls back to, so the window's keys
    // (Escape, Ctrl+F) keep working with nothing else focused.
    QWidget* focused = QApplication::focusWidget();
    // Focus outside this page is left alone. Callers do this before rebuild() disables the layer
    // that holds the focus, since Qt would otherwise pass it on to the next widget in the chain.
    if (focused && focused != this && isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

void MainPageDesktop::mountSectionPages() {
    const auto& parts = MainWindowParts::instance();
    // A section's page lives while its section is shown.
    const auto keep = [](bool shown, QPointer<QWidget>& page, const auto& make) {
        if (!shown)
            dropLayer(page);
        else if (!page)
            mountLayer(page, make());
    };
    // The factory runs only when the section is shown and has no page yet, so repeated calls from
    // rebuild() keep the page and what it holds.
    keep(_section == MainSection::contacts, _contactsPage, [&] {
        ContactsPageArgs args;
        args.onOpenChat = [this](const ContactsModelPtr& row) { goToChatFromContacts(row); };
        args.onEditContact = [this](const ContactsModelPtr& row) { editContactFromSection(row); };
        return parts.makeContactsPage(args, _content);
    });
    keep(_section == MainSection::profile, _profilePage, [&] { return parts.makeProfilePage(_content); });
}

void MainPageDesktop::mountDrawer() {
    // Both editContactFromSection() and rebuild() call this, so a drawer already mounted is kept.
    if (_drawer || !_editorContact)
        return;
    EditorDrawerArgs args;
    args.conversation = _editorContact;
    args.projectId = projectId();
    args.onClose = [this] { closeEditor(); };
    QWidget* drawer = MainWindowParts::instance().makeEditorDrawer(args, _content);
    drawer->setObjectName(QStringLiteral("editor-") + _editorContact->recipient.value_or(QString()));
    mountLayer(_drawer, drawer);
}

void MainPageDesktop::dropDrawer() {
    dropLayer(_drawer);
}

void MainPageDesktop::mountSettings() {
    if (_settingsPage)
        return;
    SettingsPageArgs args;
    args.onClose = [this] { closeSettings(); };
    args.onOpenProjectPicker = [this](const QRect& anchor) { openProjectPicker(anchor, nullptr); };
    QWidget* page = MainWindowParts::instance().makeSettingsPage(args, _content);
    _settingsOpacity = new QGraphicsOpacityEffect(page);
    // Starting from the Motion's current value keeps the page from showing at full opacity before
    // the first step of the fade. The page owns the effect and deletes it with itself.
    _settingsOpacity->setOpacity(_settingsMotion->value());
    page->setGraphicsEffect(_settingsOpacity);
    mountLayer(_settingsPage, page);
}

void MainPageDesktop::dropSettings() {
    dropLayer(_settingsPage);
}

void MainPageDesktop::mountPopover() {
    if (_barrier)
        return;
    auto* barrier = new PopoverBarrier(this, [this] { closeProjectPicker(); });
    _barrier = barrier;
    // As a child of the barrier, the popover lies above it and is deleted with it.
    _popover = new DesktopProjectPopover(barrier);
    connect(_popover, &DesktopProjectPopover::closeRequested, this, &MainPageDesktop::closeProjectPicker);
    // switchProject() takes its project by value, so the coroutine has its own copy once the
    // signal's reference is gone.
    connect(_popover, &DesktopProjectPopover::projectChosen, this,
            [this](const ProjectInfoModel& project) { spawn(switchProject(project)); });
    _popoverOpacity = new QGraphicsOpacityEffect(_popover);
    _popoverOpacity->setOpacity(_popoverMotion->value());
    _popover->setGraphicsEffect(_popoverOpacity);
    // Filled and placed before it is shown, so that it does not first appear empty or in the wrong
    // spot.
    refreshPopoverRows();
    barrier->show();
    _popover->show();
}

void MainPageDesktop::dropPopover() {
    dropLayer(_barrier); // the popover goes with it
    _popover = nullptr;
}

void MainPageDesktop::refreshPopoverRows() {
    if (!_popover)
        return;
    QList<ProjectInfoModel> projects;
    if (_projects)
        projects = _projects->projectValues();
    // Left empty when the profile is absent or has no selected project; the store's id is not used
    // as a substitute here.
    std::optional<QString> current;
    if (_profile && _profile->selectedProject())
        current = _profile->selectedProject()->projectId();
    _popover->setProjects(projects, current);
    placePopover();
}

// Derives the whole frame from the current flags and may run any number of times, since layers
// that are still wanted are kept. The flags must therefore be set before the call. stateChanged
// comes last, when visibility and geometry are already up to date.
void MainPageDesktop::rebuild() {
    mountSectionPages();
    const bool chats = _section == MainSection::chats;
    // Chat pane: always alive; out of layout and painting in other sections and once the
    // settings have fully faded in; takes input only in chats with the settings closed.
    if (_chat.widget) {
        const bool covered = _settingsOpen && _settingsMotion->status() == Motion::Status::completed;
        _chat.widget->setVisible(chats && !covered);
        setInert(_chat.widget, !(chats && !_settingsOpen));
    }
    if (_list.widget)
        _list.widget->setVisible(chats);
    setInert(_contactsPage, _settingsOpen);
    setInert(_profilePage, _settingsOpen);
    if (_editorContact && !_drawer)
        mountDrawer();
    setInert(_drawer, !_editorOpen);
    if (_settingsMounted && !_settingsPage)
        mountSettings();
    setInert(_settingsPage, !_settingsOpen);
    if (_barrier) {
        // The cast holds because mountPopover() is the only place that fills _barrier, and it
        // makes a PopoverBarrier.
        static_cast<PopoverBarrier*>(_barrier.data())->dismissible = _popoverOpen;
        setInert(_popover, !_popoverOpen);
    }
    // The rail stays enabled with the settings or the drawer open; while the popover is present,
    // the barrier covers it instead.
    setInert(_rail, false);
    _rail->setSection(_section);
    _rail->setSettingsOpen(_settingsOpen);
    layoutParts();
    Q_EMIT stateChanged();
}

// Layout is computed from left to right and mirrored here for right-to-left languages: in a window
// 1000 wide, the rail at x 0 with width 60 lands at x 940.
QRect MainPageDesktop::onScreen(const QRect& logical, const QRect& within) const {
    return QStyle::visualRect(layoutDirection(), within, logical);
}

void MainPageDesktop::layoutParts() {
    const QRect all = rect();
    const auto place = [&](QWidget* w, const QRect& logical) {
        if (w)
            w->setGeometry(onScreen(logical, all));
    };
    int x = 0;
    place(_rail, QRect(0, 0, DesktopRail::kWidth, height()));
    // The extra pixel leaves room for the divider that paintEvent() draws: the rail covers 0 to
    // 59, the line is at 60 and the next part starts at 61.
    x = DesktopRail::kWidth + 1;
    // The reconnecting line takes the top of everything beside the rail.
    const int top = _reconnectingLine && _reconnectingLine->isVisible() ? kReconnectingLineHeight : 0;
    if (top > 0) {
        place(_reconnectingLine, QRect(x, 0, std::max(0, width() - x), top));
        _reconnectingLine->raise();
    }
    if (_section == MainSection::chats) {
        place(_list.widget, QRect(x, top, kListWidth, height() - top));
        x += kListWidth + 1;
    }
    place(_content, QRect(x, top, std::max(0, width() - x), height() - top));
    // Bottom to top: chat pane, section page, drawer, settings; all but the drawer fill the
    // content area.
    for (QWidget* layer :
         {_chat.widget, _contactsPage.data(), _profilePage.data(), _drawer.data(), _settingsPage.data()}) {
        if (!layer)
            continue;
        // The drawer gets its geometry from placeDrawer(), because its position follows the
        // animation.
        if (layer != _drawer)
            layer->setGeometry(_content->rect());
        // Raising each layer in turn leaves the last one on top, whatever order they were mounted
        // in.
        layer->raise();
    }
    placeDrawer();
    if (_barrier) {
        _barrier->setGeometry(all);
        // Raised after all other parts so that it also covers the rail and the reconnecting line.
        _barrier->raise();
        placePopover();
    }
    update();
}

void MainPageDesktop::placeDrawer() {
    if (!_drawer)
        return;
    const int w = _content->width();
    const int dw = std::min(w, kDrawerMaxWidth);
    const double c = _drawerMotion->curved();
    // From one full width beyond the end edge to its place.
    const int shift = int(std::lround((1.0 - c) * dw));
    // In a content area 1000 wide, a drawer 400 wide would start at x 1000 for a curved value of
    // 0, at 800 for 0.5 and at 600 for 1. The result is then mirrored if needed.
    _drawer->setGeometry(onScreen(QRect(w - dw + shift, 0, dw, _content->height()), _content->rect()));
}

void MainPageDesktop::placePopover() {
    if (!_popover || !_popoverAnchor)
        return;
    const QPoint at = projectPopoverPlacement(*_popoverAnchor, size(), layoutDirection());
    const double v = _popoverMotion->value();
    // The popover drops into place from 4 pixels above: the offset is -4 at a curved value of 0,
    // -2 at 0.5 and 0 at 1. The opacity follows the plain value instead.
    const double shift = -4.0 * (1.0 - _popoverMotion->curved());
    _popover->move(at.x() - DesktopProjectPopover::kShadowMargin,
                   at.y() - DesktopProjectPopover::kShadowMargin + int(std::lround(shift)));
    if (_popoverOpacity)
        _popoverOpacity->setOpacity(v);
}

void MainPageDesktop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& colors = KorvaColors::of();
    p.fillRect(rect(), colors.background);
    // These lines fill the one-pixel gaps left by layoutParts(), so both have to use the same
    // widths and the same mirroring.
    const auto line = [&](int x) { p.fillRect(onScreen(QRect(x, 0, 1, height()), rect()), colors.border); };
    line(DesktopRail::kWidth);
    if (_section == MainSection::chats)
        line(DesktopRail::kWidth + 1 + kListWidth);
}

void MainPageDesktop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Drawer and popover are placed from the current values of their Motions, so a resize in the
    // middle of an animation does not make them jump to its end.
    layoutParts();
}

} // namespace korva
