#pragma once

#include <QString>

#include <optional>

namespace korva {

class ChatController;
class ChatPane;

// Mounts the chat widgets' view of the controller's conversation (message list, composer)
// in the pane, the pane's status panel standing in the composer's place. The agent's own
// avatar shows agentFirstName.
void mountChatView(ChatPane* pane, ChatController* controller, const std::optional<QString>& agentFirstName);

} // namespace korva
