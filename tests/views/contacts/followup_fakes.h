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

class FakeTodoPersistence : public TodoPersistence {
public:
    explicit FakeTodoPersistence(std::shared_ptr<FakeFollowupState> state)
        : _state(std::move(state)) {}
    QCoro::Task<QStringList> read(QString key) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        _state->calls.append(call);
        auto state = _state;
        if (state->autoFinishReads)
            state->finish(call, state->failingReads.contains(key));
        auto waiting = waitForCall(call);
        co_await waiting;
        co_return state->todos.value(key);
    }
    QCoro::Task<void> write(QString key, QStringList keys) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        call->keys = keys;
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        state->todos[key] = keys;
    }
    // The edit sees the list as it is when the call finishes, as under the file's lock;
    // the call records what it would store from the list at the time it was made.
    QCoro::Task<QStringList> update(QString key, Edit edit) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        call->keys = edit(_state->todos.value(key));
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        const QStringList stored = edit(state->todos.value(key));
        state->todos[key] = stored;
        co_return stored;
    }

private:
    std::shared_ptr<FakeFollowupState> _state;
};

class FakeStagePersistence : public StagePersistence {
public:
    explicit FakeStagePersistence(std::shared_ptr<FakeFollowupState> state)
        : _state(std::move(state)) {}
    QCoro::Task<qint64> read(QString key) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        _state->calls.append(call);
        auto state = _state;
        if (state->autoFinishReads)
            state->finish(call, state->failingReads.contains(key));
        auto waiting = waitForCall(call);
        co_await waiting;
        co_return state->stages.value(key);
    }
    QCoro::Task<void> write(QString key, qint64 stage) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        call->stage = stage;
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        state->stages[key] = stage;
    }
    QCoro::Task<qint64> update(QString key, Edit edit) override {
        auto call = std::make_shared<FakeFollowupCall>();
        call->key = key;
        call->stage = edit(_state->stages.value(key));
        call->isWrite = true;
        _state->calls.append(call);
        auto state = _state;
        auto waiting = waitForCall(call);
        co_await waiting;
        const qint64 stored = edit(state->stages.value(key));
        state->stages[key] = stored;
        co_return stored;
    }

private:
    std::shared_ptr<FakeFollowupState> _state;
};

} // namespace korva::test
