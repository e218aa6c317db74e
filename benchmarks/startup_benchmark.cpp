// Start-up and idle memory of the real program, watched from outside as a person at the screen
// would see them, under a private X server (Xvfb, its screen in a file read while it changes):
//
// - BM_StartupFirstFrame: from the exec of the host program (bin/korva, which loads
//   data/app.so) to the first frame of the login page on the screen, in ms.
// - BM_StartupFirstFrameFloor: the same for a plain Qt window of the same size and place
//   (startup_floor_window, built beside this program).
// - BM_IdleRss/N: the program built for the local back end (bench-local/korva) signed in
//   against that back end seeded with N conversations; once the list's rows are on the screen
//   it is left alone until its resident size stops moving; counter rss_mb. Manual time: from
//   the Return of the sign-in to that point; painted_ms to the rows on the screen, peak_rss_mb
//   the largest resident size of the whole run, max_ui_wait_ms the longest the program's main
//   thread went from the Return on without calling poll(), the event loop's look for input
//   (a preloaded shim of the benchmark's times it; max_ui_wait_at_ms: when it ended, from the
//   Return). The back end, the server's stand-in, runs on another CPU where there is one.
//
// The product carries no hook for this: a frame counts as painted when the window's pixels are
// on the screen. The programs get private XDG folders and no session bus (the credential
// store's in-memory road, as on a desktop without one). As root the whole run goes into a
// private network namespace first, so the back end's fixed port is this run's alone.
#include "main_thread_waits.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The host program asks for this first geometry (logical pixels; the X server says 96 DPI).
constexpr int kWindowX = 10;
constexpr int kWindowY = 10;
constexpr int kWindowW = 1280;
constexpr int kWindowH = 720;
constexpr quint32 kRoot = 0x000000; // Xvfb's bare screen

// Waits up to bound for done(), checking every step; true when it came.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound,
             std::chrono::microseconds step = 500us) {
    const auto end = Clock::now() + bound;
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(step);
    }
    return done();
}

// A CPU this process is not pinned to (the nearest below the lowest it is on, else above), or -1.
// The back end stands in for the server, which never shares the agent's CPU.
int spareCpu() {
    cpu_set_t ours;
    CPU_ZERO(&ours);
    if (::sched_getaffinity(0, sizeof(ours), &ours) != 0)
        return -1;
    const int count = int(::sysconf(_SC_NPROCESSORS_ONLN));
    int lowest = -1;
    for (int c = 0; c < count && lowest < 0; ++c)
        if (CPU_ISSET(c, &ours))
            lowest = c;
    for (int c = lowest - 1; c >= 0; --c)
        if (!CPU_ISSET(c, &ours))
            return c;
    for (int c = lowest + 1; c < count; ++c)
        if (!CPU_ISSET(c, &ours))
            return c;
    return -1;
}

// Moves a process just started to that CPU; false if it cannot.
bool moveToSpareCpu(pid_t who) {
    const int cpu = spareCpu();
    if (cpu < 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(who, sizeof(set), &set) == 0;
}

// A child process with its own environment; stopped with the object.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Standard output to outputFile, standard error to errorFile (the same file when empty).
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& outputFile = QStringLiteral("/dev/null"), const QString& errorFile = {}) {
        std::vector<QByteArray> args{program.toLocal8Bit()};
        for (const QString& a : arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<QByteArray> env;
        for (const QString& e : environment)
            env.push_back(e.toLocal8Bit());
        std::vector<char*> argv, envp;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray out = outputFile.toLocal8Bit();
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const QByteArray err = errorFile.toLocal8Bit();
        if (errorFile.isEmpty())
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            _pid = -1;
        return rc == 0;
    }
    pid_t pid() const { return _pid; }
    bool running() {
        if (_pid <= 0)
            return false;
        if (::waitpid(_pid, &_status, WNOHANG) == _pid) {
            _pid = -1;
            return false;
        }
        return true;
    }
    // Waits up to bound for the end; its exit code, or none when it did not end normally.
    std::optional<int> exitCode(std::chrono::milliseconds bound) {
        if (!waitFor([this] { return !running(); }, bound, 1ms))
            return std::nullopt;
        return WIFEXITED(_status) ? std::optional<int>(WEXITSTATUS(_status)) : std::nullopt;
    }
    // SIGTERM, then SIGKILL after 5 s.
    void stop() {
        if (_pid <= 0)
            return;
        ::kill(_pid, SIGTERM);
        if (!waitFor([this] { return !running(); }, 5s, 1ms)) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    int _status = 0;
};

// The environment of a child: this one's with the given entries, and no session bus.
QStringList environmentWith(const QStringList& extra) {
    QStringList env;
    for (char** e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("DBUS_SESSION_BUS_ADDRESS") || name == QLatin1String("QT_QPA_PLATFORM") ||
            name == QLatin1String("DISPLAY"))
            continue;
        bool replaced = false;
        for (const QString& x : extra)
            replaced = replaced || x.section(QLatin1Char('='), 0, 0) == name;
        if (!replaced)
            env << entry;
    }
    // No session bus, and none started for it (libdbus would launch one on the X display).
    return env + extra + QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=disabled:")};
}

