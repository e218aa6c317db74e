#pragma once

// The audio containers' own duration fields, read from bytes alone: the MP4/M4A box tree
// (movie header, else a track's media header) and the last Ogg page's granule position.
// Every read is checked against the buffer; a read that would pass its end comes back as a
// truncation, never as an exception. Walks are bounded by a visit budget and a nesting
// limit, whatever the sizes in the boxes claim.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <utility>

namespace korva::audio_parse {

// A value read from the buffer, or the truncation that stopped the read.
template <typename T> class Read {
public:
    Read(T value)
        : _value(std::move(value)) {}
    static Read truncated() { return Read(); }

    bool ok() const { return _value.has_value(); }
    const T& operator*() const { return *_value; }
    T valueOr(T fallback) const { return _value.value_or(std::move(fallback)); }

private:
    Read() = default;
    std::optional<T> _value;
};

inline constexpr int kBoxVisitBudget = 4096;
inline constexpr int kBoxDepthLimit = 8;
inline constexpr int kOggGranuleRate = 48000;

// The box at position: its size (the 64-bit size when the size field is 1), its header's
// size (16 with a 64-bit size, else 8) and its four-letter type.
Read<quint64> boxSize(QByteArrayView bytes, qint64 position);
Read<int> boxHeaderSize(QByteArrayView bytes, qint64 position);
Read<QByteArray> boxType(QByteArrayView bytes, qint64 position);
// The duration in milliseconds of a movie or media header box at position; none when its
// time scale is 0 or the result does not fit.
Read<std::optional<qint64>> headerDuration(QByteArrayView bytes, qint64 position);

// The position of the first movie box at or after start, depth first; none when there is
// none, the walk runs past the buffer or out of its budget.
std::optional<qint64> findMovieBox(QByteArrayView bytes, qint64 start);
// The movie's duration: the movie header's, else the first track media header's that has one.
std::optional<qint64> m4aDuration(QByteArrayView bytes);

struct OggReading {
    qint64 lastPage = -1;          // offset of the last page's capture pattern, or -1
    bool wholeHeader = false;      // that page's header lies inside the bytes
    std::optional<qint64> granule; // its granule position
    std::optional<qint64> durationMs;
};
// The last page of the bytes (a file's tail) and the duration its granule position gives
// at the fixed rate.
OggReading readOggTail(QByteArrayView bytes);

} // namespace korva::audio_parse
