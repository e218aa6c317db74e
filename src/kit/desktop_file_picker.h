#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korva {

// One filter group of an open-file dialog: a label and its extensions (no dots).
struct FileFilterGroup {
    QString label;
    QStringList extensions;

    // "Images (*.jpg *.png)", the form QFileDialog takes.
    QString nameFilter() const;
};

// The native open-file dialogs with which the composer picks an image or a video to send.
class DesktopFilePicker {
public:
    // Shows a dialog for one file; none when cancelled. May throw when the dialog fails.
    using Dialog = std::function<QCoro::Task<std::optional<QString>>(const FileFilterGroup&)>;

    static const FileFilterGroup& imageFilter();
    static const FileFilterGroup& videoFilter();

    // The chosen file, or none when cancelled or when the dialog failed (logged under "Chat").
    static QCoro::Task<std::optional<QString>> pickImage();
    static QCoro::Task<std::optional<QString>> pickVideo();

    // An empty dialog restores the native one.
    static void setDialogForTesting(Dialog dialog);

    // The real dialog: modal to the active window, awaited without blocking the event loop.
    static QCoro::Task<std::optional<QString>> runFileDialog(FileFilterGroup filter);

private:
    // By value: a coroutine keeps no reference across its waits.
    static QCoro::Task<std::optional<QString>> pick(FileFilterGroup filter, QString failureText);
};

} // namespace korva
