/*
 * Shows a translated toast on the first failure, then stays quiet until succeeded() clears the
 * flag.
 */
#include "core/local_save_notice.h"

#include "core/loading_indicator.h"
#include "l10n/app_translations.h"

#include <QString>

namespace korva {

void LocalSaveNotice::failed() {
    if (_failing)
        return;
    _failing = true;
    LoadingIndicator::instance().showToast(AppTranslations::tr(QStringLiteral("desktopLocalSaveFailed")));
}

} // namespace korva
