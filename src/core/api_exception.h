#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace korva {

// Common root of the typed failures of the server API. The text is translated when it is
// read, so an exception caught before a locale switch shows the new language.
class ApiException : public std::exception {
public:
    ~ApiException() override = default;

    // The text shown to the agent.
    virtual QString message() const = 0;
    // The text form used in logs.
    virtual QString toString() const = 0;

    const char* what() const noexcept override;

private:
    mutable QByteArray _what;
};

} // namespace korva
