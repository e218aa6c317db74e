// The composer as the agent uses it: which keys send, which break the line and which do
// nothing; pasting and picking photos and videos; the send button's states and its success.
#include "kit/widget_test_support.h"

#include "core/business_exception.h"
#include "core/exception_handler_mixin.h"
#include "core/loading_indicator.h"
#include "core/local_save_notice.h"
#include "kit/desktop_file_picker.h"
#include "kit/korva_confirm_button.h"
#include "kit/loading_overlay.h"
#include "l10n/app_translations.h"
#include "support/task_runner.h"
#include "theme/korva_colors.h"
#include "views/chat/media_choice_dialog.h"
#include "views/chat/message_input_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace korva;

namespace {

class Composer : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        window = std::make_unique<test::Page>();
        window->resize(900, 500);
        bar = new MessageInputBar(window.get());
        bar->setGeometry(0, 400, 860, 80);
        // As the chat view binds it: every edit goes back in as the controller's text.
        QObject::connect(bar, &MessageInputBar::inputTextEdited, bar, &MessageInputBar::setInputText);
    }
    void TearDown() override {
        DesktopFilePicker::setDialogForTesting({});
        window.reset();
        WidgetTest::TearDown();
    }
    // Sets the text with the caret placed by the agent at pos.
    void typeState(const QString& text, int pos) {
        bar->setInputText(text);
        QTextCursor c = bar->textField()->textCursor();
        c.setPosition(pos);
        bar->textField()->setTextCursor(c);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(bar->textField(), &in);
    }
    void press(int key, Qt::KeyboardModifiers mods, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(bar->textField(), &event);
        EXPECT_TRUE(event.isAccepted());
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
        QApplication::sendEvent(bar->textField(), &release);
    }
    // Through the system clipboard, as Ctrl+V does.
    void paste(QMimeData* data) {
        QGuiApplication::clipboard()->setMimeData(data);
        bar->textField()->paste();
    }
    std::unique_ptr<test::Page> window;
    MessageInputBar* bar = nullptr;
};

