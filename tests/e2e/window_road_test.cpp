// The program built for the local back end (build/e2e-local/) through its real window, under a
// private X server, against the local back end on its fixed port, inside a private network namespace and
// a private keyring (ctest runs it as e2e.window; see tests/cmake/e2e.cmake). Screenshots go to
// build/e2e-pictures/.
//
// Input is real X input (xdotool through XTEST). Positions come from the screenshots and the
// windows' known layout (no window manager: the window sits at the screen's corner). Every
// screen is in the program: a step that cannot run prints a "[ STEP SKIPPED ]" line naming it
// and fails the test; the secrets check at the end always runs.
#include "screen_text.h"
#include "support/local_backend_process.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"
#include "x_input.h"
#include "xvfb_screen.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr QRgb kRoot = 0xFF000000; // Xvfb's bare screen

// Each ctest entry of this program has a program tree and a back-end state of its own (its
// environment names them), so the entries run side by side; by hand, the default tree's.
QString fromEnvironment(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}
QString localProgram() {
    return fromEnvironment("KORVA_E2E_PROGRAM", KORVA_LOCAL_PROGRAM);
}
QString localState() {
    return fromEnvironment("KORVA_E2E_STATE", KORVA_LOCAL_STATE);
}

class WindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // Run by hand outside ctest it has no private network: nothing to test then. Inside,
        // a missing program is a broken build, not a reason to skip.
        if (!qEnvironmentVariableIsSet("KORVA_IN_PRIVATE_NET"))
            GTEST_SKIP() << "runs in a private network namespace (ctest -L e2e)";
        ASSERT_TRUE(QFile::exists(localProgram()))
            << "the end-to-end program is missing: cmake --build build --target korva_app_e2e";
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("fb"));
        screen = std::make_unique<XvfbScreen>(tmp.path() + QStringLiteral("/fb"));
        ASSERT_TRUE(screen->start()) << "Xvfb did not start";
        ASSERT_TRUE(backend.start(QStringLiteral(KORVA_LOCAL_BACKEND_PROGRAM), localState(),
                                  {QStringLiteral("--port"), QStringLiteral("18443"),
                                   QStringLiteral("--customer-every"), QStringLiteral("0")}));
        backend.trustInThisProcess();
        QDir().mkpath(QStringLiteral(KORVA_E2E_PICTURES));
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished(2000);
        }
        backend.stop();
    }

    void startProgram() { startCopy(program, QStringLiteral("program.log")); }
    // A copy of the program on this run's data folder and screen.
    void startCopy(QProcess& copy, const QString& logName) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name),
                       tmp.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower());
        env.insert(QStringLiteral("DISPLAY"), screen->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.setStandardOutputFile(tmp.path() + QLatin1Char('/') + logName);
        copy.start(localProgram(), {});
        ASSERT_TRUE(copy.waitForStarted(5000));
    }
    QImage shot(const QString& name) {
        const QImage image = screen->grab();
        EXPECT_FALSE(image.isNull());
        image.save(QStringLiteral(KORVA_E2E_PICTURES "/") + name + QStringLiteral(".png"));
        return image;
    }
    // What the back end hands out at sign-in, to look for afterwards.
    QStringList secrets() {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(backend.baseUrl() + QStringLiteral("/gateway-api/uaa-api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply =
            nam.post(request, QByteArray(R"({"email":"demo@korva.example","password":"korva-demo"})"));
        waitUntil([&] { return reply->isFinished(); }, 5s);
        const QJsonObject data =
            QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("data")).toObject();
        reply->deleteLater();
        const QString token = data.value(QStringLiteral("token")).toString();
        QNetworkRequest exchange(QUrl(
            backend.baseUrl() + QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken")));
        exchange.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        exchange.setRawHeader("Authorization", token.toUtf8());
        QNetworkReply* im = nam.post(exchange, QByteArray("{}"));
        waitUntil([&] { return im->isFinished(); }, 5s);
        // The exchange answers the token at the top level of its envelope.
        const QString imToken =
            QJsonDocument::fromJson(im->readAll()).object().value(QStringLiteral("token")).toString();
        im->deleteLater();
        return {QStringLiteral("korva-demo"), token.mid(4), imToken.mid(3)};
    }
    // Every file the run left (data, config and cache folders, the program's log), less the
    // screen file.
    void expectNoSecretInFiles(const QStringList& values) {
        int files = 0;
        QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/fb/")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            const QByteArray bytes = f.readAll();
            for (const QString& value : values)
                EXPECT_FALSE(bytes.contains(value.toUtf8())) << path.toStdString();
        }
        EXPECT_GT(files, 0);
    }
    // Every screen exists: a step that cannot run is a failure, named with its reason.
    void skipStep(const char* step, const QString& why) {
        std::cout << "[ STEP SKIPPED ] " << step << ": " << why.toStdString() << std::endl;
        skipped << QString::fromLatin1(step);
        ADD_FAILURE() << "step skipped: " << step << ": " << why.toStdString();
    }
    // The window's place on the screen: the area that is not the bare root.
    static QRect windowRect(const QImage& image) {
        int i = 0;
        while (i + 3 < image.width() && i + 3 < image.height() && image.pixel(i, i) == kRoot)
            ++i;
        int w = 0, h = 0;
        while (i + w < image.width() && image.pixel(i + w, i + 2) != kRoot)
            ++w;
        while (i + h < image.height() && image.pixel(i + 2, i + h) != kRoot)
            ++h;
        return {i, i, w, h};
    }
    // Waits for the screen to settle (two grabs 300 ms apart alike), up to a bound.
    QImage settled(std::chrono::milliseconds bound = 5s) {
        QImage last = screen->grab();
        waitUntil(
            [&] {
                waitUntil([] { return false; }, 300ms);
                const QImage now = screen->grab();
                const bool same = now == last;
                last = now;
                return same;
            },
            bound);
        return last;
    }

    // The overlay's box with its text in the window's middle: rows with a long run of near
    // black on the dimmed page, holding light text; at most two lines of it (the loading box,
    // with its spinner above the text, is taller). Empty when none.
    static QRect toastBox(const QImage& image, QRect win) {
        const QRect middle(win.center().x() - 260, win.center().y() - 60, 520, 120);
        const QRect box = flatRunsOf(
            image, middle, [](QRgb c) { return qGray(c) < 30; }, 120);
        if (box.height() < 30 || box.height() > 100)
            return {};
        int light = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                light += qGray(image.pixel(x, y)) > 160;
        return light >= 30 ? box : QRect();
    }
    template <class Pred> static QRect flatRunsOf(const QImage& image, QRect r, Pred pred, int minRun) {
        QRect box;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(), start = -1; x <= r.right() + 1; ++x) {
                const bool in = x <= r.right() && pred(image.pixel(x, y));
                if (in && start < 0)
                    start = x;
                if (!in && start >= 0) {
                    if (x - start >= minRun)
                        box |= QRect(start, y, x - start, 1);
                    start = -1;
                }
            }
        return box;
    }

    // The pointer out of the way, in the screen's corner.
    static void parkPointer(const XInput& input) {
        input.run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"),
                   QStringLiteral("0")});
    }
    // The agent's e-mail and the given password typed into the login form at formX; the pointer
    // parked after.
    static void typeCredentials(const XInput& input, QRect win, int formX, const QString& password) {
        const int h = win.height();
        ASSERT_TRUE(input.click(QPoint(win.x() + formX, win.y() + h / 2 - 34)));
        ASSERT_TRUE(input.type(QStringLiteral("demo@korva.example")));
        ASSERT_TRUE(input.click(QPoint(win.x() + formX, win.y() + h / 2 + 26)));
        ASSERT_TRUE(input.type(password));
        parkPointer(input);
    }

    // A wrong password first: the toast "Invalid username or password" is on screen after
    // Return and stays about its display time (2 s) before the login page shows again. Leaves
    // both fields empty, as the page came up.
    void wrongPasswordStep(const XInput& input, QRect win, int formX) {
        const int h = win.height();
        const auto at = [&](int x, int y) { return QPoint(win.x() + x, win.y() + y); };
        const auto loginPage = [&](const QImage& image) {
            return qRed(image.pixel(win.x() + 20, win.y() + h / 2)) > 200; // the undimmed brand panel
        };
        typeCredentials(input, win, formX, QStringLiteral("not-the-password"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(input.key(QStringLiteral("Return")));
        // Every frame until the toast has gone again (or 10 s): when it came and when it was
        // last seen.
        QElapsedTimer clock;
        clock.start();
        qint64 firstSeen = -1;
        qint64 lastSeen = -1;
        QImage withToast;
        waitUntil(
            [&] {
                const QImage now = screen->grab();
                if (!toastBox(now, win).isEmpty()) {
                    if (firstSeen < 0) {
                        firstSeen = clock.elapsed();
                        withToast = now;
                    }
                    lastSeen = clock.elapsed();
                }
                return lastSeen >= 0 && clock.elapsed() - lastSeen > 600 && loginPage(now);
            },
            10s);
        if (!withToast.isNull())
            withToast.save(QStringLiteral(KORVA_E2E_PICTURES "/11a-road-wrong-password-toast.png"));
        const QImage after = settled();
        shot(QStringLiteral("11b-road-wrong-password-after"));
        std::cout << "toast seen from " << firstSeen << " to " << lastSeen << " ms after Return" << std::endl;
        ASSERT_GE(firstSeen, 0) << "no toast on screen after a wrong password";
        EXPECT_LT(firstSeen, 5000) << "the toast came late";
        EXPECT_GE(lastSeen - firstSeen, 1200) << "the toast went before its display time";
        ASSERT_TRUE(loginPage(after)) << "not on the login page after the wrong password";
        // Empty the fields again: the login button turns back to its disabled grey.
        for (int y : {h / 2 - 34, h / 2 + 26}) {
            ASSERT_TRUE(input.click(at(formX, y)));
            ASSERT_TRUE(input.key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(input.key(QStringLiteral("BackSpace")));
        }
        parkPointer(input);
        const QImage emptied = settled();
        EXPECT_FALSE(qGray(emptied.pixel(win.x() + formX - 150, win.y() + h / 2 + 92)) < 80)
            << "the fields were not emptied";
    }
    // The end of the program's log, for a failure's message.
    QString programLogTail() {
        QFile log(tmp.path() + QStringLiteral("/program.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(6000)) : QString();
    }
    // A REST call of the test itself, answered within 10 s; its envelope as JSON.
    QJsonObject restCall(const QString& method, const QString& path, const QByteArray& auth,
                         const QByteArray& body = {}) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(backend.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!auth.isEmpty())
            request.setRawHeader("Authorization", auth);
        QNetworkReply* reply = method == QLatin1String("POST") ? nam.post(request, body) : nam.get(request);
        waitUntil([&] { return reply->isFinished(); }, 10s);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }
    // Every message id of a conversation's server history with a time in [from, until], each
    // page read back from the newest.
    // The demo account's IM token and IM user id, as the sign-in gets them.
    std::pair<QByteArray, QString> imSession() {
        const QJsonObject login =
            restCall(QStringLiteral("POST"), QStringLiteral("/gateway-api/uaa-api/auth/login"), {},
                     R"({"email":"demo@korva.example","password":"korva-demo"})");
        const QByteArray token =
            login.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString().toUtf8();
        const QJsonObject im =
            restCall(QStringLiteral("POST"),
                     QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"), token, "{}");
        return {im.value(QStringLiteral("token")).toString().toUtf8(),
                im.value(QStringLiteral("userid")).toString()};
    }
    QStringList serverHistory(const QString& conversation, qint64 from, qint64 until) {
        const auto [imToken, imUser] = imSession();
        QStringList ids;
        qint64 before = 0;
        for (int page = 0; page < 200; ++page) {
            QUrlQuery query;
            if (before > 0)
                query.addQueryItem(QStringLiteral("timestamp"), QString::number(before));
            const QJsonArray messages =
                restCall(QStringLiteral("GET"),
                         QStringLiteral("/chatapi/api/didoduvu/%1/conversations/%2/messages?%3")
                             .arg(imUser, conversation, query.toString()),
                         imToken)
                    .value(QStringLiteral("result"))
                    .toArray();
            if (messages.isEmpty())
                break;
            qint64 oldest = before;
            for (const QJsonValue& v : messages) {
                const QJsonObject m = v.toObject();
                const qint64 t = m.value(QStringLiteral("timestamp")).toInteger();
                oldest = t;
                if (t >= from && t <= until)
                    ids.append(m.value(QStringLiteral("message_id")).toString());
            }
            if (oldest < from || oldest == before)
                break;
            before = oldest;
        }
        return ids;
    }
    // The message cache's rows of every conversation: message id and payload.
    // Quiet: a cache not there yet is no failure (read while the program starts).
    QList<QJsonObject> cachedMessages(bool quiet = false) {
        QList<QJsonObject> rows;
        const QByteArray path = QFile::encodeName(
            tmp.path() + QStringLiteral("/xdg_data_home/Korva/Korva/databases/korva_messages.db"));
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            if (!quiet)
                ADD_FAILURE() << "no message cache at " << path.constData();
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT payload FROM cached_messages", -1, &q, nullptr) == SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW)
                rows.append(QJsonDocument::fromJson(
                                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))))
                                .object());
        sqlite3_finalize(q);
        sqlite3_close(db);
        return rows;
    }

    // The conversation of the newest cached message.
    static QString newestCachedConversation(const QList<QJsonObject>& cached) {
        if (cached.isEmpty())
            return {};
        const QJsonObject newest =
            *std::max_element(cached.cbegin(), cached.cend(), [](const auto& a, const auto& b) {
                return a.value(QStringLiteral("timestamp")).toInteger() <
                       b.value(QStringLiteral("timestamp")).toInteger();
            });
        return newest.value(QStringLiteral("conversWith")).toString();
    }

    // Road steps of the live connection; each takes the window's place on the screen.
    void stepLongBrokerOutage(const XInput& input, const QRect& win);
    void stepCatchUpAfterOutage(const QRect& win);

    QTemporaryDir tmp;
    std::unique_ptr<XvfbScreen> screen;
    LocalBackendProcess backend;
    QProcess program;
    QStringList skipped;
};

// The theme's text ink, its grey one, and the backgrounds behind them (a selected row, a
// translation's box: muted).
constexpr QRgb kInk = 0xFF171717;
constexpr QRgb kGreyInk = 0xFF737373;
constexpr QRgb kMuted = 0xFFF5F5F5;
constexpr QRgb kPaper = 0xFFFFFFFF;

bool orange(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 80 && qGreen(c) < 190 && qBlue(c) < 140;
}
bool dark(QRgb c) {
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}
bool white(QRgb c) {
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}
// Where the login page's orange brand panel ends, in window coordinates.
int brandPanelRight(const QImage& image, QRect win) {
    int right = 0;
    while (right < win.width() && orange(image.pixel(win.x() + right, win.y() + win.height() - 20)))
        ++right;
    return right;
}
// The login form's column: halfway across what the brand panel leaves on the right.
int loginFormX(const QImage& image, QRect win) {
    const int brandRight = brandPanelRight(image, win);
    return brandRight + (win.width() - brandRight) / 2;
}
// How many pixels of a rectangle differ between two pictures.
// How many pixels of a rectangle are not white.
int inked(const QImage& image, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += !white(image.pixel(x, y));
    return n;
}
int changed(const QImage& a, const QImage& b, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}
template <class Pred> int counted(const QImage& image, QRect r, Pred pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(image.pixel(x, y));
    return n;
}
// The bounding box of the pixels of a rectangle that match (empty when none does).
template <class Pred> QRect bounds(const QImage& image, QRect r, Pred pred) {
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}
// The box of the rows of a rectangle that hold an unbroken run of one colour at least
// minRun long: a flat card, told from a blurred or drawn surrounding of the same shade.
QRect flatRuns(const QImage& image, QRect r, QRgb colour, int minRun) {
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(), start = -1; x <= r.right() + 1; ++x) {
            const bool same = x <= r.right() && image.pixel(x, y) == colour;
            if (same && start < 0)
                start = x;
            if (!same && start >= 0) {
                if (x - start >= minRun)
                    box |= QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    return box;
}
// The picture the road sends: one flat colour found nowhere else on the screen.
constexpr QRgb kPictureColour = 0xFF008080;
bool pictureInk(QRgb c) {
    return std::abs(qRed(c) - qRed(kPictureColour)) < 20 &&
           std::abs(qGreen(c) - qGreen(kPictureColour)) < 20 &&
           std::abs(qBlue(c) - qBlue(kPictureColour)) < 20;
}
// The failed bubble's red (fill border, text, the failed row and its retry).
bool danger(QRgb c) {
    return qRed(c) > 170 && qGreen(c) < 110 && qBlue(c) < 110;
}
// The read ticks' blue.
bool tickBlue(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 150 && qBlue(c) - qRed(c) > 60;
}

// The "Reconnecting…" line's pale yellow.
bool reconnectingInk(QRgb c) {
    return qRed(c) > 245 && qGreen(c) > 230 && qGreen(c) < 252 && qBlue(c) > 180 && qBlue(c) < 215;
}

// The broker stays down for 75 s, past the ten attempts 5 s apart after which the program
// once gave up for good: the window says "Reconnecting…" in its line over the list, the broker
// comes back, the program reconnects by itself within the 5 s its schedule has there (and the
// time a connection takes), the line goes, and a text sent then gets its read ticks.
void WindowRoad::stepLongBrokerOutage(const XInput& input, const QRect& win) {
    const int w = win.width();
    const int h = win.height();
    const QRect line(win.x() + 70, win.y() + 2, w - 80, 28 - 4);
    const auto lineShown = [&](const QImage& img) {
        return counted(img, line, reconnectingInk) > line.width() * line.height() / 2;
    };
    QElapsedTimer down;
    down.start();
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR1), 0);
    const bool said = waitUntil([&] { return lineShown(screen->grab()); }, 25s);
    shot(QStringLiteral("15k-road-reconnecting"));
    EXPECT_TRUE(said) << "no \"Reconnecting…\" line while the broker is down";
    EXPECT_GE(down.elapsed(), 9000) << "said before 10 s down";
    waitUntil([] { return false; }, std::chrono::milliseconds(std::max<qint64>(0, 75000 - down.elapsed())));
    EXPECT_TRUE(lineShown(screen->grab())) << "the line went while the broker was still down";
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR2), 0);
    QElapsedTimer back;
    back.start();
    const bool gone = waitUntil([&] { return !lineShown(screen->grab()); }, 80s);
    settled();
    shot(QStringLiteral("15l-road-reconnected"));
    std::cout << "reconnected " << back.elapsed() << " ms after the broker's return" << std::endl;
    ASSERT_TRUE(gone) << "the program did not reconnect after a long outage";
    EXPECT_LE(back.elapsed(), 5000 + 1000 * test::kSanitizerSlowdown);

    const QRect status(win.x() + w - 140, win.y() + h - 90, 90, 25);
    const QRect lower(win.x() + 350, win.y() + h - 220, w - 375, 140);
    const auto blue = [&](const QImage& img) { return counted(img, status, tickBlue) > 0; };
    ASSERT_TRUE(input.click(QPoint(win.x() + w / 2 + 170, win.y() + h - 34)));
    ASSERT_TRUE(input.type(QStringLiteral("Sent after a long outage")));
    ASSERT_TRUE(input.key(QStringLiteral("Return")));
    input.run(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")});
    waitUntil([&] { return !blue(screen->grab()); }, 10s);
    const bool ticks = waitUntil([&] { return blue(screen->grab()); }, 20s);
    const QImage image = settled();
    shot(QStringLiteral("15m-road-sent-after-outage"));
    EXPECT_TRUE(ticks) << "the text sent after the outage never showed the read ticks";
    EXPECT_EQ(counted(image, lower, danger), 0) << "the text sent after the outage failed";
}

