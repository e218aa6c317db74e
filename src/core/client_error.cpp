/*
 * Turns the kind of a failed HTTP attempt into a readable name; cancel, for example, gives
 * "ClientErrorKind.cancel".
 */
#include "core/client_error.h"

namespace korva {

QString clientErrorKindText(ClientErrorKind kind) {
    // Also the result for a value outside the enumeration, which matches no case below.
    const char* name = "unknown";
    switch (kind) {
    case ClientErrorKind::connectionTimeout:
        name = "connectionTimeout";
        break;
    case ClientErrorKind::sendTimeout:
        name = "sendTimeout";
        break;
    case ClientErrorKind::receiveTimeout:
        name = "receiveTimeout";
        break;
    case ClientErrorKind::badCertificate:
        name = "badCertificate";
        break;
    case ClientErrorKind::badResponse:
        name = "badResponse";
        break;
    case ClientErrorKind::cancel:
        name = "cancel";
        break;
    case ClientErrorKind::connectionError:
        name = "connectionError";
        break;
    // Keeps the initial name. With every enumerator listed and no default, a compiler can warn
    // when a new kind is added without a name here.
    case ClientErrorKind::unknown:
        break;
    case ClientErrorKind::answerTooLarge:
        name = "answerTooLarge";
        break;
    }
    return QStringLiteral("ClientErrorKind.") + QLatin1String(name);
}

} // namespace korva
