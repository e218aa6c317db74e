#include "live/audio_container_parse.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <cmath>

namespace korva::audio_parse {

namespace {

Read<quint32> parseBe32(QByteArrayView bytes, qint64 at) {
    if (at < 0 || at > bytes.size() - 4)
        return Read<quint32>::truncated();
    return qFromBigEndian<quint32>(bytes.data() + at);
}

Read<quint64> parseBe64(QByteArrayView bytes, qint64 at) {
    if (at < 0 || at > bytes.size() - 8)
        return Read<quint64>::truncated();
    return qFromBigEndian<quint64>(bytes.data() + at);
}

// What a visit of one box asks of the walk over its siblings.
enum class Step { next, stop, truncated };

// One walk over sibling boxes from start to end, sharing budget with the other walks.
// visit(position, type, end) returns what the walk does next; truncated ends the whole parse.
template <typename Visit>
Step walkBoxChildren(QByteArrayView bytes, qint64 start, qint64 end, int& budget, Visit visit) {
    qint64 pos = start;
    while (pos < end - 8) {
        if (--budget < 0)
            return Step::next;
        const Read<quint64> size = boxSize(bytes, pos);
        const Read<int> header = boxHeaderSize(bytes, pos);
        if (!size.ok() || !header.ok())
            return Step::truncated;
        if (*size == 0 || *size < static_cast<quint64>(*header) || *size > static_cast<quint64>(bytes.size()))
            return Step::next;
        const Read<QByteArray> type = boxType(bytes, pos);
        if (!type.ok())
            return Step::truncated;
        const Step step = visit(pos, *type, pos + static_cast<qint64>(*size));
        if (step != Step::next)
            return step;
        pos += static_cast<qint64>(*size);
    }
    return Step::next;
}

// The header's duration as a walk's step: found stops, a zero time scale walks on.
Step durationStep(QByteArrayView bytes, qint64 at, std::optional<qint64>& found) {
    const Read<std::optional<qint64>> read = headerDuration(bytes, at);
    if (!read.ok())
        return Step::truncated;
    found = *read;
    return found ? Step::stop : Step::next;
}

} // namespace

Read<quint64> boxSize(QByteArrayView bytes, qint64 position) {
    const Read<quint32> small = parseBe32(bytes, position);
    if (!small.ok())
        return Read<quint64>::truncated();
    return *small == 1 ? parseBe64(bytes, position + 8) : Read<quint64>(*small);
}

Read<int> boxHeaderSize(QByteArrayView bytes, qint64 position) {
    const Read<quint32> small = parseBe32(bytes, position);
    if (!small.ok())
        return Read<int>::truncated();
    return *small == 1 ? 16 : 8;
}

Read<QByteArray> boxType(QByteArrayView bytes, qint64 position) {
    if (position < 0 || position > bytes.size() - 8)
        return Read<QByteArray>::truncated();
    return bytes.sliced(position + 4, 4).toByteArray();
}

// Movie and media headers share the layout that matters here.
Read<std::optional<qint64>> headerDuration(QByteArrayView bytes, qint64 position) {
    using Result = Read<std::optional<qint64>>;
    const Read<int> header = boxHeaderSize(bytes, position);
    if (!header.ok())
        return Result::truncated();
    const qint64 payload = position + *header;
    if (payload < 0 || payload >= bytes.size())
        return Result::truncated();
    const auto version = static_cast<quint8>(bytes[payload]);
    const Read<quint32> timescale = parseBe32(bytes, payload + (version == 0 ? 12 : 20));
    if (!timescale.ok())
        return Result::truncated();
    double duration = 0;
    if (version == 0) {
        const Read<quint32> d = parseBe32(bytes, payload + 16);
        if (!d.ok())
            return Result::truncated();
        duration = *d;
    } else {
        const Read<quint64> d = parseBe64(bytes, payload + 24);
        if (!d.ok())
            return Result::truncated();
        duration = static_cast<double>(*d);
    }
    if (*timescale == 0)
        return std::optional<qint64>();
    const double ms = std::round(duration * 1000.0 / *timescale);
    if (!std::isfinite(ms) || ms >= 9.0e18)
        return std::optional<qint64>();
    return std::optional<qint64>(static_cast<qint64>(ms));
}

std::optional<qint64> findMovieBox(QByteArrayView bytes, qint64 start) {
    // Depth first, as the movie box may sit inside another box: each entry is where one walk over
    // siblings stands. A walk into a box's payload runs on to the end of the buffer. Without the
    // budget and the depth limit a run of tiny boxes costs 2^n steps.
    const qint64 length = bytes.size();
    QVarLengthArray<qint64, kBoxDepthLimit + 1> walks;
    walks.append(start);
    int visits = 0;
    while (!walks.isEmpty()) {
        const qint64 pos = walks.back();
        if (pos < 0 || pos >= length - 8) {
            walks.pop_back();
            continue;
        }
        const Read<quint64> size = boxSize(bytes, pos);
        if (!size.ok())
            return std::nullopt;
        const int header = boxHeaderSize(bytes, pos).valueOr(8);
        if (*size == 0 || *size < static_cast<quint64>(header) ||
            *size > static_cast<quint64>(length - pos)) {
            walks.pop_back();
            continue;
        }
        if (++visits > kBoxVisitBudget)
            return std::nullopt;
        if (boxType(bytes, pos).valueOr({}) == "moov")
            return pos;
        walks.back() = pos + static_cast<qint64>(*size);
        if (walks.size() <= kBoxDepthLimit)
            walks.append(pos + header);
    }
    return std::nullopt;
}

std::optional<qint64> m4aDuration(QByteArrayView bytes) {
    const std::optional<qint64> moov = findMovieBox(bytes, 0);
    if (!moov)
        return std::nullopt;
    // The movie box was found whole inside the buffer, so its size and header read.
    const qint64 moovEnd = *moov + static_cast<qint64>(*boxSize(bytes, *moov));
    const qint64 moovPayload = *moov + *boxHeaderSize(bytes, *moov);
    std::optional<qint64> found;
    int budget = kBoxVisitBudget;
    const Step walked = walkBoxChildren(
        bytes, moovPayload, moovEnd, budget, [&](qint64 pos, const QByteArray& type, qint64 end) {
            if (type == "mvhd")
                return durationStep(bytes, pos, found);
            if (type != "trak")
                return Step::next;
            // The track's own header is 8 or 16 bytes: it was read to walk to this box.
            return walkBoxChildren(bytes, pos + *boxHeaderSize(bytes, pos), end, budget,
                                   [&](qint64 mdia, const QByteArray& trakChild, qint64 mdiaEnd) {
                                       if (trakChild != "mdia")
                                           return Step::next;
                                       return walkBoxChildren(
                                           bytes, mdia + *boxHeaderSize(bytes, mdia), mdiaEnd, budget,
                                           [&](qint64 at, const QByteArray& mdiaChild, qint64) {
                                               if (mdiaChild != "mdhd")
                                                   return Step::next;
                                               return durationStep(bytes, at, found);
                                           });
                                   });
        });
    if (walked == Step::truncated)
        return std::nullopt;
    return found;
}

OggReading readOggTail(QByteArrayView bytes) {
    OggReading reading;
    const qint64 length = bytes.size();
    qint64 last = length >= 4 ? bytes.lastIndexOf(QByteArrayView("OggS"), length - 4) : -1;
    if (last < 3)
        last = -1;
    reading.lastPage = last;
    if (last < 0 || length - last < 26)
        return reading;
    reading.wholeHeader = true;
    reading.granule = qFromLittleEndian<qint64>(bytes.data() + last + 6);
    if (*reading.granule <= 0)
        return reading;
    // granule * 1000 / 48000, without the overflow of the product.
    reading.durationMs = *reading.granule / (kOggGranuleRate / 1000);
    return reading;
}

} // namespace korva::audio_parse