// The broker stops, the customer of the open conversation writes three lines, the broker comes
// back: once the program has reconnected, the list row shows something new and the open
// conversation shows the three lines once each (three customer avatars under the agent's last
// bubble).
void WindowRoad::stepCatchUpAfterOutage(const QRect& win) {
    const int w = win.width();
    const int h = win.height();
    constexpr int kAvatarX = 370;
    const QRect messages(win.x() + 350, win.y() + 130, w - 375, h - 210);
    // The back end's own answer to the agent's last text, when it gives one, comes within 6 s.
    waitUntil([] { return false; }, 6s);
    const QImage before = settled();
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR1), 0);
    waitUntil([] { return false; }, 1500ms);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::kill(pid_t(backend.pid()), SIGRTMIN), 0);
        waitUntil([] { return false; }, 300ms);
    }
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR2), 0);
    // Reconnected 5 s after the drop; the pages come a moment later.
    const auto customerAvatars = [&](const QImage& img) {
        int agentBottom = messages.top();
        for (int y = messages.bottom(); y > messages.top() && agentBottom == messages.top(); --y)
            if (counted(img, QRect(win.x() + w / 2, y, w / 2 - 40, 1), dark) > 20)
                agentBottom = y;
        int avatars = 0;
        for (int y = agentBottom, run = 0; y <= messages.bottom(); ++y) {
            run =
                counted(img, QRect(win.x() + kAvatarX - 10, y, 21, 1), [](QRgb c) { return !white(c); }) >= 4
                    ? run + 1
                    : 0;
            avatars += run == 20;
        }
        return avatars;
    };
    const int already = customerAvatars(before);
    const bool shown = waitUntil([&] { return customerAvatars(screen->grab()) >= already + 3; }, 30s);
    // The newest line: the text of the lowest customer's bubble (its avatar found going up from
    // the list's foot), one of the seed's lines.
    const auto newestLine = [&](const QImage& img) {
        for (int y = messages.bottom(), run = 0; y > messages.top(); --y) {
            run =
                counted(img, QRect(win.x() + kAvatarX - 10, y, 21, 1), [](QRgb c) { return !white(c); }) >= 4
                    ? run + 1
                    : 0;
            if (run == 20) {
                const int foot = y + 19;
                return whichText(img, QRect(win.x() + 392, foot - 36, 450, 44), seedCustomerLines(),
                                 programFont(14, 400), kInk, kPaper);
            }
        }
        return QString();
    };
    // The open conversation's row, first in the list and selected: its preview (cut with an
    // ellipsis when long) is that line. The list's catch-up is a fetch of its own, which may
    // land after the conversation's pages.
    const QRect preview(win.x() + 61 + 53, win.y() + 198 + 8, 180, 22);
    const auto rowShowsNewest = [&](const QImage& img) {
        const QString newest = newestLine(img);
        return !newest.isEmpty() && whichText(img, preview, {newest}, programFont(12, 400), kGreyInk, kMuted,
                                              TextEnd::elided) == newest;
    };
    waitUntil([&] { return rowShowsNewest(screen->grab()); }, 15s);
    const QImage image = settled();
    shot(QStringLiteral("15n-road-caught-up"));
    ASSERT_TRUE(shown) << "what the customer wrote while the broker was down never showed";
    EXPECT_EQ(customerAvatars(image), already + 3) << "the customer's three lines, once each";
    EXPECT_TRUE(rowShowsNewest(image)) << "the list row's preview is not the newest line (\""
                                       << newestLine(image).toStdString() << "\" in the conversation)";
}

