#pragma once

// "Join the running call": while a call of a key runs, a caller of the same key waits for
// that call's end (and sees its failure) instead of starting another one. The call runs on
// its own, so a caller that goes away does not stop it.

#include "utils/completion.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace korva {

class SharedCall {
public:
    using Start = std::function<QCoro::Task<void>()>;

    bool isRunning(const QString& key = QString()) const { return _state->running.contains(key); }
    // Starts the call with start() unless one of the key runs; completes when that call has
    // ended, rethrowing its failure. The key is taken before start() runs, so a caller that
    // comes while the call's first steps run joins it too.
    QCoro::Task<void> join(const Start& start) { return join(QString(), start); }
    QCoro::Task<void> join(const QString& key, const Start& start);

private:
    struct State {
        QHash<QString, std::shared_ptr<Completion>> running;
    };
    static QCoro::Task<void> drive(std::shared_ptr<State> state, QString key,
                                   std::shared_ptr<Completion> done, QCoro::Task<void> call);
    static QCoro::Task<void> waitFor(std::shared_ptr<Completion> done);

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace korva
