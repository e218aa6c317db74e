// Entry point of the application library, called by the host program.
#include "app/application.h"
#include "app/host_session.h"
#include "host/host_api.h"

extern "C" __attribute__((visibility("default"))) int korva_app_run(const KorvaHostApi* api) {
    return korva::runApplication(korva::hostStartFrom(api));
}