bool waitForComposer(const std::function<bool()>& done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

// Every Enter is consumed; only a non-blank text without Shift sends.
TEST_F(Composer, EnterKeysByTable) {
    const struct {
        const char* name;
        QString text;
        int caret;
        int key;
        Qt::KeyboardModifiers mods;
        int sends;
        QString after;
        int caretAfter;
    } cases[] = {
        {"return sends", QStringLiteral("hello"), 5, Qt::Key_Return, Qt::NoModifier, 1,
         QStringLiteral("hello"), 5},
        {"keypad enter sends", QStringLiteral("hello"), 5, Qt::Key_Enter, Qt::KeypadModifier, 1,
         QStringLiteral("hello"), 5},
        {"blank sends nothing", QString(), 0, Qt::Key_Return, Qt::NoModifier, 0, QString(), 0},
        {"spaces send nothing", QStringLiteral("   "), 3, Qt::Key_Return, Qt::NoModifier, 0,
         QStringLiteral("   "), 3},
        {"newline only sends nothing", QStringLiteral("\n"), 1, Qt::Key_Enter, Qt::KeypadModifier, 0,
         QStringLiteral("\n"), 1},
        {"shift breaks at the caret", QStringLiteral("ab"), 1, Qt::Key_Return, Qt::ShiftModifier, 0,
         QStringLiteral("a\nb"), 2},
        {"shift keypad breaks too", QStringLiteral("ab"), 2, Qt::Key_Enter,
         Qt::ShiftModifier | Qt::KeypadModifier, 0, QStringLiteral("ab\n"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeState(c.text, c.caret);
        QSignalSpy sends(bar, &MessageInputBar::sendRequested);
        QSignalSpy edits(bar, &MessageInputBar::inputTextEdited);
        press(c.key, c.mods);
        EXPECT_EQ(sends.count(), c.sends);
        EXPECT_EQ(bar->textField()->toPlainText(), c.after);
        EXPECT_EQ(bar->inputText(), c.after);
        EXPECT_EQ(bar->textField()->textCursor().position(), c.caretAfter);
        EXPECT_EQ(edits.count(), c.after == c.text ? 0 : 1);
    }
}

// Holding Enter: the first press sends, the repeats neither send nor insert line breaks.
TEST_F(Composer, HoldingEnterSendsOnce) {
    typeState(QStringLiteral("hi"), 2);
    QSignalSpy sends(bar, &MessageInputBar::sendRequested);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(bar->textField(), &first);
    for (int i = 0; i < 6; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(bar->textField(), &repeat);
        EXPECT_TRUE(repeat.isAccepted());
        QKeyEvent shiftRepeat(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QString(), true);
        QApplication::sendEvent(bar->textField(), &shiftRepeat);
    }
    EXPECT_EQ(sends.count(), 1);
    EXPECT_EQ(bar->textField()->toPlainText(), QStringLiteral("hi"));
}

// Shift+Enter over a selected word replaces it; with the caret never placed it appends.
TEST_F(Composer, ShiftEnterOverASelectionAndWithoutACaret) {
    typeState(QStringLiteral("hello world"), 6);
    QTextCursor c = bar->textField()->textCursor();
    c.setPosition(6);
    c.setPosition(11, QTextCursor::KeepAnchor);
    bar->textField()->setTextCursor(c);
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->inputText(), QStringLiteral("hello \n"));
    EXPECT_EQ(bar->textField()->textCursor().position(), 7);
    EXPECT_FALSE(bar->textField()->textCursor().hasSelection());

    // A fresh composer on the controller's document, never focused: the caret sits at 0.
    MessageInputBar fresh;
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("abc"));
    fresh.setTextDocument(&doc);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(fresh.textField(), &event);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("abc\n"));
    EXPECT_EQ(fresh.inputText(), QStringLiteral("abc\n"));
}

// Spaces enable the button (and its press sends them); sending disables it and the media
// button and shows the spinner; other keys still type.
TEST_F(Composer, SendAndMediaButtonStates) {
    window->show();
    QSignalSpy sends(bar, &MessageInputBar::sendRequested);
    EXPECT_FALSE(bar->sendButton()->isActionEnabled());
    bar->textField()->setFocus();
    QTest::keyClicks(bar->textField(), QStringLiteral("  "));
    EXPECT_EQ(bar->inputText(), QStringLiteral("  "));
    EXPECT_TRUE(bar->sendButton()->isActionEnabled());
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sends.count(), 1);

    bar->setSending(true);
    EXPECT_FALSE(bar->sendButton()->isActionEnabled());
    EXPECT_TRUE(bar->sendButton()->spinnerVisible());
    EXPECT_FALSE(bar->mediaButton()->isEnabled());
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sends.count(), 1);
    // Enter with text still asks to send while a send runs; the controller decides.
    typeState(QStringLiteral("next"), 4);
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(sends.count(), 2);
    bar->setSending(false);
    EXPECT_TRUE(bar->mediaButton()->isEnabled());
    EXPECT_FALSE(bar->sendButton()->spinnerVisible());
}

