/*
 * Keeps the process-wide brightness, takes it from an AppearanceSource when one is followed, and
 * pushes the resulting palette and font size to the application. A change passes through
 * setBrightness, which stores it, restyles the application if _applyToApp is set and then emits
 * changed().
 */
#include "theme/theme.h"

#include <QApplication>
#include <QFont>

namespace korva {

Theme& Theme::instance() {
    static Theme* theme = new Theme; // lives for the process, like the application palette
    return *theme;
}

const KorvaColors& Theme::colors() const {
    return isDark() ? KorvaColors::dark() : KorvaColors::light();
}

void Theme::setBrightness(Brightness brightness) {
    if (brightness == _brightness)
        return;
    // Stored first, so that the restyling and the listeners of changed() see the new value.
    _brightness = brightness;
    if (_applyToApp)
        applyToApplication();
    Q_EMIT changed();
}

void Theme::follow(AppearanceSource* source) {
    QObject::disconnect(_sourceConnection);
    _source = source;
    if (!source)
        return;
    _sourceConnection = connect(source, &AppearanceSource::brightnessChanged, this, &Theme::setBrightness);
    const Brightness before = _brightness;
    setBrightness(source->brightness());
    // setBrightness returns early on an equal value, so the application is styled here in that
    // case.
    if (before == _brightness && _applyToApp)
        applyToApplication();
}

void Theme::followSystem() {
    if (!_system)
        _system = new SystemAppearance(this);
    follow(_system);
}

void Theme::applyToApplication() const {
    // Palette and font belong to QApplication; without one there is nothing to style.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const ThemeData theme = data();
    const QPalette palette = AppTheme::palette(theme);
    // Our own palette must not read back as the system's setting.
    PaletteAppearanceSource::ignorePalette(palette);
    QApplication::setPalette(palette);
    QFont font = QApplication::font();
    if (font.pixelSize() != static_cast<int>(theme.shell.textSize)) {
        font.setPixelSize(static_cast<int>(theme.shell.textSize));
        QApplication::setFont(font);
    }
}

} // namespace korva
