/*
 * Builds the server addresses from one host name fixed at build time, and computes font and
 * padding sizes from the current layout scale on each call.
 */
#include "app/config/app_config.h"

#include "utils/layout_scale.h"

#include <algorithm>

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

double AppConfig::fontSizeSmall() {
    return LayoutScale::instance().sp(12);
}
double AppConfig::fontSizeMedium() {
    return LayoutScale::instance().sp(14);
}
double AppConfig::fontSizeLarge() {
    return LayoutScale::instance().sp(16);
}

// The smaller scale decides, so padding never outgrows the tighter direction: scales of 1.5 and
// 1.25 give 8 * 1.25 = 10.
double AppConfig::paddingSmall() {
    const auto& s = LayoutScale::instance();
    return 8 * std::min(s.scaleWidth(), s.scaleHeight());
}
double AppConfig::paddingMedium() {
    const auto& s = LayoutScale::instance();
    return 16 * std::min(s.scaleWidth(), s.scaleHeight());
}

} // namespace korva
