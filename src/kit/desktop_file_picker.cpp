/*
 * Lets the user pick one image or video file, as coroutines that yield a path or nothing. Both
 * picks share one routine, which awaits either a replaceable dialog function or the real
 * QFileDialog, remembers the chosen file's folder under the group's label, and turns an exception
 * into a log entry and an empty result. The real dialog starts in the folder remembered for its
 * group. The replacement dialog and the folders are function-local statics, shared by the whole
 * process.
 */
#include "kit/desktop_file_picker.h"

#include "kit/message_bar.h"
#include "utils/logger.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <memory>

namespace korva {

namespace {
const LogTag kFilePickerLog{QStringLiteral("Chat"), &lcKit};
} // namespace

namespace {

DesktopFilePicker::Dialog& dialogOverride() {
    static DesktopFilePicker::Dialog dialog;
    return dialog;
}

// The folder last chosen from, per filter group, for this run of the program.
QHash<QString, QString>& lastFolders() {
    static QHash<QString, QString> folders;
    return folders;
}

// Asks the file system on each call, because a remembered folder may have been removed since.
bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Reports the end of a dialog, also when the dialog goes with its parent window first.
class DialogWatcher : public QObject {
    Q_OBJECT

public:
    explicit DialogWatcher(QDialog* dialog) {
        connect(dialog, &QDialog::finished, this, [this](int result) { Q_EMIT ended(result); });
        // Deletion counts as a rejection, so the coroutine waiting for ended() resumes even if the
        // dialog never reported a result.
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(QDialog::Rejected); });
    }

Q_SIGNALS:
    void ended(int result);
};

} // namespace

QString FileFilterGroup::nameFilter() const {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

const FileFilterGroup& DesktopFilePicker::imageFilter() {
    static const FileFilterGroup filter{QStringLiteral("Images"),
                                        {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("gif"), QStringLiteral("webp"),
                                         QStringLiteral("bmp")},
                                        QStandardPaths::PicturesLocation};
    return filter;
}

const FileFilterGroup& DesktopFilePicker::videoFilter() {
    static const FileFilterGroup filter{QStringLiteral("Videos"),
                                        {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                         QStringLiteral("mkv"), QStringLiteral("webm")},
                                        QStandardPaths::MoviesLocation};
    return filter;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickImage() {
    return pick(imageFilter(), QStringLiteral("选择图片失败: "));
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickVideo() {
    return pick(videoFilter(), QStringLiteral("选择视频失败: "));
}

void DesktopFilePicker::setDialogForTesting(Dialog dialog) {
    dialogOverride() = std::move(dialog);
}

QString DesktopFilePicker::startFolder(const FileFilterGroup& filter) {
    // An unknown label yields an empty string, which isFolder() rejects, so the first dialog of a
    // group falls through to the defaults.
    const QString last = lastFolders().value(filter.label);
    if (isFolder(last))
        return last;
    if (filter.startLocation) {
        // writableLocation() can name a folder that does not exist, hence the second check.
        const QString own = QStandardPaths::writableLocation(*filter.startLocation);
        if (isFolder(own))
            return own;
    }
    return QDir::homePath();
}

void DesktopFilePicker::forgetFoldersForTesting() {
    lastFolders().clear();
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pick(FileFilterGroup filter, QString failureText) {
    try {
        // The copy lives in the coroutine frame, so replacing the override during the wait does
        // not destroy the function object being awaited.
        const Dialog dialog = dialogOverride();
        std::optional<QString> chosen;
        if (dialog)
            chosen = co_await dialog(filter);
        else
            chosen = co_await runFileDialog(filter);
        // Only a successful pick updates the folder; a cancelled one keeps the previous entry. The
        // label is the key, so groups with equal labels would share a folder.
        if (chosen)
            lastFolders().insert(filter.label, QFileInfo(*chosen).absolutePath());
        co_return chosen;
    } catch (...) {
        // C++ exceptions carry no stack trace; the error's own text is all there is.
        Logger::e(kFilePickerLog, failureText + Logger::describe(std::current_exception()));
    }
    // Reached only after an exception; the caller sees the same empty result as for a cancelled
    // dialog.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::runFileDialog(FileFilterGroup filter) {
    // The parent window may delete the dialog during the wait; the QPointer then turns null
    // instead of dangling.
    QPointer<QFileDialog> dialog = new QFileDialog(MessageBar::targetWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter.nameFilter());
    dialog->setDirectory(startFolder(filter));
    const auto watcher = std::make_unique<DialogWatcher>(dialog.data());
    // open() returns at once; the dialog runs in the application's own event loop.
    dialog->open();
    const int result = co_await qCoro(watcher.get(), &DialogWatcher::ended);
    // The dialog went with its parent, so there is no selection to read and nothing left to
    // delete.
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Scheduled before the result is checked, so that a cancelled dialog is freed too; the
    // selection has already been copied.
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace korva

#include "desktop_file_picker.moc"
