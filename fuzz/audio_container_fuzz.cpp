// The audio-duration probe's walkers on one input, read as the head of an MP4/M4A file (the
// box tree down to the movie and media headers) and as the tail of an Ogg file (its last page
// and granule position), and every box-level read at the positions the walk would visit.
//
// Nothing here may throw or read outside the buffer; a duration is never negative.
#include "fuzz_support.h"

#include "live/audio_container_parse.h"

#include <cstdlib>

using namespace korva::audio_parse;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<qint64> ms = m4aDuration(bytes); ms && *ms < 0)
        std::abort();
    if (const std::optional<qint64> movie = findMovieBox(bytes, 0);
        movie && (*movie < 0 || *movie >= bytes.size()))
        std::abort();
    // The reads at the top-level boxes, as far as their sizes lead (bounded like the walk).
    qint64 position = 0;
    for (int visits = 0; visits < kBoxVisitBudget && position < bytes.size(); ++visits) {
        const Read<quint64> boxBytes = boxSize(bytes, position);
        const Read<int> header = boxHeaderSize(bytes, position);
        (void)boxType(bytes, position);
        (void)headerDuration(bytes, position);
        if (!boxBytes.ok() || !header.ok() || *boxBytes < quint64(*header))
            break;
        if (*boxBytes > quint64(bytes.size() - position))
            break;
        position += qint64(*boxBytes);
        if (*boxBytes == 0)
            break;
    }

    const OggReading ogg = readOggTail(bytes);
    if (ogg.lastPage >= bytes.size() || ogg.lastPage < -1 || (ogg.durationMs && *ogg.durationMs < 0) ||
        (ogg.durationMs && !ogg.granule))
        std::abort();
    return 0;
}
