/*
 * Hands the router a factory for the chat controller; none is made until that factory is called.
 */
#include "app/chat_registration.h"

#include "app/app_router.h"
#include "controllers/chat_controller.h"

#include <memory>

namespace korva {

void registerChatController() {
    AppRouter::provideController<ChatController>(QStringLiteral("ChatController"),
                                                 [] { return std::make_unique<ChatController>(); });
}

} // namespace korva
