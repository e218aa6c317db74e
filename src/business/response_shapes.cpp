/*
 * Shared checks for response bodies: a wrong overall shape becomes a server exception with code
 * 500, a wrong member a decode error naming its path.
 */
#include "business/response_shapes.h"

#include "core/business_exception.h"
#include "utils/json_decode_error.h"

#include <QUrl>

namespace korva::business {

void failShape(const QString& diagnostic) {
    throw ServerException(500, diagnostic);
}

void failShape() {
    throw ServerException(500);
}

bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// The first key that is neither missing nor null decides. With keys "a" and "b", a null "a" moves
// on to "b", but "a": 5 throws without trying "b". When none is present, the body itself is the
// result.
QJsonObject firstPresentObject(const QJsonObject& body, std::initializer_list<const char*> keys,
                               const char* what) {
    for (const char* key : keys) {
        const QJsonValue v = body.value(QLatin1String(key));
        if (isAbsent(v))
            continue;
        if (!v.isObject())
            throw JsonDecodeError(QLatin1String(what) + QLatin1Char('.') + QLatin1String(key),
                                  QStringLiteral("an object"));
        return v.toObject();
    }
    return body;
}

QJsonObject requireObjectBody(const ApiResponse& response) {
    if (!response.isObject())
        failShape(QStringLiteral("Invalid response format"));
    return response.object();
}

bool isWebUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    // Lowercased so that the scheme is compared regardless of case.
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

} // namespace korva::business
