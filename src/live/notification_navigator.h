#pragma once

#include <QVariantMap>

namespace korva {

// Where a tapped notification leads. The composition root binds it to the route stack; code
// below the screens knows only this.
class NotificationNavigator {
public:
    virtual ~NotificationNavigator() = default;
    // True while a page is shown (the banner needs one to show over).
    virtual bool showsPage() const = 0;
    // A fresh "/main".
    virtual void openMain() = 0;
    // "/chat" over the current pages, with its arguments.
    virtual void openChat(const QVariantMap& arguments) = 0;
};

} // namespace korva
