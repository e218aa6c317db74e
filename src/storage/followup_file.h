#pragma once

// The follow-up file on disk: one compact JSON object whose members keep their order.
// Synchronous and blocking; FollowupLocalStore runs it on its own worker thread.
//
// A write holds a lock file beside the data file ("<path>.lock", owner-only) for the whole
// read-modify-replace, and reads the file again under that lock: a change is made to the
// member as it is then, so two running copies of the program never lose each other's
// members nor each other's changes to one member. The new content goes to "<path>.tmp"
// (owner-only), is flushed to disk and renamed over the data file: a crash at any moment
// leaves the old file or the new one, whole.

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace korva {

// Reading, decoding or replacing the file failed; the data file is left as it was.
struct FollowupFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FollowupFile {
public:
    static constexpr const char* kFileName = "korva-followup-v1.json";

    // Parses JSON text keeping the members of every object in their order, and telling
    // integers ("2") from reals ("2.0"). Throws FollowupFileError on text that is not JSON.
    static OrderedJson parse(const QByteArray& text);

    // The object in the file; an empty object when the file does not exist. Throws
    // FollowupFileError when it cannot be read, is not JSON or is not a JSON object.
    static OrderedJson load(const QString& path);

    // What a change makes of one member: its value as the file holds it under the lock
    // (none when there is no such member) in, the value to store out. It may throw to refuse
    // the change; the file is then left as it was.
    using Change = std::function<OrderedJson(const std::optional<OrderedJson>& current)>;

    // Applies change to one member under the lock (an existing key keeps its place, a new one
    // goes to the end), replaces the file and gives the value stored. While another copy
    // holds the lock it tries again after short random pauses, for at most lockWait. Throws
    // FollowupFileError, or what change throws; the data file then keeps its content.
    static OrderedJson updateMember(const QString& path, const QString& key, const Change& change,
                                    std::chrono::milliseconds lockWait = std::chrono::seconds(10));
    // updateMember with a value that does not depend on the stored one.
    static void setMember(const QString& path, const QString& key, const OrderedJson& value,
                          std::chrono::milliseconds lockWait = std::chrono::seconds(10));
};

} // namespace korva
