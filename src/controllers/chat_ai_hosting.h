#pragma once

// AI hosting of the chat controller's open conversation (the banner): its state mirrored
// from the hub's confirmed one, its load and its switch. A part of ChatController, which
// shows it through its properties and signals.

#include "utils/generation.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korva {

class ChatController;

class ChatAiHosting {
public:
    explicit ChatAiHosting(ChatController& chat)
        : _chat(chat) {}
    ChatAiHosting(const ChatAiHosting&) = delete;
    ChatAiHosting& operator=(const ChatAiHosting&) = delete;

    bool enabled() const { return _enabled; }
    bool statusKnown() const { return _statusKnown; }
    bool loading() const { return _loading; }
    bool loadFailed() const { return _loadFailed; }
    const std::optional<QString>& error() const { return _error; }
    bool toggling() const { return _toggling; }
    bool available() const;
    bool canToggle() const;

    QCoro::Task<void> load();
    QCoro::Task<void> toggle();
    // The hub's confirmed states moved on.
    void onRevision();
    // The running load and switch no longer apply; the state is kept, "known" only when
    // keepKnown (the controller closes, rather than the conversation going).
    void drop(bool keepKnown);

private:
    struct Key {
        std::optional<QString> leadId;
        std::optional<QString> projectId;
        std::optional<QString> requestId;
        bool operator==(const Key&) const = default;
    };

    std::optional<QString> _leadId() const;
    std::optional<QString> _currentProjectId() const;
    bool _isCurrentConversation(const Key& key) const;
    void _syncConfirmedStatus();
    void _set(bool enabled, bool known, bool loading, bool failed, std::optional<QString> error,
              bool toggling);

    ChatController& _chat;
    Generation _generation;
    std::optional<qint64> _session;
    std::optional<Key> _key;

    bool _enabled = false;
    bool _statusKnown = false;
    bool _loading = false;
    bool _loadFailed = false;
    std::optional<QString> _error;
    bool _toggling = false;
};

} // namespace korva
