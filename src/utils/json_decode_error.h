#pragma once

#include <QString>

#include <stdexcept>

namespace korva {

// A JSON value could not be read into a model: a key held a value of another JSON type,
// or a text was not the JSON it should be. Deliberately not one of the API's typed
// exceptions: callers treat it like any other unexpected error. The message names the
// key path and the expected type, never the value, so it is safe to log.
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , _keyPath() {}
    JsonDecodeError(const QString& keyPath, const QString& expected)
        : std::runtime_error((keyPath + QStringLiteral(": expected ") + expected).toStdString())
        , _keyPath(keyPath) {}

    // The dotted path of the offending key ("MessageModel.attributes.channel"); empty when
    // the failure concerns the whole text.
    const QString& keyPath() const { return _keyPath; }

private:
    QString _keyPath;
};

} // namespace korva
