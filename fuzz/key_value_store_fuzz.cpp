// The key-value store's files as they are found on disk: the input is the main file, then
// (after a NUL, when there is one) its backup. The store opens them from a real folder, as at
// start-up, and every reader the application starts from reads what it holds: each key, the
// readers that never throw (the account, the selected project, the language, the translation
// settings, the unread counts), and the cached projects and conversation list of the stored
// account and project.
//
// An unreadable pair is an open error, never an exception; the readers that throw refuse a
// damaged value only with JsonDecodeError. Anything else escaping is a fault.
#include "fuzz_support.h"

#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "utils/json_decode_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace korva;

namespace {

QTemporaryDir* folder = nullptr;

void writeFile(const QString& name, const std::optional<QByteArray>& content) {
    const QString path = folder->filePath(name);
    QFile::remove(path);
    if (!content)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*content) != content->size())
        std::abort();
}

template <typename Read> void tryRead(Read read) {
    try {
        read();
    } catch (const JsonDecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    folder = new QTemporaryDir();
    if (!folder->isValid())
        std::abort();
    // The folder goes when the run ends by exit() (a crash leaves it, as it leaves the input).
    std::atexit([] {
        StorageService::setBoxForTesting(nullptr);
        delete folder;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = fuzz::partsOf(fuzz::bytesOf(data, size));
    writeFile(QString::fromLatin1(KeyValueStore::kFileName), parts.at(0));
    writeFile(QString::fromLatin1(KeyValueStore::kBackupFileName),
              parts.size() > 1 ? std::optional<QByteArray>(parts.at(1)) : std::nullopt);

    auto box = std::make_shared<KeyValueStore>(folder->path());
    for (const QString& key : box->keys())
        if (!box->read(key))
            std::abort(); // a listed key without a value
    StorageService::setBoxForTesting(box);

    for (const QString& key : box->keys()) {
        (void)StorageService::stringOrNone(key);
        (void)StorageService::jsonObjectOrNone(key);
    }
    const std::optional<UserInfoModel> user = StorageService::userInfoOrNone();
    const std::optional<ProjectInfoModel> project = StorageService::selectedProjectOrNone();
    (void)StorageService::localeOrNone();
    (void)StorageService::autoTranslateOrOff();
    (void)StorageService::translateTargetOrNone();
    const QString projectId = project ? project->projectId().value_or(QString()) : QString();
    (void)StorageService::unreadMapOrEmpty(projectId);
    tryRead([&] { (void)StorageService::loadCachedProjects(); });
    if (user && user->id)
        tryRead([&] { (void)StorageService::loadCachedConversations(projectId, *user->id); });

    // Nothing written here may reach the folder after the next input's files.
    StorageService::setBoxForTesting(nullptr);
    if (!box->flush())
        std::abort();
    return 0;
}
