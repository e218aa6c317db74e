/*
 * Routes method calls by channel name through one process-wide table of handlers. Channel objects
 * with the same name reach the same handler, because each holds only its name and looks the
 * handler up at every call.
 */
#include "live/platform_channel.h"

#include <QHash>

namespace korva {

namespace {
// Built on first use, so a handler can be set even while other files' static objects are still
// being initialised.
QHash<QString, PlatformChannel::Handler>& handlers() {
    static QHash<QString, PlatformChannel::Handler> table;
    return table;
}
} // namespace

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : std::runtime_error(
          (QStringLiteral("no handler for method ") + method + QStringLiteral(" on channel ") + channel)
              .toStdString())
    , _channel(channel)
    , _method(method) {}

PlatformException::PlatformException(QString code, std::optional<QString> message)
    : std::runtime_error(
          (QStringLiteral("platform error ") + code + (message ? QStringLiteral(": ") + *message : QString()))
              .toStdString())
    , _code(std::move(code))
    , _message(std::move(message)) {}

PlatformChannel::PlatformChannel(QString name)
    : _name(std::move(name)) {}

QCoro::Task<QVariant> PlatformChannel::invokeMethod(QString method, QVariant arguments) const {
    // A copy: the handler may be replaced while its call is suspended.
    const Handler handler = handlers().value(_name);
    // The body is a coroutine, so this exception reaches the caller when the task is awaited, not
    // at the call itself.
    if (!handler)
        throw MissingPluginException(_name, method);
    co_return co_await handler(std::move(method), std::move(arguments));
}

void PlatformChannel::setMethodCallHandler(const QString& name, Handler handler) {
    if (handler)
        handlers().insert(name, std::move(handler));
    else
        handlers().remove(name);
}

bool PlatformChannel::hasMethodCallHandler(const QString& name) {
    return handlers().contains(name);
}

} // namespace korva
