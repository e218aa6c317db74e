// The follow-up file as it is found on disk: the input is the file's content. It is parsed
// with its members in their order (the text must come back from the parsed value as it is
// written again, and read back the same), loaded from a real file, and each of its records
// read as the contact page's to-do and stage cards read them.
//
// Refusals are FollowupFileError (not JSON, not an object) and FollowupStoreError (a record of
// the wrong form); anything else escaping is a fault.
#include "fuzz_support.h"

#include "business/followup_local_store.h"
#include "storage/followup_file.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace korva;

namespace {

QTemporaryDir* folder = nullptr;

QString dataPath() {
    return folder->filePath(QString::fromLatin1(FollowupFile::kFileName));
}

template <typename Read> void tryRead(Read read) {
    try {
        read();
    } catch (const FollowupFileError&) {
    } catch (const FollowupStoreError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    folder = new QTemporaryDir();
    if (!folder->isValid())
        std::abort();
    // The folder goes when the run ends by exit() (a crash leaves it, as it leaves the input).
    std::atexit([] { delete folder; });
    FollowupLocalStore::setFilePathForTesting(dataPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    try {
        const OrderedJson parsed = FollowupFile::parse(text);
        const QByteArray written = parsed.toJsonText();
        if (FollowupFile::parse(written).toJsonText() != written)
            std::abort(); // writing what was read changed it
    } catch (const FollowupFileError&) {
    }

    QFile file(dataPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        std::abort();
    file.close();

    QStringList keys;
    tryRead([&] { keys = FollowupFile::load(dataPath()).keys(); });
    keys << QStringLiteral("todo_5f0c0ffee0000000000000b2_lead-1") << QStringLiteral("stage_x_y");
    LocalTodoPersistence todos;
    LocalStagePersistence stages;
    FollowupLocalStore store;
    for (const QString& key : keys) {
        if (!FollowupLocalStore::isScopedKey(key))
            continue;
        tryRead([&] { (void)fuzz::finish(store.read(key)); });
        if (key.startsWith(QLatin1String("todo_")))
            tryRead([&] { (void)fuzz::finish(todos.read(key)); });
        else
            tryRead([&] { (void)fuzz::finish(stages.read(key)); });
    }
    return 0;
}
