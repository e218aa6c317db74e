#pragma once

// Translation of the composer text while typing (the preview bar), and the target language
// of each conversation. It reads the composer's text and the open conversation through its
// port and announces its changes with its signals.

#include "controllers/chat_ports.h"
#include "utils/generation.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korva {

class ChatComposerTranslation : public QObject {
    Q_OBJECT
public:
    struct Port {
        const ChatConversation& conversation;
        std::shared_ptr<ChatApi> api;
        std::chrono::milliseconds debounce;
        std::function<bool()> closed;
        // The composer's text now.
        std::function<QString()> inputText;
        // Holds while the owner is open and its conversation the same.
        std::function<WaitGuard()> guard;
        // Keeps the owner alive across a wait.
        std::function<std::shared_ptr<const void>()> keepAlive;
    };

    explicit ChatComposerTranslation(Port port)
        : _port(std::move(port)) {}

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

Q_SIGNALS:
    void modeChanged();
    // The preview, its source text, its state or its language changed.
    void translationChanged();
    void targetsChanged();

private:
    QString _conversationKey() const;
    void _startDebounce();
    QCoro::Task<void> _translateNow();

    Port _port;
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
