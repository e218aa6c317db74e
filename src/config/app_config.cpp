/*
 * Derives the https and both WebSocket addresses from one compiled-in host; KORVA_SERVER_HOST must
 * be a string literal, as QStringLiteral requires.
 */
#include "config/app_config.h"

namespace korva {

QString AppConfig::host() {
    return QStringLiteral(KORVA_SERVER_HOST);
}
QString AppConfig::baseUrl() {
    return QStringLiteral("https://") + host();
}
QString AppConfig::wsUrl() {
    return QStringLiteral("wss://") + host() + QStringLiteral("/ws/");
}
QString AppConfig::mqttUrl() {
    return QStringLiteral("wss://") + host() + QStringLiteral("/mqws/ws");
}

} // namespace korva
