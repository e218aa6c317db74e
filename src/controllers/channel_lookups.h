#pragma once

#include "models/contacts_model.h"
#include "utils/observable_list.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class WorkspaceApi;

// The list store's channel look-ups: the rows whose channel is unknown are asked of the
// server by recipient, a few at a time within a budget; the answers are remembered by
// trimmed recipient and shared with the other lists and the hub's archive.
class ChannelLookups {
public:
    static constexpr int kBudget = 50;
    static constexpr int kBatch = 3;

    // What the look-ups read and change of the lists they serve.
    struct Lists {
        // Holds while the list scope a look-up began in is current (its owner still there).
        std::function<WaitGuard()> scopeGuard;
        // The active rows: filled in place, refreshed after each batch.
        ObservableList<ContactsModel>* active = nullptr;
        // The hub's archive rows, none without a hub.
        std::function<std::shared_ptr<ObservableList<ContactsModel>>()> archived;
        // Active rows learnt their channel (the store keeps its cached list up to date).
        std::function<void()> activeLearnt;
    };

    ChannelLookups(std::shared_ptr<WorkspaceApi> api, Lists lists);

    const QHash<QString, QString>& resolved() const { return _resolved; }
    int activeCount() const { return _activeCount; }

    // Gives rows the remembered answers.
    void applyResolved(const QList<ContactsModelPtr>& rows);
    // The same with given answers, touching nothing of the store (a worker may run it): the
    // recipients whose answer was known, for markAttempted.
    static QStringList applyAnswers(const QList<ContactsModelPtr>& rows,
                                    const QHash<QString, QString>& answers);
    void markAttempted(const QStringList& recipients);
    // `unknown`: the active rows whose channel is unknown, when the caller knows them already.
    QCoro::Task<void> fillActiveUnknown(std::optional<QList<ContactsModelPtr>> unknown = std::nullopt);
    QCoro::Task<void> fillArchivedUnknown(QList<ContactsModelPtr> rows);
    // The remembered answers go (another sign-in); a new scope asks again.
    void forgetAnswers();
    void resetScope();

private:
    // What one pass of look-ups learnt.
    struct LookupPass {
        QSet<QString> succeeded;
        bool refused = false;
    };
    QCoro::Task<int> _fillUnknown(QList<ContactsModelPtr> rows, int limit);
    // One look-up; everything it needs is its own (by value), not a lambda's captures.
    QCoro::Task<void> _lookUp(ContactsModelPtr row, QString recipient, std::shared_ptr<LookupPass> pass,
                              WaitGuard inScope);
    void _syncToOtherLists(const QString& recipient, const QString& channel);
    void _adoptKnownFromActive(const QList<ContactsModelPtr>& rows);
    std::shared_ptr<ObservableList<ContactsModel>> _archived() const;

    std::shared_ptr<WorkspaceApi> _api;
    Lists _lists;
    QHash<QString, QString> _resolved;
    QSet<QString> _attempted;
    int _activeCount = 0;
};

} // namespace korva
