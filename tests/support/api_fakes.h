#pragma once

// Test doubles around the HTTP client: tokens held in memory, a session guard that records,
// a loading overlay that records.

#include "core/loading_indicator.h"
#include "core/session_guard_hook.h"
#include "network/token_storage.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korva::test {

class MemoryTokenStorage : public TokenStorage {
public:
    std::optional<QString> authToken;
    std::optional<QString> imToken;
    int reads = 0;

    QCoro::Task<std::optional<QString>> getAuthToken() override {
        ++reads;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return std::optional<QString>(authToken);
    }
    QCoro::Task<std::optional<QString>> getImToken() override {
        ++reads;
        co_return std::optional<QString>(imToken);
    }
};

class RecordingSessionGuard : public SessionGuardHook {
public:
    QList<QPair<int, bool>> calls;      // code, notify
    std::function<void()> onInvalidate; // runs inside invalidate (may throw)

    QCoro::Task<void> invalidate(int code, bool notify) override {
        calls.append({code, notify});
        if (onInvalidate)
            onInvalidate();
        co_return;
    }
    QList<int> codes() const {
        QList<int> out;
        for (const auto& c : calls)
            out.append(c.first);
        return out;
    }
};

class RecordingIndicator : public LoadingIndicator {
public:
    QStringList events; // "show:text", "dismiss", "error:text", "toast:text"

    void show(const QString& status) override { events.append(QStringLiteral("show:") + status); }
    void dismiss() override { events.append(QStringLiteral("dismiss")); }
    void showError(const QString& text) override { events.append(QStringLiteral("error:") + text); }
    void showToast(const QString& text) override { events.append(QStringLiteral("toast:") + text); }

    QStringList toasts() const {
        QStringList out;
        for (const auto& e : events)
            if (e.startsWith(QStringLiteral("toast:")))
                out.append(e.mid(6));
        return out;
    }
};

} // namespace korva::test
