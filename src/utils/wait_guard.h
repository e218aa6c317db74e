#pragma once

// What a coroutine takes before a wait and checks after it: is the work it began still wanted?
// It is when the owner still exists, the round it belongs to (a Generation ticket) is still
// current, and the agent's session (sign-in, project, logout) has not changed meanwhile.
// It keeps nothing alive: a coroutine that must keep its owner holds a strong reference besides.

#include "utils/generation.h"

#include <QObject>
#include <QPointer>
#include <QVarLengthArray>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <utility>

namespace korva {

// The process-wide number of the agent's session: raised whenever the stored sign-in (login
// token, user, IM id), the selected project, or the whole session (logout) changes. Work that
// must not outlive the session takes a ticket and asks isCurrent() after each wait.
//
// signIn() is a narrower number for what is kept across a project switch but not across a
// sign-in: raised only by another login token, another user or IM user id (the first IM id of a
// sign-in is part of it), and by logout. Raising it raises the session number too.
class SessionGeneration {
public:
    static Generation::Ticket current();
    static bool isCurrent(Generation::Ticket ticket) { return ticket == current(); }
    static void raise();

    static Generation::Ticket signIn();
    static bool isSignInCurrent(Generation::Ticket ticket) { return ticket == signIn(); }
    static void raiseSignIn();
};

class WaitGuard {
public:
    // Holds while the QObject owner exists.
    static WaitGuard of(const QObject* owner) {
        WaitGuard guard;
        guard._object = const_cast<QObject*>(owner);
        guard._watchesObject = true;
        return guard;
    }
    // Holds while some shared_ptr still owns the owner.
    template <typename T> static WaitGuard of(const std::shared_ptr<T>& owner) {
        WaitGuard guard;
        guard._shared = std::weak_ptr<const void>(owner);
        guard._watchesShared = true;
        return guard;
    }
    template <typename T> static WaitGuard of(const std::weak_ptr<T>& owner) { return of(owner.lock()); }

    // Also requires the round of generation as it is now to stay current (each round given
    // must). generation must live as long as the owner: it is only read while the owner exists.
    WaitGuard& round(const Generation& generation) & {
        _rounds.append({&generation, generation.current()});
        return *this;
    }
    WaitGuard round(const Generation& generation) && { return std::move(round(generation)); }
    // The same for a ticket of generation taken earlier, when the work began.
    WaitGuard& round(const Generation& generation, Generation::Ticket ticket) & {
        _rounds.append({&generation, ticket});
        return *this;
    }
    WaitGuard round(const Generation& generation, Generation::Ticket ticket) && {
        return std::move(round(generation, ticket));
    }
    // Also requires the session as it is now to stay unchanged.
    WaitGuard& session() & {
        _session = SessionGeneration::current();
        return *this;
    }
    WaitGuard session() && { return std::move(session()); }
    // Also requires the sign-in of the ticket (SessionGeneration::signIn()) to stay current.
    WaitGuard& signIn(Generation::Ticket ticket) & {
        _signIn = ticket;
        return *this;
    }
    WaitGuard signIn(Generation::Ticket ticket) && { return std::move(signIn(ticket)); }

    bool ownerAlive() const {
        if (_watchesObject && !_object)
            return false;
        return !_watchesShared || !_shared.expired();
    }
    bool holds() const {
        if (!ownerAlive())
            return false;
        for (const auto& [generation, ticket] : _rounds)
            if (!generation->isCurrent(ticket))
                return false;
        if (_signIn && !SessionGeneration::isSignInCurrent(*_signIn))
            return false;
        return !_session || SessionGeneration::isCurrent(*_session);
    }
    explicit operator bool() const { return holds(); }

private:
    WaitGuard() = default;

    QPointer<QObject> _object;
    bool _watchesObject = false;
    std::weak_ptr<const void> _shared;
    bool _watchesShared = false;
    QVarLengthArray<std::pair<const Generation*, Generation::Ticket>, 3> _rounds;
    std::optional<Generation::Ticket> _session;
    std::optional<Generation::Ticket> _signIn;
};

} // namespace korva
