#pragma once

#include <chrono>

namespace korva {

// Every time limit of the HTTP client. The defaults are the product's; tests shorten them.
struct HttpTimeouts {
    using ms = std::chrono::milliseconds;
    // Ordinary road.
    ms connect{5000};
    ms receive{15000};           // POST, PUT, DELETE
    ms receiveGet{10000};        // GET
    ms receiveImExchange{25000}; // the IM-token exchange
    ms receiveUpload{60000};     // multipart uploads, also the quiet time while they go out
    ms retryDelay{50};           // pause before the one transient retry
    // A whole conversation list (active, archived, favourites): a server may be quiet long while
    // it builds a large account's list, which comes in one answer.
    ms receiveList{45000};
    // Each attempt's overall limit, from sending to the last byte of the answer, however
    // busy the server keeps the line: longer than connect and receive together.
    ms overall{30000};
    ms overallImExchange{45000};
    ms overallList{120000};
    // An upload's answer, from when the file is out: sending it has no overall limit, only the
    // quiet time above, so that a large video over a slow line is not cut off.
    ms overallUpload{300000};
    // Query road.
    ms queryConnect{10000};
    ms querySend{10000};
    ms queryReceive{15000};
    ms queryOverall{20000};
};

} // namespace korva
