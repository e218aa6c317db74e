/*
 * Sends a text to the server for translation and turns the answer's "data" object into a
 * TranslateModel. Both public methods end in translateWith and differ only in where the source
 * language comes from. The business code is checked before the shape, so a refusal by the server
 * is reported as such and not as a malformed answer.
 */
#include "business/translate_service.h"

#include "business/response_shapes.h"
#include "network/api_provider.h"
#include "network/targets.h"
#include "utils/json_decode_error.h"

namespace korva {

namespace {

QCoro::Task<TranslateModel> translateWith(std::shared_ptr<ApiProvider> api, QString id, QString target,
                                          QString text, std::optional<QString> source) {
    // The target takes the text before the language, the reverse of this function's own
    // parameters; both are QString, so a swap would still compile.
    const ApiResponse response = co_await api->request(TranslateTarget(id, text, target, source));
    response.checkBusinessCode();
    const QJsonObject body = business::requireObjectBody(response);
    const QJsonValue data = body.value(QLatin1String("data"));
    // A missing or null "data" is a server failure with a fixed text, while a value of another
    // type is a decoding error; isObject() alone would merge the two.
    if (business::isAbsent(data))
        business::failShape(QStringLiteral("Response data is null"));
    if (!data.isObject())
        throw JsonDecodeError(QStringLiteral("translate.data"), QStringLiteral("an object"));
    co_return TranslateModel::fromJson(data.toObject());
}

} // namespace

TranslateService::TranslateService(std::shared_ptr<ApiProvider> api, LanguageGuess guessLanguage)
    : _api(std::move(api))
    , _guessLanguage(std::move(guessLanguage)) {}

QCoro::Task<TranslateModel> TranslateService::translate(QString id, QString target, QString text,
                                                        std::optional<QString> source) {
    // The coroutine gets its own share of _api and never touches this service, so the returned
    // task doesn't depend on the service's lifetime.
    return translateWith(_api, std::move(id), std::move(target), std::move(text), std::move(source));
}

QCoro::Task<TranslateModel> TranslateService::translateWithAutoDetect(QString id, QString target,
                                                                      QString text) {
    // Stays empty without a guesser, and the request then goes out with no source language.
    std::optional<QString> source;
    if (_guessLanguage)
        source = _guessLanguage(text);
    return translateWith(_api, std::move(id), std::move(target), std::move(text), std::move(source));
}

} // namespace korva
