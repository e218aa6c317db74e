/*
 * Runs a private Xvfb process and turns the screen file it keeps in the folder into pictures.
 * start() learns the display number first and then polls grab() until a picture decodes, so its
 * success means the screen can be read. Every grab() reads the whole file anew and hands it to
 * readXwd(), which answers a null image for data it cannot use.
 */
#include "xvfb_screen.h"

#include "support/task_runner.h"

#include <QFile>
#include <QtEndian>

namespace korva::test {

XvfbScreen::XvfbScreen(QString folder, QSize size)
    : _folder(std::move(folder))
    , _size(size) {}

XvfbScreen::~XvfbScreen() {
    if (_process.state() == QProcess::NotRunning)
        return;
    // The polite stop comes first because Xvfb removes its lock file and socket on SIGTERM, but
    // not when killed.
    _process.terminate();
    if (!_process.waitForFinished(3000))
        _process.kill();
    _process.waitForFinished(2000);
}

bool XvfbScreen::start() {
    // Xvfb writes the number it took, with a newline, to its standard output once it listens.
    _process.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(_size.width()).arg(_size.height()),
                    QStringLiteral("-fbdir"), _folder, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!_process.waitForStarted(5000))
        return false;
    QByteArray out;
    waitUntil(
        [&] {
            // Output may come in pieces, so it is gathered up to the newline: "1" followed by
            // "2\n" has to read as 12.
            out += _process.readAllStandardOutput();
            return out.contains('\n') || _process.state() != QProcess::Running;
        },
        std::chrono::seconds(10));
    bool number = false;
    const int display = out.trimmed().toInt(&number);
    if (!number || display < 0 || _process.state() != QProcess::Running)
        return false;
    _display = display;
    // An exit of Xvfb also ends this wait, hence the second look at the state.
    return waitUntil([this] { return !grab().isNull() || _process.state() != QProcess::Running; },
                     std::chrono::seconds(10)) &&
           _process.state() == QProcess::Running;
}

QImage XvfbScreen::grab() const {
    QFile f(_folder + QStringLiteral("/Xvfb_screen0"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readXwd(f.readAll());
}

QImage readXwd(const QByteArray& bytes) {
    if (bytes.size() < 100)
        return {};
    // The header is a row of big-endian 32-bit words, so field(4) is bytes 16 to 19.
    const auto field = [&bytes](int i) { return qFromBigEndian<quint32>(bytes.constData() + 4 * i); };
    const quint32 headerSize = field(0);
    const quint32 format = field(2);
    const quint32 width = field(4);
    const quint32 height = field(5);
    const quint32 byteOrder = field(7);
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    // The pixels follow the header and 12 bytes per colour entry: 160 and 256 entries give 3232.
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 ||
        start + qint64(bytesPerLine) * height > bytes.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int step = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto* line =
            reinterpret_cast<const uchar*>(bytes.constData() + start + qint64(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            // For MSBFirst at 32 bits, step is 4 and the colours are p[1] to p[3], after the pad.
            const uchar* p = line + x * step;
            // LSBFirst: blue, green, red (, pad); MSBFirst the other way round.
            out[x] = byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[step - 3], p[step - 2], p[step - 1]);
        }
    }
    return image;
}

} // namespace korva::test
