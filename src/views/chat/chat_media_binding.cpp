/*
 * Ties three widgets to one controller in both directions. Each bind function first copies the
 * controller's present values into the widget, because the signals tell only of later changes, and
 * then connects. Connections that update a widget have the widget as context, and those that call
 * the controller have the controller, so the raw pointers in the lambdas are not used after either
 * side is destroyed. Binding the same pair twice would double the connections and run each action
 * twice.
 */
#include "views/chat/chat_media_binding.h"

#include "controllers/chat_controller.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/image_cache.h"
#include "views/chat/message_input_bar.h"
#include "views/chat/translate_preview_bar.h"

#include <QEvent>
#include <QPointer>

namespace korva {

namespace {

// Reports the field's focus to the controller (it jumps to the newest message on focus).
class FocusReporter : public QObject {
public:
    // The field is the parent, so the reporter is deleted with it and its creator need not keep a
    // pointer. The controller has a separate lifetime, hence the QPointer.
    FocusReporter(QWidget* field, ChatController* controller)
        : QObject(field)
        , _controller(controller) {
        field->installEventFilter(this);
    }

protected:
    // Returns false for each event, so the field still handles its focus change itself; returning
    // true would swallow it. FocusIn is passed on as true and FocusOut as false.
    bool eventFilter(QObject*, QEvent* event) override {
        if (_controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            _controller->composerFocusChanged(event->type() == QEvent::FocusIn);
        return false;
    }

private:
    QPointer<ChatController> _controller;
};

} // namespace

// Both pointers must be valid, as they are used at once without a check.
void bindComposer(MessageInputBar* composer, ChatController* c) {
    composer->setTextDocument(c->composerDocument());
    composer->setInputText(c->inputText());
    composer->setSending(c->isSending());
    composer->setTranslateMode(c->translateMode());
    composer->setSentCount(c->sentCount());
    QObject::connect(c, &ChatController::inputTextChanged, composer,
                     [composer, c] { composer->setInputText(c->inputText()); });
    QObject::connect(c, &ChatController::isSendingChanged, composer,
                     [composer, c] { composer->setSending(c->isSending()); });
    QObject::connect(c, &ChatController::translateModeChanged, composer,
                     [composer, c] { composer->setTranslateMode(c->translateMode()); });
    QObject::connect(c, &ChatController::sentCountChanged, composer,
                     [composer, c] { composer->setSentCount(c->sentCount()); });
    QObject::connect(c, &ChatController::focusComposerRequested, composer,
                     [composer] { composer->textField()->setFocus(Qt::OtherFocusReason); });
    QObject::connect(c, &ChatController::composerUnfocusRequested, composer,
                     [composer] { composer->textField()->clearFocus(); });
    // "Use" hands the translation over ready to send: the caret at its end and the focus back
    // in the field (the pill took it), so Return sends it.
    QObject::connect(c, &ChatController::composerCursorToEndRequested, composer, [composer] {
        QPlainTextEdit* field = composer->textField();
        field->moveCursor(QTextCursor::End);
        // The caret moves in either case, but focus is taken only by a field that can be typed in
        // now. Qt remembers setFocus() on a hidden widget and would hand it the focus later, when
        // it is shown.
        if (field->isVisible() && field->isEnabled())
            field->setFocus(Qt::OtherFocusReason);
    });
    // Pictures that failed load again in the next conversation.
    QObject::connect(c, &ChatController::conversationChanged, composer,
                     [] { ImageCache::instance().clearFailures(); });
    // A file pasted into one conversation is never sent to the next one.
    const auto shownConversation = [c] {
        return c->projectIdText() + QLatin1Char('/') + c->requestId().value_or(QString()) + QLatin1Char('/') +
               c->recipient().value_or(QString());
    };
    // The key of the conversation last seen lives in the lambda, which is why it is mutable; it
    // starts with the one open at binding time. Going from "7//42" to "7//43" drops the offered
    // media, while a conversationChanged that leaves the key as it was keeps it, so a mere refresh
    // does not cost the agent a pasted file.
    QObject::connect(c, &ChatController::conversationChanged, composer,
                     [composer, shownConversation, asked = shownConversation()]() mutable {
                         const QString now = shownConversation();
                         if (now != asked)
                             composer->dropOfferedMedia();
                         asked = now;
                     });

    QObject::connect(composer, &MessageInputBar::sendRequested, c, [c] { c->sendMessage(); });
    // Text the controller already holds is not handed back. This stops the circle in which
    // inputTextChanged sets the field and the field's edit then counts as a new change.
    QObject::connect(composer, &MessageInputBar::inputTextEdited, c, [c](const QString& text) {
        if (text != c->inputText())
            c->changeInputText(text);
    });
    QObject::connect(composer, &MessageInputBar::translateToggleRequested, c,
                     [c] { c->toggleTranslateMode(); });
    QObject::connect(composer, &MessageInputBar::imageChosen, c, &ChatController::requestImageUpload);
    QObject::connect(composer, &MessageInputBar::videoChosen, c, &ChatController::requestVideoUpload);
    new FocusReporter(composer->textField(), c);
}

void bindTranslatePreview(TranslatePreviewBar* bar, ChatController* c) {
    // Reads all five fields together, so the bar gets one consistent state whichever signal
    // called. The lambda is copied into each connection and captures plain pointers by value, so
    // it may outlive this function.
    const auto show = [bar, c] {
        bar->setState({c->translateSourceText(), c->translatedInputText(), c->isTranslatingInput(),
                       c->detectedSourceLanguageText(), c->effectiveTranslateTarget()});
    };
    show();
    // Shown only while translate mode is on.
    bar->setVisible(c->translateMode());
    QObject::connect(c, &ChatController::translateModeChanged, bar,
                     [bar, c] { bar->setVisible(c->translateMode()); });
    QObject::connect(c, &ChatController::inputTranslationChanged, bar, show);
    QObject::connect(c, &ChatController::conversationTranslateTargetsChanged, bar, show);
    // A new conversation brings its own texts and target language, so the bar is filled again on
    // the switch too.
    QObject::connect(c, &ChatController::conversationChanged, bar, show);
    QObject::connect(bar, &TranslatePreviewBar::targetChosen, c,
                     &ChatController::requestConversationTranslateTarget);
    QObject::connect(bar, &TranslatePreviewBar::useRequested, c, [c] { c->useTranslation(); });
}

void bindAiHostBanner(AiHostBanner* banner, ChatController* c) {
    // Starts from a fresh state each time and fills it from the controller, so a loading, failed
    // or toggling flag of the previous state cannot linger.
    const auto show = [banner, c] {
        AiHostState s;
        s.statusKnown = c->aiHostStatusKnown();
        s.enabled = c->aiHostEnabled();
        s.loading = c->aiHostLoading();
        s.loadFailed = c->aiHostLoadFailed();
        s.error = c->aiHostErrorText();
        s.toggling = c->aiHostToggling();
        s.available = c->aiHostAvailable();
        s.canToggle = c->canToggleAiHost();
        banner->setState(s);
    };
    show();
    QObject::connect(c, &ChatController::aiHostChanged, banner, show);
    // Without this the banner would keep showing the last conversation's hosting status until the
    // next aiHostChanged.
    QObject::connect(c, &ChatController::conversationChanged, banner, show);
    QObject::connect(banner, &AiHostBanner::retryRequested, c, &ChatController::requestAiHostReload);
    QObject::connect(banner, &AiHostBanner::toggleRequested, c, &ChatController::requestAiHostToggle);
}

} // namespace korva
