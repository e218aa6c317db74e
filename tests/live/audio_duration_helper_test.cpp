// The audio-duration probe: its container readers on built buffers, and whole probes against a
// loopback HTTPS file server that honours or ignores Range, refuses HEAD, stalls or never ends.
#include "live/audio_duration_helper.h"

#include "kit/fake_media_server.h"
#include "kit/test_ca.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::FakeMediaServer;
using test::MediaFile;
using test::runTask;
using test::waitUntil;
using Helper = AudioDurationHelper;

// ---- building containers ---------------------------------------------------------------------

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be64(quint64 v) {
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray box(const char* type, const QByteArray& payload = {}) {
    return be32(static_cast<quint32>(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A movie or media header: version 0 (32-bit times) or 1 (64-bit times).
QByteArray timeHeader(const char* type, int version, quint32 timescale, quint64 duration) {
    QByteArray p(1, static_cast<char>(version));
    p += QByteArray(3, '\0');
    if (version == 0)
        p += be32(1) + be32(2) + be32(timescale) + be32(static_cast<quint32>(duration));
    else
        p += be64(1) + be64(2) + be32(timescale) + be64(duration);
    p += QByteArray(80, '\0'); // rate, volume, matrix: not read
    return box(type, p);
}

QByteArray ftyp() {
    return box("ftyp", QByteArray("M4A ") + be32(0x200) + "isomiso2");
}

QByteArray m4aWithMovie(const QByteArray& moovChildren, qsizetype padTo = 0) {
    QByteArray file = ftyp() + box("moov", moovChildren);
    if (padTo > file.size() + 8)
        file += box("mdat", QByteArray(padTo - file.size() - 8, '\x5a'));
    return file;
}

QByteArray track(const QByteArray& mdhd) {
    return box("trak",
               box("tkhd", QByteArray(84, '\0')) + box("mdia", mdhd + box("hdlr", QByteArray(24, '\0'))));
}

// An OGG page: capture pattern, version, type, granule (little-endian), serial, sequence, CRC,
// one segment of payload.
QByteArray oggPage(qint64 granule, const QByteArray& payload = QByteArray(30, 'p')) {
    QByteArray page("OggS");
    page += '\0';
    page += '\0';
    QByteArray g(8, '\0');
    qToLittleEndian(granule, g.data());
    page += g + QByteArray(12, '\0');
    page += '\x01';
    page += static_cast<char>(payload.size());
    return page + payload;
}

// An OGG file of exactly size bytes: pages (the first with granule firstGranule) padded by audio
// bytes, ending in a last page with lastGranule.
QByteArray oggFile(qsizetype size, qint64 lastGranule, qint64 firstGranule = 0) {
    QByteArray head = oggPage(0, QByteArray("OpusHead") + QByteArray(11, '\x01')) + oggPage(firstGranule);
    const QByteArray last = oggPage(lastGranule);
    return head + QByteArray(size - head.size() - last.size(), '\x11') + last;
}

QByteArray wavFile() {
    QByteArray data(800, '\x80');
    QByteArray f("RIFF");
    QByteArray n(4, '\0');
    qToLittleEndian<quint32>(36 + data.size(), n.data());
    f += n + "WAVEfmt ";
    QByteArray fmt(20, '\0');
    qToLittleEndian<quint32>(16, fmt.data());
    qToLittleEndian<quint16>(1, fmt.data() + 4);
    qToLittleEndian<quint16>(1, fmt.data() + 6);
    qToLittleEndian<quint32>(8000, fmt.data() + 8);
    qToLittleEndian<quint32>(8000, fmt.data() + 12);
    qToLittleEndian<quint16>(1, fmt.data() + 16);
    qToLittleEndian<quint16>(8, fmt.data() + 18);
    f += fmt + "data";
    qToLittleEndian<quint32>(data.size(), n.data());
    return f + n + data;
}

QByteArray shipped(const char* name) {
    QFile f(QStringLiteral(KORVA_TEST_SCRIPTS_DIR "/../tests/live/data/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

constexpr qsizetype kMiB = 1024 * 1024;

// ---- the container readers -------------------------------------------------------------------

// Each container gives the duration its own header holds; damaged or unknown ones give none.
TEST(AudioDurationParse, Table) {
    QByteArray ogTail = oggFile(4000, 96000);
    ogTail += "Og";
    QByteArray truncatedMvhd = m4aWithMovie(timeHeader("mvhd", 0, 44100, 441000));
    truncatedMvhd.chop(60); // the movie box now reaches past the buffer
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x0a", 10);
    id3 += QByteArray(10, '\0') + QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(400, '\0');
    QByteArray pageAtOne = QByteArray("x") + oggPage(96000);

    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<qint64> ms;
    } table[] = {
        {"movie header v0, 44100 x 10", m4aWithMovie(timeHeader("mvhd", 0, 44100, 441000)), 10000},
        {"media header v1, 64-bit duration", m4aWithMovie(track(timeHeader("mdhd", 1, 1000, 5000))), 5000},
        {"movie header timescale 0 is skipped for the first track's",
         m4aWithMovie(timeHeader("mvhd", 0, 0, 99) + track(timeHeader("mdhd", 0, 8000, 17024)) +
                      track(timeHeader("mdhd", 0, 1000, 1))),
         2128},
        {"every timescale 0", m4aWithMovie(timeHeader("mvhd", 0, 0, 9) + track(timeHeader("mdhd", 0, 0, 9))),
         std::nullopt},
        {"halves round away from zero", m4aWithMovie(timeHeader("mvhd", 0, 2000, 1)), 1},
        {"a third of a millisecond rounds down", m4aWithMovie(timeHeader("mvhd", 0, 3000, 1)), 0},
        {"movie box first (no ftyp)", box("moov", timeHeader("mvhd", 0, 600, 1200)), 2000},
        {"movie box after a 64-bit sized box",
         ftyp() + be32(1) + QByteArray("free") + be64(24) + QByteArray(8, '\0') +
             box("moov", timeHeader("mvhd", 0, 1000, 1500)),
         1500},
        {"movie box past the buffer", truncatedMvhd, std::nullopt},
        {"no movie box", ftyp() + box("mdat", QByteArray(100, '\0')), std::nullopt},
        {"OGG granule 96000", oggFile(20000, 96000), 2000},
        {"OGG granule -1", oggFile(20000, -1), std::nullopt},
        {"OGG granule 0", oggFile(20000, 0), std::nullopt},
        {"OGG tail ending in a cut capture pattern", ogTail, 2000},
        {"OGG page at position 1 is not looked at", pageAtOne, std::nullopt},
        {"OGG last page shorter than a header", oggFile(3000, 96000) + QByteArray("OggS\0\0\x01", 7),
         std::nullopt},
        {"MP3 with an ID3 tag", id3, std::nullopt},
        {"WAV", wavFile(), std::nullopt},
        {"real OGG Opus (2.0065 s)", shipped("tone.ogg"), 2006},
        {"real M4A AAC (2 s)", shipped("tone.m4a"), 2000},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& row : table) {
        ASSERT_FALSE(row.bytes.isEmpty() && QByteArray(row.name) != "empty") << row.name;
        EXPECT_EQ(Helper::parseDuration(row.bytes, [](const QString&) {}), row.ms) << row.name;
    }
}

// A crafted file costs a bounded number of steps: runs of tiny boxes and deep nests give
// "no duration" at once, where a plain recursive search would run for ever or overflow the stack.
TEST(AudioDurationParse, CraftedBoxesEndQuickly) {
    const QByteArray movie = box("moov", timeHeader("mvhd", 0, 1000, 7000));
    QByteArray flat = ftyp();
    while (flat.size() < 64 * 1024 - 200)
        flat += box("free");
    flat += movie;

    QByteArray nested = movie;
    for (int i = 0; i < 7000; ++i)
        nested = box("udta", nested);
    nested = ftyp() + nested;

    QByteArray fewTiny = ftyp();
    for (int i = 0; i < 100; ++i)
        fewTiny += box("free");
    fewTiny += movie;

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Helper::findBox(flat, 0), -1);
    EXPECT_EQ(Helper::parseM4aDuration(flat), std::nullopt);
    EXPECT_EQ(Helper::parseM4aDuration(nested), std::nullopt);
    EXPECT_LT(clock.elapsed(), 500 * test::kSanitizerSlowdown); // our parser, under the sanitizers
    // A modest run of padding boxes still finds the movie.
    EXPECT_EQ(Helper::parseM4aDuration(fewTiny), 7000);
    EXPECT_EQ(Helper::findBox(fewTiny, 0), fewTiny.size() - movie.size());
}

// Without a sink of its own, every trace line goes to standard output.
TEST(AudioDurationParse, TracesGoToStandardOutput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath("stdout.txt"));
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    const auto ms = Helper::parseOggDuration(oggFile(20000, 96000), 20000);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(ms, 2000);
    QFile out(QString::fromLocal8Bit(path));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()),
              "[AudioDuration] OGG: 解析尾部数据, size=20000, totalSize=20000\n"
              "[AudioDuration] OGG: granule position = 96000\n"
              "[AudioDuration] OGG: duration = 2000ms (sampleRate=48000)\n");
}

// ---- whole probes ----------------------------------------------------------------------------

class AudioDurationProbe : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestCa::trustInThisProcess();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "traces:\n%s\n", qPrintable(traces.join('\n')));
    }

    Helper::Options options(std::chrono::milliseconds limit = 10s) {
        Helper::Options o;
        o.timeLimit = limit;
        o.trace = [this](const QString& line) { traces.append(line); };
        return o;
    }

    std::optional<qint64> probe(Helper& helper, const QString& url, std::chrono::milliseconds wait = 10s) {
        return runTask(helper.duration(url), wait);
    }

    bool tracesContain(const QString& needle) const {
        for (const QString& t : traces)
            if (t.contains(needle))
                return true;
        return false;
    }

    FakeMediaServer server;
    QStringList traces;
};

