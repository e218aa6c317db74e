// Translation of shown messages and of the composer text while typing.

#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "core/exception_handler_mixin.h"
#include "l10n/app_translations.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextCursor>

namespace korva {

namespace {

QString baseCode(const QString& code) {
    if (code.contains(QLatin1Char('-')))
        return code.section(QLatin1Char('-'), 0, 0);
    if (code.contains(QLatin1Char('_')))
        return code.section(QLatin1Char('_'), 0, 0);
    return code;
}

bool isTraditionalChinese(const QString& code) {
    return code.contains(QLatin1String("TW")) || code.contains(QLatin1String("Hant"));
}

bool hasContent(const QString& text) {
    return !text.trimmed().isEmpty();
}
} // namespace

bool ChatController::isSameLanguage(const QString& a, const QString& b) {
    const QString baseA = baseCode(a);
    const QString baseB = baseCode(b);
    if (baseA == QLatin1String("zh") && baseB == QLatin1String("zh"))
        return isTraditionalChinese(a) == isTraditionalChinese(b);
    return baseA == baseB;
}

QString ChatController::_conversationKey() const {
    if (_recipient && !_recipient->isEmpty())
        return *_recipient;
    if (_requestId && !_requestId->isEmpty())
        return *_requestId;
    return {};
}

QVariantMap ChatController::conversationTranslateTargetMap() const {
    QVariantMap map;
    for (auto it = _conversationTranslateTargets.cbegin(); it != _conversationTranslateTargets.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QString ChatController::effectiveTranslateTarget() const {
    const QString own = _conversationTranslateTargets.value(_conversationKey());
    if (!own.isEmpty())
        return own;
    std::optional<QString> stored;
    try {
        stored = StorageService::readString(QLatin1String(StorageService::kTranslateTarget));
    } catch (...) {
    }
    if (stored && !stored->isEmpty())
        return *stored;
    return QStringLiteral("zh");
}

bool ChatController::shouldShowTranslateMenu(const MessageModel& message) const {
    if (message.type != QStringLiteral("text") || !message.text || message.text->isEmpty())
        return false;
    const QString target = effectiveTranslateTarget();
    if (target.isEmpty())
        return false;
    QString locale = AppTranslations::currentTag();
    if (locale.isEmpty())
        locale = QStringLiteral("zh_CN");
    return !isSameLanguage(locale, target);
}

QCoro::Task<void> ChatController::translateMessage(MessageModelPtr message) {
    const QString target = effectiveTranslateTarget();
    if (target.isEmpty())
        co_return;
    auto translating = translateMessageTo(std::move(message), target);
    co_await translating;
}

QCoro::Task<void> ChatController::translateMessageTo(MessageModelPtr message, QString target) {
    if (!message || isControllerClosed() || message->type != QStringLiteral("text") || !message->text ||
        message->text->isEmpty() || !_context.api)
        co_return;
    const MessageModelPtr shown = _messages.find(message->messageId.value_or(QString()));
    if (!shown)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    shown->isTranslating = true;
    _messages.messageChanged(shown.get());
    try {
        const auto api = _context.api;
        const QString request = _requestId.value_or(QString());
        const QString text = *message->text;
        auto action = [api, request, target, text] {
            return api->translate(request, target, text, std::nullopt);
        };
        auto calling = runSafeCall(action, std::nullopt, false);
        const std::optional<TranslateModel> result = co_await calling;
        if (result) {
            shown->translatedText = result->translatedText;
            shown->translatedFrom = result->detectedSourceLanguage;
            shown->translatedTo = target;
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("翻译消息失败"), error);
    }
    shown->isTranslating = false;
    if (!alive)
        co_return;
    // The list may have been replaced meanwhile: the result goes to the row that shows the
    // message now, too.
    _messages.messageChanged(shown.get());
    const MessageModelPtr now = _messages.find(message->messageId.value_or(QString()));
    if (now && now != shown) {
        if (shown->translatedText && !now->translatedText) {
            now->translatedText = shown->translatedText;
            now->translatedFrom = shown->translatedFrom;
            now->translatedTo = shown->translatedTo;
        }
        now->isTranslating = false;
        _messages.messageChanged(now.get());
    }
}

void ChatController::tryAutoTranslate(const MessageModelPtr& message) {
    if (!message)
        return;
    bool on = false;
    try {
        on = StorageService::autoTranslate();
    } catch (...) {
    }
    if (!on)
        return;
    const auto im = _imUserId();
    if (im && message->sender == im)
        return;
    if (!shouldShowTranslateMenu(*message))
        return;
    spawn(translateMessage(message));
}

void ChatController::requestTranslate(const MessageModelPtr& message) {
    spawn(translateMessage(message));
}

void ChatController::requestTranslateTo(const MessageModelPtr& message, const QString& target) {
    spawn(translateMessageTo(message, target));
}

void ChatController::_loadConversationTranslateTarget() {
    std::optional<QJsonObject> stored;
    try {
        stored = StorageService::readJsonObject(QLatin1String(StorageService::kConvTranslateTargets));
    } catch (...) {
    }
    if (!stored)
        return;
    bool changed = false;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        const QJsonValue v = it.value();
        const QString text = v.isString() ? v.toString() : v.toVariant().toString();
        if (_conversationTranslateTargets.value(it.key()) != text) {
            _conversationTranslateTargets.insert(it.key(), text);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT conversationTranslateTargetsChanged();
}

QCoro::Task<void> ChatController::setConversationTranslateTarget(QString target) {
    const QString key = _conversationKey();
    if (key.isEmpty() || isControllerClosed())
        co_return;
    auto self = selfAs<ChatController>();
    _conversationTranslateTargets.insert(key, target);
    Q_EMIT conversationTranslateTargetsChanged();
    std::optional<QJsonObject> stored;
    try {
        stored = StorageService::readJsonObject(QLatin1String(StorageService::kConvTranslateTargets));
    } catch (...) {
    }
    QJsonObject object = stored.value_or(QJsonObject());
    object.insert(key, target);
    try {
        StorageService::writeJsonText(QLatin1String(StorageService::kConvTranslateTargets),
                                      QJsonDocument(object));
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("保存翻译语言失败"), error);
    }
    if (hasContent(_inputText) && _translateMode) {
        auto translating = _performRealTimeTranslate();
        co_await translating;
    }
}

void ChatController::requestConversationTranslateTarget(const QString& target) {
    spawn(setConversationTranslateTarget(target));
}

void ChatController::changeInputText(const QString& text) {
    if (isControllerClosed())
        return;
    _set(_inputText, text, &ChatController::inputTextChanged);
    _setComposerText(text);
    if (_translateMode && hasContent(text)) {
        _startTranslateDebounce();
    } else if (!hasContent(text)) {
        clearTranslation();
    } else {
        // The preview no longer belongs to the text.
        Q_EMIT inputTranslationChanged();
    }
}

void ChatController::_startTranslateDebounce() {
    _translateDebounce.start(_context.timing.translateDebounce);
    // "Use" must not take a preview of older text.
    Q_EMIT inputTranslationChanged();
}

bool ChatController::canUseTranslation() const {
    return !_isTranslatingInput && !_translatedInputText.isEmpty() && _translateSourceText == _inputText;
}

QCoro::Task<void> ChatController::_performRealTimeTranslate() {
    if (!hasContent(_inputText) || !_requestId || isControllerClosed() || !_context.api)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    // An answer counts only for the newest request, the same conversation and the text it
    // was made of.
    const quint64 sequence = ++_inputTranslateSeq;
    const qint64 generation = _generation;
    const QString request = *_requestId;
    const QString source = _inputText;
    const QString target = effectiveTranslateTarget();
    auto current = [this, alive, sequence, generation, request] {
        return alive && !isControllerClosed() && sequence == _inputTranslateSeq &&
               generation == _generation && _requestId == request;
    };
    _isTranslatingInput = true;
    _translateSourceText = source;
    Q_EMIT inputTranslationChanged();
    std::optional<TranslateModel> result;
    std::optional<QString> failure;
    try {
        auto calling = _context.api->translateWithAutoDetect(request, target, source);
        result = co_await calling;
    } catch (const std::exception& error) {
        failure = Logger::describe(std::current_exception());
        Logger::e(kChat, QStringLiteral("边写边译失败"), error);
    } catch (...) {
        failure = QStringLiteral("unknown");
        Logger::e(kChat, QStringLiteral("边写边译失败"));
    }
    if (!current())
        co_return;
    if (_inputText != source) {
        // Typed on meanwhile: the newer text gets its own request.
        _isTranslatingInput = false;
        _translatedInputText.clear();
        Q_EMIT inputTranslationChanged();
        if (_translateMode && hasContent(_inputText) && !_translateDebounce.isActive())
            _startTranslateDebounce();
        co_return;
    }
    if (result) {
        _translatedInputText = result->translatedText.value_or(QString());
        if (result->detectedSourceLanguage && !result->detectedSourceLanguage->isEmpty())
            _detectedSourceLanguage = result->detectedSourceLanguage;
    } else {
        _translatedInputText.clear();
        _detectedSourceLanguage.reset();
    }
    _isTranslatingInput = false;
    Q_EMIT inputTranslationChanged();
}

void ChatController::toggleTranslateMode() {
    if (isControllerClosed())
        return;
    _translateMode = !_translateMode;
    Q_EMIT translateModeChanged();
    if (!_translateMode)
        clearTranslation();
    else if (hasContent(_inputText))
        spawn(_performRealTimeTranslate());
}

void ChatController::useTranslation() {
    if (_translatedInputText.isEmpty() || !canUseTranslation())
        return;
    const QString text = _translatedInputText;
    _set(_inputText, text, &ChatController::inputTextChanged);
    _setComposerText(text);
    clearTranslation();
    Q_EMIT composerCursorToEndRequested();
}

void ChatController::clearTranslation() {
    _translateDebounce.stop();
    // A running request's answer no longer applies.
    ++_inputTranslateSeq;
    const bool changed = !_translateSourceText.isEmpty() || !_translatedInputText.isEmpty() ||
                         _detectedSourceLanguage || _isTranslatingInput;
    _translateSourceText.clear();
    _translatedInputText.clear();
    _detectedSourceLanguage.reset();
    _isTranslatingInput = false;
    if (changed)
        Q_EMIT inputTranslationChanged();
}

} // namespace korva
