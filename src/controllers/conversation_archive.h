#pragma once

#include "models/contacts_model.h"
#include "utils/generation.h"
#include "utils/observable_list.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

class AiHostStatusCache;
class WorkspaceApi;

// The hub's archive: the archived conversations of the selected project, refreshed from the
// server and kept up by the broker's archive events, also while a refresh runs (what the
// events add or delete meanwhile wins over the refresh's answer). Its rows show the confirmed
// AI-hosting state of `aiHost`. Owned through a shared_ptr: a running refresh keeps it.
class ConversationArchive : public std::enable_shared_from_this<ConversationArchive> {
public:
    ConversationArchive(std::shared_ptr<WorkspaceApi> api, std::shared_ptr<AiHostStatusCache> aiHost);

    ObservableList<ContactsModel>& rows() { return _rows; }
    bool isFetchRunning() const { return _fetchRunning; }

    // Empty projectId or userId: the stored selection's.
    QCoro::Task<bool> refresh(std::optional<QString> projectId, std::optional<QString> userId);
    void onAdded(const QJsonValue& payload, const QString& conversWith);
    void onDeleted(const QJsonValue& payload, const QString& conversWith);
    // Drops the rows and forgets a running refresh.
    void clear();
    // The owner closed: a running refresh and later ones change nothing.
    void close();

private:
    void _applySnapshot(const QList<ContactsModelPtr>& rows, const QString& projectId);
    void _addOrUpdate(const ContactsModelPtr& row);
    void _remove(const QString& conversWith);

    std::shared_ptr<WorkspaceApi> _api;
    std::shared_ptr<AiHostStatusCache> _aiHost;
    bool _closed = false;
    ObservableList<ContactsModel> _rows;
    Generation _fetch;
    std::optional<QString> _fetchProjectId;
    QSet<QString> _addedDuringFetch;
    QSet<QString> _deletedDuringFetch;
    bool _fetchRunning = false;
};

} // namespace korva
