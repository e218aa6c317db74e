#include "host/application_loader.h"

int main(int argc, char** argv) {
    return korva::host::runHost(argc, argv);
}
