// Sending and resending, uploads, the quote and the scrolling that belongs to sending.

#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "core/exception_handler_mixin.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/worker_task.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

namespace korva {

namespace {

struct FileRead {
    QByteArray bytes;
    QSize size; // invalid when the picture could not be read
    bool ok = false;
};

FileRead readPickedFile(const QString& path, bool image) {
    FileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    read.bytes = file.readAll();
    read.ok = file.error() == QFileDevice::NoError;
    if (image) {
        QImageReader reader(path);
        read.size = reader.size();
    }
    return read;
}
} // namespace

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

void ChatController::setQuoteMessage(const MessageModelPtr& message) {
    if (_quoteMessage == message)
        return;
    _quoteMessage = message;
    Q_EMIT quoteMessageChanged();
}

void ChatController::clearQuoteMessage() {
    setQuoteMessage(nullptr);
}

MessageModelPtr ChatController::_buildTempMessage(const QString& text, const QString& type,
                                                  std::shared_ptr<msg::Metadata> metadata) const {
    auto temp = std::make_shared<MessageModel>();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Two sends within one millisecond still get two ids.
    static qint64 last = 0;
    const qint64 stamp = now > last ? now : last + 1;
    last = stamp;
    const QString id = QStringLiteral("temp_") + QString::number(stamp);
    temp->id = id;
    temp->messageId = id;
    temp->metadata = std::move(metadata);
    temp->recipient = _recipient;
    temp->sender = _imUserId();
    temp->senderFullname = _senderFullName();
    temp->status = 0;
    temp->text = text;
    temp->timestamp = now;
    temp->type = type;
    return temp;
}

void ChatController::_trackPendingSend(const MessageModelPtr& message, QString text, QString kind) {
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + _context.timing.deliveryLimit.count();
    _pendingSends.append({message, deadline, {{}, std::move(text), std::move(kind)}, std::nullopt});
    if (!_pendingSendTimer.isActive())
        _pendingSendTimer.start(_context.timing.deliveryLimit);
}

void ChatController::_expirePendingSends() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 next = 0;
    for (qsizetype i = 0; i < _pendingSends.size(); ++i) {
        const PendingSend& pending = _pendingSends.at(i);
        if (_messages.rowOf(pending.message.get()) < 0) {
            _pendingSends.removeAt(i--);
            continue;
        }
        if (pending.deadline <= now) {
            // Sent before a drop: the copy may be on the server; the catch-up looks first.
            if (_awaitsCatchUp(*pending.message))
                continue;
            // No server copy in time: failed, and offered for resending. A copy that still
            // comes later takes its place.
            if (pending.message->status && *pending.message->status == 0) {
                pending.message->status = kFailedStatus;
                _messages.messageChanged(pending.message.get());
            }
            continue;
        }
        if (next == 0 || pending.deadline < next)
            next = pending.deadline;
    }
    if (next > 0)
        _pendingSendTimer.start(std::chrono::milliseconds(std::max<qint64>(1, next - now)));
}

void ChatController::_removeTempMessage(const QString& id) {
    const MessageModelPtr m = _messages.find(id);
    if (m && m->id == id)
        _messages.remove(m.get());
}

void ChatController::_markMessageFailed(const QString& id) {
    const MessageModelPtr m = _messages.find(id);
    if (m && m->id == id) {
        m->status = kFailedStatus;
        _messages.messageChanged(m.get());
    }
    _set(_isSending, false, &ChatController::isSendingChanged);
}

