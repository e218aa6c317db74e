#pragma once

// Named method channels between the application and the desktop side: the application calls a
// method by name on a channel; whatever serves the channel on this platform answers it. A
// channel that nothing serves fails with MissingPluginException, which callers may treat as
// "nothing to do here".

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

namespace korva {

// No handler serves the channel on this platform.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& channel, const QString& method);
    const QString& channel() const { return _channel; }
    const QString& method() const { return _method; }

private:
    QString _channel;
    QString _method;
};

// The handler refused or failed the call; it names a code.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(QString code, std::optional<QString> message = std::nullopt);
    const QString& code() const { return _code; }
    const std::optional<QString>& message() const { return _message; }

private:
    QString _code;
    std::optional<QString> _message;
};

class PlatformChannel {
public:
    // Answers one call; may throw PlatformException (or anything else, which reaches the caller).
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

    explicit PlatformChannel(QString name);
    const QString& name() const { return _name; }

    // Calls the method through the channel's current handler and gives its answer.
    // Throws MissingPluginException when no handler is set for the channel.
    // Arguments are taken by value: the call may outlive the caller's copies.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Sets the handler of the named channel (process-wide); an empty handler removes it.
    static void setMethodCallHandler(const QString& name, Handler handler);
    static bool hasMethodCallHandler(const QString& name);

private:
    QString _name;
};

} // namespace korva
