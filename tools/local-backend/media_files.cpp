/*
 * Prepares the demo media and registers it with the media server. Three pictures and a WAV chime
 * are computed in memory on each run, while an Ogg voice note and an MP4 clip are encoded by
 * ffmpeg and kept in the folder for later runs. putMediaFiles() creates the folder first because
 * ffmpeg writes there, then registers each result under its /media/ path.
 */
#include "media_files.h"

#include "kit/fake_media_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtEndian>

#include <cmath>

namespace korva::local {

namespace {

// The bar takes the colour after the background's, so the two always differ: variant 2 has
// colours[2] behind and colours[0] for the bar. The variant is a table index and must not be
// negative.
QByteArray picture(int variant) {
    QImage image(640, 480, QImage::Format_RGB32);
    const QColor colours[] = {QColor(0x2E, 0x7D, 0x32), QColor(0x15, 0x65, 0xC0), QColor(0xEF, 0x6C, 0x00)};
    image.fill(colours[variant % 3]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(320, 240), 120.0 + variant * 20, 120.0);
    p.setBrush(colours[(variant + 1) % 3]);
    p.drawRect(40, 360, 560, 60);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Two seconds of a soft two-tone chime, 16-bit mono PCM.
QByteArray voice() {
    const int rate = 16000;
    const int samples = rate * 2;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double f = t < 1.0 ? 523.25 : 659.25;
        // fmod restarts the decay at each full second, so the second tone is struck afresh.
        const double envelope = std::exp(-3.0 * std::fmod(t, 1.0));
        const auto v = qint16(8000.0 * envelope * std::sin(2 * M_PI * f * t));
        qToLittleEndian<qint16>(v, data.data() + i * 2);
    }
    QByteArray wav = "RIFF";
    auto u32 = [](quint32 x) {
        QByteArray b(4, 0);
        qToLittleEndian<quint32>(x, b.data());
        return b;
    };
    auto u16 = [](quint16 x) {
        QByteArray b(2, 0);
        qToLittleEndian<quint16>(x, b.data());
        return b;
    };
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header make 36, plus 64000 of samples.
    wav += u32(36 + quint32(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data;
    return wav;
}

// Made once by ffmpeg and kept in the folder; empty without ffmpeg.
QByteArray encoded(const QString& path, const QStringList& arguments) {
    // An existing file is used whatever the arguments say, so after changing them delete the old
    // file.
    if (!QFile::exists(path)) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                         arguments + QStringList{path});
        // A partial file left behind would pass for a finished one on the next run.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            QFile::remove(path);
            return {};
        }
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A three-second test picture with a tone.
QByteArray video(const QString& dir) {
    // Splitting at spaces means no argument may contain one; the path is passed separately and
    // may.
    return encoded(
        dir + QStringLiteral("/clip.mp4"),
        QStringLiteral("-f lavfi -i testsrc=duration=3:size=320x180:rate=15 -f lavfi -i "
                       "sine=frequency=440:duration=3 -pix_fmt yuv420p -c:v libx264 -preset ultrafast "
                       "-c:a aac -shortest -movflags +faststart")
            .split(QLatin1Char(' ')));
}

// The voice note as messaging platforms send it: Opus in Ogg.
QByteArray voiceNote(const QString& dir) {
    return encoded(dir + QStringLiteral("/voice.ogg"),
                   QStringLiteral("-f lavfi -i sine=frequency=523:duration=2 -c:a libopus -b:a 24k")
                       .split(QLatin1Char(' ')));
}

} // namespace

QString putMediaFiles(test::FakeMediaServer& server, const QString& dir) {
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot create ") + dir;
    // The seeded histories link to photo-0 to photo-2 by these names.
    for (int i = 0; i < 3; ++i)
        server.put(QStringLiteral("/media/photo-%1.png").arg(i), picture(i));
    server.put(QStringLiteral("/media/voice.wav"), voice());
    if (const QByteArray ogg = voiceNote(dir); !ogg.isEmpty())
        server.put(QStringLiteral("/media/voice.ogg"), ogg);
    else
        server.put(QStringLiteral("/media/voice.ogg"), voice()); // still plays, as a WAV
    // Without ffmpeg the video messages show their load-failed row.
    const QByteArray clip = video(dir);
    if (!clip.isEmpty())
        server.put(QStringLiteral("/media/clip.mp4"), clip);
    return {};
}

} // namespace korva::local
