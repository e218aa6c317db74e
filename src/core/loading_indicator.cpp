#include "core/loading_indicator.h"

#include "core/loading_overlay_host.h"

namespace korva {

namespace {
// By default the calls go to the overlay the root window installs (a silent one until then).
class OverlayIndicator final : public LoadingIndicator {
public:
    void show(const QString& status) override { LoadingOverlayHost::instance().show(status); }
    void dismiss() override { LoadingOverlayHost::instance().dismiss(); }
    void showError(const QString& text) override { LoadingOverlayHost::instance().showError(text); }
    void showToast(const QString& text) override { LoadingOverlayHost::instance().showToast(text); }
};

std::shared_ptr<LoadingIndicator>& slot() {
    static std::shared_ptr<LoadingIndicator> indicator = std::make_shared<OverlayIndicator>();
    return indicator;
}
} // namespace

LoadingIndicator& LoadingIndicator::instance() {
    return *slot();
}

void LoadingIndicator::setInstance(std::shared_ptr<LoadingIndicator> indicator) {
    slot() = indicator ? std::move(indicator) : std::make_shared<OverlayIndicator>();
}

} // namespace korva
