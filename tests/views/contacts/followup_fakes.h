#pragma once

// Follow-up persistences whose reads and writes finish when the test says so.
#include "business/followup_local_store.h"
#include "utils/completion.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace korva::test {

struct FakeFollowupCall {
    QString key;
    QStringList keys; // to-do writes
    qint64 stage = 0; // stage writes
    bool isWrite = false;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    bool fail = false;
};

// Shared by every persistence the factory hands out, so a test sees the calls of each
// identity load.
struct FakeFollowupState {
    QList<std::shared_ptr<FakeFollowupCall>> calls;
    QHash<QString, QStringList> todos;
    QHash<QString, qint64> stages;
    QSet<QString> failingReads;
    bool autoFinishReads = true;

    QList<std::shared_ptr<FakeFollowupCall>> writes() const {
        QList<std::shared_ptr<FakeFollowupCall>> out;
        for (const auto& c : calls)
            if (c->isWrite)
                out.append(c);
        return out;
    }
    void finish(const std::shared_ptr<FakeFollowupCall>& call, bool fail = false) {
        call->fail = fail;
        call->done->finish();
    }
};

inline QCoro::Task<void> waitForCall(std::shared_ptr<FakeFollowupCall> call) {
    auto waiting = Completion::waitOn(call->done);
    co_await waiting;
    if (call->fail)
        throw std::runtime_error("disk full");
}

// One fake for both records: Value is what the record holds, records the state's values by
// key and recorded the call's field that shows what a write stores.
template <typename Base, typename Value, QHash<QString, Value> FakeFollowupState::*records,
          Value FakeFollowupCall::*recorded>
class FakeRecordPersistence : public Base {
public:
    using Edit = typename Base::Edit;
    explicit FakeRecordPersistence(std::shared_ptr<FakeFollowupState> state)
        : _state(std::move(state)) {}
    QCoro::Task<Value> read(QString key) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        _state->calls.append(call);
        auto state = _state;
        if (state->autoFinishReads)
            state->finish(call, state->failingReads.contains(key));
        auto waiting = waitForCall(call);
        co_await waiting;
        co_return ((*state).*records).value(key);
    }
    QCoro::Task<void> write(QString key, Value value) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        (*call).*recorded = value;
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        ((*state).*records)[key] = value;
    }
    // The edit sees the value as it is when the call finishes, as under the file's lock;
    // the call records what it would store from the value at the time it was made.
    QCoro::Task<Value> update(QString key, Edit edit) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        (*call).*recorded = edit(((*_state).*records).value(key));
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        const Value stored = edit(((*state).*records).value(key));
        ((*state).*records)[key] = stored;
        co_return stored;
    }

private:
    std::shared_ptr<FakeFollowupState> _state;
};

using FakeTodoPersistence =
    FakeRecordPersistence<TodoPersistence, QStringList, &FakeFollowupState::todos, &FakeFollowupCall::keys>;
using FakeStagePersistence =
    FakeRecordPersistence<StagePersistence, qint64, &FakeFollowupState::stages, &FakeFollowupCall::stage>;

} // namespace korva::test