// The send icon follows the text field, white over the accent when a text can be sent. It is made
// once per ink: a new icon for each keystroke left its scaled copies in Qt's pixmap cache, and a
// day of typing kept growing the memory.
TEST_F(Composer, SendIconIsMadeOncePerInk) {
    window->show();
    bar->textField()->setFocus();
    const auto whitePixels = [&] {
        const QImage shot = bar->sendButton()->grab().toImage();
        int white = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                white += shot.pixelColor(x, y).lightness() > 245 ? 1 : 0;
        return white;
    };
    const qint64 idle = bar->sendButton()->icon().cacheKey();
    EXPECT_EQ(whitePixels(), 0);
    QTest::keyClicks(bar->textField(), QStringLiteral("a"));
    const qint64 ready = bar->sendButton()->icon().cacheKey();
    EXPECT_NE(ready, idle);
    EXPECT_GT(whitePixels(), 10);
    for (int round = 0; round < 3; ++round) {
        QTest::keyClicks(bar->textField(), QStringLiteral("bc"));
        EXPECT_EQ(bar->sendButton()->icon().cacheKey(), ready);
        bar->textField()->clear();
        EXPECT_EQ(bar->sendButton()->icon().cacheKey(), idle);
        QTest::keyClicks(bar->textField(), QStringLiteral("d"));
        EXPECT_EQ(bar->sendButton()->icon().cacheKey(), ready);
    }
    EXPECT_GT(whitePixels(), 10);
}

