// The container readers on cut and oversized boxes and pages: every read past the buffer is a
// truncation (no exception), every walk ends.
#include "live/audio_container_parse.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

using namespace korva;
using namespace korva::audio_parse;

namespace {

// MP4 box fields are big-endian. qToBigEndian writes as many bytes as its argument's type has, so
// the buffer length must match quint32.
QByteArray parseBe32Bytes(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray parseBe64Bytes(quint64 v) {
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}
// The size field counts its own 8-byte header, so an empty payload gives 8. The type needs at
// least four characters, because four are copied without looking for the end.
QByteArray parseBox(const char* type, const QByteArray& payload = {}) {
    return parseBe32Bytes(static_cast<quint32>(8 + payload.size())) + QByteArray(type, 4) + payload;
}
// A movie header, version 0 or 1, without the fields after the duration.
QByteArray parseTimeHeader(int version, quint32 timescale, quint64 duration) {
    // Version byte, then three zero flag bytes. The payload is 20 bytes for version 0 and 32 for
    // version 1, so the box is 28 or 40 bytes long; the cut lengths in the tables rest on this.
    QByteArray p(4, '\0');
    p[0] = static_cast<char>(version);
    // Version 0 keeps only the low 32 bits of the duration; a larger value needs version 1.
    if (version == 0)
        p += parseBe32Bytes(1) + parseBe32Bytes(2) + parseBe32Bytes(timescale) +
             parseBe32Bytes(static_cast<quint32>(duration));
    else
        p += parseBe64Bytes(1) + parseBe64Bytes(2) + parseBe32Bytes(timescale) + parseBe64Bytes(duration);
    return parseBox("mvhd", p);
}
// Builds a page with one segment: 27 fixed header bytes, one length byte, then the payload. The
// payload must stay below 255 bytes, since a length of 255 means that the packet continues in a
// further segment. The checksum stays zero.
QByteArray parseOggPage(qint64 granule, int payload = 30) {
    QByteArray page("OggS");
    page += QByteArray(2, '\0');
    QByteArray g(8, '\0');
    qToLittleEndian(granule, g.data());
    page += g + QByteArray(12, '\0');
    page += '\x01';
    page += static_cast<char>(payload);
    return page + QByteArray(payload, 'p');
}

QByteArray cut(QByteArray bytes, int drop) {
    bytes.chop(drop);
    return bytes;
}

// Each read at a position: its value, or truncated (shown as "cut").
TEST(AudioContainerParse, BoxReadsStopAtTheBuffer) {
    const QByteArray header = parseTimeHeader(0, 1000, 2500);
    // A size field of 1 announces a 64-bit size after the type, making the header 16 bytes. The
    // claimed 4096 is far more than the 16 bytes here, and boxSize is expected to report it as it
    // stands.
    const QByteArray wide = parseBe32Bytes(1) + QByteArray("free") + parseBe64Bytes(4096);
    const auto show = [](const auto& read) -> std::string {
        if (!read.ok())
            return "cut";
        // The branches that don't fit the type being read are dropped, as they would not compile
        // for it. An optional has two layers: a failed read is "cut", a complete read without a
        // usable duration is "none".
        if constexpr (std::is_same_v<std::decay_t<decltype(*read)>, QByteArray>)
            return (*read).toStdString();
        else if constexpr (std::is_same_v<std::decay_t<decltype(*read)>, std::optional<qint64>>)
            return *read ? std::to_string(**read) : "none";
        else
            return std::to_string(*read);
    };
    const struct {
        const char* name;
        std::string got;
        std::string expected;
    } table[] = {
        {"size of a whole box", show(boxSize(header, 0)), std::to_string(header.size())},
        {"size field of three bytes", show(boxSize(header.left(3), 0)), "cut"},
        {"64-bit size, whole", show(boxSize(wide, 0)), "4096"},
        {"64-bit size, cut", show(boxSize(wide.left(12), 0)), "cut"},
        {"64-bit size, its header", show(boxHeaderSize(wide.left(4), 0)), "16"},
        {"header size before the buffer", show(boxHeaderSize(header, -1)), "cut"},
        {"type of seven bytes", show(boxType(header.left(7), 0)), "cut"},
        {"type", show(boxType(header, 0)), "mvhd"},
        {"type past the end", show(boxType(header, header.size() - 4)), "cut"},
        {"duration v0", show(headerDuration(header, 0)), "2500"},
        {"duration v0 without its last byte", show(headerDuration(cut(header, 1), 0)), "cut"},
        {"duration v0 without its version byte", show(headerDuration(header.left(8), 0)), "cut"},
        {"duration v1 without its 64-bit duration",
         show(headerDuration(cut(parseTimeHeader(1, 1000, 9000), 4), 0)), "cut"},
        {"duration with timescale 0", show(headerDuration(parseTimeHeader(0, 0, 5), 0)), "none"},
        {"duration too long for milliseconds",
         show(headerDuration(parseTimeHeader(1, 1, std::numeric_limits<quint64>::max()), 0)), "none"},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.got, row.expected) << row.name;
}

// Whole files whose boxes are cut or claim more than there is: no duration, at once.
TEST(AudioContainerParse, CutAndOversizedBoxesGiveNoDuration) {
    const QByteArray ftyp = parseBox("ftyp", QByteArray("M4A isom"));
    const QByteArray movie = parseBox("moov", parseTimeHeader(0, 1000, 3000));
    QByteArray oversizedMovie = movie;
    // Rewrites the size in place from 36 to 37, one byte past the end; data() detaches the copy,
    // so movie keeps its true size.
    qToBigEndian<quint32>(quint32(movie.size() + 1), oversizedMovie.data());
    // A size of 4 is smaller than the 8-byte header, so a walk that stepped by it would land
    // inside the same box. In the last row the moov size matches its shortened content; only the
    // mvhd inside claims 28 bytes with 22 present.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<qint64> ms;
    } table[] = {
        {"whole", ftyp + movie, 3000},
        {"movie box larger than the buffer", ftyp + oversizedMovie, std::nullopt},
        {"box larger than the buffer before the movie",
         ftyp + parseBe32Bytes(0x7fffffff) + QByteArray("free") + movie, std::nullopt},
        {"64-bit size cut before the movie",
         ftyp + parseBe32Bytes(1) + QByteArray("free") + QByteArray(4, '\0'), std::nullopt},
        {"64-bit size larger than the buffer",
         ftyp + parseBe32Bytes(1) + QByteArray("free") + parseBe64Bytes(std::numeric_limits<quint64>::max()) +
             movie,
         std::nullopt},
        {"box smaller than its header", ftyp + parseBe32Bytes(4) + QByteArray("free") + movie, std::nullopt},
        {"movie header cut inside the movie", parseBox("moov", parseBox("mvhd", QByteArray(4, '\0'))),
         std::nullopt},
        {"movie header with its fields cut off",
         ftyp + parseBox("moov", cut(parseTimeHeader(0, 1000, 3000), 6)), std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(m4aDuration(row.bytes), row.ms) << row.name;
}

TEST(AudioContainerParse, OggTailPages) {
    // These filler bytes cannot form the capture pattern, so an appended page starts exactly at
    // 200.
    const QByteArray audio(200, '\x11');
    // Granules count 48 per millisecond, so 96000 gives 2000. The 25-byte page still holds its
    // whole granule, at bytes 6 to 13, yet yields none because the header is incomplete. A granule
    // of -1 is reported as read but has no duration.
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 lastPage;
        std::optional<qint64> granule;
        std::optional<qint64> ms;
    } table[] = {
        {"whole last page", audio + parseOggPage(96000), 200, 96000, 2000},
        {"last page with its payload cut", audio + cut(parseOggPage(48000, 200), 150), 200, 48000, 1000},
        {"header cut before its end", audio + parseOggPage(96000).left(25), 200, std::nullopt, std::nullopt},
        {"capture pattern alone", audio + QByteArray("OggS"), 200, std::nullopt, std::nullopt},
        {"cut capture pattern", audio + QByteArray("Ogg"), -1, std::nullopt, std::nullopt},
        {"granule -1 (no packet ends)", audio + parseOggPage(-1), 200, -1, std::nullopt},
        {"largest granule, no overflow", audio + parseOggPage(std::numeric_limits<qint64>::max()), 200,
         std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 48},
        {"page at the very start is not looked at", parseOggPage(96000), -1, std::nullopt, std::nullopt},
        {"empty", QByteArray(), -1, std::nullopt, std::nullopt},
    };
    for (const auto& row : table) {
        const OggReading r = readOggTail(row.bytes);
        EXPECT_EQ(r.lastPage, row.lastPage) << row.name;
        EXPECT_EQ(r.granule, row.granule) << row.name;
        EXPECT_EQ(r.durationMs, row.ms) << row.name;
    }
}

} // namespace
