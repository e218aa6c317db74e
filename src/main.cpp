// Entry point of the application library, called by the host program.
#include "app/application.h"

extern "C" __attribute__((visibility("default"))) int korva_app_main(int argc, char** argv) {
    return korva::runApplication(argc, argv);
}
