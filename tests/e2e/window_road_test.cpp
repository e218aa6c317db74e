// The program of the local build (preset "local") through its real window, under a private X
// server, against the local back end on its fixed port, inside a private network namespace and
// a private keyring (ctest runs it as e2e.window; see tests/cmake/e2e.cmake). Screenshots go to
// build/e2e-pictures/.
//
// Today this covers start-up signed out and the secrets check. The steps through the sign-in
// page and the main window (sign in, the list, open a conversation, send a text and watch the
// ticks, send an image, a broker restart and resend, translate, AI hosting, edit a contact,
// switch project, log out) are driven here once those screens are in the build.
#include "support/local_backend_process.h"
#include "support/task_runner.h"
#include "xvfb_screen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr QRgb kRoot = 0xFF000000; // Xvfb's bare screen

class WindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QStringLiteral(KORVA_LOCAL_PROGRAM)))
            GTEST_SKIP()
                << "the local build is missing: cmake --preset local && cmake --build --preset local";
        if (!qEnvironmentVariableIsSet("KORVA_IN_PRIVATE_NET"))
            GTEST_SKIP() << "runs in a private network namespace (ctest -L e2e)";
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("fb"));
        screen = std::make_unique<XvfbScreen>(tmp.path() + QStringLiteral("/fb"), 91);
        ASSERT_TRUE(screen->start()) << "Xvfb did not start";
        ASSERT_TRUE(backend.start(QStringLiteral(KORVA_LOCAL_BACKEND_PROGRAM),
                                  QStringLiteral(KORVA_LOCAL_STATE),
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

    void startProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(name),
                       tmp.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower());
        env.insert(QStringLiteral("DISPLAY"), screen->display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(tmp.path() + QStringLiteral("/program.log"));
        program.start(QStringLiteral(KORVA_LOCAL_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000));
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
        return {QStringLiteral("korva-demo"), token.mid(4)};
    }

    QTemporaryDir tmp;
    std::unique_ptr<XvfbScreen> screen;
    LocalBackendProcess backend;
    QProcess program;
};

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
    ASSERT_EQ(values.size(), 2);
    ASSERT_FALSE(values.at(1).isEmpty());
    program.terminate();
    program.waitForFinished(5000);
    QDirIterator files(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/fb/")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (const QString& value : values)
            EXPECT_FALSE(bytes.contains(value.toUtf8())) << path.toStdString();
    }
}

} // namespace
} // namespace korva
