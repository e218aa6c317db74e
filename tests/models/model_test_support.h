/*
 * Shared helpers for the model tests: one turns a literal into a JSON object, the other proves
 * that a read throws the decode error.
 */
#pragma once

#include "utils/json_decode_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korva::test {

inline QJsonObject json(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    // Non-fatal: after bad text the caller continues with an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// The read fails with JsonDecodeError, and its message names the key.
inline void expectDecodeErrorNaming(const std::function<void()>& read, const QString& key,
                                    const std::string& label) {
    try {
        read();
        ADD_FAILURE() << label << ": read did not fail";
    } catch (const JsonDecodeError& e) {
        // A suffix match, so a case may give just the end of the path.
        EXPECT_TRUE(e.keyPath().endsWith(key)) << label << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(key.toStdString()), std::string::npos)
            << label << ": " << e.what();
    }
}

} // namespace korva::test
