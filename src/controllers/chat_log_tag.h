#pragma once

#include <QString>

namespace korva {

// The log tag of the chat controller, shared by the files it is split over.
inline const QString kChat = QStringLiteral("Chat");

} // namespace korva
