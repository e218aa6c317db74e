#pragma once

#include "models/translate_model.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class ApiProvider;

// Text translation by the server.
class TranslateService {
public:
    // Guesses the language code of a text ("en" when undecided); the application passes the
    // language detector of the translation-language table.
    using LanguageGuess = std::function<QString(const QString&)>;

    TranslateService(std::shared_ptr<ApiProvider> api, LanguageGuess guessLanguage);

    // `source` is sent only when given and not empty.
    QCoro::Task<TranslateModel> translate(QString id, QString target, QString text,
                                          std::optional<QString> source = std::nullopt);
    // translate() with the guessed language of `text` as the source.
    QCoro::Task<TranslateModel> translateWithAutoDetect(QString id, QString target, QString text);

private:
    std::shared_ptr<ApiProvider> _api;
    LanguageGuess _guessLanguage;
};

} // namespace korva
