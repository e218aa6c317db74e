/*
 * Orders chat messages and matches local ones with their server copies, working only on its
 * arguments and keeping no state. joinsOlderRun tells whether two runs of history meet,
 * pairSentMessages finds the copies of sent messages, and applyUpdate merges a later copy into a
 * shown one. Pairing relies on hasContent and normalisedText, and applyUpdate on progressedStatus,
 * so a change to one of these helpers also changes what is paired or merged.
 */
#include "controllers/message_utils.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace korva {

void MessageUtils::reverseSortMessages(QList<MessageModelPtr>& messages) {
    const auto timeOf = [](const MessageModelPtr& message) -> qint64 {
        return message && message->timestamp ? *message->timestamp : 0;
    };
    std::stable_sort(
        messages.begin(), messages.end(),
        [&timeOf](const MessageModelPtr& a, const MessageModelPtr& b) { return timeOf(a) > timeOf(b); });
}

bool MessageUtils::joinsOlderRun(const QList<MessageModelPtr>& newer, const QList<MessageModelPtr>& older) {
    if (newer.isEmpty() || older.isEmpty())
        return true;
    QSet<QString> olderIds;
    std::optional<qint64> newestOlder;
    for (const auto& m : older) {
        if (!m)
            continue;
        for (const QString& id : m->identityIds())
            olderIds.insert(id);
        if (const auto t = m->effectiveTimestamp(); t && (!newestOlder || *t > *newestOlder))
            newestOlder = t;
    }
    std::optional<qint64> oldestNewer;
    for (const auto& m : newer) {
        if (!m)
            continue;
        const QStringList own = m->identityIds();
        if (std::any_of(own.cbegin(), own.cend(),
                        [&olderIds](const QString& id) { return olderIds.contains(id); }))
            return true;
        if (const auto t = m->effectiveTimestamp(); t && (!oldestNewer || *t < *oldestNewer))
            oldestNewer = t;
    }
    // A side holding only null entries also ends here, as its loop never sets a time.
    if (!oldestNewer || !newestOlder)
        return true;
    // With a newest older time of 120, an oldest newer time of 100 joins and 130 leaves a gap;
    // equal times join.
    return *oldestNewer <= *newestOlder;
}

OptInt MessageUtils::progressedStatus(const OptInt& shown, const OptInt& incoming) {
    if (!incoming)
        return shown;
    if (!shown)
        return incoming;
    // Taking the larger value would turn a shown -1 into 0, so this pair and its mirror below are
    // settled before the maximum. Against real progress a negative value loses: shown -1 with
    // incoming 2 gives 2, and shown 2 with incoming -1 stays 2.
    if (*shown < 0 && *incoming == 0)
        return shown;
    if (*incoming < 0 && *shown == 0)
        return incoming;
    return std::max(*shown, *incoming);
}

bool MessageUtils::hasContent(const MessageModel& message) {
    if (message.text && !message.text->trimmed().isEmpty())
        return true;
    return message.metadata && message.metadata->src && !message.metadata->src->isEmpty();
}

// NFKC turns a full-width A into a plain A, and simplified reduces runs of white space to one
// blank. Both sides of a comparison must pass through here.
QString MessageUtils::normalisedText(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

QList<qsizetype> MessageUtils::pairSentMessages(const QList<SentMessage>& sent,
                                                const QList<MessageModelPtr>& candidates,
                                                const QString& ownSenderId) {
    QList<qsizetype> pairs(sent.size(), -1);
    QList<bool> taken(candidates.size(), false);

    // What the server gave back for a send names its copy.
    for (qsizetype s = 0; s < sent.size(); ++s) {
        // This pass covers every sent message before any text is compared, so a text match cannot
        // take a copy that an id names.
        for (qsizetype c = 0; c < candidates.size() && pairs[s] < 0; ++c) {
            if (taken[c] || !candidates[c])
                continue;
            const auto& ids = sent[s].serverIds;
            if (std::any_of(ids.cbegin(), ids.cend(),
                            [&](const QString& id) { return candidates[c]->matchesId(id); })) {
                pairs[s] = c;
                taken[c] = true;
            }
        }
    }

    // The last resort: the agent's own copy with the text and kind that went out.
    if (ownSenderId.isEmpty())
        return pairs;
    // Sorts indices, not the candidates, because the result refers to positions in the caller's
    // list. Two equal sent texts with copies timed 200 at index 0 and 100 at index 1 give the
    // order 1, 0 and the pairs 1, 0.
    QList<qsizetype> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    const auto timeOf = [&candidates](qsizetype i) {
        return candidates[i] ? candidates[i]->effectiveTimestamp().value_or(0) : 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return timeOf(a) < timeOf(b); });
    for (qsizetype s = 0; s < sent.size(); ++s) {
        if (pairs[s] >= 0)
            continue;
        const QString text = normalisedText(sent[s].text);
        for (const qsizetype c : std::as_const(order)) {
            const MessageModelPtr& m = candidates[c];
            if (taken[c] || !m || m->sender != ownSenderId || !hasContent(*m))
                continue;
            // A media copy without text compares as an empty string, so it pairs when the
            // published text was blank too and the kinds agree.
            if (m->resolvedType() != sent[s].kind || normalisedText(m->text.value_or(QString())) != text)
                continue;
            pairs[s] = c;
            taken[c] = true;
            break;
        }
    }
    return pairs;
}

bool MessageUtils::applyUpdate(MessageModel& known, const MessageModel& incoming) {
    bool changed = false;
    const OptInt status = progressedStatus(known.status, incoming.status);
    if (status != known.status) {
        known.status = status;
        changed = true;
    }
    if (incoming.metadata && incoming.metadata->messageResource) {
        const auto& record = incoming.metadata->messageResource;
        // Compared by content: a repeat is a new object with the same record.
        const bool same =
            known.metadata && known.metadata->messageResource && *known.metadata->messageResource == *record;
        if (!same) {
            // Without metadata of its own the message takes the incoming one whole; otherwise only
            // the record is replaced and the other metadata stays.
            if (!known.metadata)
                known.metadata = incoming.metadata;
            else
                known.metadata->messageResource = record;
            changed = true;
        }
    }
    return changed;
}

} // namespace korva
