#pragma once

// Translation of the chat controller's composer text while typing (the preview bar), and
// the target language of each conversation. A part of ChatController, which shows it
// through its properties and signals and owns the composer text it reads.

#include "utils/generation.h"
#include "utils/timer_source.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korva {

class ChatController;

class ChatComposerTranslation {
public:
    explicit ChatComposerTranslation(ChatController& chat)
        : _chat(chat) {}
    ChatComposerTranslation(const ChatComposerTranslation&) = delete;
    ChatComposerTranslation& operator=(const ChatComposerTranslation&) = delete;

    bool mode() const { return _mode; }
    const QString& sourceText() const { return _sourceText; }
    const QString& translatedText() const { return _translatedText; }
    bool isTranslating() const { return _isTranslating; }
    const std::optional<QString>& detectedSourceLanguage() const { return _detectedSourceLanguage; }
    // The preview is the finished translation of the composer's text.
    bool canUse() const;
    const QHash<QString, QString>& targets() const { return _targets; }
    QVariantMap targetMap() const;
    // The open conversation's target, else the stored default, else "zh".
    QString effectiveTarget() const;

    // Takes the stored targets of the conversations.
    void loadTargets();
    QCoro::Task<void> setTarget(QString target);
    // The composer's text became text.
    void inputChanged(const QString& text);
    void toggleMode();
    // Drops the preview; a running request's answer no longer applies.
    void clear();
    // No translation starts any more from the typing pause that is pending.
    void stopDebounce() { _debounce.stop(); }

private:
    QString _conversationKey() const;
    void _startDebounce();
    QCoro::Task<void> _translateNow();

    ChatController& _chat;
    OneShotTimer _debounce;
    Generation _sequence;

    bool _mode = false;
    QString _sourceText;
    QString _translatedText;
    bool _isTranslating = false;
    std::optional<QString> _detectedSourceLanguage;
    QHash<QString, QString> _targets;
};

} // namespace korva
