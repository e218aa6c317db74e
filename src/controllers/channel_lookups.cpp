/*
 * Finds the channel of rows that don't know theirs by asking the server per recipient, within a
 * budget shared by the active and archived lists. _fillUnknown picks the candidates and runs
 * _lookUp for them in batches; each answer goes into _resolved, onto its row and onto matching
 * rows of both lists. _attempted keeps a recipient from being asked twice, and _resolved lets
 * applyResolved fill later rows without a request. Code after a wait must pass the scope guard
 * before it touches members.
 */
#include "controllers/channel_lookups.h"

#include "controllers/workspace_ports.h"
#include "core/business_exception.h"
#include "utils/korva_channel.h"

#include <algorithm>
#include <vector>

namespace korva {

namespace {

using L1 = QLatin1String;

QString trimmedRecipient(const ContactsModel& row) {
    return row.recipient.value_or(QString()).trimmed();
}

KorvaChannel rowChannel(const ContactsModel& row) {
    return row.channel();
}

} // namespace

ChannelLookups::ChannelLookups(std::shared_ptr<WorkspaceApi> api, Lists lists)
    : _api(std::move(api))
    , _lists(std::move(lists)) {}

// Drops the answers only; _attempted still blocks recipients already asked until resetScope.
void ChannelLookups::forgetAnswers() {
    _resolved.clear();
}

// Allows every recipient to be asked again and gives the archived list the full budget, while
// answers already learnt stay usable.
void ChannelLookups::resetScope() {
    _attempted.clear();
    _activeCount = 0;
}

// Recipients with a stored answer count as attempted, so a following fill spends no request on
// them.
void ChannelLookups::applyResolved(const QList<ContactsModelPtr>& rows) {
    markAttempted(applyAnswers(rows, _resolved));
}

QStringList ChannelLookups::applyAnswers(const QList<ContactsModelPtr>& rows,
                                         const QHash<QString, QString>& answers) {
    QStringList known;
    if (answers.isEmpty())
        return known;
    for (const auto& row : rows) {
        const QString recipient = trimmedRecipient(*row);
        if (recipient.isEmpty())
            continue;
        const auto it = answers.constFind(recipient);
        if (it == answers.constEnd())
            continue;
        // Reported before the channel is looked at, so a stored "unknown" counts as answered too.
        // Only whatsapp and line are written, and only onto a row without a known channel.
        known.append(recipient);
        if ((*it == L1("whatsapp") || *it == L1("line")) && rowChannel(*row) == KorvaChannel::unknown)
            row->channelType = *it;
    }
    return known;
}

void ChannelLookups::markAttempted(const QStringList& recipients) {
    for (const QString& recipient : recipients)
        _attempted.insert(recipient);
}

// Every use of this after a wait is behind the scope guard, which also watches the owner.
QCoro::Task<int> ChannelLookups::_fillUnknown(QList<ContactsModelPtr> rows, int limit) {
    const WaitGuard inScope = _lists.scopeGuard();
    struct Candidate {
        ContactsModelPtr row;
        QString recipient;
    };
    std::vector<Candidate> candidates;
    for (const auto& row : rows) {
        if (int(candidates.size()) >= limit)
            break;
        const QString recipient = trimmedRecipient(*row);
        // Marking at selection also removes duplicates: of two rows with the same recipient, the
        // second finds it in _attempted and takes no place in the limit.
        if (recipient.isEmpty() || _attempted.contains(recipient) ||
            rowChannel(*row) != KorvaChannel::unknown)
            continue;
        _attempted.insert(recipient);
        candidates.push_back({row, recipient});
    }

    auto state = std::make_shared<LookupPass>();

    // A refusal stops the next batch, not the look-ups already started in this one.
    for (std::size_t start = 0; start < candidates.size(); start += kBatch) {
        if (!inScope || state->refused)
            break;
        // Tasks start at once, so the batch's look-ups run together.
        std::vector<QCoro::Task<void>> batch;
        for (std::size_t i = start; i < std::min(candidates.size(), start + kBatch); ++i)
            batch.push_back(_lookUp(candidates[i].row, candidates[i].recipient, state, inScope));
        // Each task is awaited even after a refusal or a scope change; _lookUp catches its own
        // exceptions, so one failure doesn't cut the loop short.
        for (auto& task : batch)
            co_await std::move(task);
        // One refresh per batch shows its results together instead of redrawing for each answer.
        if (inScope)
            _lists.active->refresh();
    }

    if (inScope) {
        // Recipients that failed or were never reached become eligible again. Out of scope this is
        // skipped, as the set may already serve another scope.
        for (const auto& candidate : candidates)
            if (!state->succeeded.contains(candidate.recipient))
                _attempted.remove(candidate.recipient);
        if (!state->succeeded.isEmpty() && _lists.activeLearnt)
            _lists.activeLearnt();
    }
    // Counts the recipients selected, not those answered; fillActiveUnknown charges this number to
    // the shared budget.
    co_return int(candidates.size());
}

QCoro::Task<void> ChannelLookups::_lookUp(ContactsModelPtr row, QString recipient,
                                          std::shared_ptr<LookupPass> pass, WaitGuard inScope) {
    auto api = _api;
    try {
        const ConversationChannelInfo info = co_await api->getChannelInfo(recipient);
        if (!inScope)
            co_return;
        // An answer naming no usable channel is still a success, so the recipient stays attempted.
        pass->succeeded.insert(recipient);
        const KorvaChannel channel = resolveChannel(info.channel);
        if (channel == KorvaChannel::whatsapp || channel == KorvaChannel::line) {
            const QString text = korvaChannelName(channel);
            _resolved.insert(recipient, text);
            row->channelType = text;
            _syncToOtherLists(recipient, text);
        } else {
            // Storing "unknown" lets applyAnswers recognise the recipient as already asked.
            _resolved.insert(recipient, QStringLiteral("unknown"));
        }
    } catch (const BusinessException& e) {
        // 401 and 403 concern the access itself, so further requests would be refused too. Other
        // failures just leave the recipient out of `succeeded`, to be tried again by a later fill.
        if (e.code() == 401 || e.code() == 403)
            pass->refused = true;
    } catch (...) {
    }
}

QCoro::Task<void> ChannelLookups::fillActiveUnknown(std::optional<QList<ContactsModelPtr>> unknown) {
    _activeCount = 0;
    const WaitGuard inScope = _lists.scopeGuard();
    // Only a missing argument falls back to the whole active list; an empty list given by the
    // caller means no look-ups.
    QList<ContactsModelPtr> rows = unknown ? std::move(*unknown) : _lists.active->items();
    const int selected = co_await _fillUnknown(std::move(rows), kBudget);
    if (inScope)
        _activeCount = selected;
}

QCoro::Task<void> ChannelLookups::fillArchivedUnknown(QList<ContactsModelPtr> rows) {
    // Copying known channels first leaves fewer unknown rows to spend requests on. The budget left
    // is what the last active fill didn't select, and none remains if that fill used it all.
    _adoptKnownFromActive(rows);
    const int budget = std::clamp(kBudget - _activeCount, 0, kBudget);
    if (budget > 0)
        co_await _fillUnknown(rows, budget);
}

// Rows with a known channel are never overwritten. The active list isn't refreshed here because
// _fillUnknown does so after the batch; the archived one has no such later step.
void ChannelLookups::_syncToOtherLists(const QString& recipient, const QString& channel) {
    for (const auto& row : _lists.active->items())
        if (trimmedRecipient(*row) == recipient && rowChannel(*row) == KorvaChannel::unknown)
            row->channelType = channel;
    if (const auto archived = _archived()) {
        for (const auto& row : archived->items())
            if (trimmedRecipient(*row) == recipient && rowChannel(*row) == KorvaChannel::unknown)
                row->channelType = channel;
        archived->refresh();
    }
}

void ChannelLookups::_adoptKnownFromActive(const QList<ContactsModelPtr>& rows) {
    if (rows.isEmpty())
        return;
    QHash<QString, QString> known;
    // If several active rows share a recipient, the last one with a known channel wins.
    for (const auto& row : _lists.active->items()) {
        const KorvaChannel channel = rowChannel(*row);
        if (channel == KorvaChannel::whatsapp || channel == KorvaChannel::line)
            known.insert(trimmedRecipient(*row), korvaChannelName(channel));
    }
    if (known.isEmpty())
        return;
    bool changed = false;
    for (const auto& row : rows) {
        const auto it = known.constFind(trimmedRecipient(*row));
        if (it != known.constEnd() && rowChannel(*row) == KorvaChannel::unknown) {
            row->channelType = *it;
            changed = true;
        }
    }
    if (changed)
        if (const auto archived = _archived())
            archived->refresh();
}

// Asked for anew at each use and null when there is no archived list, so callers must test the
// result.
std::shared_ptr<ObservableList<ContactsModel>> ChannelLookups::_archived() const {
    return _lists.archived ? _lists.archived() : nullptr;
}

} // namespace korva
