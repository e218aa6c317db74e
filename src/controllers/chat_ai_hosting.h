#pragma once

// AI hosting of the open conversation (the banner): its state mirrored from the hub's
// confirmed one, its load and its switch. It reads the conversation and the hub through its
// port and announces every change of its state with changed().

#include "controllers/chat_ports.h"
#include "utils/generation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

// What AI hosting needs of the hub: its confirmed states, their loads and its session.
class ChatAiHostHub {
public:
    virtual ~ChatAiHostHub() = default;

    virtual qint64 sessionVersion() const = 0;
    virtual bool isSessionCurrent(qint64 version) = 0;
    virtual std::optional<bool> confirmedStatus(const std::optional<QString>& leadId,
                                                const QString& projectId) = 0;
    virtual bool isStatusLoading(const QString& projectId) const = 0;
    virtual bool hasStatusLoadFailed(const QString& projectId) const = 0;
    virtual std::optional<QString> statusError(const QString& projectId) const = 0;
    // Asks the server again (not sharing a request already running).
    virtual QCoro::Task<void> refreshStatus(std::optional<QString> projectId) = 0;
    // A switch the server confirmed: the hub's state and the conversation's list row take it.
    virtual void syncFlag(const std::optional<QString>& conversationKey, bool enabled, const QString& leadId,
                          const QString& projectId, qint64 version) = 0;
};

class ChatAiHosting : public QObject {
    Q_OBJECT
public:
    struct Port {
        const ChatConversation& conversation;
        std::shared_ptr<ChatApi> api;
        std::function<bool()> closed;
        // None without a hub: AI hosting is then unavailable.
        std::function<std::shared_ptr<ChatAiHostHub>()> hub;
        std::function<std::optional<QString>()> selectedProjectId;
        // Keeps the owner alive across a wait.
        std::function<std::shared_ptr<const void>()> keepAlive;
        // The conversation's entry takes the confirmed or switched state.
        std::function<void(bool enabled)> setContactFlag;
    };

    explicit ChatAiHosting(Port port)
        : _port(std::move(port)) {}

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

Q_SIGNALS:
    void changed();

private:
    struct Key {
        std::optional<QString> leadId;
        std::optional<QString> projectId;
        std::optional<QString> requestId;
        bool operator==(const Key&) const = default;
    };

    const ChatConversation& _conv() const { return _port.conversation; }
    std::optional<QString> _leadId() const;
    std::optional<QString> _currentProjectId() const;
    bool _isCurrentConversation(const Key& key) const;
    void _syncConfirmedStatus();
    void _set(bool enabled, bool known, bool loading, bool failed, std::optional<QString> error,
              bool toggling);

    Port _port;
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
