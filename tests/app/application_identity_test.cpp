// The names the application gives the desktop, and the desktop files `cmake --install` puts
// where a dock finds them.
#include "app/app_router.h"
#include "app/application.h"
#include "app/root_window.h"
#include "framework/dependency_registry.h"
#include "live/badge_backend.h"
#include "support/route_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace korva;

namespace {

// The [Desktop Entry] group of a desktop file as key -> value.
QHash<QString, QString> desktopEntry(const QString& path) {
    QHash<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            entry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return entry;
}

// Text of the first element of that name (with the given attribute value when named).
QString xmlText(const QString& path, const QString& element, const QString& attribute = {},
                const QString& value = {}) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == element &&
            (attribute.isEmpty() || xml.attributes().value(attribute) == value))
            return xml.readElementText();
    }
    return {};
}

int run(const QString& program, const QStringList& arguments, QByteArray* output) {
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(program, arguments);
    if (!proc.waitForFinished(60000)) {
        proc.kill();
        proc.waitForFinished(5000);
        return -1;
    }
    *output = proc.readAll();
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

} // namespace

// The desktop file name given to the toolkit is the entry the badge is sent for.
TEST(ApplicationIdentity, DesktopFileNameMatchesTheBadge) {
    const QString appName = QCoreApplication::applicationName();
    const QString orgName = QCoreApplication::organizationName();
    const QString desktopName = QGuiApplication::desktopFileName();
    applyApplicationIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("korva"));
    EXPECT_EQ(LauncherEntryBadgeBackend::kAppUri, QStringLiteral("application://") +
                                                      QGuiApplication::desktopFileName() +
                                                      QStringLiteral(".desktop"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Korva"));
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setOrganizationName(orgName);
    QGuiApplication::setDesktopFileName(desktopName);
}

// Every window, the root window included, carries the brand mark as its icon at the sizes
// title bars and task bars use.
TEST(ApplicationIdentity, WindowsCarryTheBrandMark) {
    const QIcon before = QGuiApplication::windowIcon();
    applyApplicationIdentity();
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 32, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;

    // The mark drawn straight from its picture, fitted into the square (it is square itself).
    QSvgRenderer mark(QStringLiteral(":/assets/brand/svg/mark-orange.svg"));
    ASSERT_TRUE(mark.isValid());
    ASSERT_EQ(mark.defaultSize().width(), mark.defaultSize().height());
    AppRouter::resetProvidersForTesting();
    test::provideRoutePages();
    auto window = startRootWindow(std::nullopt);
    for (const QIcon& shown : {icon, window->windowIcon()}) {
        for (const int side : {32, 256}) {
            QImage expected(side, side, QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            QPainter painter(&expected);
            mark.render(&painter, QRectF(0, 0, side, side));
            painter.end();
            const QImage got = shown.pixmap(QSize(side, side))
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(got.size(), expected.size());
            int worst = 0;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QRgb a = got.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            EXPECT_LE(worst, 8) << side;
        }
    }
    window.reset();
    DependencyRegistry::instance().clear();
    QGuiApplication::setWindowIcon(before);
}

// `cmake --install` puts the desktop entry, the metainfo and the icon in the XDG places, all
// naming the same desktop id, and the program on PATH with its data folder.
TEST(ApplicationIdentity, InstallPutsTheDesktopFilesInPlace) {
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QByteArray output;
    ASSERT_EQ(run(cmake,
                  {QStringLiteral("--install"), QStringLiteral(KORVA_TEST_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix.path()},
                  &output),
              0)
        << output.toStdString();
    const QDir root(prefix.path());

    const QString desktop = root.filePath(QStringLiteral("share/applications/korva.desktop"));
    const auto entry = desktopEntry(desktop);
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Korva"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("korva"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("korva"));
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("korva"));

    const QString icon = root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/korva.svg"));
    QSvgRenderer renderer(icon);
    EXPECT_TRUE(renderer.isValid()) << icon.toStdString();

    const QString metainfo = root.filePath(QStringLiteral("share/metainfo/korva.metainfo.xml"));
    EXPECT_EQ(
        xmlText(metainfo, QStringLiteral("launchable"), QStringLiteral("type"), QStringLiteral("desktop-id")),
        QStringLiteral("korva.desktop"));
    EXPECT_EQ(xmlText(metainfo, QStringLiteral("icon")), QStringLiteral("korva"));
    EXPECT_EQ(xmlText(metainfo, QStringLiteral("name")), QStringLiteral("Korva"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    ASSERT_FALSE(appstream.isEmpty()) << "appstream is in scripts/packages.txt";
    EXPECT_EQ(run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, &output), 0)
        << output.toStdString();

    // The link on PATH resolves to the program, which finds its data folder beside itself.
    const QFileInfo onPath(root.filePath(QStringLiteral("bin/korva")));
    ASSERT_TRUE(onPath.isSymLink());
    const QFileInfo program(onPath.canonicalFilePath());
    EXPECT_TRUE(program.isExecutable());
    EXPECT_TRUE(QFileInfo::exists(program.dir().filePath(QStringLiteral("data/app.so"))));
}
