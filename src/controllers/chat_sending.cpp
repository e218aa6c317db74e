// Sending and resending, uploads and the messages waiting for their server copies.

#include "controllers/chat_sending.h"

#include "controllers/chat_log_tag.h"
#include "models/contacts_model.h"

#include "core/exception_handler_mixin.h"
#include "core/loading_indicator.h"
#include "l10n/app_translations.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/worker_task.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace korva {

namespace {

// Carries the result of the read from the worker thread back to the waiting upload. The flag ok
// starts false, so leaving early at any step counts as a failed read.
struct PickedFileRead {
    QByteArray bytes;
    QSize size; // invalid when the picture could not be read
    bool ok = false;
};

// Runs off the UI thread, so it works on its arguments only and touches no member of the sender.
// Failure comes back in ok, not as an exception.
PickedFileRead readPickedFile(const QString& path, bool image) {
    PickedFileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    read.bytes = file.readAll();
    // readAll() has no failure return of its own: after an error it may hand back only part of the
    // file. The error state tells a broken read from a complete one; an empty file still reads as
    // ok, with no bytes.
    read.ok = file.error() == QFileDevice::NoError;
    if (image) {
        // The reader opens the path by itself and is asked only for the size. A picture whose size
        // cannot be found still has ok set, so it is uploaded without measured sides.
        QImageReader reader(path);
        read.size = reader.size();
    }
    return read;
}

// The agent picked a file and pressed Send: a failure is never silent.
void toastUploadFailed() {
    LoadingIndicator::instance().showToast(AppTranslations::tr(QStringLiteral("uploadFailed")));
}
} // namespace

