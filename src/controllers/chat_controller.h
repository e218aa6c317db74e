#pragma once

// The one conversation open in a chat pane: its history (message cache first, then the
// server, or the request feed for a waiting support request), live messages and delivery
// status, sending and resending, translation and AI hosting.
//
// It owns no widget. The view shows messageModel() directly, attaches its input field to
// composerDocument(), reports the field's focus with composerFocusChanged(), and acts on the
// focus and scroll signals. Everything runs on the UI thread; asynchronous results are
// tested against a wait guard after every wait instead of being cancelled.

#include "controllers/chat_ai_hosting.h"
#include "controllers/chat_composer_translation.h"
#include "controllers/chat_history.h"
#include "controllers/chat_ports.h"
#include "controllers/chat_sending.h"
#include "controllers/lifecycle_aware_controller.h"
#include "controllers/message_list_model.h"
#include "controllers/message_status_cache.h"
#include "controllers/message_utils.h"
#include "models/contacts_model.h"
#include "models/message_model.h"
#include "utils/generation.h"
#include "utils/ordered_json.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace korva {

class MainController;
class MessageCacheService;

class ChatController : public LifecycleAwareController {
    Q_OBJECT
    // The messages, row 0 the newest.
    Q_PROPERTY(korva::MessageListModel* messageModel READ messageModel CONSTANT)
    // The composer's text; the view's QPlainTextEdit attaches it with setDocument() (it has
    // the plain-text layout that needs).
    Q_PROPERTY(QTextDocument* composerDocument READ composerDocument CONSTANT)

    // History.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool hasMoreHistory READ hasMoreHistory NOTIFY hasMoreHistoryChanged)
    Q_PROPERTY(bool isEmptyConversation READ isEmptyConversation NOTIFY isEmptyConversationChanged)
    // The translated error text of a failed load; "" when none (see hasLoadError).
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY loadErrorChanged)

    // Composer and sending.
    Q_PROPERTY(QString inputText READ inputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY quoteMessageChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    // Raised after each text handed to the broker: the send button animates on change.
    Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
    Q_PROPERTY(bool canSendMessages READ canSendMessages NOTIFY conversationChanged)

    // The open conversation.
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY conversationChanged)
    Q_PROPERTY(QString projectId READ projectIdText NOTIFY conversationChanged)
    Q_PROPERTY(QString requestId READ requestIdText NOTIFY conversationChanged)
    Q_PROPERTY(QString recipient READ recipientText NOTIFY conversationChanged)
    Q_PROPERTY(QString leadId READ leadIdText WRITE setLeadIdText NOTIFY conversationChanged)

    // Translation of the composer text while typing (the preview bar).
    Q_PROPERTY(bool translateMode READ translateMode NOTIFY translateModeChanged)
    Q_PROPERTY(QString translateSourceText READ translateSourceText NOTIFY inputTranslationChanged)
    Q_PROPERTY(QString translatedInputText READ translatedInputText NOTIFY inputTranslationChanged)
    Q_PROPERTY(bool isTranslatingInput READ isTranslatingInput NOTIFY inputTranslationChanged)
    // "" when none.
    Q_PROPERTY(QString detectedSourceLanguage READ detectedSourceLanguageText NOTIFY inputTranslationChanged)
    // True when "Use" may take the preview: it is the finished translation of the text now in
    // the composer.
    Q_PROPERTY(bool canUseTranslation READ canUseTranslation NOTIFY inputTranslationChanged)
    // Conversation key to target language code.
    Q_PROPERTY(QVariantMap conversationTranslateTargets READ conversationTranslateTargetMap NOTIFY
                   conversationTranslateTargetsChanged)
    Q_PROPERTY(QString effectiveTranslateTarget READ effectiveTranslateTarget NOTIFY
                   conversationTranslateTargetsChanged)

    // AI hosting of the open conversation (the banner).
    Q_PROPERTY(bool aiHostEnabled READ aiHostEnabled NOTIFY aiHostChanged)
    Q_PROPERTY(bool aiHostStatusKnown READ aiHostStatusKnown NOTIFY aiHostChanged)
    Q_PROPERTY(bool aiHostLoading READ aiHostLoading NOTIFY aiHostChanged)
    Q_PROPERTY(bool aiHostLoadFailed READ aiHostLoadFailed NOTIFY aiHostChanged)
    Q_PROPERTY(QString aiHostError READ aiHostErrorText NOTIFY aiHostChanged)
    Q_PROPERTY(bool aiHostToggling READ aiHostToggling NOTIFY aiHostChanged)
    Q_PROPERTY(bool aiHostAvailable READ aiHostAvailable NOTIFY aiHostChanged)
    Q_PROPERTY(bool canToggleAiHost READ canToggleAiHost NOTIFY aiHostChanged)

