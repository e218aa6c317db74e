#pragma once

#include <QString>

namespace korva {

// The application's loading overlay as code without widgets sees it: a modal status with a
// spinner, a short error and a short toast. The root window installs the real one; until then
// (and in tests without a window) calls go to a host that does nothing.
class LoadingOverlayHost {
public:
    virtual ~LoadingOverlayHost();

    // Shows the spinner with the status text (none when empty) until dismiss().
    virtual void show(const QString& status) = 0;
    // Ends the loading state, whoever showed it; an error or a toast on screen stays.
    virtual void dismiss() = 0;
    // Show for the overlay's display time, then go by themselves.
    virtual void showError(const QString& text) = 0;
    virtual void showToast(const QString& text) = 0;

    static LoadingOverlayHost& instance();
    static void install(LoadingOverlayHost* host);
    // Removes the host if it is the installed one.
    static void uninstall(LoadingOverlayHost* host);
};

} // namespace korva
