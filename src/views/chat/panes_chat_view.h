#pragma once

namespace korva {

class ChatController;
class ChatPane;

// Mounts the chat widgets' view of the controller's conversation (message list, composer)
// and the AI-hosting banner in the pane, the pane's status panel standing in the composer's place.
void mountChatView(ChatPane* pane, ChatController* controller);

} // namespace korva
