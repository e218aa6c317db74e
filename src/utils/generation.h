#pragma once

#include <QtGlobal>

namespace korva {

// Tells whether work begun earlier still belongs to the current round: take a ticket when the
// work begins, check it after every wait; a new round makes every older ticket stale.
class Generation {
public:
    using Ticket = qint64;

    Ticket current() const { return _value; }
    bool isCurrent(Ticket ticket) const { return ticket == _value; }
    // Starts a new round and returns its ticket.
    Ticket advance() { return ++_value; }

private:
    Ticket _value = 0;
};

} // namespace korva
