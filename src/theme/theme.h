#pragma once

#include "theme/app_theme.h"
#include "theme/korva_colors.h"
#include "utils/system_appearance.h"

#include <QObject>
#include <QPointer>

namespace korva {

// The application's current look. It follows an appearance source (the system's at
// start-up); on a change it applies the matching palette to the application and tells
// every custom-painted widget to repaint.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
public:
    static Theme& instance();

    Brightness brightness() const { return _brightness; }
    bool isDark() const { return _brightness == Brightness::dark; }
    const KorvaColors& colors() const;
    ThemeData data() const { return AppTheme::buildTheme(_brightness); }

    void setBrightness(Brightness brightness);

    // Takes the brightness from the source now and on every change it reports.
    // The source is not owned; pass nullptr to stop following.
    void follow(AppearanceSource* source);
    // Follows the system's light/dark setting for the rest of the process (start-up).
    void followSystem();

    // Whether a change also sets the application palette and default font (on by default).
    void setApplyToApplication(bool on) { _applyToApp = on; }
    void applyToApplication() const;

Q_SIGNALS:
    void changed();

private:
    Theme() = default;
    Brightness _brightness = Brightness::light;
    QPointer<AppearanceSource> _source;
    QPointer<AppearanceSource> _system;
    QMetaObject::Connection _sourceConnection;
    bool _applyToApp = true;
};

} // namespace korva
