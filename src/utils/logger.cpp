/*
 * Brings each form of error down to an optional text and passes it to one writer. That writer
 * drops records of switched-off categories, then hands the rest to the installed sink or, without
 * one, to Qt's logging. The sink is shared by all threads and guarded by a mutex.
 */
#include "utils/logger.h"

#include <mutex>
#include <typeinfo>

namespace korva {

namespace {
std::mutex sinkMutex;
Logger::Sink& sinkSlot() {
    static Logger::Sink sink;
    return sink;
}
} // namespace

void Logger::e(const LogTag& tag, const QString& message) {
    write(tag, message, std::nullopt);
}

void Logger::e(const LogTag& tag, const QString& message, const QString& error) {
    write(tag, message, error);
}

void Logger::e(const LogTag& tag, const QString& message, const std::exception& error) {
    write(tag, message, QString::fromUtf8(error.what()));
}

void Logger::e(const LogTag& tag, const QString& message, std::exception_ptr error) {
    write(tag, message, describe(error));
}

QString Logger::describe(std::exception_ptr error) {
    // Rethrowing a null exception pointer is undefined, so it is answered first.
    if (!error)
        return QStringLiteral("(no error)");
    // The type behind the pointer can only be found by rethrowing and catching it.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void Logger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex);
    sinkSlot() = std::move(sink);
}

void Logger::write(const LogTag& tag, const QString& message, std::optional<QString> error) {
    const QLoggingCategory& category = tag.category();
    // Checked before the text is built; a sink gets no switched-off records either.
    if (!category.isCriticalEnabled())
        return;
    LogRecord record{QStringLiteral("❌ ") + tag.name + QStringLiteral(": ") + message, std::move(error),
                     category.categoryName()};
    Sink sink;
    {
        // The sink is copied under the lock but called after its release, so it may itself log or
        // replace the sink without deadlock.
        std::lock_guard lock(sinkMutex);
        sink = sinkSlot();
    }
    if (sink) {
        sink(record);
        return;
    }
    if (record.error)
        qCCritical(category).noquote() << record.text << "|" << *record.error;
    else
        qCCritical(category).noquote() << record.text;
}

} // namespace korva
