// The message cache's stored rows as they come out of its SQLite file: the input is a run of
// stored payloads separated by NUL bytes. Each is decoded as the cache decodes a row; the rows
// (with the columns and identities their messages give, or none for a payload that does not
// decode) are merged with a server page made of the decodable ones among them, as a load
// merges the newest page into the stored run.
//
// A payload may be refused only with JsonDecodeError or MessageCacheError. A decoded message's
// stored form decodes to the same stored form. The merge keeps at most its cut, keeps or
// deletes each stored row at most once, and names every row it skips.
#include "fuzz_support.h"

#include "live/message_cache_errors.h"
#include "live/message_cache_merge.h"
#include "utils/json_decode_error.h"

#include <cstdlib>
#include <set>
#include <vector>

using namespace korva;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte is the cut (1..16), small enough that the merge has to drop rows.
    const int keep = 1 + data[0] % 16;
    const QList<QByteArray> payloads = fuzz::partsOf(fuzz::bytesOf(data + 1, size - 1));

    std::vector<CachedRow> rows;
    std::vector<CachedIdentity> identities;
    std::vector<MessageModel> incoming;
    int undecodable = 0;
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        CachedRow row;
        row.rowKey = i + 1;
        row.columns.payload = payloads.at(i);
        try {
            const MessageModel message = decodeCachedPayload(payloads.at(i));
            const CachedColumns columns = CachedColumns::of(message);
            if (CachedColumns::of(decodeCachedPayload(columns.payload)) != columns)
                std::abort(); // a stored message does not read back as stored
            row.columns = columns;
            row.columns.payload = payloads.at(i);
            for (const QString& id : message.identityIds())
                identities.push_back({row.rowKey, id});
            if (i % 2 == 1)
                incoming.push_back(message);
        } catch (const JsonDecodeError&) {
            ++undecodable;
        } catch (const MessageCacheError&) {
            ++undecodable;
        }
        rows.push_back(std::move(row));
    }

    const MergePlan plan = mergeCachedConversation(rows, identities, std::move(incoming), keep);
    if (plan.kept.size() > std::size_t(keep) || plan.skipped.size() != undecodable)
        std::abort();
    std::set<qint64> seen;
    for (const MergedRecord& record : plan.kept)
        if (record.rowKey && !seen.insert(*record.rowKey).second)
            std::abort();
    for (const qint64 deleted : plan.deletedRows)
        if (!seen.insert(deleted).second)
            std::abort();
    return 0;
}