// Xvfb with its screen in a file, mapped here so that a pixel is read the moment it changes.
class XServer {
public:
    explicit XServer(QString folder)
        : _folder(std::move(folder)) {}
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() {
        if (_map)
            ::munmap(_map, _length);
    }

    bool start() {
        const QString fb = _folder + QStringLiteral("/fb");
        const QString out = _folder + QStringLiteral("/xvfb.out");
        QDir().mkpath(fb);
        if (!_process.start(QStringLiteral("/usr/bin/Xvfb"),
                            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1400x900x24"), QStringLiteral("-dpi"),
                             QStringLiteral("96"), QStringLiteral("-fbdir"), fb, QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")},
                            environmentWith({}), out, QStringLiteral("/dev/null")))
            return false;
        QFile number(out);
        if (!waitFor(
                [&] {
                    if (!number.open(QIODevice::ReadOnly))
                        return false;
                    const QByteArray text = number.readAll();
                    number.close();
                    return text.contains('\n');
                },
                10s, 5ms))
            return false;
        number.open(QIODevice::ReadOnly);
        bool ok = false;
        _display = number.readAll().trimmed().toInt(&ok);
        if (!ok)
            return false;
        return waitFor([&] { return map(fb + QStringLiteral("/Xvfb_screen0")); }, 10s, 10ms);
    }
    QString display() const { return QStringLiteral(":%1").arg(_display); }

    // 0xRRGGBB of a screen pixel.
    quint32 pixel(int x, int y) const {
        const auto* p = static_cast<const unsigned char*>(_map) + _start + qint64(y) * _bytesPerLine +
                        qint64(x) * (_bitsPerPixel / 8);
        return _lsbFirst ? (quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0])
                         : (quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
    }

private:
    bool map(const QString& path) {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            return false;
        struct stat st {};
        ::fstat(fd, &st);
        if (st.st_size < 100) {
            ::close(fd);
            return false;
        }
        _length = size_t(st.st_size);
        _map = ::mmap(nullptr, _length, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (_map == MAP_FAILED) {
            _map = nullptr;
            return false;
        }
        const auto field = [this](int i) {
            const auto* p = static_cast<const unsigned char*>(_map) + 4 * i;
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        };
        _start = qint64(field(0)) + qint64(field(19)) * 12;
        _lsbFirst = field(7) == 0;
        _bitsPerPixel = int(field(11));
        _bytesPerLine = qint64(field(12));
        return field(2) == 2 && _bitsPerPixel == 32 && _start + _bytesPerLine * field(5) <= qint64(_length);
    }

    QString _folder;
    Child _process;
    int _display = -1;
    void* _map = nullptr;
    size_t _length = 0;
    qint64 _start = 0;
    qint64 _bytesPerLine = 0;
    int _bitsPerPixel = 0;
    bool _lsbFirst = true;
};

// Spots of the window spread over it, clear of the login page's texts, fields and button.
const std::vector<std::pair<int, int>>& probes() {
    static const std::vector<std::pair<int, int>> spots = {{20, kWindowH / 2},
                                                           {kWindowW - 20, kWindowH / 2},
                                                           {20, 20},
                                                           {kWindowW - 20, kWindowH - 20},
                                                           {kWindowW / 4, kWindowH - 40},
                                                           {kWindowW * 3 / 4, 40}};
    return spots;
}
bool windowPainted(const XServer& x) {
    return std::all_of(probes().begin(), probes().end(), [&x](const auto& p) {
        return x.pixel(kWindowX + p.first, kWindowY + p.second) != kRoot;
    });
}
bool screenBare(const XServer& x) {
    return std::all_of(probes().begin(), probes().end(), [&x](const auto& p) {
        return x.pixel(kWindowX + p.first, kWindowY + p.second) == kRoot;
    });
}
bool orange(quint32 c) {
    const int r = int(c >> 16), g = int((c >> 8) & 0xff), b = int(c & 0xff);
    return r > 200 && g > 80 && g < 190 && b < 140;
}
// The login page: the brand panel's orange on the left half, the form's light side on the right.
bool loginPage(const XServer& x) {
    return orange(x.pixel(kWindowX + 20, kWindowY + kWindowH / 2)) &&
           !orange(x.pixel(kWindowX + kWindowW - 20, kWindowY + kWindowH / 2));
}

// One X server and the programs' private folders for the whole run.
struct Screen {
    QTemporaryDir tmp;
    std::unique_ptr<XServer> x;
    QStringList env;
    bool ok = false;

