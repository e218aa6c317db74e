/*
 * Answers the chat view's questions from the controller and passes the agent's actions on to it;
 * the one value kept here is the agent's first name. The controller is held weakly, so once it is
 * destroyed the queries give null, false or no value and the actions do nothing. Changes come back
 * as port signals, after which a listener has to read the values again. createChatView() builds
 * the widgets, binds them to the controller and binds the view to the port last.
 */
#include "views/chat/chat_controller_port.h"

#include "controllers/chat_controller.h"
#include "views/chat/chat_bubble_media.h"
#include "views/chat/chat_media_binding.h"
#include "views/chat/chat_view.h"
#include "views/chat/message_input_bar.h"
#include "views/chat/quote_audio_controller.h"
#include "views/chat/quote_message_preview.h"
#include "views/chat/translate_preview_bar.h"

namespace korva {

ChatControllerPort::ChatControllerPort(ChatController* controller, QObject* parent)
    : ChatViewPort(parent)
    , _c(controller) {
    // One loop works because these signals share a signature: the braced list needs a single
    // pointer type, so a signal with other parameters would have to be connected on its own. The
    // four changes merge into one stateChanged, which does not tell the listener which value
    // moved.
    for (auto signal : {&ChatController::isLoadingChanged, &ChatController::loadErrorChanged,
                        &ChatController::isEmptyConversationChanged, &ChatController::isLoadingMoreChanged})
        connect(controller, signal, this, &ChatViewPort::stateChanged);
    connect(controller, &ChatController::quoteMessageChanged, this, &ChatViewPort::quoteChanged);
    // The contact's name in viewer() comes from the open conversation, so a switch makes an
    // earlier viewer out of date.
    connect(controller, &ChatController::conversationChanged, this, &ChatViewPort::viewerChanged);
    connect(controller, &ChatController::jumpToNewestRequested, this, &ChatViewPort::jumpToNewestRequested);
    connect(controller, &ChatController::scrollToRowRequested, this, &ChatViewPort::scrollToRowRequested);
}

QAbstractItemModel* ChatControllerPort::messageModel() {
    return _c ? _c->messageModel() : nullptr;
}

MessageModelPtr ChatControllerPort::messageAt(int row) const {
    return _c ? _c->messages().messageAt(row) : nullptr;
}

MessageModelPtr ChatControllerPort::findMessage(const QString& id) const {
    return _c ? _c->findMessage(id) : nullptr;
}

bool ChatControllerPort::isLoading() const {
    return _c && _c->isLoading();
}

std::optional<QString> ChatControllerPort::loadError() const {
    return _c ? _c->loadError() : std::nullopt;
}

bool ChatControllerPort::isEmptyConversation() const {
    return _c && _c->isEmptyConversation();
}

bool ChatControllerPort::isLoadingMore() const {
    return _c && _c->isLoadingMore();
}

MessageModelPtr ChatControllerPort::quoteMessage() const {
    return _c ? _c->quoteMessage() : nullptr;
}

// Built anew on each call. Fields whose source is missing keep their BubbleViewer defaults: with
// no sender id the user id is not set, and with no contact the name is not set.
BubbleViewer ChatControllerPort::viewer() const {
    BubbleViewer v;
    // Own messages are the agent's IM user's, as the message list counts them.
    if (_c && !_c->messages().ownSenderId().isEmpty())
        v.imUserId = _c->messages().ownSenderId();
    v.agentFirstName = _agentFirstName;
    if (_c && _c->contact())
        v.contactName = _c->contact()->recipientFullname;
    return v;
}

bool ChatControllerPort::shouldShowTranslateMenu(const MessageModel& message) const {
    return _c && _c->shouldShowTranslateMenu(message);
}

bool ChatControllerPort::maySend() const {
    return _c && _c->canSendMessages();
}

void ChatControllerPort::retryLoad() {
    if (_c)
        _c->requestRetryLoad();
}

void ChatControllerPort::loadOlder() {
    if (_c)
        _c->requestOlderMessages();
}

void ChatControllerPort::resend(const MessageModelPtr& message) {
    if (_c)
        _c->resendMessage(message);
}

void ChatControllerPort::setQuote(const MessageModelPtr& message) {
    if (_c)
        _c->setQuoteMessage(message);
}

void ChatControllerPort::clearQuote() {
    if (_c)
        _c->clearQuoteMessage();
}

void ChatControllerPort::focusComposer() {
    // Raises the controller's own signal from outside. The connection made in bindComposer() then
    // puts the focus into the text field, so the port needs no pointer to the composer.
    if (_c)
        Q_EMIT _c->focusComposerRequested();
}

void ChatControllerPort::translate(const MessageModelPtr& message) {
    if (_c)
        _c->requestTranslate(message);
}

void ChatControllerPort::translateTo(const MessageModelPtr& message, const QString& code) {
    if (_c)
        _c->requestTranslateTo(message, code);
}

void ChatControllerPort::scrollToMessage(const QString& id) {
    if (_c)
        _c->scrollToMessage(id);
}

void ChatControllerPort::setAgentFirstName(std::optional<QString> firstName) {
    // Stored before the signal, because a directly connected listener calls viewer() during the
    // emit and must find the new name.
    _agentFirstName = std::move(firstName);
    Q_EMIT viewerChanged();
}

// The controller must not be null here, although the port's methods allow for a lost one: the bind
// functions read from it at once. Audio, media and port are children of the view and end with it.
ChatView* createChatView(ChatController* controller, std::optional<QString> agentFirstName, QWidget* parent) {
    auto* view = new ChatView(parent);
    // One audio state per chat body, released with it.
    auto* audio = new QuoteAudioController({}, {}, nullptr, view);
    // Whichever of audio and media the view deletes first, the painter inside media holds audio
    // through a QPointer and sees null rather than a dangling pointer.
    auto* media = new ChatBubbleMedia(audio, view);
    view->setMedia(media);
    auto* bar = new TranslatePreviewBar;
    view->setTranslatePreview(bar);
    auto* composer = new MessageInputBar;
    view->setComposer(composer);
    composer->setQuotePreview(view->quotePreview());
    bindTranslatePreview(bar, controller);
    bindComposer(composer, controller);
    auto* port = new ChatControllerPort(controller, view);
    // The name is set before the view is bound, so it is already in place when the view first has
    // access to the port.
    port->setAgentFirstName(std::move(agentFirstName));
    view->bind(port);
    return view;
}

} // namespace korva
