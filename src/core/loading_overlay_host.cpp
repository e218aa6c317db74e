/*
 * Sends overlay calls to the installed host through a raw, non-owning pointer, and to a silent one
 * while none is installed.
 */
#include "core/loading_overlay_host.h"

namespace korva {

namespace {
class SilentHost final : public LoadingOverlayHost {
public:
    void show(const QString&) override {}
    void dismiss() override {}
    void showError(const QString&) override {}
    void showToast(const QString&) override {}
};

LoadingOverlayHost*& installed() {
    static LoadingOverlayHost* host = nullptr;
    return host;
}
} // namespace

LoadingOverlayHost::~LoadingOverlayHost() {
    // Clears the pointer if it still names this host, so instance() does not return a destroyed
    // object.
    uninstall(this);
}

LoadingOverlayHost& LoadingOverlayHost::instance() {
    static SilentHost silent;
    return installed() ? *installed() : silent;
}

void LoadingOverlayHost::install(LoadingOverlayHost* host) {
    installed() = host;
}

void LoadingOverlayHost::uninstall(LoadingOverlayHost* host) {
    if (installed() == host)
        installed() = nullptr;
}

} // namespace korva
