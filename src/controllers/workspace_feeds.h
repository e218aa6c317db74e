#pragma once

// The request-list feeds of the list store, each a request subscription of its own.

#include "controllers/workspace_ports.h"
#include "live/request_subscription_service.h"

#include <functional>
#include <memory>
#include <optional>

namespace korva {

// Builds feeds with these options; none: the application's feed address and trust.
std::function<std::unique_ptr<RequestListFeed>()>
requestSubscriptionFeeds(std::optional<RequestSubscriptionService::Options> options);

} // namespace korva
