#include "kit/desktop_file_picker.h"

#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

using namespace korva;

namespace {

QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Acts on the dialog once it shows, from the event loop the dialog leaves running.
void whenDialogShows(std::function<void(QFileDialog*)> act) {
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QFileDialog* dialog = openDialog()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(10);
}

} // namespace

// The real dialog: one file, the one filter group, and a cancel that gives none silently.
TEST(DesktopFilePicker, CancelledDialogGivesNothingAndLogsNothing) {
    test::LogCapture logs;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenDialogShows([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        dialog->reject();
    });
    EXPECT_EQ(test::runTask(DesktopFilePicker::pickImage(), std::chrono::seconds(5)), std::nullopt);
    EXPECT_EQ(filters, QStringList{"Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp)"});
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(logs.records().isEmpty());
}

// The chosen file comes back as its path; the event loop keeps running meanwhile.
TEST(DesktopFilePicker, ChosenVideoIsReturned) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList filters;
    whenDialogShows([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog->setDirectory(dir.path());
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Open button does
    });
    EXPECT_EQ(test::runTask(DesktopFilePicker::pickVideo(), std::chrono::seconds(5)),
              std::optional<QString>(path));
    EXPECT_EQ(filters, QStringList{"Videos (*.mp4 *.mov *.avi *.mkv *.webm)"});
}

// The dialog belongs to the active window; when that window goes, the pick ends with none
// instead of waiting for ever.
TEST(DesktopFilePicker, ClosingTheWindowEndsThePick) {
    auto* window = new QWidget();
    window->show();
    QApplication::setActiveWindow(window);
    bool parented = false;
    whenDialogShows([&](QFileDialog* dialog) {
        parented = dialog->parentWidget() == window;
        delete window;
    });
    EXPECT_EQ(test::runTask(DesktopFilePicker::pickImage(), std::chrono::seconds(5)), std::nullopt);
    EXPECT_TRUE(parented);
}

// A failing dialog gives none and one error record under "Chat" with the failure text.
TEST(DesktopFilePicker, FailureIsLoggedAndGivesNothing) {
    test::LogCapture logs;
    DesktopFilePicker::setDialogForTesting([](const FileFilterGroup&) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("portal unavailable");
        co_return std::nullopt;
    });
    EXPECT_EQ(test::runTask(DesktopFilePicker::pickImage()), std::nullopt);
    EXPECT_EQ(test::runTask(DesktopFilePicker::pickVideo()), std::nullopt);
    DesktopFilePicker::setDialogForTesting({});
    ASSERT_EQ(logs.records().size(), 2);
    EXPECT_TRUE(
        logs.records()[0].text.startsWith(QString::fromUtf8("❌ Chat: 选择图片失败: portal unavailable")));
    EXPECT_TRUE(
        logs.records()[1].text.startsWith(QString::fromUtf8("❌ Chat: 选择视频失败: portal unavailable")));
}

namespace {

// The user's folders as the desktop names them (XDG user-dirs), for one test.
class UserDirs {
public:
    UserDirs() {
        _file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/user-dirs.dirs");
    }
    ~UserDirs() { QFile::remove(_file); }
    void set(const QString& pictures, const QString& videos) {
        QFile file(_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n")
                       .arg(pictures, videos)
                       .toUtf8());
    }

private:
    QString _file;
};

// Opens the picker's dialog, notes the folder it shows, then chooses file (none: cancels).
QString folderShownBy(QCoro::Task<std::optional<QString>> (*pick)(), const QString& file = {}) {
    QString shown;
    whenDialogShows([&](QFileDialog* dialog) {
        shown = dialog->directory().absolutePath();
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = test::runTask(pick(), std::chrono::seconds(5));
    EXPECT_EQ(chosen, file.isEmpty() ? std::nullopt : std::optional<QString>(file));
    return shown;
}

} // namespace

// A picture's dialog first opens in the user's pictures folder, then where the last picture
// was taken from while that folder exists; never in the working folder ("/" when started from
// a desktop). Videos keep a start of their own.
TEST(DesktopFilePicker, TheDialogStartsInTheUsersFolderThenInTheLastOneUsed) {
    DesktopFilePicker::forgetFoldersForTesting();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString pictures = root.filePath(QStringLiteral("Pictures"));
    const QString videos = root.filePath(QStringLiteral("Videos"));
    const QString elsewhere = root.filePath(QStringLiteral("Downloads/shop"));
    for (const QString& folder : {pictures, videos, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = elsewhere + QStringLiteral("/receipt.png");
    QFile(photo).open(QIODevice::WriteOnly);
    UserDirs dirs;
    dirs.set(pictures, videos);
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));

    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickImage, photo), pictures) << "the first time";
    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickImage), elsewhere) << "where the last picture came from";
    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickImage), elsewhere) << "a cancel keeps it";
    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickVideo), videos) << "a video starts in its own folder";
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickImage), pictures) << "the last folder is gone";
    dirs.set(root.filePath(QStringLiteral("missing")), videos);
    EXPECT_EQ(folderShownBy(&DesktopFilePicker::pickImage), QDir::homePath()) << "no pictures folder";

    QDir::setCurrent(workingFolder);
    DesktopFilePicker::forgetFoldersForTesting();
}
