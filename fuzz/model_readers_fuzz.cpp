// The readers that build models from the chat back end's JSON answers and the broker's JSON
// payloads, all on one input (they share it: every answer and payload is one JSON document):
// messages, conversation rows and contacts (list rows, support requests, contact details),
// projects, the account's records, AI hosting, translation and upload answers, and what the
// conversation list does with a row (its completion, a snapshot applied to it, the upsert and
// sort). The strict JSON readers of utils/json_reader.h are what they all read through.
//
// A reader may refuse its input only by throwing JsonDecodeError (or, for a row without its
// sender, IncompleteConversationError); anything else escaping is a fault. A model read once
// reads back from its own JSON form to the same JSON form: the stored copies depend on it.
#include "fuzz_support.h"

#include "models/ai_host_settings_model.h"
#include "models/contacts_model.h"
#include "models/conversation_utils.h"
#include "models/im_user_info_model.h"
#include "models/login_model.h"
#include "models/message_model.h"
#include "models/project_info_model.h"
#include "models/translate_model.h"
#include "models/upload_image_model.h"
#include "models/user_info_model.h"
#include "utils/json_decode_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace korva;

namespace {

// Reading the JSON form of a model gives the same JSON form again.
template <typename Model, typename Read> void checkRoundTrip(const Model& model, Read read) {
    const QByteArray once = model.toJson().toJsonText();
    const QByteArray twice = read(QJsonDocument::fromJson(once).object()).toJson().toJsonText();
    if (once != twice)
        std::abort();
}

template <typename Read> void tryRead(Read read) {
    try {
        read();
    } catch (const JsonDecodeError&) {
    } catch (const IncompleteConversationError&) {
    }
}

void readObject(const QJsonObject& o) {
    tryRead([&] {
        const MessageModelPtr m = MessageModel::fromJson(o);
        checkRoundTrip(*m, [](const QJsonObject& j) { return *MessageModel::fromJson(j); });
        ConversationProjectIds::messageProjectId(*m, std::nullopt);
    });
    tryRead([&] { MessageModel::listFromResult(o); });
    tryRead([&] {
        const ContactsModelPtr c = ContactsModel::fromJson(o);
        checkRoundTrip(*c, [](const QJsonObject& j) { return *ContactsModel::fromJson(j); });
        QList<ContactsModelPtr> rows{c};
        ConversationUtils::completeConversation(*c, QStringLiteral("im-user-1"));
        ConversationUtils::isGroup(*c);
        ConversationProjectIds::isInternalOrOrphan(*c);
        ConversationUtils::upsertConversation(rows, ContactsModel::fromJson(o));
        ConversationUtils::sortConversations(rows);
        ConversationUtils::updateConversationWithSnapshot(*c, o);
    });
    tryRead([&] { ContactsModel::listFromResult(o); });
    tryRead([&] { ContactsModel::fromRequest(o); });
    tryRead([&] { ContactDetailsModel::fromJson(o); });
    tryRead([&] {
        const ProjectInfoModel p = ProjectInfoModel::fromJson(o);
        checkRoundTrip(p, [](const QJsonObject& j) { return ProjectInfoModel::fromJson(j); });
    });
    tryRead([&] {
        const UserInfoModel u = UserInfoModel::fromJson(o);
        checkRoundTrip(u, [](const QJsonObject& j) { return UserInfoModel::fromJson(j); });
    });
    tryRead([&] { IMUserInfoModel::fromJson(o); });
    tryRead([&] { LoginModel::fromJson(o); });
    tryRead([&] { AiHostSettingsModel::fromJson(o); });
    tryRead([&] { TranslateModel::fromJson(o); });
    tryRead([&] { UploadImageModel::fromJson(o); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        readObject(o);
        // The services read an answer's "data" or "result" as well as the body itself.
        for (const char* key : {"data", "result"}) {
            const QJsonValue inner = o.value(QLatin1String(key));
            if (inner.isObject())
                readObject(inner.toObject());
        }
    } else if (doc.isArray()) {
        const QJsonArray items = doc.array();
        tryRead([&] { MessageModel::listFromJson(items); });
        tryRead([&] { ContactsModel::listFromJson(items); });
        tryRead([&] { ProjectInfoModel::listFromJson(items); });
    }
    return 0;
}