// Takes the first id that is present, from the most specific source to the row's own id; an empty
// string counts as absent. With an empty messageResource id, an echo id "A" and a messageId "B",
// the result is "A". Without any id the result is none, and send() then sends the text without a
// quote context.
std::optional<QString> ChatSending::quotedIdOf(const MessageModel& message) {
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

// Goes by the text after the last dot, in lower case, and never looks at the content: "a.b.PNG"
// gives "png". A name without a dot gives an empty extension and so ends at the JPEG default.
QString ChatSending::imageMimeType(const QString& fileName) {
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

// A plain flag, not a counter: the first false ends the sending state however many calls set it.
// Signalling only on a change lets upload() and _postMedia() both set and clear it without a
// second signal.
void ChatSending::setSending(bool sending) {
    if (_isSending == sending)
        return;
    _isSending = sending;
    Q_EMIT sendingChanged();
}

// Only the timers go. The pending entries stay in the list, so confirm() can still match a server
// copy with its row.
void ChatSending::stopTimers() {
    for (PendingSend& pending : _pendingSends)
        pending.limit.reset();
    _jumpTimers.clear();
}

// Compares the pointers, not the contents: another object for the same message counts as a new
// quote.
void ChatSending::setQuote(const MessageModelPtr& message) {
    if (_quoteMessage == message)
        return;
    _quoteMessage = message;
    Q_EMIT quoteChanged();
}

// Builds the row shown until the server's copy comes. Both ids hold the same temporary value, and
// status 0 marks it as waiting, which is the status expire() requires before it fails a send.
MessageModelPtr ChatSending::_buildTempMessage(const QString& text, const QString& type,
                                               std::shared_ptr<msg::Metadata> metadata) const {
    auto temp = std::make_shared<MessageModel>();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Two sends within one millisecond still get two ids.
    static qint64 last = 0;
    // With now at 1000 and last at 1000 the stamp is 1001, and a third send in that millisecond
    // gets 1002. The same step covers a clock set back: now at 990 gives 1003, so ids keep rising
    // for the life of the process. It is static, hence shared by all senders.
    const qint64 stamp = now > last ? now : last + 1;
    last = stamp;
    const QString id = QStringLiteral("temp_") + QString::number(stamp);
    temp->id = id;
    temp->messageId = id;
    temp->metadata = std::move(metadata);
    temp->recipient = _port.conversation.recipient;
    temp->sender = _port.senderId();
    temp->senderFullname = _port.senderFullName();
    temp->status = 0;
    temp->text = text;
    // The real time, not the stamp, which may have been pushed ahead just to keep the id unique.
    temp->timestamp = now;
    temp->type = type;
    return temp;
}

// Called from the publish callbacks once the broker took the message, so a refused one never gets
// an entry here and fails at once through _markMessageFailed().
void ChatSending::_trackPendingSend(const MessageModelPtr& message, QString text, QString kind) {
    // Serves only as an identity to find the entry again when the limit runs out; it is compared
    // and not dereferenced, so an entry that has gone meanwhile simply is not found.
    const MessageModel* sent = message.get();
    std::shared_ptr<TimerSource::Timer> limit =
        TimerSource::current().singleShot(int(_port.timing.deliveryLimit.count()), this, [this, sent] {
            for (PendingSend& pending : _pendingSends)
                if (pending.message.get() == sent) {
                    pending.due = true;
                    pending.dueAt = QDateTime::currentMSecsSinceEpoch();
                }
            expire();
        });
    // Appending keeps the list oldest first, the order that confirm() relies on. The server ids
    // start empty and are filled by bare status updates. The kind must be the one published, since
    // the pairing works from this record.
    _pendingSends.append(
        {message, std::move(limit), false, 0, {{}, std::move(text), std::move(kind)}, std::nullopt});
}

// Decides for each pending send whether to drop it, leave it waiting, ask the server or fail it. A
// failed entry stays in the list so that a late copy can still find its row; its status is then no
// longer 0, which keeps it from being failed twice.
void ChatSending::expire() {
    bool lookUp = false;
    for (qsizetype i = 0; i < _pendingSends.size(); ++i) {
        const PendingSend& pending = _pendingSends.at(i);
        if (_port.messages.rowOf(pending.message.get()) < 0) {
            // The step back makes up for the entries that move down. Removing index 1 of three
            // sets i to 0, the loop raises it to 1, and that is the former third entry. The
            // reference taken above is not valid after this.
            _pendingSends.removeAt(i--);
            continue;
        }
        if (!pending.due || !pending.message->status || *pending.message->status != 0)
            continue;
        // Sent before a drop: the copy may be on the server; the catch-up looks first.
        if (_port.awaitsCatchUp(*pending.message))
            continue;
        // The connection may have stalled without a drop (a frozen broker), losing the copy on
        // its way back: the server is asked before the agent is offered a resend.
        if (!_port.lookedUpSince(pending.dueAt)) {
            // The entry keeps its due mark, so a later expire() weighs it again. The time compared
            // is when the limit ran out, not when the text was sent: for a text sent at 0 with a
            // limit of 30000 ms, that is about 30000.
            lookUp = true;
            continue;
        }
        // No server copy in time: failed, and offered for resending. A copy that still comes
        // later takes its place.
        pending.message->status = ContactsModel::kFailedSendStatus;
        _port.messages.messageChanged(pending.message.get());
        _reportFailed(pending.message);
    }
    // One look-up serves all overdue sends, and it starts after the loop, when nothing here is
    // still walking the list.
    if (lookUp)
        _port.lookUp();
}

void ChatSending::_removeTempMessage(const QString& id) {
    const MessageModelPtr m = _port.messages.find(id);
    if (m && m->id == id)
        _port.messages.remove(m.get());
}

// Fails a row whose publishing was refused. The row must still carry the temporary id as its own:
// once a server copy has overwritten it, the id differs and the row is left alone. The sending
// state ends even when no row is found.
void ChatSending::_markMessageFailed(const QString& id) {
    const MessageModelPtr m = _port.messages.find(id);
    if (m && m->id == id) {
        m->status = ContactsModel::kFailedSendStatus;
        _port.messages.messageChanged(m.get());
        _reportFailed(m);
    }
    setSending(false);
}

void ChatSending::_reportFailed(const MessageModelPtr& message) {
    if (!_port.reportFailed)
        return;
    // The hook belongs to the owner and may throw. Catching it here lets expire() go on with the
    // remaining sends, and lets _markMessageFailed() reach its setSending(false).
    try {
        _port.reportFailed(message);
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("failed send not marked on its list row"), error);
    }
}

// Takes the text out of the composer, shows a temporary row at once and only then publishes, so
// the row exists before the callback has to fail or track it. From there confirm() or expire()
// settles it.
void ChatSending::send() {
    if (!_port.canSend())
        return;
    const WaitGuard guard = _port.guard();
    if (_port.inputText().isEmpty() || !_port.conversation.contact)
        return;
    if (!_port.conversation.recipient || _port.conversation.recipient->isEmpty()) {
        Logger::e(kChat, QStringLiteral("❌ sendMessage 失败: recipient 为空"));
        setSending(false);
        return;
    }
    try {
        setSending(true);
        // Quote and text are copied before the composer and the quote are cleared below; read
        // afterwards, both would be gone.
        const MessageModelPtr quote = _quoteMessage;
        const QString text = _port.inputText();
        _port.clearComposer();
        setQuote(nullptr);
        _port.clearTranslation();

        const auto fullName = _port.senderFullName();
        const auto quotedId = quote ? quotedIdOf(*quote) : std::nullopt;
        std::shared_ptr<msg::Metadata> metadata;
        if (quotedId) {
            metadata = std::make_shared<msg::Metadata>();
            metadata->context = std::make_shared<msg::Context>(msg::Context{quotedId});
        }
        const MessageModelPtr temp = _buildTempMessage(text, QStringLiteral("text"), metadata);
        temp->recipientFullname = _port.conversation.contact->recipientFullname;
        const QString tempId = *temp->id;
        _port.show(temp);

        // The row and the wire get separate metadata: the row keeps typed metadata with the quote
        // context only, while the payload is JSON that also carries the sender's full name.
        OrderedJson payloadMetadata = OrderedJson::object();
        if (fullName)
            payloadMetadata.insert(QLatin1String("sender_fullname"), OrderedJson(*fullName));
        if (quotedId)
            payloadMetadata.insert(
                QLatin1String("context"),
                OrderedJson::object({{QStringLiteral("message_id"), OrderedJson(*quotedId)}}));

        // The broker calls this before publishMessage() returns. The guard comes first, so that
        // nothing is touched once the conversation or session has changed. No error means taken by
        // the connection, not delivered.
        auto callback = [this, guard, temp, tempId, text](const std::optional<QString>& error) {
            if (!guard)
                return;
            if (!error) {
                // Handed to the connection only: the temporary message keeps its clock until
                // the server's copy replaces it.
                _trackPendingSend(temp, text, QStringLiteral("text"));
                setSending(false);
                ++_sentCount;
                Q_EMIT sentCountChanged();
                return;
            }
            Logger::e(kChat, QStringLiteral("MQTT 发送消息失败: ") + *error);
            _markMessageFailed(tempId);
        };
        // Without a broker the same callback gets the error, so the text ends as a failed row that
        // can be resent, not as a lost one.
        if (!_port.broker)
            callback(QStringLiteral("未连接"));
        else
            _port.broker->publishMessage(callback, *_port.conversation.recipient, fullName, text,
                                         QStringLiteral("text"), payloadMetadata);
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("发送消息失败"), error);
        setSending(false);
    }
}