// A small file is fetched whole after the HEAD; a large one only by its head range.
TEST_F(AudioDurationProbe, SmallFileWholeLargeFileHeadOnly) {
    server.put("/small.m4a", {m4aWithMovie(timeHeader("mvhd", 0, 44100, 441000), 300 * 1024)});
    QByteArray late =
        ftyp() + box("mdat", QByteArray(3 * kMiB, '\0')) + box("moov", timeHeader("mvhd", 0, 1000, 4000));
    server.put("/late.m4a", {late});
    Helper helper(options());

    EXPECT_EQ(probe(helper, server.url("/small.m4a")), 10000);
    EXPECT_EQ(server.count("HEAD", "/small.m4a"), 1);
    EXPECT_EQ(server.rangesOf("/small.m4a"), QList<QByteArray>{""});
    EXPECT_TRUE(traces.contains("[AudioDuration] Content-Length: 307200")) << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.contains("[AudioDuration] 下载完整文件 (307200 bytes)"));

    EXPECT_EQ(probe(helper, server.url("/late.m4a")), std::nullopt);
    EXPECT_EQ(server.rangesOf("/late.m4a"), QList<QByteArray>{"bytes=0-65535"});
    EXPECT_TRUE(traces.contains("[AudioDuration] 文件头: 00 00 00 18 66 74 79 70 4d 34 41 20"));
}

