#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <memory>
#include <optional>

namespace korva {

enum class Brightness { light, dark };

// Where the light/dark setting comes from. Tells when it changes.
class AppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Brightness brightness() const = 0;

Q_SIGNALS:
    void brightnessChanged(korva::Brightness brightness);
};

// The lightness of the system palette, re-read whenever the application palette changes.
// The palette the application applies itself (see ignorePalette) is not the system's and is
// skipped, so applying our own theme never feeds back into this source.
class PaletteAppearanceSource : public AppearanceSource {
    Q_OBJECT
public:
    explicit PaletteAppearanceSource(QObject* parent = nullptr);
    Brightness brightness() const override { return _brightness; }

    static Brightness brightnessOf(const QPalette& palette);
    static void ignorePalette(const QPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reread();
    Brightness _brightness = Brightness::light;
};

// The desktop portal's org.freedesktop.appearance color-scheme over D-Bus:
// 1 prefers dark, 2 prefers light, 0 states no preference.
class PortalAppearanceSource : public QObject {
    Q_OBJECT
public:
    explicit PortalAppearanceSource(QDBusConnection bus, QObject* parent = nullptr);

    // Reads the setting once (bounded wait); none when no portal answers.
    std::optional<uint> readColorScheme(int timeoutMs = 300);
    // Listens to SettingChanged; false when the bus is not connected.
    bool subscribe();

    static std::optional<Brightness> brightnessOf(uint colorScheme);

Q_SIGNALS:
    void colorSchemeChanged(uint colorScheme);

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection _bus;
};

// The system's setting: on Windows the "AppsUseLightTheme" registry value, elsewhere the
// portal when it states a preference, else the palette.
class SystemAppearance : public AppearanceSource {
    Q_OBJECT
public:
    explicit SystemAppearance(QObject* parent = nullptr);
    // For tests: the portal is looked up on the given bus.
    SystemAppearance(QDBusConnection bus, QObject* parent);
    ~SystemAppearance() override;

    Brightness brightness() const override;
    bool portalAvailable() const { return _portalScheme.has_value(); }

private:
    void init(std::optional<QDBusConnection> bus);
    void update();

    std::unique_ptr<PaletteAppearanceSource> _palette;
    std::unique_ptr<PortalAppearanceSource> _portal;
    std::optional<uint> _portalScheme;
    Brightness _last = Brightness::light;
#ifdef Q_OS_WIN
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::optional<Brightness> _registry;
#endif
};

} // namespace korva
