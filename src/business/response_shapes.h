#pragma once

// Shape checks the business services share: the fixed diagnostic failures of a malformed
// answer, the "data, else result, else the body" reading, and the media-URL rule.

#include "core/api_response.h"
#include "utils/worker_task.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>

namespace korva::business {

// A ServerException 500 with a fixed English diagnostic text, shown unchanged to the agent.
[[noreturn]] void failShape(const QString& diagnostic);
// A ServerException 500 without a message.
[[noreturn]] void failShape();

// Absent or JSON null.
bool isAbsent(const QJsonValue& value);

// The first of `keys` that is present and not null, else the body itself; read as a JSON
// object. A value of another type is a decoding error, never an empty result.
QJsonObject firstPresentObject(const QJsonObject& body, std::initializer_list<const char*> keys,
                               const char* what);

// An object body, or the ServerException "Invalid response format".
QJsonObject requireObjectBody(const ApiResponse& response);

// Media links from the server are followed only over http or https.
bool isWebUrl(const QString& url);

// Builds the models of an answer: on a worker thread when the answer is large, so that the UI
// thread never stalls over thousands of rows; at once for a small one. `build` must be pure.
template <typename F> auto buildModels(bool large, F build) -> QCoro::Task<std::invoke_result_t<F&>> {
    if (!large)
        co_return build();
    auto built = co_await onWorkerThread(std::move(build));
    co_return built;
}
template <typename F>
auto buildModels(const ApiResponse& response, F build) -> QCoro::Task<std::invoke_result_t<F&>> {
    return buildModels(response.isLarge(), std::move(build));
}

} // namespace korva::business
