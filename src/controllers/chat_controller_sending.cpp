// The façade's side of sending: the quote's id, the picture types and the view's requests;
// the sending itself is ChatSending's.

#include "controllers/chat_controller.h"

#include "utils/async.h"

namespace korva {

// Tries the ids in a fixed order: the resource id in the metadata, the two ids in the attributes,
// messageId, then id. An empty string counts as missing, so the search goes on to the next; with
// none left the result is empty.
std::optional<QString> ChatController::quotedIdOf(const MessageModel& message) {
    auto present = [](const OptText& id) { return id && !id->isEmpty(); };
    if (message.metadata && message.metadata->messageResource &&
        present(message.metadata->messageResource->messageId))
        return message.metadata->messageResource->messageId;
    if (message.attributes && present(message.attributes->whatsappMessageEchoId))
        return message.attributes->whatsappMessageEchoId;
    if (message.attributes && present(message.attributes->dire21MessageId))
        return message.attributes->dire21MessageId;
    if (present(message.messageId))
        return message.messageId;
    if (present(message.id))
        return message.id;
    return std::nullopt;
}

QString ChatController::imageMimeType(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The extension is compared in lower case, so "a.PNG" gives image/png. A name without a dot,
    // an unknown extension and "jpg" itself all end at image/jpeg.
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

void ChatController::clearQuoteMessage() {
    _sending.setQuote(nullptr);
}

void ChatController::composerFocusChanged(bool focused) {
    // Only gaining focus moves the list to the newest message; losing it leaves the position
    // alone.
    if (focused && !isControllerClosed())
        _sending.jumpToNewestLater();
}

void ChatController::unfocusComposer() {
    Q_EMIT composerUnfocusRequested();
}

void ChatController::scrollToMessage(const QString& messageId) {
    const int row = _messages.rowOfId(messageId);
    // A negative row means the id is not in the list, and the request is then dropped.
    if (row < 0)
        return;
    Q_EMIT scrollToRowRequested(row, 0.3, int(_context.timing.scrollDuration.count()));
}

// Starts the upload without waiting for it, for callers that cannot co_await.
void ChatController::requestImageUpload(const QString& filePath) {
    spawn(uploadImage(filePath));
}

void ChatController::requestVideoUpload(const QString& filePath) {
    spawn(uploadVideo(filePath));
}

void ChatController::requestAiHostReload() {
    spawn(loadAiHostStatus());
}

void ChatController::requestAiHostToggle() {
    spawn(toggleAiHost());
}

} // namespace korva
