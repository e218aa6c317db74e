#pragma once

// The load, save and retry flow both follow-up cards share: what state a card's record is in,
// what a refresh or the retry button does in that state, and a read or write whose failure
// becomes "no value" instead of an exception.

#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

// One card's record. Change is what a write asked for, kept to repeat it after a failure.
template <typename Change> struct FollowupRecordFlow {
    bool loading = false;    // the first read of an identity
    bool saving = false;     // a change on its way to the file
    bool loadFailed = false; // unreadable: nothing changes until a read succeeds
    bool refreshing = false; // the record read again
    bool refreshWanted = false;
    std::optional<Change> failedChange;

    // A new identity: read when it has a key, nothing failed yet.
    void begin(bool hasKey) {
        *this = FollowupRecordFlow();
        loading = hasKey;
    }
    bool acceptsChanges() const { return !loading && !saving && !loadFailed; }
    bool busy() const { return loading || saving || refreshing; }

    enum class Refresh { later, reload, read };
    // A refresh asked for now: put off while busy (the card may add its own reasons), a new
    // load after a failed one (the file may have been mended meanwhile), else a read.
    Refresh refresh(bool alsoBusy) {
        if (busy() || alsoBusy) {
            refreshWanted = true;
            return Refresh::later;
        }
        refreshWanted = false;
        if (loadFailed)
            return Refresh::reload;
        refreshing = true;
        return Refresh::read;
    }
    // The first read is over.
    void loaded(bool ok) {
        loading = false;
        loadFailed = !ok;
    }
    void startChange() {
        saving = true;
        failedChange.reset();
    }
    void changeFailed(Change change) {
        saving = false;
        failedChange = std::move(change);
    }

    enum class Retry { nothing, reload, repeat };
    // The retry button: a new load after a failed one, else the failed change once more.
    Retry retry() const {
        if (loadFailed)
            return Retry::reload;
        return failedChange ? Retry::repeat : Retry::nothing;
    }
};

// The value a read or write gives, or none when it failed.
template <typename T> QCoro::Task<std::optional<T>> followupOutcome(QCoro::Task<T> running) {
    std::optional<T> value;
    try {
        value = co_await running;
    } catch (...) {
        value.reset();
    }
    co_return value;
}

// What a card's read of its record gives: whether the card still wants it (it exists and
// the round the read belongs to is current) and the value, none when the read failed.
template <typename T> struct FollowupRead {
    bool wanted = false;
    std::optional<T> value;
};

// The opening of a card's load and refresh: the record read for the round wanted holds.
template <typename T, typename Persistence>
QCoro::Task<FollowupRead<T>> followupRead(WaitGuard wanted, std::shared_ptr<Persistence> persistence,
                                          QString key) {
    auto reading = followupOutcome(persistence->read(key));
    std::optional<T> value = co_await reading;
    co_return FollowupRead<T>{wanted.holds(), std::move(value)};
}

} // namespace korva
