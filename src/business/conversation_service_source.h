#pragma once

// How a part above reaches the conversation service: a source asked at each request, so that
// a service the application replaced meanwhile is the one that answers.

#include <functional>
#include <memory>
#include <stdexcept>

namespace korva {

class ConversationService;

using ConversationServiceSource = std::function<std::shared_ptr<ConversationService>()>;

// The source's service; throws when there is none, so the request fails as any other.
inline std::shared_ptr<ConversationService> serviceOf(const ConversationServiceSource& source) {
    auto service = source ? source() : nullptr;
    if (!service)
        throw std::runtime_error("no conversation service");
    return service;
}

} // namespace korva
