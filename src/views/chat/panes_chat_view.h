#pragma once

namespace korva {

class ChatController;
class ChatPane;

// Mounts the chat widgets' view of the controller's conversation (message list, composer)
// in the pane, the pane's status panel standing in the composer's place. Does nothing while
// the chat view is not part of the build.
void mountChatView(ChatPane* pane, ChatController* controller);

} // namespace korva
