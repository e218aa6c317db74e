/*
 * Each REST override flattens its arguments into strings and hands them to a per-call endpoint,
 * whose task it returns, so a test can match a call by its arguments and settle it later. The
 * broker answers at once instead: it logs each request in public containers and reports publish
 * results from within the call. The request feed keeps its hooks and counters in a state object
 * shared with the test, which fires events by calling the stored hooks. Start must run before
 * those hooks are set, and stop clears them.
 */
#pragma once

// Test doubles of the chat engine's interfaces: REST calls the test answers (in any order),
// a broker that records what the controller asks and delivers injected events, and a request
// feed the test drives.

#include "controllers/chat_ports.h"
#include "workspace_fakes.h"

#include <QPointer>

#include <map>

namespace korva::test {

// Argument lists are positional, so their order is part of what tests rely on. An absent optional
// is recorded as an empty string and can't be told apart from one passed as empty.
class FakeChatApi : public ChatApi {
public:
    Endpoint<QList<MessageModelPtr>> pages;      // args: conversation, time, user
    Endpoint<MessageModelPtr> mediaSends;        // args: project, request, type, metadata, context
    Endpoint<UploadImageModel> uploads;          // args: file name, user, size
    Endpoint<TranslateModel> translations;       // args: conversation, target, text, source
    Endpoint<TranslateModel> inputTranslations;  // args: conversation, target, text
    Endpoint<AiHostToggleResult> aiHostSwitches; // args: enabled, lead, project, request

    // Ends every unanswered call, so no waiting work outlives a test.
    void failPending() {
        failAll(pages);
        failAll(mediaSends);
        failAll(uploads);
        failAll(translations);
        failAll(inputTranslations);
        failAll(aiHostSwitches);
    }

    QCoro::Task<QList<MessageModelPtr>> getMessages(QString conversationId, std::optional<qint64> timestamp,
                                                    QString userId) override {
        // A timestamp of 1500 is recorded as "1500" and a missing one as an empty string, so zero
        // ("0") stays distinct from no timestamp.
        return pages.handle({conversationId, timestamp ? QString::number(*timestamp) : QString(), userId});
    }
    QCoro::Task<MessageModelPtr> sendMediaMessage(QString projectId, QString requestId, QString type,
                                                  OrderedJson metadata,
                                                  std::optional<OrderedJson> context) override {
        return mediaSends.handle({projectId, requestId, type, QString::fromUtf8(metadata.toJsonText()),
                                  context ? QString::fromUtf8(context->toJsonText()) : QString()});
    }
    QCoro::Task<UploadImageModel> uploadImage(QByteArray bytes, QString fileName, QString userId) override {
        // Only the byte count is kept, not the content: a three-byte image is recorded as "3".
        return uploads.handle({fileName, userId, QString::number(bytes.size())});
    }
    QCoro::Task<TranslateModel> translate(QString conversationId, QString target, QString text,
                                          std::optional<QString> source) override {
        return translations.handle({conversationId, target, text, source.value_or(QString())});
    }
    QCoro::Task<TranslateModel> translateWithAutoDetect(QString conversationId, QString target,
                                                        QString text) override {
        return inputTranslations.handle({conversationId, target, text});
    }
    QCoro::Task<AiHostToggleResult> setFullManaged(bool enabled, std::optional<QString> leadId,
                                                   QString projectId, QString requestId) override {
        // Enabling without a lead for project "p1" and request "r1" is recorded as "true", "",
        // "p1", "r1".
        return aiHostSwitches.handle({enabled ? QStringLiteral("true") : QStringLiteral("false"),
                                      leadId.value_or(QString()), projectId, requestId});
    }

private:
    template <typename T> static void failAll(Endpoint<T>& endpoint) {
        for (const auto& c : endpoint.pending())
            c->fail(std::runtime_error("test over"));
    }
};

class FakeChatBroker : public ChatBroker {
public:
    struct Publish {
        QString recipient;
        std::optional<QString> senderFullName;
        QString text;
        QString type;
        std::optional<QString> metadata; // JSON text
    };
    struct Handler {
        QString conversWith;
        MqttEventCallback callback;
        // Turns null by itself when the guarded object is destroyed, which is how deliver
        // recognises a dead handler without removeHandler having been called.
        QPointer<QObject> guard;
    };

