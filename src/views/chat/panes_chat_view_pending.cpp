#include "views/chat/panes_chat_view.h"

namespace korva {

// Built while the chat view is not in the tree yet: the pane shows its header and panels only.
void mountChatView(ChatPane*, ChatController*) {}

} // namespace korva
