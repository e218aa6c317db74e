#pragma once

#include "utils/log_categories.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korva {

// The tag a record starts with and the subsystem's category it is written under.
// A bare name (no subsystem given) goes to the category "korva".
struct LogTag {
    using Category = const QLoggingCategory& (*)();

    LogTag(const QString& name)
        : name(name) {}
    LogTag(const QString& name, Category category)
        : name(name)
        , category(category) {}

    QString name;
    Category category = &lcKorva;
};

// One error record: the text, when the caller gave one, the error it carries, and the
// category it was written under.
struct LogRecord {
    QString text;
    std::optional<QString> error;
    const char* category = nullptr;
};

// The error channel. Writes to Qt's logging under the tag's category; never to a file.
// A record whose category is switched off (QT_LOGGING_RULES) is dropped.
class Logger {
public:
    using Sink = std::function<void(const LogRecord&)>;

    static void e(const LogTag& tag, const QString& message);
    static void e(const LogTag& tag, const QString& message, const QString& error);
    static void e(const LogTag& tag, const QString& message, const std::exception& error);
    static void e(const LogTag& tag, const QString& message, std::exception_ptr error);

    // Describes a caught exception for a log record.
    static QString describe(std::exception_ptr error);

    // Test seam: replaces where records go; an empty sink restores the default.
    static void setSink(Sink sink);

private:
    static void write(const LogTag& tag, const QString& message, std::optional<QString> error);
};

} // namespace korva
