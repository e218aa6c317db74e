#pragma once

#include <QString>

#include <functional>

namespace korva {

// Shows the in-app banner: two lines of plain text and an action run when the agent taps it.
// The window binds the banner widget to it; code below the views knows only this.
class BannerPresenter {
public:
    virtual ~BannerPresenter() = default;
    virtual void show(const QString& title, const QString& body, std::function<void()> onTap) = 0;
    // Takes every banner off the screen at once, one leaving included.
    virtual void dismiss() {}
};

} // namespace korva
