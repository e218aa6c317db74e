// The soak: the application (every layer, built for the local back end on a fixed loopback port)
// runs its real start-up and window for the given time against the local back end, whose
// customer writes every 50 ms across 1,000 conversations, while an agent inside it works the
// window (tests/soak/soak_agent.h). It exits 0 when every bound held.
//
//   korva_soak SECONDS
//
// ctest runs it in a private network namespace and a private keyring (tests/cmake/soak.cmake);
// ./scripts/soak MINUTES by hand.
#include "app/application.h"
#include "app/host_session.h"
#include "host/host_portable.h"
#include "process_census.h"
#include "soak_agent.h"
#include "support/sanitizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace korva;

soak::SoakOptions options;

// The local back end as a child process: started before the application, ended after it.
class Backend {
public:
    bool start(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string log = std::string(KORVA_SOAK_STATE) + "/backend.log";
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            return false;
        }
        // Its "ready <base URL>" line, within a minute.
        std::string line;
        for (int waited = 0; waited < 600 && line.find('\n') == std::string::npos; ++waited) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, size_t(n));
        }
        _out = out[0];
        if (line.rfind("ready ", 0) != 0)
            return false;
        baseUrl = QString::fromStdString(line.substr(6, line.find('\n') - 6));
        return true;
    }
    void stop() {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && ::waitpid(_pid, &status, WNOHANG) == 0; ++i)
            ::usleep(100000);
        if (::waitpid(_pid, &status, WNOHANG) == 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
        }
        _pid = 0;
        if (_out >= 0)
            ::close(_out);
    }
    pid_t pid() const { return _pid; }
    QString baseUrl;

private:
    pid_t _pid = 0;
    int _out = -1;
};

// The agent joins the application as soon as its application object exists.
void installAgent() {
    auto* agent = new soak::SoakAgent(options, QCoreApplication::instance());
    agent->start();
}
Q_COREAPP_STARTUP_FUNCTION(installAgent)

// The host's plugins, in its order, as the program registers them.
void registerAllPlugins(KorvaPluginRegistrar* registrar) {
    for (const char* name : host::pluginOrder())
        registrar->registerPlugin(registrar, name);
}

} // namespace

#if defined(KORVA_SANITIZED)
// AddressSanitizer keeps freed blocks in a quarantine of 256 MiB by default and the resident
// size climbs until it is full, minutes into a run like this one: a small quarantine fills
// within the warm-up, so what grows after it is the application's. (ASAN_OPTIONS still wins.)
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
#endif

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    if (seconds < 60) {
        std::fprintf(stderr, "usage: korva_soak SECONDS (60 or more)\n");
        return 2;
    }
    options.length = std::chrono::seconds(seconds);
    options.email = QStringLiteral("demo@korva.example");
    options.password = QStringLiteral("korva-demo");
    options.imUserId = QStringLiteral("64f1c0de0000000000000a12");
    // Our own code runs several times slower under the sanitizers (see support/sanitizer.h).
    options.stallBoundMs = 50 * test::kSanitizerSlowdown;
    if (const char* stacks = std::getenv("KORVA_SOAK_STALL_STACKS"))
        options.stallStacks = QString::fromLocal8Bit(stacks);

    // This run's own data, configuration and cache folders.
    char folder[] = "/tmp/korva-soak-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        std::string path = std::string(folder) + "/" + name;
        ::mkdir(path.c_str(), 0700);
        ::setenv(name, path.c_str(), 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QDir().mkpath(QStringLiteral(KORVA_SOAK_STATE));
    // The back end's certificates and broker live in the tree's one state folder: a second run
    // of the same tree would make them anew under the first one's feet.
    QLockFile lock(QStringLiteral(KORVA_SOAK_STATE "/soak.lock"));
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "soak: another soak of this tree is running (%s)\n", KORVA_SOAK_STATE);
        QDir(QString::fromLatin1(folder)).removeRecursively();
        return 2;
    }
    Backend backend;
    if (!backend.start({KORVA_SOAK_BACKEND_PROGRAM, "--dir", KORVA_SOAK_STATE, "--port", KORVA_SOAK_PORT,
                        "--conversations", "1125", "--customer-every", "50", "--customer-across", "1000"})) {
        std::fprintf(stderr, "soak: the local back end did not start (see %s/backend.log)\n",
                     KORVA_SOAK_STATE);
        backend.stop();
        QDir(QString::fromLatin1(folder)).removeRecursively();
        return 1;
    }
    options.backendPid = backend.pid();
    options.baseUrl = backend.baseUrl;
    std::printf("soak: local back end at %s (pid %d), %d s of traffic\n", qPrintable(backend.baseUrl),
                int(backend.pid()), seconds);
    std::fflush(stdout);

    soak::ProcessCensus::install();
    HostStart start;
    start.programName = QStringLiteral("korva-soak");
    start.registerAllPlugins = &registerAllPlugins;
    const int code = runApplication(std::move(start));
    backend.stop();
    QDir(QString::fromLatin1(folder)).removeRecursively();
    return code;
}