// The customer writes every 800 ms into the open conversation while the program is killed
// (kill -9) and ended (SIGTERM) and started again, five times each, the agent staying signed
// in; each start opens the conversation as soon as the list shows, before the broker is up.
// SIGTERM ends the program as closing its window does (a normal exit with 0). Afterwards every
// line the server holds from those minutes is in the conversation's cache once: none fell
// between a start's history page and its subscription, and no hole stayed across starts.
TEST_F(WindowRoad, RestartsWhileTheCustomerWrites) {
    ASSERT_TRUE(XInput::available()) << "xdotool is missing (scripts/packages.txt)";
    // A history page (40 lines) then reaches 32 s back: across the time a start takes on a
    // loaded machine (on two busy cores under the sanitizers, up to 15 s from one end to the
    // next opening, with the cache some seconds behind at the end), so the cached run goes on
    // from start to start.
    constexpr qint64 kCustomerEveryMs = 800;
    constexpr qint64 kPageReachMs = 40 * kCustomerEveryMs;
    backend.stop();
    ASSERT_TRUE(backend.start(QStringLiteral(KORVA_LOCAL_BACKEND_PROGRAM), localState(),
                              {QStringLiteral("--port"), QStringLiteral("18443"),
                               QStringLiteral("--customer-every"), QString::number(kCustomerEveryMs),
                               QStringLiteral("--customer-across"), QStringLiteral("1")}));
    backend.trustInThisProcess();
    constexpr int kListX = 61;
    constexpr int kFirstRowY = 198;
    constexpr int kRounds = 10; // kill -9 and SIGTERM in turn, five each
    qint64 firstOpened = 0;
    QList<qint64> openings;
    qint64 lastOpened = 0;
    qint64 lastEnded = 0;
    // The back end's broker (plain MQTT on 127.0.0.1), watched by mosquitto_sub for the
    // program's presence.
    QFile conf(localState() + QStringLiteral("/broker/mosquitto.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QString brokerPort = QRegularExpression(QStringLiteral("listener (\\d+) 127.0.0.1"))
                                   .match(QString::fromUtf8(conf.readAll()))
                                   .captured(1);
    ASSERT_FALSE(brokerPort.isEmpty());
    const QByteArray imToken = imSession().first;
    ASSERT_FALSE(imToken.isEmpty());
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool terminated = round % 2 == 1 || round == kRounds;
        QProcess presence;
        const QString presenceLog = tmp.path() + QStringLiteral("/presence-%1.log").arg(round);
        if (terminated) {
            presence.setStandardOutputFile(presenceLog);
            presence.start(QStringLiteral("mosquitto_sub"),
                           {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                            brokerPort, QStringLiteral("-u"), QStringLiteral("JWT"), QStringLiteral("-P"),
                            QString::fromUtf8(imToken), QStringLiteral("-v"), QStringLiteral("-t"),
                            QStringLiteral("apps/didoduvu/users/+/presence/+")});
            ASSERT_TRUE(presence.waitForStarted(5000)) << "mosquitto_sub (mosquitto-clients) is missing";
            waitUntil([] { return false; }, 500ms);
        }
        const auto presenceLines = [&] {
            QFile log(presenceLog);
            return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>{};
        };
        // This start's client: the topic its "connected" went to (not retained: only its own).
        const auto presenceTopic = [&] {
            for (const QByteArray& line : presenceLines())
                if (line.endsWith("{\"connected\":true}"))
                    return QString::fromUtf8(line.left(line.indexOf(' ')));
            return QString();
        };
        const auto offlineSaid = [&](const QString& topic) {
            for (const QByteArray& line : presenceLines())
                if (line.startsWith(topic.toUtf8() + ' ') &&
                    (line.endsWith("{\"disconnected\":true}") || line.endsWith("{\"connected\":false}")))
                    return true;
            return false;
        };
        // SIGTERM: a normal exit with 0, the store flushed, and the agent's presence offline.
        const auto endByTerm = [&] {
            ASSERT_TRUE(waitUntil([&] { return !presenceTopic().isEmpty(); }, 20s)) << "no presence seen";
            const QString topic = presenceTopic();
            program.terminate();
            ASSERT_TRUE(program.waitForFinished(15000)) << "SIGTERM did not end the program";
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal's default";
            EXPECT_EQ(program.exitCode(), 0) << programLogTail().toStdString();
            EXPECT_TRUE(waitUntil([&] { return offlineSaid(topic); }, 10s))
                << "the agent's presence was not set offline after SIGTERM";
            presence.terminate();
            presence.waitForFinished(3000);
        };
        // A fresh X server for each start: on one server that outlived a few killed clients a
        // new client could hang in its connection set-up (XOpenDisplay), which is no part of
        // what is tested here.
        if (round > 0) {
            const QString fb = tmp.path() + QStringLiteral("/fb-%1").arg(round);
            ASSERT_TRUE(QDir().mkpath(fb));
            screen = std::make_unique<XvfbScreen>(fb);
            ASSERT_TRUE(screen->start()) << "Xvfb did not start";
        }
        const XInput input(screen->display());
        startProgram();
        QElapsedTimer starting;
        starting.start();
        QImage image;
        const bool up = waitUntil(
            [&] {
                image = screen->grab();
                return !image.isNull() && windowRect(image).width() >= 900;
            },
            60s);
        if (!up)
            shot(QStringLiteral("31-restarts-no-window"));
        ASSERT_TRUE(up) << "no window (program "
                        << (program.state() == QProcess::Running ? "running" : "gone")
                        << "): " << programLogTail().toStdString();
        std::cout << "round " << round << ": window after " << starting.elapsed() << " ms" << std::endl;
        const QRect win = windowRect(image);
        const int h = win.height();
        const auto px = [&](int x, int y) { return image.pixel(win.x() + x, win.y() + y); };
        const auto at = [&](int x, int y) { return QPoint(win.x() + x, win.y() + y); };
        if (round == 0) {
            image = settled();
            ASSERT_TRUE(orange(px(20, h / 2))) << "not signed out at the first start";
            typeCredentials(input, win, loginFormX(image, win), QStringLiteral("korva-demo"));
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(input.key(QStringLiteral("Return")));
            // What the sign-in showed, for a failure to name: the brand panel dimmed (the
            // loading overlay) or gone (the main page), or a toast.
            QElapsedTimer signingIn;
            signingIn.start();
            qint64 toastAt = -1;
            const bool changed = waitUntil(
                [&] {
                    const QImage now = screen->grab();
                    if (now.isNull())
                        return false;
                    if (toastAt < 0 && !toastBox(now, win).isEmpty()) {
                        toastAt = signingIn.elapsed();
                        now.save(QStringLiteral(KORVA_E2E_PICTURES "/31b-restarts-sign-in-toast.png"));
                    }
                    return !orange(now.pixel(win.x() + 20, win.y() + h / 2));
                },
                30s);
            std::cout << "sign-in: the login page " << (changed ? "dimmed or left" : "unchanged") << " after "
                      << signingIn.elapsed() << " ms, a toast at " << toastAt << " ms" << std::endl;
        }
        // The first row (the conversation the customer writes in, always the newest) with its
        // name, as soon as the list shows it.
        const bool rows = waitUntil(
            [&] {
                image = screen->grab();
                return !orange(px(20, h / 2)) && !white(px(kListX + 19, kFirstRowY)) &&
                       counted(image, QRect(win.x() + kListX + 57, win.y() + kFirstRowY - 18, 120, 14),
                               dark) > 10;
            },
            30s);
        if (!rows)
            shot(QStringLiteral("32-restarts-no-rows"));
        ASSERT_TRUE(rows) << "no conversation rows " << starting.elapsed()
                          << " ms after the start: " << programLogTail().toStdString();
        ASSERT_TRUE(input.click(at(kListX + 140, kFirstRowY)));
        parkPointer(input);
        lastOpened = QDateTime::currentMSecsSinceEpoch();
        openings.append(lastOpened);
        if (lastEnded > 0)
            std::cout << "round " << round << ": opened " << lastOpened - lastEnded
                      << " ms after the last end" << std::endl;
        if (round == 0)
            firstOpened = lastOpened;
        // At least 10 s, and until this start's own catch-up is in, checked before the next
        // start's page could cover for it: every line of the open conversation from the opening
        // to 8 s after it is cached (a start on a loaded machine can take longer, and its
        // subscription may come seconds after its page).
        QElapsedTimer sinceOpened;
        sinceOpened.start();
        QElapsedTimer lastLook;
        bool caughtUp = false;
        QStringList notCached;
        const auto lookedUp = [&] {
            if (sinceOpened.elapsed() < 10000 || (lastLook.isValid() && lastLook.elapsed() < 500))
                return false;
            lastLook.start();
            const QString conversation = newestCachedConversation(cachedMessages(true));
            if (conversation.isEmpty())
                return false;
            QSet<QString> ids;
            for (const QJsonObject& m : cachedMessages(true))
                ids.insert(m.value(QStringLiteral("message_id")).toString());
            notCached.clear();
            for (const QString& id : serverHistory(conversation, lastOpened, lastOpened + 8000))
                if (!ids.contains(id))
                    notCached.append(id);
            return caughtUp = notCached.isEmpty();
        };
        waitUntil(lookedUp, 10s + 15s * test::kSanitizerSlowdown);
        std::cout << "round " << round << ": caught up " << sinceOpened.elapsed() << " ms after the opening"
                  << std::endl;
        {
            // How far the cache has come: a cache that falls behind the customer loses what
            // still waits at the end, and the next start's page may then not reach it.
            const QList<QJsonObject> now = cachedMessages(true);
            const QString conversation = newestCachedConversation(now);
            qint64 newest = 0;
            int count = 0;
            for (const QJsonObject& m : now)
                if (m.value(QStringLiteral("conversWith")).toString() == conversation) {
                    newest = std::max(newest, m.value(QStringLiteral("timestamp")).toInteger());
                    ++count;
                }
            const qint64 age = QDateTime::currentMSecsSinceEpoch() - newest;
            std::cout << "round " << round << ": " << count << " cached, the newest " << age << " ms old"
                      << std::endl;
            // A page behind, the next start's newest page could no longer reach it. Less is
            // a slow machine, which the merges that join catch up on while the round goes on.
            EXPECT_LT(age, kPageReachMs) << "the cache falls a page behind what the customer writes";
        }
        EXPECT_TRUE(caughtUp) << "this start's catch-up never cached " << notCached.size()
                              << " lines: " << notCached.join(QLatin1Char(' ')).toStdString() << "\n"
                              << programLogTail().toStdString();
        if (round == 1)
            shot(QStringLiteral("30-restarts-open-conversation"));
        if (terminated) {
            endByTerm();
            if (HasFatalFailure())
                return;
        } else {
            program.kill();
            ASSERT_TRUE(program.waitForFinished(10000));
        }
        lastEnded = QDateTime::currentMSecsSinceEpoch();
        if (round == kRounds)
            break;
    }

    // The conversation the customer writes in holds the newest cached message.
    const QList<QJsonObject> cached = cachedMessages();
    ASSERT_FALSE(cached.isEmpty());
    const QString conversation = newestCachedConversation(cached);
    ASSERT_FALSE(conversation.isEmpty());
    QHash<QString, int> copies;
    qint64 oldestCached = std::numeric_limits<qint64>::max();
    for (const QJsonObject& m : cached)
        if (m.value(QStringLiteral("conversWith")).toString() == conversation) {
            ++copies[m.value(QStringLiteral("message_id")).toString()];
            oldestCached = std::min(oldestCached, m.value(QStringLiteral("timestamp")).toInteger());
        }
    // The cache holds one unbroken run: a start whose newest page did not reach it (more came
    // while the program was down than a page holds) began a new one, so the run checked is
    // the cached one. A start counts when its lines are in that run: the start that began it
    // (its page reaches some 32 s back) and every later one. Up to a few seconds after the last
    // opening: that start's catch-up is in by then, and what came later went live into it.
    const qint64 from = std::max(firstOpened, oldestCached);
    const auto spanned = std::count_if(openings.cbegin(), openings.cend(),
                                       [from](qint64 t) { return t + kPageReachMs > from; });
    const QStringList server = serverHistory(conversation, from, lastOpened + 3000);
    std::cout << server.size() << " server lines over " << spanned << " of the " << openings.size()
              << " starts, " << copies.size() << " cached" << std::endl;
    EXPECT_GE(spanned, 2) << "the cached run spans too few starts to tell";
    ASSERT_GT(server.size(), 30) << "the customer did not write";
    QStringList missing;
    for (const QString& id : server) {
        if (!copies.contains(id))
            missing.append(id);
        EXPECT_LE(copies.value(id), 1) << id.toStdString();
    }
    QStringList starts;
    for (const qint64 t : std::as_const(openings))
        starts.append(QString::number(t));
    EXPECT_TRUE(missing.isEmpty()) << missing.size()
                                   << " lines missing: " << missing.join(QLatin1Char(' ')).toStdString()
                                   << "\nthe run from " << from << ", the openings at "
                                   << starts.join(QLatin1Char(' ')).toStdString()
                                   << "\nthe last start's log:\n"
                                   << programLogTail().toStdString();
}

// Started signed out: a window of at least 900 x 600 comes up at the screen's corner (the
// login route), and nothing the back end hands out is in the program's files.
TEST_F(WindowRoad, StartsSignedOut) {
    startProgram();
    QImage image;
    ASSERT_TRUE(waitUntil(
        [&] {
            image = screen->grab();
            return !image.isNull() && image.pixel(450, 300) != kRoot && image.pixel(899, 599) != kRoot;
        },
        30s))
        << "no window";
    waitUntil([] { return false; }, 1s); // let it finish painting
    image = shot(QStringLiteral("01-start-signed-out"));
    EXPECT_NE(image.pixel(10, 10), kRoot);
    EXPECT_NE(image.pixel(899, 599), kRoot) << "smaller than its minimum size";
    EXPECT_EQ(program.state(), QProcess::Running);

    const QStringList values = secrets();
    ASSERT_EQ(values.size(), 3);
    for (const QString& value : values)
        ASSERT_GE(value.size(), 8) << "a secret the back end did not hand out";
    program.terminate();
    program.waitForFinished(5000);
    expectNoSecretInFiles(values);
}

// A second copy on the same data folder hands over to the first and ends, leaving the first
// running; after the first is killed (its lock and socket left behind) the next start runs
// again, and a copy started after that hands over to it: the dead copy's socket was cleared
// and the new one listens in its place.
TEST_F(WindowRoad, ASecondCopyHandsOverToTheFirst) {
    startProgram();
    const auto windowUp = [&] {
        return waitUntil(
            [&] {
                const QImage image = screen->grab();
                return !image.isNull() && image.pixel(450, 300) != kRoot;
            },
            30s);
    };
    ASSERT_TRUE(windowUp()) << "no window";
    QProcess second;
    startCopy(second, QStringLiteral("second.log"));
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running) << "the first copy did not survive the second";

    program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(waitUntil([&] { return screen->grab().pixel(450, 300) == kRoot; }, 10s));
    startProgram();
    ASSERT_TRUE(windowUp()) << "no window after a copy was killed";
    waitUntil([] { return false; }, 2s);
    ASSERT_EQ(program.state(), QProcess::Running) << "the lock of the killed copy kept the next one out";
    QProcess third;
    startCopy(third, QStringLiteral("third.log"));
    const bool handedOver = third.waitForFinished(15000);
    if (!handedOver) {
        third.kill();
        third.waitForFinished(5000);
    }
    ASSERT_TRUE(handedOver) << "the copy after the restart found no running copy to hand over to";
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running) << "the restarted copy did not survive the next one";
}