void ChatController::sendMessage() {
    if (!canSendMessages())
        return;
    const ScopeGuard guard = _makeGuard();
    if (_inputText.isEmpty() || !_contact)
        return;
    if (!_recipient || _recipient->isEmpty()) {
        Logger::e(kChat, QStringLiteral("❌ sendMessage 失败: recipient 为空"));
        _set(_isSending, false, &ChatController::isSendingChanged);
        return;
    }
    try {
        _set(_isSending, true, &ChatController::isSendingChanged);
        const MessageModelPtr quote = _quoteMessage;
        const QString text = _inputText;
        _set(_inputText, QString(), &ChatController::inputTextChanged);
        _setComposerText(QString());
        clearQuoteMessage();
        clearTranslation();

        const auto fullName = _senderFullName();
        const auto quotedId = quote ? quotedIdOf(*quote) : std::nullopt;
        std::shared_ptr<msg::Metadata> metadata;
        if (quotedId) {
            metadata = std::make_shared<msg::Metadata>();
            metadata->context = std::make_shared<msg::Context>(msg::Context{quotedId});
        }
        const MessageModelPtr temp = _buildTempMessage(text, QStringLiteral("text"), metadata);
        temp->recipientFullname = _contact->recipientFullname;
        const QString tempId = *temp->id;
        _processNewMessage(temp);

        OrderedJson payloadMetadata = OrderedJson::object();
        if (fullName)
            payloadMetadata.insert(QLatin1String("sender_fullname"), OrderedJson(*fullName));
        if (quotedId)
            payloadMetadata.insert(
                QLatin1String("context"),
                OrderedJson::object({{QStringLiteral("message_id"), OrderedJson(*quotedId)}}));

        QPointer<ChatController> alive(this);
        auto callback = [this, alive, guard, temp, tempId, text](const std::optional<QString>& error) {
            if (!alive || !_holds(guard))
                return;
            if (!error) {
                // Handed to the connection only: the temporary message keeps its clock until
                // the server's copy replaces it.
                _trackPendingSend(temp, text, QStringLiteral("text"));
                _set(_isSending, false, &ChatController::isSendingChanged);
                ++_sentCount;
                Q_EMIT sentCountChanged();
                return;
            }
            Logger::e(kChat, QStringLiteral("MQTT 发送消息失败: ") + *error);
            _markMessageFailed(tempId);
        };
        if (!_context.broker)
            callback(QStringLiteral("未连接"));
        else
            _context.broker->publishMessage(callback, *_recipient, fullName, text, QStringLiteral("text"),
                                            payloadMetadata);
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("发送消息失败"), error);
        _set(_isSending, false, &ChatController::isSendingChanged);
    }
}

void ChatController::resendMessage(const MessageModelPtr& shown) {
    // Held here: the caller's pointer may be the list's own, which the removal below ends.
    const MessageModelPtr message = shown;
    if (!canSendMessages() || !message)
        return;
    const ScopeGuard guard = _makeGuard();
    try {
        if (!_recipient || _recipient->isEmpty()) {
            Logger::e(kChat, QStringLiteral("❌ resendMessage 失败: recipient 为空"));
        } else {
            _messages.remove(message.get());
            const QString type = message->resolvedType();
            const QString text = message->text.value_or(QString());
            // The old delivery record (the failure) does not go out again.
            std::shared_ptr<msg::Metadata> metadata;
            if (message->metadata) {
                metadata = std::make_shared<msg::Metadata>(*message->metadata);
                metadata->messageResource.reset();
            }
            // A voice message goes again as a voice message: as its (empty) text the customer
            // would get nothing.
            const bool media = (type == QLatin1String("image") || type == QLatin1String("video") ||
                                type == QLatin1String("audio")) &&
                               metadata && metadata->src && !metadata->src->isEmpty();
            const MessageModelPtr temp = _buildTempMessage(text, type, metadata);
            const QString tempId = *temp->id;
            _processNewMessage(temp);
            const auto fullName = _senderFullName();
            const QString oldType = message->type.value_or(QString());
            QPointer<ChatController> alive(this);
            const QString sentKind = media ? type : QStringLiteral("text");
            auto callback = [this, alive, guard, temp, tempId, media, oldType, text,
                             sentKind](const std::optional<QString>& error) {
                if (!alive || !_holds(guard))
                    return;
                if (!error) {
                    _trackPendingSend(temp, text, sentKind);
                    return;
                }
                if (media)
                    Logger::e(kChat, QStringLiteral("重发") + oldType + QStringLiteral("失败: ") + *error);
                else
                    Logger::e(kChat, QStringLiteral("重发消息失败: ") + *error);
                _markMessageFailed(tempId);
            };
            if (!_context.broker)
                callback(QStringLiteral("未连接"));
            else if (media)
                _context.broker->publishMessage(callback, *_recipient, fullName, text, type,
                                                metadata->toJson());
            else
                _context.broker->publishMessage(callback, *_recipient, fullName, text, QStringLiteral("text"),
                                                std::nullopt);
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("重发消息异常"), error);
    }
    _jumpToNewestLater();
}

