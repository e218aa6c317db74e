#pragma once

#include "utils/logger.h"

namespace korva {

// The log tag of the chat controller, shared by the files it is split over.
inline const LogTag kChat{QStringLiteral("Chat"), &lcControllersChat};

} // namespace korva
