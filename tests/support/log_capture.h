/*
 * Gathers log records in a list by installing itself as the Logger's sink for as long as it lives.
 */
#pragma once

#include "utils/logger.h"

#include <QList>

namespace korva::test {

// Collects Logger records while alive; restores the default sink afterwards.
class LogCapture {
public:
    LogCapture() {
        // The sink holds this object's address, so the object must not be copied or moved, and the
        // destructor must replace the sink.
        Logger::setSink([this](const LogRecord& r) { _records.append(r); });
    }
    ~LogCapture() { Logger::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QList<LogRecord>& records() const { return _records; }
    // Matches a record's whole text, not a part of it.
    bool contains(const QString& text) const {
        for (const auto& r : _records)
            if (r.text == text)
                return true;
        return false;
    }
    void clear() { _records.clear(); }

private:
    QList<LogRecord> _records;
};

} // namespace korva::test