// A large OGG is read by its head and its last 8 KiB; without a size the whole file is read.
TEST_F(AudioDurationProbe, OggTailRangeAndUnsizedWholeFile) {
    const qsizetype size = 3 * kMiB;
    server.put("/big.ogg", {oggFile(size, 96000)});
    MediaFile unsized{shipped("tone.ogg")};
    unsized.headLength = false;
    server.put("/unsized.ogg", unsized);
    Helper helper(options());

    EXPECT_EQ(probe(helper, server.url("/big.ogg")), 2000);
    const QByteArray tail = "bytes=" + QByteArray::number(size - 8192) + "-" + QByteArray::number(size);
    EXPECT_EQ(server.rangesOf("/big.ogg"), (QList<QByteArray>{"bytes=0-65535", tail}));
    EXPECT_TRUE(traces.contains("[AudioDuration] OGG 尾部数据大小: 8192"));
    EXPECT_TRUE(traces.contains("[AudioDuration] OGG: duration = 2000ms (sampleRate=48000)"));

    EXPECT_EQ(probe(helper, server.url("/unsized.ogg")), 2006);
    EXPECT_EQ(server.rangesOf("/unsized.ogg"), (QList<QByteArray>{"bytes=0-65535", ""}));
    EXPECT_TRUE(traces.contains("[AudioDuration] Content-Length: null"));
    EXPECT_TRUE(traces.contains("[AudioDuration] 无 Content-Length，下载完整文件"));
}

