#pragma once

namespace korva {

// Supplies the factories of the services registered at start-up (token storage, HTTP client,
// business services) and the IM-token refresher's two calls. Before AppDependencies::setup().
void provideServiceFactories();

} // namespace korva