// Replaces the old row with a fresh temporary one under a new id and publishes that. It leaves the
// composer, the current quote and the sent count alone.
void ChatSending::resend(const MessageModelPtr& shown) {
    // Held here: the caller's pointer may be the list's own, which the removal below ends.
    const MessageModelPtr message = shown;
    if (!_port.canSend() || !message)
        return;
    const WaitGuard guard = _port.guard();
    try {
        if (!_port.conversation.recipient || _port.conversation.recipient->isEmpty()) {
            Logger::e(kChat, QStringLiteral("❌ resendMessage 失败: recipient 为空"));
        } else {
            // Taking the row out also ends any wait for its server copy: pending entries without a
            // row are dropped by expire() and _pendingSendKeys().
            _port.messages.remove(message.get());
            const QString type = message->resolvedType();
            const QString text = message->text.value_or(QString());
            // The old delivery record (the failure) does not go out again.
            std::shared_ptr<msg::Metadata> metadata;
            if (message->metadata) {
                // A copy, so that the reset below does not alter the old message. The reset
                // matters for quoting too: quotedIdOf() looks at messageResource first and would
                // otherwise return the id of the failed delivery.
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
            _port.show(temp);
            const auto fullName = _port.senderFullName();
            const QString oldType = message->type.value_or(QString());
            // What is tracked must match what is published, not what the row shows. An image
            // without a source keeps the row type "image" but goes out as "text", so its kind is
            // "text".
            const QString sentKind = media ? type : QStringLiteral("text");
            auto callback = [this, guard, temp, tempId, media, oldType, text,
                             sentKind](const std::optional<QString>& error) {
                if (!guard)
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
            if (!_port.broker)
                callback(QStringLiteral("未连接"));
            else if (media)
                _port.broker->publishMessage(callback, *_port.conversation.recipient, fullName, text, type,
                                             metadata->toJson());
            else
                _port.broker->publishMessage(callback, *_port.conversation.recipient, fullName, text,
                                             QStringLiteral("text"), std::nullopt);
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("重发消息异常"), error);
    }
    // Reached after a success, a refusal or an exception alike; only the early return at the top
    // skips it.
    jumpToNewestLater();
}

// The empty slot is added first so that the timer's callback knows which entry to erase; list
// iterators stay valid while other jumps come and go. With a delay of 100 ms, calls at 0 and 40 ms
// jump at 100 and 140 ms.
void ChatSending::jumpToNewestLater() {
    // Every call jumps once: a later one does not replace one still to come.
    const auto slot = _jumpTimers.emplace(_jumpTimers.end());
    *slot = TimerSource::current().singleShot(int(_port.timing.jumpDelay.count()), this, [this, slot] {
        _jumpTimers.erase(slot);
        if (!_port.closed())
            Q_EMIT jumpToNewestRequested();
    });
}

// Works in three waits: reading on a worker thread, uploading, then posting through sendImage() or
// sendVideo(). The arguments are taken by value because the coroutine outlives the caller's own
// strings.
QCoro::Task<void> ChatSending::upload(QString filePath, MediaKind kind) {
    if (!_port.canSend())
        co_return;
    const bool image = kind == MediaKind::image;
    const auto self = _port.keepAlive();
    const WaitGuard guard = _port.guard();
    // The conversation may change or sending may be barred during a wait, so this is asked again
    // after the read and after the upload. When it fails, the work stops without a toast in a
    // conversation it does not belong to.
    auto stillAllowed = [this, guard] { return guard && _port.canSend(); };
    setSending(true);
    try {
        const auto user = _port.userId();
        if (!user) {
            Logger::e(kChat, image ? QStringLiteral("用户ID为空，无法上传图片")
                                   : QStringLiteral("用户ID为空，无法上传视频"));
            toastUploadFailed();
        } else {
            // A picture's size is read with it. Nothing is compressed on this platform: the
            // picked file goes as it is.
            const auto reading = [filePath, image] { return readPickedFile(filePath, image); };
            auto readTask = onWorkerThread(reading);
            const PickedFileRead read = co_await readTask;
            // Only the file's own name leaves the machine (never the folders above it).
            const QString name = QFileInfo(filePath).fileName();
            if (read.ok && stillAllowed()) {
                // The call holds its own copies of the API pointer, bytes and names, so it does
                // not depend on members or on the conversation while it runs.
                const auto api = _port.api;
                const QByteArray bytes = read.bytes;
                const QString userIdText = *user;
                auto action = [api, bytes, name, userIdText] {
                    return api->uploadImage(bytes, name, userIdText);
                };
                // A failure shows the safe call's own text (the server's, a time-out's); an
                // answer without the file's address is a failure too. Nothing is sent then.
                auto uploading = runSafeCall(action, std::nullopt, true);
                const std::optional<UploadImageModel> uploaded = co_await uploading;
                if (stillAllowed()) {
                    if (!uploaded || !uploaded->url || uploaded->url->isEmpty()) {
                        Logger::e(kChat,
                                  image ? QStringLiteral("上传图片失败") : QStringLiteral("上传视频失败"));
                        // No result means the safe call has already shown its message; a toast
                        // here would be a second one. An answer without an address has shown
                        // nothing yet, so it needs this one.
                        if (uploaded)
                            toastUploadFailed();
                    } else if (image) {
                        // The server's value wins, the measured one fills a gap, and without
                        // either the side stays unset. For a picture measured as 800 by 600 with
                        // only a width given by the server, the height becomes 600.
                        const auto side = [&read](std::optional<qint64> given, int measured) {
                            return given ? given
                                         : (read.size.isValid() ? std::optional<qint64>(measured)
                                                                : std::nullopt);
                        };
                        auto sending =
                            sendImage(*uploaded->url, name, side(uploaded->height, read.size.height()),
                                      imageMimeType(name), uploaded->previewUrl, uploaded->uid,
                                      side(uploaded->width, read.size.width()));
                        co_await sending;
                    } else {
                        auto sending = sendVideo(*uploaded->url, name, uploaded->previewUrl, uploaded->uid);
                        co_await sending;
                    }
                }
            } else if (!read.ok) {
                Logger::e(kChat, image ? QStringLiteral("上传图片异常") : QStringLiteral("上传视频异常"),
                          QStringLiteral("cannot read ") + name);
                // The log line is written in any case, but the toast is shown only while the agent
                // is still where the file was picked.
                if (stillAllowed())
                    toastUploadFailed();
            }
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, image ? QStringLiteral("上传图片异常") : QStringLiteral("上传视频异常"), error);
        if (stillAllowed())
            toastUploadFailed();
    }
    // Tests the guard alone, not canSend(): the flag must also be cleared when sending was barred
    // meanwhile. After a change of conversation or session it is left alone, as it may then stand
    // for another send.
    if (guard)
        setSending(false);
}

// Builds the metadata of the post. Optional values that are unset leave their key out, so no null
// or zero size is sent.
QCoro::Task<void> ChatSending::sendImage(QString src, QString name, std::optional<qint64> height,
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
        _postMedia(QStringLiteral("image"), std::move(metadata), QStringLiteral("发送图片消息失败"));
    co_await posting;
}

// The type is fixed to video/mp4 whatever the file's extension, and no width or height goes along,
// unlike for a picture.
QCoro::Task<void> ChatSending::sendVideo(QString src, QString name, std::optional<QString> previewUrl,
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
        _postMedia(QStringLiteral("video"), std::move(metadata), QStringLiteral("发送视频消息失败"));
    co_await posting;
}

// The uploaded picture or video goes out over REST, quoting the message being quoted.
QCoro::Task<void> ChatSending::_postMedia(QString kind, OrderedJson metadata, QString failureText) {
    // Checked again here because sendImage() and sendVideo() can also be called directly, without
    // the checks of upload().
    if (!_port.canSend() || !_port.api)
        co_return;
    const auto self = _port.keepAlive();
    const WaitGuard guard = _port.guard();
    setSending(true);
    try {
        // The quote is read when the post starts, not when the file was picked, so a quote changed
        // during the upload is the one that counts.
        const auto quotedId = _quoteMessage ? quotedIdOf(*_quoteMessage) : std::nullopt;
        std::optional<OrderedJson> context;
        if (quotedId)
            context = OrderedJson::object({{QStringLiteral("message_id"), OrderedJson(*quotedId)}});
        const auto api = _port.api;
        const QString project = _port.conversation.projectId.value_or(QString());
        const QString request = _port.conversation.requestId.value_or(QString());
        auto action = [api, project, request, kind, metadata, context] {
            return api->sendMediaMessage(project, request, kind, metadata, context);
        };
        // The returned message is not used: this path makes no temporary row and no pending entry,
        // so neither the delivery limit nor confirm() deals with media posted here.
        auto sending = runSafeCall(action, std::nullopt, true);
        co_await sending;
    } catch (const std::exception& error) {
        Logger::e(kChat, failureText, error);
    }
    if (guard)
        setSending(false);
}

// Drops the entries without a row before it builds the keys, so that key i and _pendingSends[i]
// are the same send. An index from the pairing holds only until the list changes again.
QList<MessageUtils::SentMessage> ChatSending::_pendingSendKeys() {
    // Sends whose row went (resent, reloaded) wait for nothing.
    _pendingSends.removeIf(
        [this](const PendingSend& p) { return _port.messages.rowOf(p.message.get()) < 0; });
    QList<MessageUtils::SentMessage> keys;
    keys.reserve(_pendingSends.size());
    for (const PendingSend& p : std::as_const(_pendingSends))
        keys.append(p.sent);
    return keys;
}

// True means the message was used up by a pending row; false leaves it to the caller as an
// ordinary message. Without a known own sender id nothing can be claimed, since another sender's
// text could look the same.
bool ChatSending::confirm(const MessageModelPtr& incoming) {
    const QString own = _port.messages.ownSenderId();
    if (_pendingSends.isEmpty() || own.isEmpty() || incoming->sender != own)
        return false;
    const auto keys = _pendingSendKeys();
    const QList<qsizetype> pairs = MessageUtils::pairSentMessages(keys, {incoming}, own);
    // Entry i belongs to send i and holds a position in the list of incoming messages. That list
    // has one element, so the entry holding 0 is the match: if it is the second of three, index is
    // 1.
    qsizetype index = pairs.indexOf(0);
    // With three sends of which the first already has a server id, the update goes to the second.
    // An update without any id is not assigned, as it would name nothing.
    if (index < 0 && !MessageUtils::hasContent(*incoming) && !incoming->identityIds().isEmpty()) {
        // A status update before any copy: no text to go by, so it names the oldest send
        // the server has not named yet (it handles one client's messages in order).
        for (qsizetype i = 0; i < _pendingSends.size() && index < 0; ++i)
            if (_pendingSends.at(i).sent.serverIds.isEmpty())
                index = i;
    }
    if (index < 0)
        return false;
    _applyServerCopy(index, incoming);
    return true;
}

// Handles two cases: a bare status adds its ids and status and leaves the send waiting, while a
// full copy ends the wait and fills the row.
void ChatSending::_applyServerCopy(qsizetype pendingIndex, const MessageModelPtr& copy) {
    PendingSend& pending = _pendingSends[pendingIndex];
    const MessageModelPtr temp = pending.message;
    pending.serverStatus = MessageUtils::progressedStatus(pending.serverStatus, copy->status);
    if (!MessageUtils::hasContent(*copy)) {
        // The ids let the later copy be paired by id, and they mark the send as named, so the next
        // unknown status update goes to a later one. Repeats are skipped.
        for (const QString& id : copy->identityIds())
            if (!pending.sent.serverIds.contains(id))
                pending.sent.serverIds.append(id);
        _port.recordStatus(*copy);
        // The row is redrawn only when the status really changes. A status other than 0 also makes
        // expire() pass over this send from now on, though it still waits for its copy.
        if (pending.serverStatus && pending.serverStatus != temp->status) {
            temp->status = pending.serverStatus;
            _port.messages.messageChanged(temp.get());
        }
        return;
    }
    // The server's copy takes the temporary message's place, in the same row, with the
    // furthest status reported for it.
    const OptInt status = pending.serverStatus;
    // Ends the reference to the entry, which is why the row and the status were copied out first.
    // The entry's delivery limit goes with it.
    _pendingSends.removeAt(pendingIndex);
    *temp = *copy;
    // The assignment above also took the copy's own status, which may be behind one reported
    // earlier; this puts the furthest back. Filling the same object, not swapping the pointer,
    // keeps the row and all other holders of it valid.
    temp->status = status;
    _port.messages.messageChanged(temp.get());
    _port.recordStatus(*temp);
    // The cache gets the merged row, after the status is settled, so it holds the server's ids
    // with the furthest status and not the temporary ones.
    _port.store({temp});
}

} // namespace korva