// The agent's road through the real window, one screenshot per step: sign in through the login
// page, the list, a conversation, a text and its ticks, an image, a broker restart while sending
// and the resend, a translation, AI hosting, a contact edit, a project switch, and logging out.
// Then nothing the back end handed out is in the run's files or the program's log.
TEST_F(WindowRoad, AgentRoad) {
    ASSERT_TRUE(XInput::available()) << "xdotool is missing (scripts/packages.txt)";
    const XInput input(screen->display());
    startProgram();
    QImage image;
    ASSERT_TRUE(waitUntil(
        [&] {
            image = screen->grab();
            return !image.isNull() && windowRect(image).width() >= 900;
        },
        30s))
        << "no window";
    image = settled();
    const QRect win = windowRect(image);
    shot(QStringLiteral("10-road-start"));
    ASSERT_GE(win.width(), 900);
    ASSERT_GE(win.height(), 600);
    const int w = win.width();
    const int h = win.height();
    // Window coordinates: the pixel there, and the screen point to click.
    const auto px = [&](int x, int y) { return image.pixel(win.x() + x, win.y() + y); };
    const auto at = [&](int x, int y) { return QPoint(win.x() + x, win.y() + y); };
    const auto park = [&] { parkPointer(input); };

    // Sign in. The login page: the brand panel on the left, the form centred on the right with
    // the e-mail field focused, the password field below it.
    bool signedIn = false;
    if (!orange(px(20, h / 2)) || orange(px(w - 20, h / 2))) {
        skipStep("sign in", QStringLiteral("no login page on screen (it is not in the program yet)"));
    } else {
        EXPECT_NEAR(brandPanelRight(image, win), w >= 1024 ? w / 2 : w * 2 / 5, 3) << "brand panel share";
        const int formX = loginFormX(image, win);
        wrongPasswordStep(input, win, formX);
        if (HasFatalFailure())
            return;
        typeCredentials(input, win, formX, QStringLiteral("korva-demo"));
        if (HasFatalFailure())
            return;
        image = settled();
        shot(QStringLiteral("11-road-login-filled"));
        // The login button turns from the disabled light grey to its dark face once both fields
        // are valid.
        EXPECT_TRUE(dark(px(formX - 150, h / 2 + 92))) << std::hex << px(formX - 150, h / 2 + 92);
        ASSERT_TRUE(input.key(QStringLiteral("Return")));
        signedIn = waitUntil(
            [&] {
                image = screen->grab();
                return !orange(px(20, h / 2));
            },
            30s);
        ASSERT_TRUE(signedIn) << "still on the login page";
        image = settled();
        shot(QStringLiteral("12-road-signed-in"));
    }
    if (!signedIn) {
        for (const char* step : {"the list", "open a conversation", "send a text and its ticks",
                                 "send an image", "broker restart and resend", "translate", "AI hosting",
                                 "edit a contact", "switch project", "log out"})
            skipStep(step, QStringLiteral("needs the sign-in"));
    } else {
        // The main window: the rail (60 px) with the chats button active, the list (280 px) with
        // its rows 64 px apart, each with a round avatar 19 px from the list's edge.
        constexpr int kListX = 61;
        constexpr int kFirstRowY = 198;
        constexpr int kRowStep = 64;
        EXPECT_TRUE(dark(px(14, 78))) << "the chats button is not the active one";
        // Real rows, not the loading skeleton (grey circles too): a name in dark ink on the
        // first and the third row.
        const auto nameInk = [&](int row) {
            return counted(image,
                           QRect(win.x() + kListX + 57, win.y() + kFirstRowY + row * kRowStep - 18, 120, 14),
                           dark);
        };
        const bool rows = waitUntil(
            [&] {
                image = screen->grab();
                return !white(px(kListX + 19, kFirstRowY)) &&
                       !white(px(kListX + 19, kFirstRowY + 2 * kRowStep)) && nameInk(0) > 10 &&
                       nameInk(2) > 10;
            },
            20s);
        image = settled();
        shot(QStringLiteral("13-road-list"));
        ASSERT_TRUE(rows) << "no conversation rows";
        for (int row = 0; row < 6; ++row)
            EXPECT_FALSE(white(px(kListX + 19, kFirstRowY + row * kRowStep))) << "no avatar in row " << row;

        // Open the third conversation: its row takes the selection's tint, the chat pane changes
        // and its header names the conversation, as the row does (the seed's names read off the
        // screen, the header's font a pixel larger).
        const QImage before = image;
        const QPoint third(kListX + 140, kFirstRowY + 2 * kRowStep);
        const QRect thirdName(win.x() + kListX + 53, win.y() + kFirstRowY - 14 + 2 * kRowStep, 140, 22);
        const QRect titleArea(win.x() + 397, win.y() + 8, 300, 44);
        const QString thirdRow =
            whichText(before, thirdName, seedCustomerNames(), programFont(14, 600), kInk, kPaper);
        ASSERT_FALSE(thirdRow.isEmpty()) << "the third row shows none of the seed's names";
        const auto titled = [&](const QImage& img) {
            return showsText(img, titleArea, thirdRow, programFont(15, 600), kInk, kPaper);
        };
        ASSERT_TRUE(input.click(at(third.x(), third.y())));
        park();
        waitUntil([&] { return titled(screen->grab()); }, 10s);
        image = settled();
        shot(QStringLiteral("14-road-conversation"));
        EXPECT_GT(changed(before, image, win.adjusted(345, 0, 0, 0)), 500) << "the chat pane did not change";
        EXPECT_TRUE(titled(image)) << "the header does not name the opened conversation ("
                                   << thirdRow.toStdString() << ")";
        EXPECT_NE(px(third.x() + 100, third.y() - 20),
                  before.pixel(win.x() + third.x() + 100, win.y() + third.y() - 20))
            << "the opened row is not marked";

        // The chat view under the header: its messages and the composer. Without them the steps
        // that write, read or translate have nothing to act on.
        const QRect chatBottom(win.x() + 350, win.y() + h - 120, w - 360, 110);
        if (inked(image, chatBottom) == 0) {
            for (const char* step : {"send a text and its ticks", "send an image",
                                     "broker restart and resend", "translate", "AI hosting"})
                skipStep(step,
                         QStringLiteral("no messages and no composer under the chat header (the chat view "
                                        "is not wired into the window yet)"));
        } else {
            // Send a text from the composer at the pane's foot: the newest bubble's status under it
            // goes from the clock (no blue) to the read ticks (blue) as the server's statuses come.
            const QRect status(win.x() + w - 140, win.y() + h - 90, 90, 25);
            const auto blue = [&](const QImage& img) { return counted(img, status, tickBlue) > 0; };
            ASSERT_TRUE(input.click(at(w / 2 + 170, h - 34)));
            ASSERT_TRUE(input.type(QStringLiteral("Hello from the road")));
            ASSERT_TRUE(input.key(QStringLiteral("Return")));
            park();
            const bool clock = waitUntil([&] { return !blue(screen->grab()); }, 10s);
            shot(QStringLiteral("14a-road-text-sent"));
            EXPECT_TRUE(clock) << "the new message shows no pending status";
            const bool ticks = waitUntil([&] { return blue(screen->grab()); }, 20s);
            image = settled();
            shot(QStringLiteral("14b-road-text-read"));
            EXPECT_TRUE(ticks) << "the new message never showed the read ticks";
            // The message list between the AI banner and the composer.
            const QRect messages(win.x() + 350, win.y() + 130, w - 375, h - 210);
            const auto rightClick = [&](QPoint p) {
                return input.run({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                  QString::number(p.x()), QString::number(p.y())}) &&
                       input.run({QStringLiteral("click"), QStringLiteral("3")});
            };

            // Send an image the way a user does: the composer's media button, "Photo" on the choice
            // card, and the file dialog (a full path typed into its name field, Return). The bubble
            // shows the picture's colour, and the read ticks come under it.
            QRect pictureBox;
            {
                const QString picturePath = tmp.path() + QStringLiteral("/road-picture.png");
                QImage picture(320, 200, QImage::Format_RGB32);
                picture.fill(kPictureColour);
                ASSERT_TRUE(picture.save(picturePath));
                image = settled();
                const int inkBefore = counted(image, messages, pictureInk);
                // The composer's row is centred in the pane (rail and list: 341 px) and at
                // most 860 wide; the media button is the second control from its left.
                const int rowShift = std::max(0, (w - 341 - 860) / 2);
                ASSERT_TRUE(input.click(at(445 + rowShift, h - 34)));
                park();
                // The choice card on the dimmed window: its rows split by lines, "Photo" first.
                const int cardX = w / 2 - 130;
                const bool dimmed = waitUntil(
                    [&] {
                        image = screen->grab();
                        return qGray(px(w / 2, 4)) < 200 && white(px(cardX, h / 2));
                    },
                    10s);
                image = settled();
                shot(QStringLiteral("14c-road-media-choice"));
                ASSERT_TRUE(dimmed) << "the media button opened no choice card";
                int top = h / 2, bottom = h / 2;
                while (top > 0 && qGray(px(cardX, top - 1)) > 190)
                    --top;
                while (bottom < h - 1 && qGray(px(cardX, bottom + 1)) > 190)
                    ++bottom;
                QList<int> lines;
                for (int y = top; y <= bottom; ++y)
                    if (!white(px(cardX, y)) && (lines.isEmpty() || y > lines.last() + 1))
                        lines << y;
                ASSERT_EQ(lines.size(), 3)
                    << "the choice card has not its three rows (" << top << "-" << bottom << ")";
                ASSERT_TRUE(input.click(at(w / 2, (lines[0] + lines[1]) / 2)));
                const QImage withCard = image;
                const bool dialog = waitUntil(
                    [&] {
                        image = screen->grab();
                        return white(px(w / 2, 4)) && changed(withCard, image, image.rect()) > 20000;
                    },
                    10s);
                image = settled();
                shot(QStringLiteral("14d-road-file-dialog"));
                ASSERT_TRUE(dialog) << "\"Photo\" opened no file dialog";
                ASSERT_TRUE(input.type(picturePath));
                ASSERT_TRUE(input.key(QStringLiteral("Return")));
                park();
                const bool shown = waitUntil(
                    [&] { return counted(screen->grab(), messages, pictureInk) > inkBefore + 3000; }, 30s);
                image = settled();
                shot(QStringLiteral("14e-road-image-sent"));
                ASSERT_TRUE(shown) << "no image bubble with the picture's pixels";
                pictureBox = bounds(image, messages, pictureInk);
                EXPECT_GT(pictureBox.left(), win.x() + w / 2)
                    << "the image bubble is not on the agent's side";
                const QRect pictureStatus(pictureBox.right() - 120, pictureBox.bottom() + 2, 130, 30);
                const bool read =
                    waitUntil([&] { return counted(screen->grab(), pictureStatus, tickBlue) > 5; }, 20s);
                image = settled();
                shot(QStringLiteral("14f-road-image-read"));
                EXPECT_TRUE(read) << "the image never showed the read ticks";
                pictureBox = bounds(image, messages, pictureInk);
            }

            // The broker goes away: a text sent now fails (the red bubble and its retry). The broker
            // comes back; the retry (pressed again while the program has not reconnected yet) turns
            // it into a sent message with its ticks, and there is one copy of it.
            {
                ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR1), 0);
                ASSERT_TRUE(input.click(at(w / 2 + 170, h - 34)));
                ASSERT_TRUE(input.type(QStringLiteral("Sent across a broker restart")));
                ASSERT_TRUE(input.key(QStringLiteral("Return")));
                park();
                const QRect lower(messages.x(), messages.bottom() - 140, messages.width(), 140);
                const bool failed =
                    waitUntil([&] { return counted(screen->grab(), lower, danger) > 200; }, 30s);
                image = settled();
                shot(QStringLiteral("15a-road-send-failed"));
                ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR2), 0);
                ASSERT_TRUE(failed) << "no failed bubble while the broker is down";
                bool resent = false;
                int presses = 0;
                for (int attempt = 0; attempt < 8 && !resent; ++attempt) {
                    image = screen->grab();
                    const QRect red = bounds(image, lower, danger);
                    if (red.isEmpty())
                        break;
                    // The failed row is the red group's lowest 24 px; the retry ends it on the right.
                    const QRect row(red.left(), red.bottom() - 23, red.width(), 24);
                    const QRect retry = bounds(image, row, danger);
                    ASSERT_TRUE(input.click(QPoint(retry.right() - 12, row.center().y())));
                    ++presses;
                    park();
                    resent = waitUntil(
                        [&] {
                            const QImage now = screen->grab();
                            return counted(now, lower, danger) == 0 && blue(now);
                        },
                        8s);
                }
                // A retry that went out just as a wait ended: its ticks may still be coming.
                resent = resent || waitUntil(
                                       [&] {
                                           const QImage now = screen->grab();
                                           return counted(now, lower, danger) == 0 && blue(now);
                                       },
                                       20s);
                image = settled();
                shot(QStringLiteral("15b-road-resent"));
                std::cout << "retry pressed " << presses << " time(s)" << std::endl;
                ASSERT_TRUE(resent)
                    << "the retried message never turned into a sent one with its ticks (retry pressed "
                    << presses << " times)";
                // One copy: between the picture and the list's foot, one dark bubble at the column
                // both bubbles end in.
                const QRect picture = bounds(image, messages, pictureInk);
                ASSERT_FALSE(picture.isEmpty()) << "the picture scrolled away: no copy count";
                const int x = picture.right() - 6; // inside the bubbles' round ends, clear of their text
                int bubbles = 0;
                for (int y = picture.bottom() + 1, run = 0; y <= messages.bottom(); ++y) {
                    run = dark(image.pixel(x, y)) ? run + 1 : 0;
                    bubbles += run == 12;
                }
                EXPECT_EQ(bubbles, 1) << "copies of the resent text under the picture";
            }

            // The live connection: a broker outage past the old ten attempts, then what the
            // customer wrote while it was down.
            stepLongBrokerOutage(input, win);
            if (HasFatalFailure())
                return;
            stepCatchUpAfterOutage(win);
            if (HasFatalFailure())
                return;

            // Translate a customer's message: right click its bubble (the avatar on the left
            // finds it; the list scrolls back until one shows), the menu's last entry is
            // Translate; the back end's stand-in shows under the bubble.
            {
                constexpr int kAvatarX = 370;
                // A row through an avatar: grey across its width (its initial is white).
                const auto avatarRow = [&](int y) {
                    return counted(image, QRect(win.x() + kAvatarX - 10, y, 21, 1),
                                   [](QRgb c) { return !white(c); }) >= 4;
                };
                int avatarTop = -1;
                for (int scroll = 0; scroll < 12 && avatarTop < 0; ++scroll) {
                    image = settled(2s);
                    for (int y = messages.bottom() - 40, run = 0; y > messages.top() + 20 && avatarTop < 0;
                         --y) {
                        run = avatarRow(y) ? run + 1 : 0;
                        if (run == 20)
                            avatarTop = y;
                    }
                    // The wheel over the list (the pointer moved there once: a synced move to
                    // where it already is would wait for nothing).
                    if (avatarTop < 0 &&
                        (scroll > 0 ||
                         input.run({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                    QString::number(win.x() + w / 2), QString::number(win.y() + h / 2)})))
                        input.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                                   QStringLiteral("4")});
                }
                shot(QStringLiteral("15c-road-customer-message"));
                ASSERT_GT(avatarTop, 0) << "no customer's message found in the list";
                // Found going up, 20 rows into the avatar: its top is higher.
                while (avatarTop > messages.top() && avatarRow(avatarTop - 1))
                    --avatarTop;
                const QPoint bubble(win.x() + 410, avatarTop + 16);
                park();
                const QImage beforeMenu = settled();
                ASSERT_TRUE(rightClick(bubble));
                constexpr QRgb kMenuCard = 0xFF262626;
                // The card opens 20 px under the pointer, or above it in the lower half.
                const auto menuCardIn = [&](const QImage& img) {
                    const QRect below =
                        flatRuns(img, QRect(bubble.x() - 120, bubble.y() + 15, 240, 85), kMenuCard, 100);
                    return below.height() > 20
                               ? below
                               : flatRuns(img, QRect(bubble.x() - 120, bubble.y() - 100, 240, 85), kMenuCard,
                                          100);
                };
                const bool menu = waitUntil([&] { return menuCardIn(screen->grab()).height() > 20; }, 10s);
                image = settled();
                shot(QStringLiteral("15d-road-message-menu"));
                ASSERT_TRUE(menu) << "right click on a customer's bubble opened no menu";
                const QRect menuCard = menuCardIn(image);
                ASSERT_GE(menuCard.width(), 3 * 68 - 30) << "the menu has not its three entries";
                ASSERT_LE(menuCard.width(), 3 * 68 + 2) << "the menu has not its three entries";
                ASSERT_TRUE(input.click(QPoint(menuCard.right() - 34, menuCard.center().y())));
                park();
                const QRect under(win.x() + 390, avatarTop, 500, 200);
                const QRect column(win.x() + 360, messages.top(), 500, messages.height());
                const bool grew = waitUntil(
                    [&] {
                        const QImage now = screen->grab();
                        return menuCardIn(now).isEmpty() && changed(beforeMenu, now, under) > 400;
                    },
                    20s);
                image = settled();
                shot(QStringLiteral("15e-road-translated"));
                EXPECT_TRUE(grew) << "no translation under the bubble";
                EXPECT_GT(inked(image, column), inked(beforeMenu, column) + 300)
                    << "no new text on the customer's side";
                // The translation's block: a muted box under the bubble, whose first line in the
                // text's dark ink (under the grey label) starts with the back end's stand-in mark.
                const QRect box = flatRuns(image, under, kMuted, 60);
                int textTop = -1;
                for (int y = box.top(); !box.isEmpty() && y <= box.bottom() && textTop < 0; ++y)
                    if (counted(image, QRect(box.left(), y, box.width(), 1),
                                [](QRgb c) { return qGray(c) < 60; }) > 0)
                        textTop = y;
                ASSERT_GE(textTop, 0) << "no translation block with text under the bubble";
                EXPECT_TRUE(showsTextStart(image, QRect(box.left() + 2, textTop - 1, box.width() - 4, 18),
                                           QString::fromUtf8("[local stand-in →"), programFont(14, 400, true),
                                           kInk, kMuted))
                    << "the translation block does not hold the back end's translation";
            }

            // AI hosting: the switch at the banner's right is orange while on; a click turns it off
            // (grey), and the banner changes.
            {
                image = settled();
                const QRect bannerRight(win.x() + w - 120, win.y() + 62, 115, 60);
                const QRect track = bounds(image, bannerRight, orange);
                if (track.width() < 20) {
                    skipStep("AI hosting", QStringLiteral("this conversation shows no AI hosting switch on"));
                } else {
                    const QImage hosted = image;
                    ASSERT_TRUE(input.click(track.center()));
                    park();
                    const bool off =
                        waitUntil([&] { return counted(screen->grab(), track, orange) < 10; }, 15s);
                    image = settled();
                    shot(QStringLiteral("15f-road-ai-hosting-off"));
                    EXPECT_TRUE(off) << "the AI hosting switch stayed orange";
                    const QRect banner(win.x() + 350, win.y() + 62, w - 360, 60);
                    EXPECT_GT(changed(hosted, image, banner.adjusted(0, 0, -130, 0)), 300)
                        << "the banner did not change";
                    const auto grey = [](QRgb c) {
                        return std::abs(qRed(c) - qBlue(c)) < 12 && qGray(c) > 120 && qGray(c) < 235;
                    };
                    EXPECT_GT(counted(image, track, grey), track.width() * track.height() / 4)
                        << "the switch is not grey";
                }
            }
        }
        // The chat header: found by its avatar in the column just inside the pane, the contact
        // button at its right end.
        int headerY = -1;
        for (int y = 0; y < h && headerY < 0; ++y)
            if (dark(px(368, y)) || qGray(px(368, y)) < 200)
                headerY = y + 16;
        ASSERT_GT(headerY, 0) << "no chat header";
        ASSERT_TRUE(input.click(at(w - 73, headerY)));
        park();
        image = settled();
        shot(QStringLiteral("15-road-contact-panel"));
        // The contact panel takes the pane's right side: the header loses its button.
        const QRect panel(win.x() + w - 400, win.y() + 10, 390, h - 20);
        if (!white(px(w - 73, headerY)))
            skipStep("edit a contact",
                     QStringLiteral("the header's contact button opened no panel at this layout"));
        else if (inked(image, panel) == 0)
            skipStep("edit a contact",
                     QStringLiteral(
                         "the contact panel opens empty (its content is not wired into the window yet)"));
        else {
            // Edit the contact: the Name field is the first box under the drawer's title (found by
            // its border lines), Save is the dark button at the drawer's foot. Saving closes the
            // drawer ("Contact saved") and the new name shows in the header and the list row.
            const int fieldX = w - 200;
            QList<int> borders;
            for (int y = 60; y < h / 2 && borders.size() < 2; ++y)
                if (qGray(px(fieldX, y)) < 215 && (borders.isEmpty() || y > borders.last() + 4))
                    borders << y;
            ASSERT_EQ(borders.size(), 2) << "no Name field at the drawer's top";
            int saveY = h - 1;
            while (saveY > h - 120 && !dark(px(w - 113, saveY)))
                --saveY;
            ASSERT_GT(saveY, h - 120) << "no Save button at the drawer's foot";
            const QImage opened = image;
            ASSERT_TRUE(input.click(at(fieldX, (borders[0] + borders[1]) / 2)));
            ASSERT_TRUE(input.key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(input.type(QStringLiteral("Road Tester")));
            park();
            image = settled();
            shot(QStringLiteral("15g-road-contact-edited"));
            EXPECT_GT(changed(opened, image,
                              QRect(win.x() + fieldX - 150, win.y() + borders[0] + 2, 300,
                                    borders[1] - borders[0] - 4)),
                      50)
                << "typing did not change the Name field";
            ASSERT_TRUE(input.click(at(w - 113, saveY - 12)));
            park();
            // The "Contact saved" notice: a dark bar across the window's foot for 2 s, seen on
            // the way to the closed drawer.
            const QRect foot(win.x() + 300, win.y() + h - 12, w - 310, 6);
            bool notice = false;
            bool closed = false;
            waitUntil(
                [&] {
                    image = screen->grab();
                    notice = notice || counted(image, foot, [](QRgb c) { return c == 0xFF303030; }) >
                                           foot.width() * foot.height() * 9 / 10;
                    closed = !white(image.pixel(win.x() + w - 73, win.y() + headerY));
                    return notice && closed;
                },
                20s);
            shot(QStringLiteral("15h-road-contact-saved"));
            EXPECT_TRUE(notice) << "no \"Contact saved\" notice";
            ASSERT_TRUE(closed) << "Save did not close the drawer";
            // The header and the conversation's row (first, selected) show the new name.
            const QRect firstName(win.x() + kListX + 53, win.y() + kFirstRowY - 14, 140, 22);
            const QString newName = QStringLiteral("Road Tester");
            const auto showsNewName = [&](const QImage& img) {
                return showsText(img, titleArea, newName, programFont(15, 600), kInk, kPaper) &&
                       showsText(img, firstName, newName, programFont(14, 600), kInk, kMuted);
            };
            const bool renamed = waitUntil([&] { return showsNewName(screen->grab()); }, 15s);
            image = settled();
            shot(QStringLiteral("15i-road-contact-renamed"));
            EXPECT_TRUE(renamed && showsNewName(image))
                << "the new name is not in the header and the list row";
        }
        if (white(px(w - 73, headerY))) { // the drawer is still open
            ASSERT_TRUE(input.key(QStringLiteral("Escape")));
        }
        settled();

        // Switch project: the popover under the project button lists both; the second one
        // replaces the list, and the button names it (the seed's project names read off it).
        const QImage listBefore = settled();
        const QRect projectName(win.x() + 75, win.y() + 50, 170, 24);
        const auto projectShown = [&](const QImage& img) {
            return whichText(img, projectName, seedProjectNames(), programFont(13, 600), kInk, kPaper,
                             TextEnd::followed);
        };
        const QString firstProject = projectShown(listBefore);
        ASSERT_FALSE(firstProject.isEmpty()) << "the project button names none of the seed's projects";
        ASSERT_TRUE(input.click(at(143, 61)));
        park();
        image = settled();
        shot(QStringLiteral("16-road-project-popover"));
        // Its rows: the current project tinted, the other one white.
        EXPECT_FALSE(white(px(240, 150))) << "the current project is not marked";
        EXPECT_TRUE(white(px(240, 188)));
        ASSERT_TRUE(input.click(at(143, 188)));
        park();
        const QRect listRows(win.x() + kListX, win.y() + 170, 270, h - 180);
        const auto otherProject = [&](const QImage& img) {
            const QString shown = projectShown(img);
            return !shown.isEmpty() && shown != firstProject;
        };
        waitUntil(
            [&] {
                const QImage now = screen->grab();
                return otherProject(now) && changed(listBefore, now, listRows) > 2000;
            },
            15s);
        image = settled();
        shot(QStringLiteral("17-road-project-switched"));
        EXPECT_TRUE(otherProject(image)) << "the project button does not name the other project (it named "
                                         << firstProject.toStdString() << ")";
        EXPECT_GT(changed(listBefore, image, listRows), 2000) << "the list did not change";

        // Log out: the profile page from the rail, its Logout button, the confirmation, and the
        // login page again.
        ASSERT_TRUE(input.click(at(30, 185)));
        park();
        image = settled();
        shot(QStringLiteral("18-road-profile"));
        EXPECT_TRUE(dark(px(14, 185))) << "the profile button is not the active one";
        ASSERT_TRUE(input.click(at(60 + (w - 60) / 2, 366)));
        park();
        image = settled();
        shot(QStringLiteral("19-road-logout-confirm"));
        // The confirmation's default button is Logout: Return confirms.
        ASSERT_TRUE(input.key(QStringLiteral("Return")));
        const bool loggedOut = waitUntil(
            [&] {
                image = screen->grab();
                return orange(px(20, h / 2)) && !orange(px(w - 20, h / 2));
            },
            20s);
        image = settled();
        shot(QStringLiteral("20-road-logged-out"));
        EXPECT_TRUE(loggedOut) << "no login page after logging out";
    }

    // Stopping the program ends its session's files; nothing secret may be in any of them.
    const QStringList values = secrets();
    ASSERT_EQ(values.size(), 3);
    for (const QString& value : values)
        ASSERT_GE(value.size(), 8) << "a secret the back end did not hand out";
    program.terminate();
    program.waitForFinished(5000);
    expectNoSecretInFiles(values);
    if (!skipped.isEmpty())
        RecordProperty("skipped_steps", skipped.join(QStringLiteral(", ")).toStdString());
}
// A customer nobody knew writes after the sign-in (the back end's SIGRTMIN+1, a new WhatsApp
// conversation): its row comes on top, and opened it is whole within seconds, without a new
// sign-in: no "No leadId" tag, the composer (not "Could not check sending availability"), a
// text sent gets its read ticks, the AI-hosting switch turns on, and the contact opens with
// the customer's name. Then, with the broker down, a second new customer writes: after the
// reconnection that row comes with its unread marks.
TEST_F(WindowRoad, ANewCustomerCanBeAnswered) {
    ASSERT_TRUE(XInput::available()) << "xdotool is missing (scripts/packages.txt)";
    const XInput input(screen->display());
    startProgram();
    QImage image;
    ASSERT_TRUE(waitUntil(
        [&] {
            image = screen->grab();
            return !image.isNull() && windowRect(image).width() >= 900;
        },
        30s))
        << "no window";
    image = settled();
    const QRect win = windowRect(image);
    const int w = win.width();
    const int h = win.height();
    const auto px = [&](int x, int y) { return image.pixel(win.x() + x, win.y() + y); };
    const auto at = [&](int x, int y) { return QPoint(win.x() + x, win.y() + y); };
    const auto park = [&] { parkPointer(input); };
    // Sign in (the form on the login page's right half).
    ASSERT_TRUE(orange(px(20, h / 2))) << "no login page";
    typeCredentials(input, win, loginFormX(image, win), QStringLiteral("korva-demo"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(input.key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return !orange(screen->grab().pixel(win.x() + 20, win.y() + h / 2)); }, 30s))
        << "still on the login page";
    constexpr int kListX = 61;
    constexpr int kFirstRowY = 198;
    constexpr int kRowStep = 64;
    const QRect firstRow(win.x() + kListX + 50, win.y() + kFirstRowY - 20, 210, 44);
    // Real rows, not the loading skeleton: an avatar and a name in dark ink on rows 1 and 3.
    const auto rowsShown = [&](const QImage& img) {
        for (const int row : {0, 2}) {
            const int y = kFirstRowY + row * kRowStep;
            if (white(img.pixel(win.x() + kListX + 19, win.y() + y)) ||
                counted(img, QRect(win.x() + kListX + 57, win.y() + y - 18, 120, 14), dark) <= 10)
                return false;
        }
        return true;
    };
    waitUntil([&] { return rowsShown(screen->grab()); }, 20s);
    const QImage listed = settled();
    ASSERT_TRUE(rowsShown(listed)) << "no conversation rows";

    // The new customer writes; the row comes on top.
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGRTMIN + 1), 0);
    ASSERT_TRUE(waitUntil([&] { return changed(listed, screen->grab(), firstRow) > 80; }, 10s))
        << "no row for the new customer";
    image = settled();
    shot(QStringLiteral("30-new-customer-row"));
    const QImage before = image;
    ASSERT_TRUE(input.click(at(kListX + 140, kFirstRowY)));
    park();
    ASSERT_TRUE(
        waitUntil([&] { return changed(before, screen->grab(), win.adjusted(345, 0, 0, 0)) > 500; }, 10s))
        << "the chat pane did not change";

    // The header: avatar, name, then the "No leadId" pill (warningSoft) when the lead is missing.
    int headerY = -1;
    image = settled();
    for (int y = 0; y < h && headerY < 0; ++y)
        if (dark(px(368, y)) || qGray(px(368, y)) < 200)
            headerY = y + 16;
    ASSERT_GT(headerY, 0) << "no chat header";
    const QRect header(win.x() + 350, win.y() + headerY - 16, w - 350 - 160, 32);
    const auto noLeadPill = [&](const QImage& img) {
        return counted(img, header, [](QRgb c) { return c == 0xFFFEF3C7; });
    };
    // A short conversation: its bubbles start at the top; the agent's are on the right.
    const QRect agentSide(win.x() + w / 2, win.y() + 130, w / 2 - 10, h - 210);
    const QRect lower(win.x() + 350, win.y() + h - 120, w - 360, 110);
    const auto blue = [&](const QImage& img) { return counted(img, agentSide, tickBlue) > 0; };
    // The composer, not a status panel: no danger-red title or mark at the pane's foot.
    const bool whole = waitUntil(
        [&] {
            const QImage now = screen->grab();
            return noLeadPill(now) == 0 && counted(now, lower, danger) == 0 && !blue(now);
        },
        10s);
    image = settled();
    shot(QStringLiteral("31-new-customer-opened"));
    EXPECT_EQ(noLeadPill(image), 0) << "the header shows \"No leadId\"";
    ASSERT_TRUE(whole) << "the conversation is not whole (a status panel or the \"No leadId\" tag stands)";

    // Answered: a text from the composer gets its read ticks.
    ASSERT_TRUE(input.click(at(w / 2 + 170, h - 34)));
    ASSERT_TRUE(input.type(QStringLiteral("Welcome, how can I help?")));
    ASSERT_TRUE(input.key(QStringLiteral("Return")));
    park();
    const bool ticks = waitUntil([&] { return blue(screen->grab()); }, 20s);
    image = settled();
    shot(QStringLiteral("32-new-customer-answered"));
    ASSERT_TRUE(ticks) << "the answer to the new customer never showed the read ticks";
    EXPECT_EQ(counted(image, lower, danger), 0) << "the answer failed";

    // AI hosting: the switch (off: its light grey track) at the banner's right turns orange.
    const QRect bannerRight(win.x() + w - 120, win.y() + 62, 115, 60);
    QRect track;
    for (int y = bannerRight.top(); y <= bannerRight.bottom(); ++y) {
        const QRect row(bannerRight.left(), y, bannerRight.width(), 1);
        const int grey = counted(image, row, [](QRgb c) { return c == 0xFFE5E5E5; });
        if (grey >= 8 && grey <= 46) // a track's row, not a line across the banner
            track |= bounds(image, row, [](QRgb c) { return c == 0xFFE5E5E5; });
    }
    ASSERT_GE(track.width(), 30) << "no AI-hosting switch (off) at the banner's right";
    EXPECT_LT(counted(image, bannerRight, orange), 10) << "the new customer is AI hosted already";
    const QImage hostedBefore = image;
    ASSERT_TRUE(input.click(track.center()));
    park();
    const bool on = waitUntil([&] { return counted(screen->grab(), track, orange) > 300; }, 10s);
    image = settled();
    shot(QStringLiteral("33-new-customer-ai-hosted"));
    EXPECT_TRUE(on) << "the AI-hosting switch did not turn on";
    EXPECT_GT(changed(hostedBefore, image, QRect(win.x() + 350, win.y() + 62, w - 490, 60)), 100)
        << "the banner did not change";

    // The contact: the header's button opens the drawer with the customer's name in its field.
    ASSERT_TRUE(input.click(at(w - 73, headerY)));
    park();
    const QRect panel(win.x() + w - 400, win.y() + 10, 390, h - 20);
    ASSERT_TRUE(waitUntil(
        [&] {
            image = screen->grab();
            return white(px(w - 73, headerY)) && inked(image, panel) > 0;
        },
        10s))
        << "the contact button opened no drawer";
    const int fieldX = w - 200;
    const bool named = waitUntil(
        [&] {
            image = screen->grab();
            QList<int> borders;
            for (int y = 60; y < h / 2 && borders.size() < 2; ++y)
                if (qGray(px(fieldX, y)) < 215 && (borders.isEmpty() || y > borders.last() + 4))
                    borders << y;
            return borders.size() == 2 && counted(image,
                                                  QRect(win.x() + w - 380, win.y() + borders[0] + 2, 360,
                                                        borders[1] - borders[0] - 4),
                                                  dark) > 20;
        },
        10s);
    image = settled();
    shot(QStringLiteral("34-new-customer-contact"));
    EXPECT_TRUE(named) << "the contact drawer shows no name for the new customer";
    ASSERT_TRUE(input.key(QStringLiteral("Escape")));

    // The broker stops and another new customer (LINE) writes a first line, which only the
    // server keeps; the broker comes back: once the program has reconnected, that conversation's
    // row is on top with its unread pill (the catch-up counted what the live link could not
    // bring), and the rail's total changed with it.
    park();
    const QImage beforeOutage = settled();
    const QRect firstName(win.x() + kListX + 50, win.y() + kFirstRowY - 20, 120, 20);
    // The pill sits at the row's right end on its second line (right of the star); the total
    // on the chats button.
    const QRect pill(win.x() + kListX + 245, win.y() + kFirstRowY + 1, 35, 22);
    const QRect railTotal(win.x(), win.y() + 40, kListX - 1, 70);
    EXPECT_LT(counted(beforeOutage, pill, dark), 60) << "the opened conversation still has a pill";
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR1), 0);
    waitUntil([] { return false; }, 2s);
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGRTMIN + 2), 0);
    waitUntil([] { return false; }, 1s);
    EXPECT_LT(changed(beforeOutage, screen->grab(), firstName), 20) << "a row came while the broker was down";
    ASSERT_EQ(::kill(pid_t(backend.pid()), SIGUSR2), 0);
    const bool arrived =
        waitUntil([&] { return changed(beforeOutage, screen->grab(), firstName) > 20; }, 40s);
    image = settled();
    shot(QStringLiteral("35-outage-unread-marks"));
    ASSERT_TRUE(arrived) << "the customer who wrote during the outage has no row after the reconnection";
    EXPECT_GT(counted(image, pill, dark), 60)
        << "the conversation written to during the outage has no unread pill";
    EXPECT_GT(changed(beforeOutage, image, railTotal), 10) << "the rail's total did not change";
}

// Xvfb picks its own display number: two private screens at once (as when a desktop's X server
// or a second run holds a number) both come up, each on its own display.
TEST(XvfbScreenTest, TwoAtOnceTakeDifferentDisplays) {
    QTemporaryDir a;
    QTemporaryDir b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    XvfbScreen first(a.path(), QSize(320, 240));
    XvfbScreen second(b.path(), QSize(320, 240));
    ASSERT_TRUE(first.start()) << "Xvfb did not start";
    ASSERT_TRUE(second.start()) << "a second Xvfb did not start beside the first";
    EXPECT_NE(first.display(), second.display());
    EXPECT_EQ(first.grab().size(), QSize(320, 240));
    EXPECT_EQ(second.grab().size(), QSize(320, 240));
}

} // namespace
} // namespace korva
