#pragma once

#include "models/message_model.h"

#include <QList>

namespace korva {

// Ordering helpers of the chat engine.
class MessageUtils {
public:
    MessageUtils() = delete;

    // Newest first by timestamp, a missing one counting as 0 (so it follows every positive
    // and precedes every negative timestamp); only the timestamp counts, not the creation
    // time. Equal timestamps keep their order.
    static void reverseSortMessages(QList<MessageModelPtr>& messages);
};

} // namespace korva
