/*
 * Passes the program's path and arguments to runHost and returns its result as the exit code, on
 * Windows after setting up the console and a COM apartment that lasts until runHost returns.
 */
#include "host/application_loader.h"
#include "host/host_platform.h"

#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    korva::host::attachConsole();
    korva::host::ComApartment com;
    return korva::host::runHost(korva::host::programPath(0, nullptr),
                                korva::host::commandLineArguments(0, nullptr));
}
#else
int main(int argc, char** argv) {
    return korva::host::runHost(korva::host::programPath(argc, argv),
                                korva::host::commandLineArguments(argc, argv));
}
#endif