public:
    // Stored keys of the status cache, above which the older half is dropped.
    static constexpr int kStatusCacheLimit = 2000;
    // Messages read from the cache when a conversation opens.
    static constexpr int kCacheLoadLimit = ChatHistory::kCacheLoadLimit;
    // History pages a catch-up after a reconnection reads, at most, to reach what is shown.
    static constexpr int kCatchUpPages = ChatHistory::kCatchUpPages;

    explicit ChatController(ChatContext context = ChatContext::application(), QObject* parent = nullptr);
    ~ChatController() override;

    // Hooks, for a controller used without the registry (the registry calls them itself).
    void init();
    void close();
    bool isControllerClosed() const;

    // ----- State -----
    MessageListModel* messageModel() { return &_messages; }
    const MessageListModel& messages() const { return _messages; }
    QTextDocument* composerDocument() const { return _composer; }

    bool isLoading() const { return _history.isLoading(); }
    bool isLoadingMore() const { return _history.isLoadingMore(); }
    bool hasMoreHistory() const { return _history.hasMore(); }
    bool isEmptyConversation() const { return _history.isEmpty(); }
    const std::optional<QString>& loadError() const { return _history.loadError(); }
    QString loadErrorText() const { return _history.loadError().value_or(QString()); }
    bool hasLoadError() const { return _history.loadError().has_value(); }
    int cacheMergesStartedForTesting() const { return _history.cacheMergesStarted(); }

    const QString& inputText() const { return _inputText; }
    const MessageModelPtr& quoteMessage() const { return _sending.quote(); }
    bool hasQuote() const { return bool(_sending.quote()); }
    bool isSending() const { return _sending.isSending(); }
    int sentCount() const { return _sending.sentCount(); }
    bool canSendMessages() const;

    const ContactsModelPtr& contact() const { return _conversation.contact; }
    bool hasConversation() const { return bool(_conversation.contact); }
    const std::optional<QString>& projectId() const { return _conversation.projectId; }
    const std::optional<QString>& requestId() const { return _conversation.requestId; }
    const std::optional<QString>& recipient() const { return _conversation.recipient; }
    const std::optional<QString>& leadId() const { return _conversation.leadId; }
    QString projectIdText() const { return _conversation.projectId.value_or(QString()); }
    QString requestIdText() const { return _conversation.requestId.value_or(QString()); }
    QString recipientText() const { return _conversation.recipient.value_or(QString()); }
    QString leadIdText() const { return _conversation.leadId.value_or(QString()); }
    // The chat pane completes a missing lead id.
    void setLeadId(std::optional<QString> leadId);
    void setLeadIdText(const QString& leadId);
    // The stored user's id.
    static std::optional<QString> userId();

    bool translateMode() const { return _composerTranslation.mode(); }
    const QString& translateSourceText() const { return _composerTranslation.sourceText(); }
    const QString& translatedInputText() const { return _composerTranslation.translatedText(); }
    bool isTranslatingInput() const { return _composerTranslation.isTranslating(); }
    const std::optional<QString>& detectedSourceLanguage() const {
        return _composerTranslation.detectedSourceLanguage();
    }
    QString detectedSourceLanguageText() const {
        return _composerTranslation.detectedSourceLanguage().value_or(QString());
    }
    bool canUseTranslation() const { return _composerTranslation.canUse(); }
    const QHash<QString, QString>& conversationTranslateTargets() const {
        return _composerTranslation.targets();
    }
    QVariantMap conversationTranslateTargetMap() const { return _composerTranslation.targetMap(); }
    QString effectiveTranslateTarget() const { return _composerTranslation.effectiveTarget(); }
    bool shouldShowTranslateMenu(const MessageModel& message) const;

    bool aiHostEnabled() const { return _aiHost.enabled(); }
    bool aiHostStatusKnown() const { return _aiHost.statusKnown(); }
    bool aiHostLoading() const { return _aiHost.loading(); }
    bool aiHostLoadFailed() const { return _aiHost.loadFailed(); }
    const std::optional<QString>& aiHostError() const { return _aiHost.error(); }
    QString aiHostErrorText() const { return _aiHost.error().value_or(QString()); }
    bool aiHostToggling() const { return _aiHost.toggling(); }
    bool aiHostAvailable() const { return _aiHost.available(); }
    bool canToggleAiHost() const { return _aiHost.canToggle(); }

    // The shown message known by the id (any of its ids, the WhatsApp echo id included):
    // what a quote box shows; none when it is not in the list.
    MessageModelPtr findMessage(const QString& id) const { return _messages.find(id); }
    // The id a quote of the message is sent with.
    static std::optional<QString> quotedIdOf(const MessageModel& message) {
        return ChatSending::quotedIdOf(message);
    }
    // Whether the agent sent the message.
    bool isOwnMessage(const MessageModel& message) const;

    // ----- Conversation -----
    QCoro::Task<void> loadForContact(ContactsModelPtr contact,
                                     std::optional<QString> projectId = std::nullopt);
    void clearCurrentConversation();

    // ----- History -----
    QCoro::Task<void> fetchMessages(std::optional<QString> projectId, std::optional<QString> requestId);
    QCoro::Task<void> retryMessages();
    QCoro::Task<void> pullHistoryMessage();
    // The list reached its oldest edge; completes when the older page has been handled.
    QCoro::Task<void> onEndScroll();

    // ----- Sending -----
    void sendMessage() { _sending.send(); }
    void resendMessage(const MessageModelPtr& message) { _sending.resend(message); }
    QCoro::Task<void> uploadImage(QString filePath) {
        return _sending.upload(std::move(filePath), ChatSending::MediaKind::image);
    }
    QCoro::Task<void> uploadVideo(QString filePath) {
        return _sending.upload(std::move(filePath), ChatSending::MediaKind::video);
    }
    QCoro::Task<void> sendImageMessages(QString src, QString name, std::optional<qint64> height,
                                        QString mimeType, std::optional<QString> previewUrl,
                                        std::optional<QString> uid, std::optional<qint64> width) {
        return _sending.sendImage(std::move(src), std::move(name), height, std::move(mimeType),
                                  std::move(previewUrl), std::move(uid), width);
    }
    QCoro::Task<void> sendVideoMessages(QString src, QString name, std::optional<QString> previewUrl,
                                        std::optional<QString> uid) {
        return _sending.sendVideo(std::move(src), std::move(name), std::move(previewUrl), std::move(uid));
    }
    void setQuoteMessage(const MessageModelPtr& message) { _sending.setQuote(message); }
    void clearQuoteMessage();
    // Brings a shown message into view (scrollToRowRequested); nothing when it is not shown.
    void scrollToMessage(const QString& messageId);
    // "image/png", "image/gif", "image/webp", "image/bmp", else "image/jpeg", by extension.
    static QString imageMimeType(const QString& fileName) { return ChatSending::imageMimeType(fileName); }

    // ----- Translation -----
    QCoro::Task<void> translateMessage(MessageModelPtr message);
    QCoro::Task<void> translateMessageTo(MessageModelPtr message, QString target);
    void tryAutoTranslate(const MessageModelPtr& message);
    QCoro::Task<void> setConversationTranslateTarget(QString target) {
        return _composerTranslation.setTarget(std::move(target));
    }
    void changeInputText(const QString& text);
    void toggleTranslateMode() { _composerTranslation.toggleMode(); }
    void useTranslation();
    void clearTranslation() { _composerTranslation.clear(); }
    // Whether two language texts ("zh-TW", "zh_CN", "en") name the same language.
    static bool isSameLanguage(const QString& a, const QString& b);

    // ----- AI hosting -----
    QCoro::Task<void> loadAiHostStatus() { return _aiHost.load(); }
    QCoro::Task<void> toggleAiHost() { return _aiHost.toggle(); }