// A HEAD refused with 405 leaves no size: even a small file is read by its head range.
// A refused range request ends in none.
TEST_F(AudioDurationProbe, HeadRefusedAndRangeRefused) {
    MediaFile small{m4aWithMovie(timeHeader("mvhd", 0, 44100, 441000), 300 * 1024)};
    small.headAllowed = false;
    server.put("/small.m4a", small);
    MediaFile missing{QByteArray("nothing")};
    missing.headAllowed = false;
    missing.status = 404;
    server.put("/gone.ogg", missing);
    Helper helper(options());

    EXPECT_EQ(probe(helper, server.url("/small.m4a")), 10000);
    EXPECT_EQ(server.rangesOf("/small.m4a"), QList<QByteArray>{"bytes=0-65535"});
    EXPECT_FALSE(tracesContain("Content-Length"));

    EXPECT_EQ(probe(helper, server.url("/gone.ogg")), std::nullopt);
    EXPECT_EQ(server.rangesOf("/gone.ogg"), QList<QByteArray>{"bytes=0-65535"});
    EXPECT_TRUE(tracesContain("[AudioDuration] 异常: HTTP status 404"));
}

// A server that ignores Range: the head read stops at 64 KiB and still finds a leading movie
// box; an OGG tail answered with the whole file is refused rather than read from its start,
// whose early page would give a wrong duration.
TEST_F(AudioDurationProbe, ServerIgnoringRange) {
    MediaFile m4a{m4aWithMovie(timeHeader("mvhd", 0, 1000, 61000), 3 * kMiB)};
    m4a.honourRange = false;
    server.put("/big.m4a", m4a);
    MediaFile ogg{oggFile(3 * kMiB, 96000, 48000)};
    ogg.honourRange = false;
    server.put("/big.ogg", ogg);
    Helper helper(options());

    EXPECT_EQ(probe(helper, server.url("/big.m4a")), 61000);
    EXPECT_EQ(server.rangesOf("/big.m4a"), QList<QByteArray>{"bytes=0-65535"});

    EXPECT_EQ(probe(helper, server.url("/big.ogg")), std::nullopt);
    EXPECT_EQ(server.count("GET", "/big.ogg"), 2);
    EXPECT_TRUE(tracesContain("异常: answer larger than"));
}

// Whatever the server sends, a read stops at its cap: an endless body ends the probe with none
// long before any time limit, and the client drops the connection.
TEST_F(AudioDurationProbe, ReadsStopAtTheirCap) {
    MediaFile endless;
    endless.headLength = false;
    endless.endlessBody = true;
    endless.endlessPrefix = oggPage(0);
    server.put("/endless.ogg", endless);
    MediaFile lying{QByteArray(1000, 'x')};
    server.put("/lying.ogg", lying); // says 1000 bytes in HEAD, then streams for ever
    Helper helper(options(20s));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(probe(helper, server.url("/endless.ogg")), std::nullopt);
    server.file("/lying.ogg").endlessBody = true;
    EXPECT_EQ(probe(helper, server.url("/lying.ogg")), std::nullopt);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(server.rangesOf("/endless.ogg"), (QList<QByteArray>{"bytes=0-65535", ""}));
    EXPECT_EQ(server.rangesOf("/lying.ogg"), QList<QByteArray>{""});
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }, 5s));
    // Caps of 64 KiB + 2 MiB + 2 MiB, plus what socket buffers hold.
    EXPECT_LT(server.endlessBytesWritten(), 64 * kMiB);
    EXPECT_TRUE(tracesContain("异常: answer larger than 2097152 bytes"));
}

// A stalled server ends the probe with none after its time limit; a failed probe is not kept,
// so the next call probes again.
TEST_F(AudioDurationProbe, TimeLimit) {
    MediaFile stalled{QByteArray(100, 'x')};
    stalled.neverAnswer = true;
    server.put("/stalled.ogg", stalled);
    Helper helper(options(300ms));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(probe(helper, server.url("/stalled.ogg"), 5s), std::nullopt);
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(tracesContain("异常: time limit reached"));
    EXPECT_EQ(probe(helper, server.url("/stalled.ogg"), 5s), std::nullopt);
    EXPECT_EQ(helper.probesStarted(), 2);
}

