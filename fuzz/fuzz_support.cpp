#include "fuzz_support.h"

#include <QCoreApplication>

#include <cstdlib>

namespace korva::fuzz {
namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void startQt() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "korva-fuzz";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(quietHandler);
    // Never destroyed: libFuzzer leaves its loop only through exit(), and tearing Qt down
    // among the other static objects then would only add a way to fail.
    static QCoreApplication* const app = new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace korva::fuzz
