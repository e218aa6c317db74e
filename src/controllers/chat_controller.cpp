#include "controllers/chat_controller.h"

#include <QTextDocument>

namespace korva {

ChatController::ChatController(ChatContext context, QObject* parent)
    : _context(std::move(context))
    , _composer(new QTextDocument(this)) {
    if (parent)
        setParent(parent);
}

ChatController::~ChatController() = default;

} // namespace korva