public Q_SLOTS:
    // Intents of the view, started without waiting.
    void requestRetryLoad();                          // "Retry" of a failed load
    void requestOlderMessages();                      // far edge reached, or the list fits the viewport
    void requestImageUpload(const QString& filePath); // the picked image
    void requestVideoUpload(const QString& filePath); // the picked video
    void requestTranslate(const korva::MessageModelPtr& message); // into the conversation's target
    void requestTranslateTo(const korva::MessageModelPtr& message, const QString& target);
    void requestConversationTranslateTarget(const QString& target); // the preview bar's language choice
    void requestAiHostReload();                                     // the banner's retry
    void requestAiHostToggle();                                     // the banner's switch
    // The composer's input field gained or lost focus.
    void composerFocusChanged(bool focused);
    // Takes the focus away from the composer (composerUnfocusRequested).
    void unfocusComposer();

Q_SIGNALS:
    void isLoadingChanged();
    void isLoadingMoreChanged();
    void hasMoreHistoryChanged();
    void isEmptyConversationChanged();
    void loadErrorChanged();
    void inputTextChanged();
    void quoteMessageChanged();
    void isSendingChanged();
    void sentCountChanged();
    void conversationChanged();
    void translateModeChanged();
    void inputTranslationChanged();
    void conversationTranslateTargetsChanged();
    void aiHostChanged();

    // What the view acts on.
    void focusComposerRequested();
    void composerUnfocusRequested();
    // Put the composer's caret at the end of its text.
    void composerCursorToEndRequested();
    // Jump (no animation) to the newest message.
    void jumpToNewestRequested();
    // Bring the row into view: its top at alignment (0..1) of the viewport from the newest
    // edge, animated over durationMs with an ease-in-out curve.
    void scrollToRowRequested(int row, qreal alignment, int durationMs);

