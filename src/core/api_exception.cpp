/*
 * Supplies what() from the translated text, stored in the exception so that the returned pointer
 * outlives the call.
 */
#include "core/api_exception.h"

namespace korva {

const char* ApiException::what() const noexcept {
    try {
        _what = toString().toUtf8();
    } catch (...) {
        return "ApiException";
    }
    return _what.constData();
}

} // namespace korva