void ChatController::_jumpToNewestLater() {
    QTimer::singleShot(_context.timing.jumpDelay, this, [this] {
        if (!isControllerClosed())
            Q_EMIT jumpToNewestRequested();
    });
}

void ChatController::composerFocusChanged(bool focused) {
    if (focused && !isControllerClosed())
        _jumpToNewestLater();
}

void ChatController::unfocusComposer() {
    Q_EMIT composerUnfocusRequested();
}

void ChatController::scrollToMessage(const QString& messageId) {
    const int row = _messages.rowOfId(messageId);
    if (row < 0)
        return;
    Q_EMIT scrollToRowRequested(row, 0.3, int(_context.timing.scrollDuration.count()));
}

QCoro::Task<void> ChatController::uploadImage(QString filePath) {
    if (!canSendMessages())
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const ScopeGuard guard = _makeGuard();
    auto holds = [this, alive, guard] { return alive && _holds(guard); };
    auto stillAllowed = [this, holds] { return holds() && canSendMessages(); };
    _set(_isSending, true, &ChatController::isSendingChanged);
    try {
        const auto user = userId();
        if (!user) {
            Logger::e(kChat, QStringLiteral("用户ID为空，无法上传图片"));
        } else {
            const auto reading = [filePath] { return readPickedFile(filePath, true); };
            auto readTask = onWorkerThread(reading);
            const FileRead read = co_await readTask;
            // Only the file's own name leaves the machine.
            const QString name = QFileInfo(filePath).fileName();
            const QString mime = imageMimeType(name);
            if (read.ok && stillAllowed()) {
                const auto api = _context.api;
                const QByteArray bytes = read.bytes;
                const QString userIdText = *user;
                auto action = [api, bytes, name, userIdText] {
                    return api->uploadImage(bytes, name, userIdText);
                };
                auto uploading = runSafeCall(action, std::nullopt, false);
                const std::optional<UploadImageModel> uploaded = co_await uploading;
                if (stillAllowed()) {
                    if (!uploaded || !uploaded->url || uploaded->url->isEmpty()) {
                        Logger::e(kChat, QStringLiteral("上传图片失败"));
                    } else {
                        const std::optional<qint64> height =
                            uploaded->height
                                ? uploaded->height
                                : (read.size.isValid() ? std::optional<qint64>(read.size.height())
                                                       : std::nullopt);
                        const std::optional<qint64> width =
                            uploaded->width ? uploaded->width
                                            : (read.size.isValid() ? std::optional<qint64>(read.size.width())
                                                                   : std::nullopt);
                        auto sending = sendImageMessages(*uploaded->url, name, height, mime,
                                                         uploaded->previewUrl, uploaded->uid, width);
                        co_await sending;
                    }
                }
            } else if (!read.ok) {
                Logger::e(kChat, QStringLiteral("上传图片异常"), QStringLiteral("cannot read ") + name);
            }
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("上传图片异常"), error);
    }
    if (holds())
        _set(_isSending, false, &ChatController::isSendingChanged);
}

QCoro::Task<void> ChatController::uploadVideo(QString filePath) {
    if (!canSendMessages())
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const ScopeGuard guard = _makeGuard();
    auto holds = [this, alive, guard] { return alive && _holds(guard); };
    auto stillAllowed = [this, holds] { return holds() && canSendMessages(); };
    _set(_isSending, true, &ChatController::isSendingChanged);
    try {
        const auto user = userId();
        if (!user) {
            Logger::e(kChat, QStringLiteral("用户ID为空，无法上传视频"));
        } else {
            // Only the file's own name leaves the machine (never the folders above it).
            const QString name = QFileInfo(filePath).fileName();
            // No compression on this platform: the picked file goes as it is.
            const auto reading = [filePath] { return readPickedFile(filePath, false); };
            auto readTask = onWorkerThread(reading);
            const FileRead read = co_await readTask;
            if (read.ok && stillAllowed()) {
                const auto api = _context.api;
                const QByteArray bytes = read.bytes;
                const QString userIdText = *user;
                auto action = [api, bytes, name, userIdText] {
                    return api->uploadImage(bytes, name, userIdText);
                };
                auto uploading = runSafeCall(action, std::nullopt, false);
                const std::optional<UploadImageModel> uploaded = co_await uploading;
                if (stillAllowed()) {
                    if (!uploaded || !uploaded->url || uploaded->url->isEmpty()) {
                        Logger::e(kChat, QStringLiteral("上传视频失败"));
                    } else {
                        auto sending =
                            sendVideoMessages(*uploaded->url, name, uploaded->previewUrl, uploaded->uid);
                        co_await sending;
                    }
                }
            } else if (!read.ok) {
                Logger::e(kChat, QStringLiteral("上传视频异常"), QStringLiteral("cannot read ") + name);
            }
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("上传视频异常"), error);
    }
    if (holds())
        _set(_isSending, false, &ChatController::isSendingChanged);
}

