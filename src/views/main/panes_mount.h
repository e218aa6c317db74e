#pragma once

#include "views/main/main_window_parts.h"

#include <functional>
#include <memory>

namespace korva {

class ChatController;
class ContactsController;
class MainController;
class ProfileController;
class ReplyWindowQueries;

// What the panes work with, handed in by the window's registration. The workspace
// controllers are looked up when wanted (none: that part stays empty).
struct PaneSources {
    std::function<std::shared_ptr<ChatController>(ChatControllerSource)> chatController;
    std::function<std::shared_ptr<MainController>()> hub;
    std::function<std::shared_ptr<ContactsController>()> store;
    std::function<std::shared_ptr<ProfileController>()> profile;
    // The chat pane's reply-window questions.
    std::shared_ptr<ReplyWindowQueries> replyWindow;
};

// The main window's chat pane over the chat controller its source names, and its
// conversation list pane over the workspace controllers.
ChatPaneSlot makeChatPane(const ChatPaneArgs& args, const PaneSources& sources, QWidget* parent);
ListPaneSlot makeListPane(const ListPaneArgs& args, const PaneSources& sources, QWidget* parent);

} // namespace korva