// Calls for one URL while its probe runs share it; its answer is kept for later calls.
TEST_F(AudioDurationProbe, OneProbePerUrl) {
    server.put("/a.m4a", {shipped("tone.m4a")});
    server.put("/b.ogg", {shipped("tone.ogg")});
    Helper helper(options());

    auto first = helper.duration(server.url("/a.m4a"));
    auto second = helper.duration(server.url("/a.m4a"));
    auto other = helper.duration(server.url("/b.ogg"));
    EXPECT_EQ(runTask(std::move(first)), 2000);
    EXPECT_EQ(runTask(std::move(second)), 2000);
    EXPECT_EQ(runTask(std::move(other)), 2006);
    EXPECT_EQ(helper.probesStarted(), 2);
    EXPECT_EQ(server.count("HEAD", "/a.m4a"), 1);
    EXPECT_EQ(server.count("GET", "/a.m4a"), 1);

    EXPECT_EQ(probe(helper, server.url("/a.m4a")), 2000);
    EXPECT_EQ(helper.probesStarted(), 2);
    EXPECT_EQ(server.count("GET", "/a.m4a"), 1);
}

// The process-wide helper keeps answers for every caller; a helper deleted while its probe runs
// still hands its callers the probe's end.
TEST_F(AudioDurationProbe, SharedHelperAndDeletedHelper) {
    server.put("/shared.ogg", {shipped("tone.ogg")});
    const QString url = server.url("/shared.ogg?v=%1").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(runTask(Helper::getDuration(url)), 2006);
    EXPECT_EQ(runTask(Helper::getDuration(url)), 2006);
    EXPECT_EQ(server.count("GET", "/shared.ogg"), 1);

    MediaFile stalled{QByteArray(10, 'x')};
    stalled.neverAnswer = true;
    server.put("/stalled.ogg", stalled);
    auto* helper = new Helper(options(200ms));
    auto pending = helper->duration(server.url("/stalled.ogg"));
    delete helper;
    EXPECT_EQ(runTask(std::move(pending), 5s), std::nullopt);
}

// Trace lines show neither a URL's query nor its user information, errors included.
TEST_F(AudioDurationProbe, TracesHideQueryAndCredentials) {
    MediaFile missing{QByteArray("x")};
    missing.status = 404;
    server.put("/voice.ogg", missing);
    Helper helper(options());

    QString url = server.url("/voice.ogg?token=s3cr3t-token&sig=abc");
    url.replace(QStringLiteral("://"), QStringLiteral("://agent:pa55word@"));
    EXPECT_EQ(probe(helper, url), std::nullopt);
    ASSERT_EQ(server.count("GET", "/voice.ogg"), 1);
    EXPECT_EQ(server.requestsTo("GET", "/voice.ogg").first().query, "token=s3cr3t-token&sig=abc");
    ASSERT_FALSE(traces.isEmpty());
    EXPECT_TRUE(traces.first().startsWith("[AudioDuration] getDuration called, url: https://127.0.0.1:"));
    EXPECT_TRUE(traces.first().endsWith("/voice.ogg")) << traces.first().toStdString();
    for (const QString& line : traces) {
        EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
        EXPECT_FALSE(line.contains("pa55word")) << line.toStdString();
    }
    EXPECT_TRUE(tracesContain("异常: HTTP status 404"));
}

// Only http and https are fetched, also at the end of a redirect.
TEST_F(AudioDurationProbe, OnlyHttpAndHttps) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("local.m4a");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(shipped("tone.m4a"));
    f.close();
    const QString fileUrl = QUrl::fromLocalFile(path).toString();
    MediaFile hop;
    hop.redirectTo = fileUrl.toUtf8();
    server.put("/hop.m4a", hop);
    server.put("/ok.m4a", {shipped("tone.m4a")});
    Helper helper(options());

    for (const QString& url : {fileUrl, QStringLiteral("ftp://127.0.0.1/a.m4a"),
                               QStringLiteral("data:audio/mp4,xyz"), QStringLiteral("not a url"), QString()})
        EXPECT_EQ(probe(helper, url), std::nullopt) << url.toStdString();
    EXPECT_EQ(helper.probesStarted(), 0);
    EXPECT_EQ(probe(helper, server.url("/hop.m4a")), std::nullopt);
    EXPECT_EQ(server.count("HEAD", "/hop.m4a"), 1);
    EXPECT_EQ(probe(helper, server.url("/ok.m4a")), 2000);
}

} // namespace
} // namespace korva
