/*
 * Wires the app's shared UI at startup: the in-app banner, the theme, the language picker's rows
 * and the circle reveal of page routes. installUiFoundation stores a presenter and two transition
 * callbacks that run later, when a notification or a route asks for them. For a reveal route the
 * first callback wraps the page in a frame, and the second passes the route's status to that
 * frame, which starts its own animation.
 */
#include "app/widget_wiring.h"

#include "app/page_host.h"
#include "app/root_window.h"
#include "app/router_notification_navigator.h"
#include "kit/circle_reveal_transition.h"
#include "kit/in_app_notification_banner.h"
#include "kit/language_picker_sheet.h"
#include "l10n/constants/supported_languages.h"
#include "live/banner_presenter.h"
#include "live/notification_service.h"
#include "theme/theme.h"

#include <QPointer>

namespace korva {

namespace {

// The route host drives the value; the reveal runs its own animation of the same length,
// so it is started once per direction.
class CircleRevealFrame : public QWidget {
public:
    explicit CircleRevealFrame(QWidget* page)
        : _reveal(new CircleRevealTransition(page, this)) {}

    // The same status may be reported many times in one transition, so a flag per direction lets
    // the animation start at the first report. The flags are not reset: one frame opens once and
    // closes once.
    void follow(TransitionStatus status) {
        if (status == TransitionStatus::Forward && !_opened) {
            _opened = true;
            _reveal->open();
        } else if (status == TransitionStatus::Reverse && !_closing) {
            _closing = true;
            _reveal->close();
        }
    }
    CircleRevealTransition* reveal() const { return _reveal; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // No layout manages the reveal, so it is resized by hand to fill the frame.
        _reveal->setGeometry(rect());
    }

private:
    CircleRevealTransition* _reveal;
    bool _opened = false;
    bool _closing = false;
};

// The notification service raises the in-app banner through this.
class WidgetBannerPresenter final : public BannerPresenter {
public:
    void show(const QString& title, const QString& body, std::function<void()> onTap) override {
        InAppNotificationBanner::show(title, body, std::move(onTap));
    }
    void dismiss() override { InAppNotificationBanner::dismissAll(); }
};

} // namespace

void installUiFoundation() {
    NotificationService::instance().setBannerPresenter(std::make_shared<WidgetBannerPresenter>());
    installNotificationNavigator();
    Theme::instance().followSystem();

    QList<LanguagePickerLanguage> languages;
    for (const LanguageInfo& info : SupportedLanguages::all())
        languages.append({info.code, info.name, info.nativeName});
    LanguagePickerSheet::setDefaultLanguages(languages);

    PageHost::setTransitionHook(
        RouteTransition::Kind::CircleReveal,
        TransitionHook{[](QWidget* page) -> QWidget* { return new CircleRevealFrame(page); },
                       [](QWidget* frame, double, TransitionStatus status) {
                           // The progress value is ignored, and a frame of another type is left
                           // alone.
                           if (auto* f = dynamic_cast<CircleRevealFrame*>(frame))
                               f->follow(status);
                       }});
}

void attachRootWindow(RootWindow* window) {
    InAppNotificationBanner::setOverlayHost(window);
}

} // namespace korva
