/*
 * Works out whether the desktop is dark or light and signals when that changes. SystemAppearance
 * combines up to three sources: the Windows registry, the desktop portal over D-Bus, and the
 * application palette as the fallback. Each source's change leads to update(), which asks
 * brightness() for the combined answer and emits only when it differs from the last one.
 */
#include "utils/system_appearance.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QSettings>

namespace korva {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// One list for the whole process, shared by all palette sources and created on first use.
QList<QPalette>& ignoredPalettes() {
    static QList<QPalette> palettes;
    return palettes;
}

// Read() wraps the value in one variant more than the portal documents; unwrap them all.
std::optional<uint> unwrapScheme(QVariant v) {
    // The depth limit bounds the loop. A 1 wrapped in two variants takes two turns and then
    // converts to 1.
    for (int depth = 0;
         depth < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}

} // namespace

// --- palette ---------------------------------------------------------------------------

PaletteAppearanceSource::PaletteAppearanceSource(QObject* parent)
    : AppearanceSource(parent) {
    if (qGuiApp) {
        _brightness = brightnessOf(QGuiApplication::palette());
        qGuiApp->installEventFilter(this);
    }
}

Brightness PaletteAppearanceSource::brightnessOf(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5 ? Brightness::dark
                                                                                : Brightness::light;
}

// A palette has to be listed before its change event is handled, since reread() compares against
// the list at that moment.
void PaletteAppearanceSource::ignorePalette(const QPalette& palette) {
    auto& list = ignoredPalettes();
    if (!list.contains(palette))
        list.append(palette);
}

bool PaletteAppearanceSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        reread();
    // False lets the event travel on to its normal receivers.
    return false;
}

void PaletteAppearanceSource::reread() {
    const QPalette palette = QGuiApplication::palette();
    // A listed palette says nothing about the system, so the last brightness read stays in force.
    for (const auto& own : ignoredPalettes()) {
        if (own == palette)
            return;
    }
    const Brightness now = brightnessOf(palette);
    if (now == _brightness)
        return;
    _brightness = now;
    Q_EMIT brightnessChanged(now);
}

// --- portal ----------------------------------------------------------------------------

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , _bus(std::move(bus)) {}

// Blocks the calling thread for up to timeoutMs. No connection, an error reply, an empty reply or
// a value that is no number all give nullopt.
std::optional<uint> PortalAppearanceSource::readColorScheme(int timeoutMs) {
    if (!_bus.isConnected())
        return std::nullopt;
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << kNamespace << kKey;
    const QDBusMessage reply = _bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapScheme(reply.arguments().constFirst());
}

bool PortalAppearanceSource::subscribe() {
    if (!_bus.isConnected())
        return false;
    // SLOT() names the slot as text, so a changed name or parameter type shows up only at run
    // time, as a failed connect.
    return _bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                        this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

// Any value but 1 and 2, 0 included, expresses no choice, and SystemAppearance::brightness() then
// moves on to the palette.
std::optional<Brightness> PortalAppearanceSource::brightnessOf(uint colorScheme) {
    switch (colorScheme) {
    case 1:
        return Brightness::dark;
    case 2:
        return Brightness::light;
    default:
        return std::nullopt;
    }
}

void PortalAppearanceSource::onSettingChanged(const QString& ns, const QString& key,
                                              const QDBusVariant& value) {
    // The signal arrives for every portal setting, so others are dropped here.
    if (ns != kNamespace || key != kKey)
        return;
    if (const auto scheme = unwrapScheme(value.variant()))
        Q_EMIT colorSchemeChanged(*scheme);
}

// --- system ----------------------------------------------------------------------------

#ifdef Q_OS_WIN
namespace {
std::optional<Brightness> readRegistry() {
    QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // A missing value gives nullopt rather than a guess, which leaves the decision to the next
    // source.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt() == 0 ? Brightness::dark : Brightness::light;
}
} // namespace
#endif

SystemAppearance::SystemAppearance(QObject* parent)
    : AppearanceSource(parent) {
#ifdef Q_OS_LINUX
    init(QDBusConnection::sessionBus());
#else
    // Without a bus no portal source is created.
    init(std::nullopt);
#endif
}

SystemAppearance::SystemAppearance(QDBusConnection bus, QObject* parent)
    : AppearanceSource(parent) {
    init(std::move(bus));
}

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::init(std::optional<QDBusConnection> bus) {
    _palette = std::make_unique<PaletteAppearanceSource>();
    connect(_palette.get(), &AppearanceSource::brightnessChanged, this, &SystemAppearance::update);
#ifdef Q_OS_WIN
    _registry = readRegistry();
    // Windows announces a changed colour setting as a theme or palette change.
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
#endif
    if (bus) {
        _portal = std::make_unique<PortalAppearanceSource>(*bus);
        // Stays empty when the read fails; a later colorSchemeChanged can still fill it.
        _portalScheme = _portal->readColorScheme();
        _portal->subscribe();
        connect(_portal.get(), &PortalAppearanceSource::colorSchemeChanged, this, [this](uint scheme) {
            _portalScheme = scheme;
            update();
        });
    }
    // Taken once the sources have been read, so the first update() compares with the starting
    // state.
    _last = brightness();
}

#ifdef Q_OS_WIN
bool SystemAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp &&
        (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)) {
        // The registry must be read again before update(), which sees only the stored value.
        _registry = readRegistry();
        update();
    }
    return false;
}
#endif

// The first source with an answer wins. Scheme 2 with a dark palette gives light; scheme 0 with
// the same palette gives dark.
Brightness SystemAppearance::brightness() const {
#ifdef Q_OS_WIN
    if (_registry)
        return *_registry;
#endif
    if (_portalScheme) {
        if (const auto b = PortalAppearanceSource::brightnessOf(*_portalScheme))
            return *b;
    }
    return _palette->brightness();
}

void SystemAppearance::update() {
    const Brightness now = brightness();
    if (now == _last)
        return;
    // Stored before the signal, so a slot that leads back into update() does not emit the same
    // change twice.
    _last = now;
    Q_EMIT brightnessChanged(now);
}

} // namespace korva
