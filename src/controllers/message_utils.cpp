#include "controllers/message_utils.h"

#include <algorithm>

namespace korva {

void MessageUtils::reverseSortMessages(QList<MessageModelPtr>& messages) {
    const auto timeOf = [](const MessageModelPtr& message) -> qint64 {
        return message && message->timestamp ? *message->timestamp : 0;
    };
    std::stable_sort(
        messages.begin(), messages.end(),
        [&timeOf](const MessageModelPtr& a, const MessageModelPtr& b) { return timeOf(a) > timeOf(b); });
}

} // namespace korva