    QStringList subscribed;
    QStringList unsubscribed;
    QList<FakeBroker::Ack> acks;
    QList<Publish> publishes;
    std::map<int, Handler> handlers;
    QList<int> removed;
    // What the next publishes report: none = handed over.
    std::optional<QString> publishError;

    int onMessageAddedInConversation(const QString& conversWith, MqttEventCallback callback,
                                     QObject* guard) override {
        // Ids start at 1 and are not reused, even after removal, so an old id can't remove a newer
        // handler.
        handlers.emplace(++_lastId, Handler{conversWith, std::move(callback), guard});
        return _lastId;
    }
    void removeHandler(int id) override {
        // The id is logged even if no such handler exists; the erase then does nothing.
        removed.append(id);
        handlers.erase(id);
    }
    void subscribe(const QString& topic) override { subscribed.append(topic); }
    void unsubscribe(const QString& topic) override { unsubscribed.append(topic); }
    void ackReceivedMessage(const QString& c, const QString& id,
                            const std::optional<QString>& sender) override {
        acks.append({c, id, sender});
    }
    void publishMessage(MqttPublishCallback callback, const QString& recipient,
                        const std::optional<QString>& senderFullName, const QString& text,
                        const QString& type, const std::optional<OrderedJson>& metadata) override {
        // Metadata is stored as JSON text, and absent metadata stays nullopt rather than becoming
        // an empty string.
        publishes.append(
            {recipient, senderFullName, text, type,
             metadata ? std::optional<QString>(QString::fromUtf8(metadata->toJsonText())) : std::nullopt});
        // Runs before publishMessage returns, so the caller must cope with a result arriving in
        // the middle of its own call. The publish is already logged by then, including when an
        // error is reported.
        callback(publishError);
    }

    // Calls every live handler, as the broker service does for each new-message event.
    void deliver(const QJsonValue& payload, const QString& conversWith) {
        // Callbacks are copied out first because one of them may add or remove handlers, which
        // could invalidate the iteration over the map. As a result, a handler added during
        // delivery misses this event, and one removed during it is still called. Handlers run in
        // registration order, since the map is sorted by rising id.
        std::vector<MqttEventCallback> targets;
        for (const auto& [id, h] : handlers)
            if (h.guard)
                targets.push_back(h.callback);
        for (const auto& cb : targets)
            cb(payload, MqttTopicInfo{conversWith});
    }

private:
    int _lastId = 0;
};

class FakeChatRequestFeed : public ChatRequestFeed {
public:
    // Held through a shared pointer so the test can still read the counters after the feed itself
    // is destroyed.
    struct State {
        int starts = 0;
        int stops = 0;
        QStringList lastArgs;
        Hook onFail;
        Hook onWaiting;
        SnapshotHook onSnapshot;
    };
    explicit FakeChatRequestFeed(std::shared_ptr<State> state)
        : _state(std::move(state)) {}
    QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, QString projectId,
                            QString requestId, QString token) override {
        // Nothing here suspends, so the hooks are in place and onWaiting has run by the time the
        // body finishes. A second start replaces the hooks and lastArgs, while starts goes on
        // counting.
        ++_state->starts;
        _state->lastArgs = {projectId, requestId, token};
        _state->onFail = std::move(onFail);
        _state->onWaiting = std::move(onWaiting);
        _state->onSnapshot = std::move(onSnapshot);
        if (_state->onWaiting)
            _state->onWaiting();
        co_return;
    }
    void stop() override {
        ++_state->stops;
        // Dropping the hooks also releases whatever they captured. The counters and lastArgs
        // survive for the test to check.
        _state->onFail = {};
        _state->onWaiting = {};
        _state->onSnapshot = {};
    }

private:
    std::shared_ptr<State> _state;
};

} // namespace korva::test
