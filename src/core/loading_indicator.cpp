/*
 * Keeps one process-wide indicator in a function-local static, starting with one whose methods do
 * nothing, so callers can use the reference without a null check.
 */
#include "core/loading_indicator.h"

namespace korva {

namespace {
class SilentIndicator final : public LoadingIndicator {
public:
    void show(const QString&) override {}
    void dismiss() override {}
    void showError(const QString&) override {}
    void showToast(const QString&) override {}
};

std::shared_ptr<LoadingIndicator>& slot() {
    static std::shared_ptr<LoadingIndicator> indicator = std::make_shared<SilentIndicator>();
    return indicator;
}
} // namespace

LoadingIndicator& LoadingIndicator::instance() {
    return *slot();
}

void LoadingIndicator::setInstance(std::shared_ptr<LoadingIndicator> indicator) {
    // The slot must not be left empty, because instance() dereferences it unchecked.
    slot() = indicator ? std::move(indicator) : std::make_shared<SilentIndicator>();
}

} // namespace korva
