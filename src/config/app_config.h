#pragma once

#include <QString>

namespace korva {

// Compiled-in configuration; nothing here changes at run time.
class AppConfig {
public:
    static QString host();
    static QString baseUrl(); // https://HOST
    static QString wsUrl();   // wss://HOST/ws/
    static QString mqttUrl(); // wss://HOST/mqws/ws
};

} // namespace korva
