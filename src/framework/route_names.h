#pragma once

#include <QString>

namespace korva {

// The names of the application's four routes; the route table that maps them to pages is
// the composition root's.
struct RouteNames {
    static inline const QString kLogin = QStringLiteral("/login");
    static inline const QString kMain = QStringLiteral("/main");
    static inline const QString kChat = QStringLiteral("/chat");
    static inline const QString kProject = QStringLiteral("/project");
};

} // namespace korva
