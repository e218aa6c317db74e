#pragma once

// What the message cache throws.

#include <stdexcept>

namespace korva {

// A call was made with arguments the cache does not take; nothing was opened or changed.
struct MessageCacheArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The database could not be opened, read or written; a failed merge changed nothing.
struct MessageCacheError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace korva
