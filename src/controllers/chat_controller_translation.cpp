// Translation of shown messages; the composer's text while typing is ChatComposerTranslation's.

#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "core/exception_handler_mixin.h"
#include "l10n/app_translations.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QTextCursor>

namespace korva {

namespace {

// Cuts a language tag at its first separator: "en-US" and "en_US" both give "en", and a code
// without one comes back whole.
QString baseCode(const QString& code) {
    if (code.contains(QLatin1Char('-')))
        return code.section(QLatin1Char('-'), 0, 0);
    if (code.contains(QLatin1Char('_')))
        return code.section(QLatin1Char('_'), 0, 0);
    return code;
}

// The script is read from the full tag, because baseCode() would cut it off. The search is
// case-sensitive.
bool isTraditionalChinese(const QString& code) {
    return code.contains(QLatin1String("TW")) || code.contains(QLatin1String("Hant"));
}
} // namespace

// Region is ignored except for Chinese: "en-US" and "en_GB" are the same, while "zh_CN" and
// "zh_TW" share "zh" but differ in script and so count as different.
bool ChatController::isSameLanguage(const QString& a, const QString& b) {
    const QString baseA = baseCode(a);
    const QString baseB = baseCode(b);
    if (baseA == QLatin1String("zh") && baseB == QLatin1String("zh"))
        return isTraditionalChinese(a) == isTraditionalChinese(b);
    return baseA == baseB;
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
    // Offered only when the target differs from the app's own language.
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
    // The work is done on the row in the list, not on the object passed in, which may be another
    // copy. A message without a row is not translated.
    const MessageModelPtr shown = _messages.find(message->messageId.value_or(QString()));
    if (!shown)
        co_return;
    auto self = selfAs<ChatController>();
    const WaitGuard alive = WaitGuard::of(this);
    shown->isTranslating = true;
    _messages.messageChanged(shown.get());
    try {
        const auto api = _context.api;
        // Request id and text are copied, so the action does not read the message or the
        // controller while the call runs.
        const QString request = _conversation.requestId.value_or(QString());
        const QString text = *message->text;
        auto action = [api, request, target, text] {
            return api->translate(request, target, text, std::nullopt);
        };
        auto calling = runSafeCall(action, std::nullopt, false);
        const std::optional<TranslateModel> result = co_await calling;
        // An empty result leaves an earlier translation of the row in place.
        if (result) {
            shown->translatedText = result->translatedText;
            shown->translatedFrom = result->detectedSourceLanguage;
            shown->translatedTo = target;
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("翻译消息失败"), error);
    }
    // Safe before the alive test, since the coroutine shares ownership of the row; _messages
    // belongs to the controller and must wait for that test.
    shown->isTranslating = false;
    if (!alive)
        co_return;
    // The list may have been replaced meanwhile: the result goes to the row that shows the
    // message now, too.
    _messages.messageChanged(shown.get());
    const MessageModelPtr now = _messages.find(message->messageId.value_or(QString()));
    if (now && now != shown) {
        // A translation the new row already has is kept. The translating mark is cleared either
        // way, or the row could go on showing work that has ended.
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
    if (!StorageService::autoTranslateOrOff())
        return;
    const auto im = _imUserId();
    // The agent's own messages are not translated automatically. Without a known sender id this
    // test is skipped.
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

void ChatController::requestConversationTranslateTarget(const QString& target) {
    spawn(setConversationTranslateTarget(target));
}

// Typed text goes to the property, the composer and the composer's translation. useTranslation()
// leaves out the last step, so an adopted translation is not handed back as new input to
// translate.
void ChatController::changeInputText(const QString& text) {
    if (isControllerClosed())
        return;
    _set(_inputText, text, &ChatController::inputTextChanged);
    _setComposerText(text);
    _composerTranslation.inputChanged(text);
}

void ChatController::useTranslation() {
    // Copied first, because clearTranslation() below discards the translation this text comes
    // from.
    const QString text = _composerTranslation.translatedText();
    if (text.isEmpty() || !canUseTranslation())
        return;
    _set(_inputText, text, &ChatController::inputTextChanged);
    _setComposerText(text);
    clearTranslation();
    Q_EMIT composerCursorToEndRequested();
}

} // namespace korva
