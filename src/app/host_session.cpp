/*
 * Converts the host's C hand-over into Qt values and keeps one copy for the whole process. The
 * window calls go through function pointers in that copy, so before install() they do nothing or
 * return false, and current() gives the defaults.
 */
#include "app/host_session.h"

#include <QStringDecoder>

namespace korva {

namespace {

HostStart& state() {
    static HostStart start;
    return start;
}

// One bad byte empties the whole text, with no replacement characters left in it. Stateless
// decoding makes a sequence cut off at the end count as an error too.
QString strictUtf8(const char* text) {
    if (!text)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text));
    return decoder.hasError() ? QString() : decoded;
}

} // namespace

HostStart hostStartFrom(const KorvaHostApi* api) {
    HostStart start;
    // The version must match exactly before any other field is read, since the layout is known
    // only for that version.
    if (!api || api->version != KORVA_HOST_API_VERSION)
        return start;
    if (api->programName && *api->programName)
        start.programName = QString::fromUtf8(api->programName);
    // A bad argument still takes its place as an empty text, so later ones keep their index.
    for (int i = 0; api->arguments && i < api->argumentCount; ++i)
        start.arguments.append(strictUtf8(api->arguments[i]));
    // Both sizes must be positive: 800 x 0 leaves the default rectangle, position included.
    if (api->windowWidth > 0 && api->windowHeight > 0)
        start.window = QRect(api->windowX, api->windowY, api->windowWidth, api->windowHeight);
    start.registerAllPlugins = api->registerAllPlugins;
    start.applySystemTheme = api->applySystemTheme;
    start.isThemeChangeMessage = api->isThemeChangeMessage;
    start.placeWindow = api->placeWindow;
    return start;
}

void HostSession::install(HostStart start) {
    state() = std::move(start);
}

const HostStart& HostSession::current() {
    return state();
}

void HostSession::applySystemTheme(void* nativeWindow) {
    if (state().applySystemTheme && nativeWindow)
        state().applySystemTheme(nativeWindow);
}

bool HostSession::isThemeChangeMessage(const void* nativeMessage) {
    return state().isThemeChangeMessage && nativeMessage && state().isThemeChangeMessage(nativeMessage) != 0;
}

bool HostSession::placeWindow(void* nativeWindow) {
    return state().placeWindow && nativeWindow && state().placeWindow(nativeWindow) != 0;
}

} // namespace korva
