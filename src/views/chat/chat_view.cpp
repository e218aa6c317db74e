/*
 * Stacks the message body over a composer area and connects both to a ChatViewPort that can be
 * exchanged or absent. Requests from the body and the quote preview go out to the port; its
 * signals come back and are applied to the widgets. bind() is the single place where a port is
 * attached or let go, and the handlers check _port because they outlive any one binding. A panel
 * can replace the whole composer area, which also blocks resending.
 */
#include "views/chat/chat_view.h"

#include "utils/wait_guard.h"
#include "views/chat/chat_body.h"
#include "views/chat/chat_view_port.h"
#include "views/chat/message_list_view.h"
#include "views/chat/quote_message_preview.h"

#include <QVBoxLayout>

namespace korva {

// These connections last as long as the view and read _port at the time of the signal, so they
// need no renewal when another port is bound.
ChatView::ChatView(QWidget* parent)
    : QWidget(parent)
    , _body(new ChatBody(this))
    , _quote(new QuoteMessagePreview)
    , _composerArea(new QWidget(this))
    , _composerLayout(new QVBoxLayout(_composerArea))
    , _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // The stretch of 1 gives the body all the height the composer area leaves.
    _layout->addWidget(_body, 1);
    _layout->addWidget(_composerArea, 0);
    _composerLayout->setContentsMargins(0, 0, 0, 0);
    _composerLayout->setSpacing(0);
    // Until a composer takes it, the quote preview stands in the composer area itself.
    _composerLayout->addWidget(_quote);

    connect(_quote, &QuoteMessagePreview::closeRequested, this, [this] {
        if (_port)
            _port->clearQuote();
    });
    connect(_body, &ChatBody::retryRequested, this, [this] {
        if (_port)
            _port->retryLoad();
    });
    connect(_body, &ChatBody::loadOlderRequested, this, [this] {
        if (_port)
            _port->loadOlder();
    });
    connect(_body, &ChatBody::resendRequested, this, [this](const MessageModelPtr& m) {
        // Never past the reply window: not while the pane's panel replaces the composer,
        // nor when the conversation says no message may go out.
        if (!_port || _override || !_port->maySend())
            return;
        _port->resend(m);
    });
    connect(_body, &ChatBody::quoteRequested, this, [this](const MessageModelPtr& m) {
        if (!_port)
            return;
        // The quote is set before the focus moves, so the composer gets the focus with the quote
        // already in place.
        _port->setQuote(m);
        _port->focusComposer();
    });
    connect(_body, &ChatBody::translateRequested, this, [this](const MessageModelPtr& m) {
        if (_port)
            _port->translate(m);
    });
    connect(_body, &ChatBody::translateToRequested, this,
            [this](const MessageModelPtr& m, const QString& code) {
                if (_port)
                    _port->translateTo(m, code);
            });
    // Without a port the body searches for the message itself.
    connect(_body, &ChatBody::scrollToMessageRequested, this, [this](const QString& id) {
        if (_port)
            _port->scrollToMessage(id);
        else
            _body->scrollToMessage(id);
    });
}

// Unbinds while the body and the quote preview still exist, so no port signal reaches a
// half-destroyed view.
ChatView::~ChatView() {
    bind(nullptr);
}

// Lets go of the former port, then attaches the new one, which stays the caller's property. With
// null the message list and the quote are emptied.
void ChatView::bind(ChatViewPort* port) {
    for (const auto& c : _bound)
        disconnect(c);
    _bound.clear();
    _port = port;
    if (!port) {
        _body->setMessages(nullptr, {});
        _quote->setQuote(nullptr);
        return;
    }
    // The callbacks below hold the raw port pointer and may be called after it is gone; each one
    // tests this guard before using it.
    const WaitGuard alive = WaitGuard::of(port);
    _body->setMessages(
        port->messageModel(),
        [port, alive](int row) { return alive ? port->messageAt(row) : MessageModelPtr(); },
        ChatRowsModel::SourceOrder::newestFirst);
    _body->setQuoteFinder(
        [port, alive](const QString& id) { return alive ? port->findMessage(id) : MessageModelPtr(); });
    _body->setTranslateOffered(
        [port, alive](const MessageModel& m) { return alive && port->shouldShowTranslateMenu(m); });
    _body->setViewer(port->viewer());
    _bound << connect(port, &ChatViewPort::stateChanged, this, &ChatView::applyState);
    _bound << connect(port, &ChatViewPort::quoteChanged, this,
                      [this] { _quote->setQuote(_port->quoteMessage()); });
    _bound << connect(port, &ChatViewPort::viewerChanged, this,
                      [this] { _body->setViewer(_port->viewer()); });
    _bound << connect(port, &ChatViewPort::jumpToNewestRequested, _body, &ChatBody::scrollToNewest);
    // The row counts from the newest message. It is range-checked, then translated: with 5
    // messages, row 0 becomes row 4, or 5 while the loading row stands.
    _bound << connect(
        port, &ChatViewPort::scrollToRowRequested, this, [this](int row, qreal alignment, int durationMs) {
            if (row >= 0 && row < _body->rows()->messageCount())
                _body->listView()->scrollToRow(_body->rows()->rowForSource(row), alignment, durationMs);
        });
    _bound << connect(port, &QObject::destroyed, this, [this] { bind(nullptr); });
    // The signals report later changes only, so the current quote and state are fetched once here.
    _quote->setQuote(port->quoteMessage());
    applyState();
}

void ChatView::applyState() {
    if (!_port)
        return;
    _body->setLoading(_port->isLoading());
    _body->setLoadError(_port->loadError());
    _body->setEmptyConversation(_port->isEmptyConversation());
    _body->setLoadingMore(_port->isLoadingMore());
}

// The view owns the composer and deletes the former one. The new one is added at the end of the
// area.
void ChatView::setComposer(QWidget* composer) {
    if (_composer == composer)
        return;
    delete _composer;
    _composer = composer;
    if (composer) {
        composer->setParent(_composerArea);
        _composerLayout->addWidget(composer);
    }
}

void ChatView::setTranslatePreview(QWidget* bar) {
    if (_preview == bar)
        return;
    delete _preview;
    _preview = bar;
    if (bar) {
        bar->setParent(_composerArea);
        // Index 0 puts the bar above whatever else the composer area holds.
        _composerLayout->insertWidget(0, bar);
    }
}

void ChatView::setMedia(BubbleMedia* media) {
    _body->setMedia(media);
    _quote->setMedia(media);
}

// The panel is borrowed: when replaced or cleared it is taken out of the layout and hidden but not
// deleted, and it stays a child of this view until its owner reparents it.
void ChatView::setComposerOverride(QWidget* panel) {
    if (_override == panel)
        return;
    if (_override) {
        _layout->removeWidget(_override);
        _override->hide();
    }
    _override = panel;
    if (panel) {
        // The composer keeps its state; hidden, it takes no space, input or focus.
        if (_composerArea->isAncestorOf(focusWidget()))
            focusWidget()->clearFocus();
        _composerArea->setVisible(false);
        _layout->addWidget(panel, 0);
        panel->show();
    } else {
        _composerArea->setVisible(true);
    }
}

// Asks for the area's own hidden flag. isVisible() would also be false whenever the whole view is
// off screen.
bool ChatView::isComposerShown() const {
    return !_composerArea->isHidden();
}

} // namespace korva
