#pragma once

#include "models/ai_host_settings_model.h"
#include "models/contacts_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korva {

class ApiProvider;

// Full-managed AI hosting: which leads of a project the AI chatbot answers, and the switch
// of one conversation between the chatbot and the human agent.
class AiHostService {
public:
    explicit AiHostService(std::shared_ptr<ApiProvider> api);

    // The hosted lead ids of the project, in the server's order (duplicates kept).
    QCoro::Task<QStringList> getFullManagedList(QString projectId);
    // Business code 7021 is the "not ready" result, not a failure.
    QCoro::Task<AiHostToggleResult> setFullManaged(bool enabled, std::optional<QString> leadId,
                                                   QString projectId, QString requestId);

    // The lead id that stands for a conversation (see resolveLeadId of the models).
    static std::optional<QString> resolveLeadId(const ContactsModel* entry,
                                                const LeadIdOverrides& given = {}) {
        return korva::resolveLeadId(entry, given);
    }
    static std::optional<QString> resolveLeadId(const ContactsModelPtr& entry,
                                                const LeadIdOverrides& given = {}) {
        return korva::resolveLeadId(entry.get(), given);
    }

private:
    std::shared_ptr<ApiProvider> _api;
};

} // namespace korva
