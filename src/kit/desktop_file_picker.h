#pragma once

#include <QCoroTask>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korva {

// One filter group of an open-file dialog: a label and its extensions (no dots), and the
// user's folder the dialog first opens in.
struct FileFilterGroup {
    QString label;
    QStringList extensions;
    std::optional<QStandardPaths::StandardLocation> startLocation{};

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

    // Where the dialog for this group opens: the folder of the file last chosen with it while
    // that folder exists, else the group's user folder (pictures, videos), else the home
    // folder. Never the working folder, which is "/" when started from a desktop.
    static QString startFolder(const FileFilterGroup& filter);
    // Forgets the folders chosen so far.
    static void forgetFoldersForTesting();

    // The real dialog: modal to the active window, awaited without blocking the event loop.
    static QCoro::Task<std::optional<QString>> runFileDialog(FileFilterGroup filter);

private:
    // By value: a coroutine keeps no reference across its waits.
    static QCoro::Task<std::optional<QString>> pick(FileFilterGroup filter, QString failureText);
};

} // namespace korva
