#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcKorva)

namespace korva {

// One error record: the text and, when the caller gave one, the error it carries.
struct LogRecord {
    QString text;
    std::optional<QString> error;
};

// The error channel. Writes to Qt's logging under the category "korva"; never to a file.
class Logger {
public:
    using Sink = std::function<void(const LogRecord&)>;

    static void e(const QString& tag, const QString& message);
    static void e(const QString& tag, const QString& message, const QString& error);
    static void e(const QString& tag, const QString& message, const std::exception& error);
    static void e(const QString& tag, const QString& message, std::exception_ptr error);

    // Describes a caught exception for a log record.
    static QString describe(std::exception_ptr error);

    // Test seam: replaces where records go; an empty sink restores the default.
    static void setSink(Sink sink);

private:
    static void write(const QString& tag, const QString& message, std::optional<QString> error);
};

} // namespace korva
