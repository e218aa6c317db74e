#include "utils/logger.h"

#include <mutex>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcKorva, "korva")

namespace korva {

namespace {
std::mutex sinkMutex;
Logger::Sink& sinkSlot() {
    static Logger::Sink sink;
    return sink;
}
} // namespace

void Logger::e(const QString& tag, const QString& message) {
    write(tag, message, std::nullopt);
}

void Logger::e(const QString& tag, const QString& message, const QString& error) {
    write(tag, message, error);
}

void Logger::e(const QString& tag, const QString& message, const std::exception& error) {
    write(tag, message, QString::fromUtf8(error.what()));
}

void Logger::e(const QString& tag, const QString& message, std::exception_ptr error) {
    write(tag, message, describe(error));
}

QString Logger::describe(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("(no error)");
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

void Logger::write(const QString& tag, const QString& message, std::optional<QString> error) {
    LogRecord record{QStringLiteral("❌ ") + tag + QStringLiteral(": ") + message, std::move(error)};
    Sink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = sinkSlot();
    }
    if (sink) {
        sink(record);
        return;
    }
    if (record.error)
        qCCritical(lcKorva).noquote() << record.text << "|" << *record.error;
    else
        qCCritical(lcKorva).noquote() << record.text;
}

} // namespace korva
