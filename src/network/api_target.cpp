/*
 * Builds the path of a REST request from its parameters and gives the names of the HTTP methods.
 * Each parameter is checked and then encoded as one segment; a refusal is stored in the target
 * instead of thrown.
 */
#include "network/api_target.h"

#include <QUrl>

namespace korva {

QByteArray httpMethodValue(HttpMethod method) {
    switch (method) {
    case HttpMethod::get:
        return QByteArrayLiteral("GET");
    case HttpMethod::post:
        return QByteArrayLiteral("POST");
    case HttpMethod::put:
        return QByteArrayLiteral("PUT");
    case HttpMethod::delete_:
        return QByteArrayLiteral("DELETE");
    }
    return QByteArrayLiteral("GET");
}

QString httpMethodText(HttpMethod method) {
    return QStringLiteral("HttpMethod.") + QString::fromLatin1(httpMethodValue(method)).toLower();
}

ApiTarget::ApiTarget(TargetKind kind, HttpMethod method, ApiTask task, bool requiresAuth, bool useImToken)
    : _kind(kind)
    , _method(method)
    , _task(std::move(task))
    , _requiresAuth(requiresAuth)
    , _useImToken(useImToken) {}

void ApiTarget::appendSegment(const QString& value) {
    // The first refusal is kept: an empty value followed by a dot segment reports the empty one.
    if (auto problem = pathSegmentProblem(value); problem && !_pathError)
        _pathError = problem;
    _path += encodePathSegment(value);
}

QString encodePathSegment(const QString& value) {
    // A slash becomes %2F, so a value cannot open a further segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

std::optional<QString> pathSegmentProblem(const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("empty path parameter");
    // Percent-encoding leaves dots unchanged, and URL handling would resolve these two as steps
    // within the path.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QStringLiteral("dot path parameter");
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return QStringLiteral("control character in path parameter");
    }
    return std::nullopt;
}

} // namespace korva
