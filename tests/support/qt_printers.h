#pragma once

#include <QString>

#include <ostream>

// Readable texts in failure messages (GoogleTest finds this by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
