#pragma once

namespace korva {

class MqttService;

// Supplies the factories of the services registered at start-up (token storage, HTTP client,
// business services) and the IM-token refresher's two calls. Before AppDependencies::setup().
void provideServiceFactories();

// The IM-token refresher's two calls: a fresh token through the registered AuthService, then
// `broker` reconnects with it in the background. provideServiceFactories() installs them for
// MqttService::instance().
void installImTokenRefresh(MqttService& broker);

} // namespace korva
