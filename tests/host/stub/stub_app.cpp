// A stand-in for the application library: records what the host handed over in the file named
// by KORVA_STUB_RECORD and ends with the code in KORVA_STUB_EXIT.
#include "host/host_api.h"

#include <cstdio>
#include <cstdlib>

namespace {
FILE* record = nullptr;

void recordPlugin(KorvaPluginRegistrar*, const char* name) {
    std::fprintf(record, "plugin %s\n", name);
}
} // namespace

#ifdef _WIN32
#define KORVA_STUB_EXPORT __declspec(dllexport)
#else
#define KORVA_STUB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KORVA_STUB_EXPORT int korva_app_run(const KorvaHostApi* api) {
    const char* path = std::getenv("KORVA_STUB_RECORD");
    record = path ? std::fopen(path, "w") : nullptr;
    if (!record)
        return 99;
    std::fprintf(record, "version %d\n", api->version);
    std::fprintf(record, "window %d %d %d %d\n", api->windowX, api->windowY, api->windowWidth,
                 api->windowHeight);
    for (int i = 0; i < api->argumentCount; ++i)
        std::fprintf(record, "arg [%s]\n", api->arguments[i]);
    KorvaPluginRegistrar registrar{nullptr, &recordPlugin};
    api->registerAllPlugins(&registrar);
    std::fprintf(record, "theme-message %d\n", api->isThemeChangeMessage(nullptr));
    std::fclose(record);
    const char* code = std::getenv("KORVA_STUB_EXIT");
    return code ? std::atoi(code) : 0;
}