// The composer is a strip across the whole pane with a line along its top edge; its row is
// centred and no wider than 860, however wide the pane is.
TEST_F(Composer, StripAcrossThePaneWithItsRowCentredUnderATopLine) {
    const KorvaColors& c = KorvaColors::of();
    ASSERT_FALSE(test::near(c.border.rgba(), c.background.rgba()));
    for (const int paneWidth : {1400, 700}) {
        SCOPED_TRACE(paneWidth);
        test::Page pane;
        pane.resize(paneWidth, 200);
        auto* column = new QVBoxLayout(&pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        auto* strip = new MessageInputBar;
        column->addWidget(strip);
        pane.show();
        QCoreApplication::processEvents();
        column->activate();

        EXPECT_EQ(strip->geometry().left(), 0);
        EXPECT_EQ(strip->width(), paneWidth);
        const QRect toggle(strip->translateToggle()->mapTo(&pane, QPoint()),
                           strip->translateToggle()->size());
        const QRect send(strip->sendButton()->mapTo(&pane, QPoint()), strip->sendButton()->size());
        const int left = toggle.left();
        const int right = paneWidth - 1 - send.right();
        EXPECT_NEAR(left, right, 1) << "the row is not centred";
        // The row takes the content's width (860 at most) less its 12-px margins: the text
        // field grows with the pane.
        EXPECT_EQ(send.right() - toggle.left() + 1, std::min(paneWidth, 860) - 24);

        const QImage image = pane.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int top = strip->geometry().top();
        for (const int x : {2, paneWidth / 2, paneWidth - 3})
            EXPECT_TRUE(test::near(image.pixel(x, top), c.border.rgba())) << "no top line at x " << x;
        // Under the line, beside the row: the pane's own ground.
        EXPECT_TRUE(test::near(image.pixel(paneWidth - 3, top + 4), c.background.rgba()));
    }
}

// The success plays once per new highest count, not for the count the composer came with.
TEST_F(Composer, SuccessPlaysOncePerNewCount) {
    bar->setSentCount(4);
    EXPECT_EQ(bar->sendController()->playCount(), 0);
    bar->setSentCount(5);
    EXPECT_EQ(bar->sendController()->playCount(), 1);
    bar->setSentCount(5);
    bar->setSentCount(3);
    EXPECT_EQ(bar->sendController()->playCount(), 1);
    bar->setSentCount(7);
    EXPECT_EQ(bar->sendController()->playCount(), 2);
}

// Translate mode swaps only the placeholder and the toggle; text and caret stay.
TEST_F(Composer, TranslateModeKeepsTextAndCaret) {
    typeState(QStringLiteral("bonjour"), 3);
    QSignalSpy toggles(bar, &MessageInputBar::translateToggleRequested);
    window->show();
    QTest::mouseClick(bar->translateToggle(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);
    bar->setTranslateMode(true);
    EXPECT_EQ(bar->textField()->placeholderText(),
              AppTranslations::tr(QStringLiteral("translate_mode_hint")));
    EXPECT_EQ(bar->inputText(), QStringLiteral("bonjour"));
    EXPECT_EQ(bar->textField()->textCursor().position(), 3);
    bar->setTranslateMode(false);
    EXPECT_EQ(bar->textField()->placeholderText(),
              AppTranslations::tr(QStringLiteral("message_placeholder")));
}

// Pasted photo and video files are offered as media, each after its own confirmation (its
// name shown, Send or Cancel, Cancel the default); other files and text paste as text. A
// pasted picture is written to a file the composer owns and previewed before it goes.
TEST_F(Composer, PasteOfFilesPicturesAndText) {
    AppTranslations::setCurrentTag(QStringLiteral("en_US"));
    window->show();
    QSignalSpy images(bar, &MessageInputBar::imageChosen);
    QSignalSpy videos(bar, &MessageInputBar::videoChosen);
    const auto confirmation = [&] { return window->findChild<MediaSendConfirmDialog*>(); };
    auto* files = new QMimeData;
    files->setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/a.PNG")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.mp4")),
         QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt")), QUrl(QStringLiteral("https://x.example/d.png"))});
    files->setText(QStringLiteral("/tmp/a.PNG"));
    paste(files);
    QCoreApplication::processEvents();
    EXPECT_EQ(images.count(), 0); // nothing leaves before the agent has said so
    EXPECT_EQ(videos.count(), 0);
    EXPECT_TRUE(bar->inputText().isEmpty());
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->title()->text(), QStringLiteral("Send this photo?"));
    EXPECT_EQ(confirmation()->fileName()->text(), QStringLiteral("a.PNG"));
    EXPECT_EQ(confirmation()->fileName()->textFormat(), Qt::PlainText);
    EXPECT_EQ(confirmation()->sendButton()->text(), QStringLiteral("Send"));
    EXPECT_TRUE(confirmation()->cancelButton()->isDefault());
    EXPECT_EQ(bar->queuedMedia(), 1);
    QTest::mouseClick(confirmation()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForComposer([&] { return images.count() == 1; }));
    EXPECT_EQ(images[0][0].toString(), QStringLiteral("/tmp/a.PNG"));
    // Then the video, which the agent declines.
    test::WidgetTest::flushDeletes();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->title()->text(), QStringLiteral("Send this video?"));
    EXPECT_EQ(confirmation()->fileName()->text(), QStringLiteral("b.mp4"));
    QTest::mouseClick(confirmation()->cancelButton(), Qt::LeftButton);
    test::WidgetTest::flushDeletes();
    QCoreApplication::processEvents();
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_EQ(videos.count(), 0);

    auto* picture = new QMimeData;
    QImage shot(600, 200, QImage::Format_RGB32);
    shot.fill(Qt::green);
    picture->setImageData(shot);
    paste(picture);
    ASSERT_NE(confirmation(), nullptr);
    ASSERT_TRUE(waitForComposer([&] { return confirmation()->hasPreview(); }));
    const QPixmap preview = confirmation()->preview()->pixmap();
    EXPECT_EQ(preview.size(), QSize(MediaSendConfirmDialog::kPreviewWidth, 80)); // fitted, never full size
    EXPECT_EQ(preview.toImage().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(images.count(), 1);
    QTest::mouseClick(confirmation()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForComposer([&] { return images.count() == 2; }));
    const QString saved = images[1][0].toString();
    EXPECT_EQ(QImageReader(saved).size(), QSize(600, 200));
    EXPECT_TRUE(bar->inputText().isEmpty());

    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<i>x</i>"));
    rich->setText(QStringLiteral("<b>bold</b>"));
    paste(rich);
    EXPECT_EQ(bar->inputText(), QStringLiteral("<b>bold</b>"));
    test::WidgetTest::flushDeletes();
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_EQ(images.count(), 2);
    // The pasted picture goes with the composer.
    delete bar;
    bar = nullptr;
    EXPECT_FALSE(QFileInfo::exists(saved));
}

