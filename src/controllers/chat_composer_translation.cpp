/*
 * Translates the composer's text as it is typed and keeps a target language for each conversation.
 * Typing reaches inputChanged(), which starts a pause; when that runs out, _translateNow() sends
 * the text and stores the preview. Switching the mode on or choosing a target translates at once.
 * _sequence is shared by _translateNow() and clear(): both advance it, which makes the answers of
 * earlier requests void.
 */
#include "controllers/chat_composer_translation.h"
#include "controllers/chat_log_tag.h"

#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace korva {

namespace {

bool hasComposerText(const QString& text) {
    return !text.trimmed().isEmpty();
}
} // namespace

// The recipient takes precedence over the request id. With neither the key is empty, and
// setTarget() then stores nothing.
QString ChatComposerTranslation::_conversationKey() const {
    if (_port.conversation.recipient && !_port.conversation.recipient->isEmpty())
        return *_port.conversation.recipient;
    if (_port.conversation.requestId && !_port.conversation.requestId->isEmpty())
        return *_port.conversation.requestId;
    return {};
}

QVariantMap ChatComposerTranslation::targetMap() const {
    QVariantMap map;
    for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QString ChatComposerTranslation::effectiveTarget() const {
    const QString own = _targets.value(_conversationKey());
    if (!own.isEmpty())
        return own;
    const std::optional<QString> stored = StorageService::translateTargetOrNone();
    if (stored && !stored->isEmpty())
        return *stored;
    return QStringLiteral("zh");
}

// Merges the stored targets over those in memory; entries missing from the store stay. However
// many differ, one signal goes out, after the last of them.
void ChatComposerTranslation::loadTargets() {
    const std::optional<QJsonObject> stored =
        StorageService::jsonObjectOrNone(QString::fromLatin1(StorageService::kConvTranslateTargets));
    if (!stored)
        return;
    bool changed = false;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        const QJsonValue v = it.value();
        // Values that aren't strings are turned into text through QVariant, so a stored number 5
        // becomes "5".
        const QString text = v.isString() ? v.toString() : v.toVariant().toString();
        if (_targets.value(it.key()) != text) {
            _targets.insert(it.key(), text);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT targetsChanged();
}

// The choice takes effect in memory before it is written, so a failed write is logged and the
// target still holds for this object. The task ends only after the new translation, if one is due.
QCoro::Task<void> ChatComposerTranslation::setTarget(QString target) {
    const QString key = _conversationKey();
    if (key.isEmpty() || _port.closed())
        co_return;
    const auto self = _port.keepAlive();
    _targets.insert(key, target);
    Q_EMIT targetsChanged();
    // The stored object is read again and extended, so the entries of other conversations survive
    // the write.
    QJsonObject object =
        StorageService::jsonObjectOrNone(QString::fromLatin1(StorageService::kConvTranslateTargets))
            .value_or(QJsonObject());
    object.insert(key, target);
    try {
        StorageService::writeJsonText(QLatin1String(StorageService::kConvTranslateTargets),
                                      QJsonDocument(object));
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("保存翻译语言失败"), error);
    }
    if (hasComposerText(_port.inputText()) && _mode) {
        auto translating = _translateNow();
        co_await translating;
    }
}

void ChatComposerTranslation::inputChanged(const QString& text) {
    if (_mode && hasComposerText(text)) {
        _startDebounce();
    } else if (!hasComposerText(text)) {
        clear();
    } else {
        // The preview no longer belongs to the text.
        Q_EMIT translationChanged();
    }
}

void ChatComposerTranslation::_startDebounce() {
    _debounce.start(_port.debounce, this, [this] { spawn(_translateNow()); });
    // "Use" must not take a preview of older text.
    Q_EMIT translationChanged();
}

// Comparing the source ties the preview to the exact text: after "hi" is translated, typing "hi!"
// disables it, and going back to "hi" allows it again if no other request has begun.
bool ChatComposerTranslation::canUse() const {
    return !_isTranslating && !_translatedText.isEmpty() && _sourceText == _port.inputText();
}

QCoro::Task<void> ChatComposerTranslation::_translateNow() {
    if (!hasComposerText(_port.inputText()) || !_port.conversation.requestId || _port.closed() || !_port.api)
        co_return;
    const auto self = _port.keepAlive();
    // An answer counts only for the newest request, the same conversation and the text it
    // was made of.
    const Generation::Ticket sequence = _sequence.advance();
    const WaitGuard current = _port.guard().round(_sequence, sequence);
    // Copied before the wait, since the conversation, the text and the target may all change while
    // the request runs.
    const QString request = *_port.conversation.requestId;
    const QString source = _port.inputText();
    const QString target = effectiveTarget();
    _isTranslating = true;
    _sourceText = source;
    Q_EMIT translationChanged();
    std::optional<TranslateModel> result;
    std::optional<QString> failure;
    try {
        auto calling = _port.api->translateWithAutoDetect(request, target, source);
        result = co_await calling;
    } catch (const std::exception& error) {
        failure = Logger::describe(std::current_exception());
        Logger::e(kChat, QStringLiteral("边写边译失败"), error);
    } catch (...) {
        failure = QStringLiteral("unknown");
        Logger::e(kChat, QStringLiteral("边写边译失败"));
    }
    // Leaves _isTranslating alone: a newer request has set it for itself, or clear() has already
    // reset it.
    if (!current)
        co_return;
    if (_port.inputText() != source) {
        // Typed on meanwhile: the newer text gets its own request.
        _isTranslating = false;
        _translatedText.clear();
        Q_EMIT translationChanged();
        // A pause already pending will send the newer text by itself, so another is started only
        // when none is active.
        if (_mode && hasComposerText(_port.inputText()) && !_debounce.isActive())
            _startDebounce();
        co_return;
    }
    // An answer without a detected language keeps the one found earlier. A failure drops both, and
    // the empty translation makes canUse() false.
    if (result) {
        _translatedText = result->translatedText.value_or(QString());
        if (result->detectedSourceLanguage && !result->detectedSourceLanguage->isEmpty())
            _detectedSourceLanguage = result->detectedSourceLanguage;
    } else {
        _translatedText.clear();
        _detectedSourceLanguage.reset();
    }
    _isTranslating = false;
    Q_EMIT translationChanged();
}

void ChatComposerTranslation::toggleMode() {
    if (_port.closed())
        return;
    _mode = !_mode;
    Q_EMIT modeChanged();
    // Switching on translates text already present without the typing pause; switching off also
    // voids a running request.
    if (!_mode)
        clear();
    else if (hasComposerText(_port.inputText()))
        spawn(_translateNow());
}

void ChatComposerTranslation::clear() {
    _debounce.stop();
    // A running request's answer no longer applies.
    _sequence.advance();
    // Worked out before the fields are emptied, so clearing an already empty preview sends no
    // signal. The timer and the running request are stopped either way.
    const bool changed =
        !_sourceText.isEmpty() || !_translatedText.isEmpty() || _detectedSourceLanguage || _isTranslating;
    _sourceText.clear();
    _translatedText.clear();
    _detectedSourceLanguage.reset();
    _isTranslating = false;
    if (changed)
        Q_EMIT translationChanged();
}

} // namespace korva
