#pragma once

// The desktop side of the named platform channels: each plugin the host registers installs the
// channel handlers of its role. The host decides the order; unknown names are logged and skipped.

#include "host/host_api.h"

#include <QString>
#include <QStringList>

namespace korva {

class HostPlugins {
public:
    // The registrar the host calls back with each plugin's registry name.
    static KorvaPluginRegistrar* registrar();

    // Registers one plugin by its registry name; false for a name this application has no
    // plugin for.
    static bool registerPlugin(const QString& registryName);

    // Registry names registered so far, in order.
    static QStringList registered();
};

} // namespace korva
