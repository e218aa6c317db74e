#pragma once

namespace korva {

// Supplies the factory of the chat controller that the "/chat" binding registers.
void registerChatController();

} // namespace korva
