#include "kit/desktop_file_picker.h"

#include "kit/message_bar.h"
#include "utils/logger.h"

#include <QCoroSignal>
#include <QFileDialog>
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

// Reports the end of a dialog, also when the dialog goes with its parent window first.
class DialogWatcher : public QObject {
    Q_OBJECT

public:
    explicit DialogWatcher(QDialog* dialog) {
        connect(dialog, &QDialog::finished, this, [this](int result) { Q_EMIT ended(result); });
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
                                         QStringLiteral("bmp")}};
    return filter;
}

const FileFilterGroup& DesktopFilePicker::videoFilter() {
    static const FileFilterGroup filter{QStringLiteral("Videos"),
                                        {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                         QStringLiteral("mkv"), QStringLiteral("webm")}};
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

QCoro::Task<std::optional<QString>> DesktopFilePicker::pick(FileFilterGroup filter, QString failureText) {
    try {
        const Dialog dialog = dialogOverride();
        if (dialog)
            co_return co_await dialog(filter);
        co_return co_await runFileDialog(filter);
    } catch (...) {
        // C++ exceptions carry no stack trace; the error's own text is all there is.
        Logger::e(kFilePickerLog, failureText + Logger::describe(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::runFileDialog(FileFilterGroup filter) {
    QPointer<QFileDialog> dialog = new QFileDialog(MessageBar::targetWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(filter.nameFilter());
    const auto watcher = std::make_unique<DialogWatcher>(dialog.data());
    // open() returns at once; the dialog runs in the application's own event loop.
    dialog->open();
    const int result = co_await qCoro(watcher.get(), &DialogWatcher::ended);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace korva

#include "desktop_file_picker.moc"