protected:
    void onInit() override;
    void onReady() override;
    void onClose() override;

private:
    using MessageList = QList<MessageModelPtr>;

    // What work of the open conversation checks after a wait: the controller is open, its
    // round (a conversation, a load; closing ends it) is current and the session unchanged.
    WaitGuard _guard() const { return openGuard().round(_round).session(); }
    // Whether the round of the last load (or of the start) still holds.
    bool _guardHolds() const { return _scopeGuard && _scopeGuard->holds(); }
    std::shared_ptr<MainController> _hub() const;
    QString _clientAddedTopic(const QString& recipient) const;
    static std::optional<QString> _imUserId();
    static std::optional<QString> _selectedProjectId();
    static std::optional<QString> _senderFullName();
    static bool _isWaitingRequest(const ContactsModel* contact);
    bool _isWaiting() const { return _isWaitingRequest(_conversation.contact.get()); }
    void _setComposerText(const QString& text);
    void _onComposerChanged();
    template <typename T, typename S> void _set(T& field, T value, S signal) {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

    // What each part reads and changes of the controller.
    ChatAiHosting::Port _aiHostPort();
    ChatComposerTranslation::Port _composerTranslationPort();
    ChatSending::Port _sendingPort();
    ChatHistory::Port _historyPort();
    std::shared_ptr<const void> _keepAlive() { return selfAs<ChatController>(); }

    // History.
    void _prunePendingQuotes();

    // Live messages.
    void _handleBrokerEvent(const QJsonValue& payload, const MqttTopicInfo& topic);
    void _handleNewMessage(const MessageModelPtr& message);
    void _processNewMessage(const MessageModelPtr& message);
    void _scheduleQuoteRetry();
    QCoro::Task<void> _tryResolveQuotedMessages();

    ChatContext _context;
    MessageListModel _messages;
    QTextDocument* _composer = nullptr;
    bool _composerSync = false;
    bool _closed = false;
    bool _initialised = false;
    Generation _round;
    std::optional<WaitGuard> _scopeGuard;
    MessageStatusCache* _statusCache = nullptr;
    QSet<QString> _pendingQuoteIds;
    OneShotTimer _quoteRetryTimer;
    int _quoteRetryAttempts = 0;
    std::optional<int> _mqttHandlerId;
    std::optional<QString> _subscribedTopic;
    QMetaObject::Connection _pulseConnection;
    QMetaObject::Connection _revisionConnection;
    std::weak_ptr<MainController> _hubRef;
    QMetaObject::Connection _reconnectedConnection;

    QString _inputText;

    ChatConversation _conversation;

    ChatHistory _history;
    ChatSending _sending{_sendingPort()};
    ChatComposerTranslation _composerTranslation{_composerTranslationPort()};
    ChatAiHosting _aiHost{_aiHostPort()};
};

} // namespace korva