QCoro::Task<void> ChatController::sendImageMessages(QString src, QString name, std::optional<qint64> height,
                                                    QString mimeType, std::optional<QString> previewUrl,
                                                    std::optional<QString> uid, std::optional<qint64> width) {
    OrderedJson metadata = OrderedJson::object();
    metadata.insert(QLatin1String("name"), OrderedJson(name));
    metadata.insert(QLatin1String("src"), OrderedJson(src));
    metadata.insert(QLatin1String("type"), OrderedJson(mimeType));
    if (width)
        metadata.insert(QLatin1String("width"), OrderedJson(*width));
    if (height)
        metadata.insert(QLatin1String("height"), OrderedJson(*height));
    if (uid)
        metadata.insert(QLatin1String("uid"), OrderedJson(*uid));
    if (previewUrl)
        metadata.insert(QLatin1String("preview_url"), OrderedJson(*previewUrl));
    auto posting =
        _postMediaMessage(QStringLiteral("image"), std::move(metadata), QStringLiteral("发送图片消息失败"));
    co_await posting;
}

QCoro::Task<void> ChatController::sendVideoMessages(QString src, QString name,
                                                    std::optional<QString> previewUrl,
                                                    std::optional<QString> uid) {
    OrderedJson metadata = OrderedJson::object();
    metadata.insert(QLatin1String("name"), OrderedJson(name));
    metadata.insert(QLatin1String("src"), OrderedJson(src));
    metadata.insert(QLatin1String("type"), OrderedJson(QStringLiteral("video/mp4")));
    if (uid)
        metadata.insert(QLatin1String("uid"), OrderedJson(*uid));
    if (previewUrl)
        metadata.insert(QLatin1String("preview_url"), OrderedJson(*previewUrl));
    auto posting =
        _postMediaMessage(QStringLiteral("video"), std::move(metadata), QStringLiteral("发送视频消息失败"));
    co_await posting;
}

// The uploaded picture or video goes out over REST, quoting the message being quoted.
QCoro::Task<void> ChatController::_postMediaMessage(QString kind, OrderedJson metadata, QString failureText) {
    if (!canSendMessages() || !_context.api)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const ScopeGuard guard = _makeGuard();
    _set(_isSending, true, &ChatController::isSendingChanged);
    try {
        const auto quotedId = _quoteMessage ? quotedIdOf(*_quoteMessage) : std::nullopt;
        std::optional<OrderedJson> context;
        if (quotedId)
            context = OrderedJson::object({{QStringLiteral("message_id"), OrderedJson(*quotedId)}});
        const auto api = _context.api;
        const QString project = _projectId.value_or(QString());
        const QString request = _requestId.value_or(QString());
        auto action = [api, project, request, kind, metadata, context] {
            return api->sendMediaMessage(project, request, kind, metadata, context);
        };
        auto sending = runSafeCall(action, std::nullopt, true);
        co_await sending;
    } catch (const std::exception& error) {
        Logger::e(kChat, failureText, error);
    }
    if (alive && _holds(guard))
        _set(_isSending, false, &ChatController::isSendingChanged);
}

void ChatController::requestImageUpload(const QString& filePath) {
    spawn(uploadImage(filePath));
}

void ChatController::requestVideoUpload(const QString& filePath) {
    spawn(uploadVideo(filePath));
}

} // namespace korva