// Files dropped onto the field ask the same; a tap outside and Escape cancel; a composer that
// is hidden (a status panel) or told another conversation opened sends nothing it was asked.
TEST_F(Composer, DroppedFilesAskFirstAndHiddenComposersSendNothing) {
    window->show();
    QSignalSpy images(bar, &MessageInputBar::imageChosen);
    QSignalSpy videos(bar, &MessageInputBar::videoChosen);
    const auto confirmation = [&] { return window->findChild<MediaSendConfirmDialog*>(); };
    const auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QWidget* target = bar->textField()->viewport();
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        test::WidgetTest::flushDeletes();
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        std::function<void()> decline;
    };
    const QList<Case> declines = {
        {"a tap outside", [&] { QTest::mouseClick(confirmation(), Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"Escape", [&] { QTest::keyClick(confirmation(), Qt::Key_Escape); }},
        {"the composer hidden",
         [&] {
             bar->hide();
             bar->show();
         }},
        {"another conversation", [&] { bar->dropOfferedMedia(); }},
    };
    for (const Case& c : declines) {
        SCOPED_TRACE(c.name);
        drop({QStringLiteral("/tmp/x.jpg"), QStringLiteral("/tmp/y.webm")});
        ASSERT_NE(confirmation(), nullptr);
        EXPECT_EQ(confirmation()->path(), QStringLiteral("/tmp/x.jpg"));
        c.decline();
        test::WidgetTest::flushDeletes();
        QCoreApplication::processEvents();
        test::WidgetTest::flushDeletes();
        // Declining one keeps the next; the composer going away or elsewhere drops both.
        if (confirmation()) {
            EXPECT_EQ(confirmation()->path(), QStringLiteral("/tmp/y.webm"));
            confirmation()->answer(false);
            test::WidgetTest::flushDeletes();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(confirmation(), nullptr);
        EXPECT_EQ(bar->queuedMedia(), 0);
    }
    // Hidden while the Send was on its way: nothing goes.
    drop({QStringLiteral("/tmp/z.png")});
    ASSERT_NE(confirmation(), nullptr);
    confirmation()->answer(true);
    bar->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(images.count(), 0);
    EXPECT_EQ(videos.count(), 0);
}

// The media button opens the choice; Photo and Video open their file dialogs and hand the
// chosen file on; Cancel, a tap outside and a cancelled dialog send nothing.
TEST_F(Composer, PickPhotoAndVideoThroughTheChoice) {
    window->show();
    QStringList asked;
    std::optional<QString> answer = QStringLiteral("/home/agent/cat.jpg");
    DesktopFilePicker::setDialogForTesting(
        [&](const FileFilterGroup& filter) -> QCoro::Task<std::optional<QString>> {
            asked << filter.extensions.join(QLatin1Char(','));
            co_return answer;
        });
    QSignalSpy images(bar, &MessageInputBar::imageChosen);
    QSignalSpy videos(bar, &MessageInputBar::videoChosen);
    const auto dialog = [&] { return window->findChild<MediaChoiceDialog*>(); };

    QTest::mouseClick(bar->mediaButton(), Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->button(MediaChoiceDialog::Choice::cancel)->isDefault());
    QTest::mouseClick(dialog()->button(MediaChoiceDialog::Choice::photo), Qt::LeftButton);
    ASSERT_TRUE(waitForComposer([&] { return images.count() == 1; }));
    EXPECT_EQ(images[0][0].toString(), QStringLiteral("/home/agent/cat.jpg"));
    EXPECT_TRUE(asked.value(0).contains(QStringLiteral("webp")));
    test::WidgetTest::flushDeletes();
    EXPECT_EQ(dialog(), nullptr);

    answer = QStringLiteral("/home/agent/clip.mov");
    bar->openMediaChoice();
    QTest::mouseClick(dialog()->button(MediaChoiceDialog::Choice::video), Qt::LeftButton);
    ASSERT_TRUE(waitForComposer([&] { return videos.count() == 1; }));
    EXPECT_TRUE(asked.value(1).contains(QStringLiteral("mkv")));
    test::WidgetTest::flushDeletes();
    EXPECT_EQ(dialog(), nullptr);

    // A tap outside the card closes it as Cancel.
    bar->openMediaChoice();
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    test::WidgetTest::flushDeletes();
    EXPECT_EQ(dialog(), nullptr);
    answer.reset();
    bar->openMediaChoice();
    QTest::mouseClick(dialog()->button(MediaChoiceDialog::Choice::photo), Qt::LeftButton);
    ASSERT_TRUE(waitForComposer([&] { return asked.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(images.count(), 1);
    EXPECT_EQ(videos.count(), 1);
    // Sending: the media button does nothing.
    test::WidgetTest::flushDeletes();
    bar->setSending(true);
    QTest::mouseClick(bar->mediaButton(), Qt::LeftButton);
    EXPECT_EQ(dialog(), nullptr);
}

namespace {
QCoro::Task<int> failsAfterAWhile() {
    const auto nothing = []() -> QCoro::Task<void> { co_return; };
    co_await nothing();
    throw ServerException(500, QStringLiteral("Translation is not available"));
    co_return 0;
}
} // namespace

// Whatever toast is on screen, every key the agent types reaches the composer in order (sent
// the way the platform sends them: to the window, which hands them to the focused field), and
// Return still sends: a failed call's toast after its loading state, the local-save notice of
// background work, and an error.
TEST_F(Composer, KeysTypedWhileAToastShowsAllReachTheComposer) {
    const LoadingOverlayStyle saved = LoadingOverlay::style();
    LoadingOverlayStyle lasting = saved;
    lasting.displayDuration = std::chrono::seconds(60); // still on screen after the typing
    LoadingOverlay::setStyle(lasting);
    auto* overlay = new LoadingOverlay(window.get());
    LoadingOverlayHost::install(overlay);
    LoadingIndicator::setInstance(nullptr);
    const std::shared_ptr<void> restore(nullptr, [overlay, saved](void*) {
        LoadingOverlayHost::uninstall(overlay);
        LoadingOverlay::setStyle(saved);
    });
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    bar->textField()->setFocus();
    ASSERT_TRUE(waitForComposer([&] { return bar->textField()->hasFocus(); }));

    LocalSaveNotice notice;
    const auto failing = [] { return failsAfterAWhile(); };
    struct Row {
        const char* name;
        std::function<void()> raise;
        LoadingOverlay::Mode mode;
    };
    const QList<Row> rows = {
        {"a failed call's toast", [&] { test::runTask(runSafeCall(failing, QStringLiteral("Translating"))); },
         LoadingOverlay::Mode::Toast},
        {"the local-save notice", [&] { notice.failed(); }, LoadingOverlay::Mode::Toast},
        {"an error", [] { LoadingOverlayHost::instance().showError(QStringLiteral("Could not connect")); },
         LoadingOverlay::Mode::Error},
    };
    const QByteArray typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bar->setInputText(QString());
        row.raise();
        ASSERT_TRUE(overlay->isVisible());
        ASSERT_EQ(overlay->mode(), row.mode);
        QSignalSpy sends(bar, &MessageInputBar::sendRequested);
        for (const char c : typed)
            QTest::keyClick(window->windowHandle(), c);
        EXPECT_EQ(bar->textField()->toPlainText(), QString::fromLatin1(typed));
        EXPECT_EQ(bar->inputText(), QString::fromLatin1(typed));
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        EXPECT_EQ(sends.count(), 1);
        EXPECT_TRUE(bar->textField()->hasFocus());
        EXPECT_TRUE(overlay->isVisible() && overlay->mode() == row.mode) << "typed while it showed";
        overlay->clear();
    }
}
