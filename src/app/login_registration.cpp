/*
 * Registers what the sign-in route needs: the language switch, the controller factory and the page
 * builder. The builder runs when the page is wanted and takes one of two paths, depending on
 * whether the first frame is already out.
 */
#include "app/login_registration.h"

#include "app/after_first_frame.h"
#include "app/app_language_switch.h"
#include "app/app_router.h"
#include "controllers/login_controller.h"
#include "views/login/login_page.h"
#include "views/pages/interface_language.h"

#include <QPointer>

#include <memory>

namespace korva {

void registerLoginPages() {
    InterfaceLanguage::setApplier([](QString tag) { return AppLanguageSwitch::apply(std::move(tag)); });
    AppRouter::provideController<LoginController>(QStringLiteral("LoginController"),
                                                  [] { return std::make_unique<LoginController>(); });
    AppRouter::providePage(AppRouter::kLogin, [](const RouteEntry&) -> std::unique_ptr<QWidget> {
        auto controller = DependencyRegistry::instance().find<LoginController>();
        if (AfterFirstFrame::frameOut())
            return std::make_unique<LoginPage>(std::move(controller));
        // The start's first page: its clear button's icon look-up waits for the first frame.
        auto page =
            std::make_unique<LoginPage>(std::move(controller), nullptr, LoginPage::ClearButton::WhenAsked);
        // The page may be removed before the first frame, so the callback holds it weakly. The raw
        // pointer stays good after the return, which only moves ownership.
        AfterFirstFrame::add([page = QPointer<LoginPage>(page.get())] {
            if (page)
                page->addClearButton();
        });
        return page;
    });
}

} // namespace korva
