#pragma once

#include <QString>

#include <memory>

namespace korva {

// The application's loading overlay with its toasts. The widget implements it; code below
// the views talks only to this interface.
class LoadingIndicator {
public:
    virtual ~LoadingIndicator() = default;

    virtual void show(const QString& status) = 0;
    // Ends the loading state only: a toast or an error stays for its display time.
    virtual void dismiss() = 0;
    virtual void showError(const QString& text) = 0;
    virtual void showToast(const QString& text) = 0;

    // The process-wide overlay: by default the one the root window installs.
    static LoadingIndicator& instance();
    // nullptr restores the default.
    static void setInstance(std::shared_ptr<LoadingIndicator> indicator);
};

} // namespace korva
