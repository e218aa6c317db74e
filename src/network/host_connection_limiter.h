#pragma once

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

// At most N requests in flight per host; the others wait their turn in arrival order.
class HostConnectionLimiter {
    struct State;

public:
    explicit HostConnectionLimiter(int perHost);
    ~HostConnectionLimiter();

    // Holds one place of a host until destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot();

    private:
        friend class HostConnectionLimiter;
        Slot(std::shared_ptr<State> state, QString host);
        std::shared_ptr<State> _state;
        QString _host;
    };

    // A place for the host; none when the deadline passes while waiting.
    QCoro::Task<std::optional<Slot>> acquire(QString host,
                                             std::optional<QDeadlineTimer> deadline = std::nullopt);

    int inFlight(const QString& host) const;
    int waiting(const QString& host) const;

private:
    std::shared_ptr<State> _state;
};

} // namespace korva