    Screen() {
        if (!tmp.isValid())
            return;
        x = std::make_unique<XServer>(tmp.path());
        ok = x->start();
        QStringList extra{QStringLiteral("DISPLAY=") + x->display(), QStringLiteral("QT_QPA_PLATFORM=xcb")};
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = tmp.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            QFile::setPermissions(dir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            extra << QString::fromLatin1(name) + QLatin1Char('=') + dir;
        }
        env = environmentWith(extra);
    }
    // A fresh start: the data of earlier runs goes (no store, no token: the login page).
    void forgetData() {
        for (const char* name : {"xdg_data_home", "xdg_config_home", "xdg_cache_home"}) {
            QDir dir(tmp.path() + QLatin1Char('/') + QLatin1String(name));
            dir.removeRecursively();
            dir.mkpath(QStringLiteral("."));
        }
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

// exec to the first frame on the screen, in seconds; none when it does not come within 20 s.
// check: what that first frame must show.
std::optional<double> firstFrame(const QString& program, const std::function<bool(const XServer&)>& check,
                                 QString& error) {
    Screen& s = screen();
    if (!waitFor([&] { return screenBare(*s.x); }, 5s, 1ms)) {
        error = QStringLiteral("the screen did not clear after the last window");
        return std::nullopt;
    }
    Child child;
    const auto begin = Clock::now();
    if (!child.start(program, {}, s.env, s.tmp.path() + QStringLiteral("/program.log"))) {
        error = QStringLiteral("cannot start ") + program;
        return std::nullopt;
    }
    const bool painted =
        waitFor([&] { return windowPainted(*s.x) || !child.running(); }, 20s, 250us) && child.running();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!painted) {
        QFile log(s.tmp.path() + QStringLiteral("/program.log"));
        log.open(QIODevice::ReadOnly);
        error = QStringLiteral("no window on the screen from ") + program + QStringLiteral(": ") +
                QString::fromLocal8Bit(log.readAll().right(300));
        return std::nullopt;
    }
    if (!check(*s.x)) {
        error = QStringLiteral("the first frame of ") + program + QStringLiteral(" is not the expected page");
        return std::nullopt;
    }
    child.stop();
    return seconds;
}

void runFirstFrame(benchmark::State& state, const QString& program,
                   const std::function<bool(const XServer&)>& check) {
    Screen& s = screen();
    if (!s.ok) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    QString error;
    s.forgetData();
    // Once untimed: the files in the page cache, the store made, as at every later start.
    if (!firstFrame(program, check, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = firstFrame(program, check, error);
        if (!seconds) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_StartupFirstFrame(benchmark::State& state) {
    runFirstFrame(state, QStringLiteral(KORVA_BENCH_PROGRAM), &loginPage);
}
BENCHMARK(BM_StartupFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartupFirstFrameFloor(benchmark::State& state) {
    runFirstFrame(state, QStringLiteral(KORVA_BENCH_FLOOR_PROGRAM), [](const XServer& x) {
        return x.pixel(kWindowX + kWindowW / 2, kWindowY + kWindowH / 2) == 0xffffff;
    });
}
BENCHMARK(BM_StartupFirstFrameFloor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// xdotool on the private screen; false on a failure or after 10 s.
bool xdotool(const QStringList& arguments) {
    Child tool;
    return tool.start(QStringLiteral("/usr/bin/xdotool"), arguments, screen().env) && tool.exitCode(10s) == 0;
}

// A size line of /proc/PID/status ("VmRSS", "VmHWM") in MB; -1 when it cannot be read.
double statusMb(pid_t pid, const QByteArray& field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
double residentMb(pid_t pid) {
    return statusMb(pid, "VmRSS");
}

// The program's main thread as the preloaded shim (main_thread_waits_shim.cpp) sees it: the
// longest stretch between two poll() calls, the event loop's look for input, from since() on.
class MainThreadWaits {
public:
    explicit MainThreadWaits(const QString& path)
        : _path(path) {
        const QByteArray file = path.toLocal8Bit();
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (::ftruncate(fd, sizeof(UiWaitRecord)) == 0) {
            void* p = ::mmap(nullptr, sizeof(UiWaitRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED)
                _record = static_cast<volatile UiWaitRecord*>(p);
        }
        ::close(fd);
    }
    MainThreadWaits(const MainThreadWaits&) = delete;
    MainThreadWaits& operator=(const MainThreadWaits&) = delete;
    ~MainThreadWaits() {
        if (_record)
            ::munmap(const_cast<UiWaitRecord*>(_record), sizeof(UiWaitRecord));
    }

    bool ok() const { return _record != nullptr; }
    // What the program needs in its environment.
    QStringList environment() const {
        return {QStringLiteral("LD_PRELOAD=") + QStringLiteral(KORVA_BENCH_WAITS_SHIM),
                QStringLiteral("KORVA_BENCH_UI_WAITS=") + _path};
    }
    // From now on.
    void since() {
        _since = nowMs();
        _record->longestMs = 0;
        _record->endedAtMs = 0;
        _record->sinceMs = _since;
    }
    bool seen() const { return _record->polls > 0; }
    double longest() const { return _record->longestMs; }
    // When the longest ended, in ms from since().
    double endedAt() const { return _record->endedAtMs - _since; }

private:
    static double nowMs() {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }

    const QString _path;
    volatile UiWaitRecord* _record = nullptr;
    double _since = 0;
};

bool darkInk(quint32 c) {
    return (c >> 16) < 80 && ((c >> 8) & 0xff) < 80 && (c & 0xff) < 80;
}
bool whitePaper(quint32 c) {
    return (c >> 16) > 245 && ((c >> 8) & 0xff) > 245 && (c & 0xff) > 245;
}
// The main window's list shows real rows, not its loading skeleton: beside the rail (60 px) the
// rows lie 64 px apart, each with a round avatar 19 px from the list's edge and the name in dark
// ink to its right; the first and the third are looked at.
bool listRowsShown(const XServer& x) {
    constexpr int kListX = 61;
    constexpr int kFirstRowY = 198;
    constexpr int kRowStep = 64;
    for (int row : {0, 2}) {
        const int y = kWindowY + kFirstRowY + row * kRowStep;
        if (whitePaper(x.pixel(kWindowX + kListX + 19, y)))
            return false;
        int ink = 0;
        for (int dy = -18; dy < -4; ++dy)
            for (int dx = 57; dx < 177; ++dx)
                ink += darkInk(x.pixel(kWindowX + kListX + dx, y + dy));
        if (ink <= 10)
            return false;
    }
    return true;
}

void BM_IdleRss(benchmark::State& state) {
    Screen& s = screen();
    if (!s.ok) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const int conversations = int(state.range(0));
    for (auto _ : state) {
        s.forgetData();
        const QString stateDir = QStringLiteral(KORVA_BENCH_BACKEND_STATE);
        QDir().mkpath(stateDir);
        const QString ready = stateDir + QStringLiteral("/backend.out");
        QFile::remove(ready);
        Child backend;
        const auto seedBegin = Clock::now();
        if (!backend.start(QStringLiteral(KORVA_BENCH_BACKEND_PROGRAM),
                           {QStringLiteral("--dir"), stateDir, QStringLiteral("--port"),
                            QStringLiteral("18443"), QStringLiteral("--customer-every"), QStringLiteral("0"),
                            QStringLiteral("--conversations"), QString::number(conversations)},
                           environmentWith({QStringLiteral("QT_QPA_PLATFORM=offscreen")}), ready)) {
            state.SkipWithError("cannot start the local back end");
            return;
        }
        // Before it starts its threads and the broker, which take its CPU with them.
        moveToSpareCpu(backend.pid());
        const bool up = waitFor(
            [&] {
                QFile f(ready);
                return (f.open(QIODevice::ReadOnly) && f.readAll().contains("ready ")) || !backend.running();
            },
            60s, 10ms);
        if (!up || !backend.running()) {
            state.SkipWithError("the local back end did not start on 127.0.0.1:18443");
            return;
        }
        state.counters["backend_start_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - seedBegin).count();

        MainThreadWaits waits(s.tmp.path() + QStringLiteral("/main-thread-waits"));
        if (!waits.ok()) {
            state.SkipWithError("cannot make the file the main thread's waits are written to");
            return;
        }
        Child program;
        if (!program.start(QStringLiteral(KORVA_BENCH_LOCAL_PROGRAM), {}, s.env + waits.environment(),
                           s.tmp.path() + QStringLiteral("/program.log"))) {
            state.SkipWithError("cannot start the program");
            return;
        }
        if (!waitFor([&] { return loginPage(*s.x) || !program.running(); }, 20s, 5ms) || !program.running()) {
            state.SkipWithError("no login page");
            return;
        }
        // The form is centred on the right half; the e-mail field above the password field.
        const auto at = [](int x, int y) {
            return QStringList{QStringLiteral("mousemove"),   QStringLiteral("--sync"),
                               QString::number(kWindowX + x), QString::number(kWindowY + y),
                               QStringLiteral("click"),       QStringLiteral("1")};
        };
        // Return goes before the pointer leaves: with no window manager the keys go to the
        // window under the pointer until the program, still busy just after its first frame,
        // has taken the focus for the click; a Return over the bare screen would be lost.
        const int formX = kWindowW / 2 + kWindowW / 4;
        const bool typed = xdotool(at(formX, kWindowH / 2 - 34)) &&
                           xdotool({QStringLiteral("type"), QStringLiteral("demo@korva.example")}) &&
                           xdotool(at(formX, kWindowH / 2 + 26)) &&
                           xdotool({QStringLiteral("type"), QStringLiteral("korva-demo")}) &&
                           xdotool({QStringLiteral("key"), QStringLiteral("Return")}) &&
                           xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        if (!typed) {
            state.SkipWithError("xdotool failed");
            return;
        }
        const auto signIn = Clock::now();
        waits.since();
        if (!waitFor([&] { return !loginPage(*s.x) || !program.running(); }, 30s, 5ms) ||
            !program.running()) {
            state.SkipWithError("still on the login page after signing in");
            return;
        }
        // The list as loaded, not the window waiting for it: a large account's list takes seconds.
        if (!waitFor([&] { return listRowsShown(*s.x) || !program.running(); }, 120s, 5ms) ||
            !program.running()) {
            QFile log(s.tmp.path() + QStringLiteral("/program.log"));
            log.open(QIODevice::ReadOnly);
            const QString why =
                (program.running() ? QStringLiteral("no list rows on the screen after signing in: ")
                                   : QStringLiteral("the program ended after signing in: ")) +
                QString::fromLocal8Bit(log.readAll().right(300));
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        state.counters["painted_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - signIn).count();
        // Idle: the resident size moved less than 1 MB over the last 3 s.
        std::deque<double> samples;
        const bool idle = waitFor(
            [&] {
                samples.push_back(residentMb(program.pid()));
                if (samples.size() > 7)
                    samples.pop_front();
                const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
                return samples.size() == 7 && *low > 0 && *high - *low < 1.0;
            },
            45s, 500ms);
        if (!idle) {
            state.SkipWithError("the program never went idle");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - signIn).count());
        state.counters["rss_mb"] = samples.back();
        state.counters["peak_rss_mb"] = statusMb(program.pid(), "VmHWM");
        if (!waits.seen()) {
            state.SkipWithError("the program's main thread was never seen calling poll()");
            return;
        }
        state.counters["max_ui_wait_ms"] = waits.longest();
        state.counters["max_ui_wait_at_ms"] = waits.endedAt();
        program.stop();
        backend.stop();
    }
}
BENCHMARK(BM_IdleRss)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // As root, once: a private network namespace with its own loopback (the back end's port is
    // fixed by the build). Elsewhere the shared loopback.
    if (::geteuid() == 0 && !std::getenv("KORVA_IN_PRIVATE_NET") && ::access("/usr/bin/unshare", X_OK) == 0) {
        ::setenv("KORVA_IN_PRIVATE_NET", "1", 1);
        std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-n"),
                                const_cast<char*>("sh"), const_cast<char*>("-c"),
                                const_cast<char*>("ip link set lo up && exec \"$0\" \"$@\"")};
        static char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n > 0) {
            self[n] = 0;
            args.push_back(self);
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            ::execv("/usr/bin/unshare", args.data());
        }
        // No namespace to be had: go on in this one.
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
