#pragma once

// The business services against the fake back end over real TLS, with a short form of
// every failure so tables can say what a call must end in.

#include "business/conversation_query_network_exception.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "network/client_fixture.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "utils/json_decode_error.h"

#include <QJsonDocument>

#include <functional>
#include <ostream>

namespace korva::test {

// "Server 500 Invalid response format", "TokenExpired 401 <error_token_expired>",
// "Network serverError 404", "Query getChannelInfo serverError 404", "Decode", "ok".
// A business exception without a message shows its key in angle brackets, so the tables hold
// whatever the translation table says.
inline QString outcomeOf(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("ok");
    auto business = [](const char* name, const BusinessException& e) {
        return QString::fromLatin1(name) + QLatin1Char(' ') + QString::number(e.code()) + QLatin1Char(' ') +
               e.serverMessage().value_or(QLatin1Char('<') + e.key() + QLatin1Char('>'));
    };
    auto status = [](const NetworkException& e) {
        return e.statusCode() ? QLatin1Char(' ') + QString::number(*e.statusCode()) : QString();
    };
    try {
        std::rethrow_exception(error);
    } catch (const BadRequestException& e) {
        return business("BadRequest", e);
    } catch (const AuthenticationException& e) {
        return business("Authentication", e);
    } catch (const NotFoundException& e) {
        return business("NotFound", e);
    } catch (const ForbiddenException& e) {
        return business("Forbidden", e);
    } catch (const TokenExpiredException& e) {
        return business("TokenExpired", e);
    } catch (const DeviceConflictException& e) {
        return business("DeviceConflict", e);
    } catch (const ServerException& e) {
        return business("Server", e);
    } catch (const ConversationQueryNetworkException& e) {
        return QStringLiteral("Query ") + e.operation() + QLatin1Char(' ') +
               networkErrorTypeText(e.type()).mid(17) + status(e);
    } catch (const NetworkException& e) {
        return QStringLiteral("Network ") + networkErrorTypeText(e.type()).mid(17) + status(e);
    } catch (const JsonDecodeError&) {
        return QStringLiteral("Decode");
    } catch (const std::exception& e) {
        return QStringLiteral("Other ") + QString::fromUtf8(e.what());
    }
}

template <typename T> QString outcomeOf(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (...) {
        return outcomeOf(std::current_exception());
    }
    return QStringLiteral("ok");
}

inline QJsonValue parse(const char* json) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// One scripted answer and what the call must end in.
struct AnswerCase {
    const char* name;
    FakeReply reply;
    const char* outcome;
};

class BusinessFixture : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        api = client();
    }

    // The one request a call made (fails the test when there were others).
    FakeRequest onlyRequest() {
        EXPECT_EQ(backend.requests().size(), 1);
        return backend.requests().isEmpty() ? FakeRequest{} : backend.requests().constFirst();
    }

    std::shared_ptr<ApiProvider> api;
};

} // namespace korva::test

namespace korva::test {

// Awaits a task for its outcome only.
template <typename T> QCoro::Task<void> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

} // namespace korva::test
