// The chat pane on screen (offscreen): the composer or the status panel at the bottom, a
// composer that nothing reaches while a panel stands, the header and the pictures.
#include "views/chat/chat_pane.h"

#include "controllers/workspace_fakes.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "views/chat/window_status_panel_view.h"
#include "views/main/pane_parts.h"

#include "core/network_exception.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

namespace korva {
namespace {

using namespace test;

// Stands in for the chat engine with every call a no-op. Only the two calls the tests check are
// counted, and the counters run from SetUp on without a reset, so an expected 1 means one call in
// the whole test so far.
class NullEngine : public ChatPaneEngine {
public:
    int focusReleases = 0;
    int fetches = 0;
    void loadForContact(const ContactsModelPtr&, const std::optional<QString>&) override {}
    void clearCurrentConversation() override {}
    void fetchMessages(const std::optional<QString>&, const std::optional<QString>&) override { ++fetches; }
    void loadAiHostStatus() override {}
    void setLeadId(const std::optional<QString>&) override {}
    void releaseInputFocus() override { ++focusReleases; }
};

// Forwards each query, with its arguments as a string list, to an Endpoint. A test sets that
// endpoint's answer to have calls answered by it, or sets it to nullptr so that the call stays
// pending until last()->resolve() is called.
class Queries : public ReplyWindowQueries {
public:
    Endpoint<ContactsModelPtr> detail;
    Endpoint<ConversationChannelInfo> channel;
    Endpoint<QString> phone;
    Endpoint<MessageWindowCheckResult> window;
    QCoro::Task<ContactsModelPtr> conversationDetail(QString p, QString r) override {
        return detail.handle({p, r});
    }
    QCoro::Task<ConversationChannelInfo> channelInfo(QString id) override { return channel.handle({id}); }
    QCoro::Task<QString> contactPhoneByLead(QString l, QString p) override { return phone.handle({l, p}); }
    QCoro::Task<MessageWindowCheckResult> checkMessageWindow(QString ph, QString w) override {
        return window.handle({ph, w});
    }
};

// A composer as the chat widgets build one: Enter sends, Shift+Enter breaks the line, and a
// shortcut of its own sends too.
class FakeEditor : public QPlainTextEdit {
public:
    // Points at the counter inside the FakeComposer that owns this editor. It is followed only on
    // a key press, never during destruction, when the composer's own members are already gone.
    int* sends;
    explicit FakeEditor(int* counter)
        : sends(counter) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            !(e->modifiers() & Qt::ShiftModifier)) {
            ++*sends;
            // Returning without the base class call keeps Return from adding a line to the text,
            // so a draft reads the same after the send keys as before them.
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

// Both ways of sending, the editor's Enter and the Ctrl+S shortcut, add to one counter, so a test
// can prove with a single number that neither got through.
struct FakeComposer : QWidget {
    int sends = 0;
    FakeEditor* editor;
    FakeComposer() {
        auto* l = new QVBoxLayout(this);
        editor = new FakeEditor(&sends);
        l->addWidget(editor);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
        // In this context the shortcut fires only while the composer or a child of it has the
        // focus, so where the focus goes decides whether Ctrl+S sends.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { ++sends; });
        setFixedHeight(80);
    }
};

const QString kProject = QStringLiteral("5f0c0ffee0000000000000a1");

// Builds a new row on each call, so a test may blank the lead id or set a request status without
// touching another's row. Nothing in the row names the channel; that comes from the channel
// query's answer.
ContactsModelPtr whatsappRow() {
    auto c = std::make_shared<ContactsModel>();
    c->recipient = QStringLiteral("c1");
    c->conversWith = QStringLiteral("c1");
    // The markup is there on purpose: the header has to show these characters literally instead of
    // rendering bold text.
    c->recipientFullname = QStringLiteral("Ann <b>Lee</b>");
    c->leadId = QStringLiteral("lead-1");
    return c;
}

// Puts a pane of 640 by 480 over the fake engine and queries. Channel and phone have default
// answers, but the window check has none, so each test sets it before the conversation that
// triggers the check.
class ChatPaneTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        previousTag = AppTranslations::currentTag();
        // The tests compare English titles. The tag is static state shared by the whole process,
        // so the earlier one is kept here and put back in TearDown.
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        engine = std::make_shared<NullEngine>();
        queries = std::make_shared<Queries>();
        queries->channel.answer = [](const QStringList&) {
            return ConversationChannelInfo{QStringLiteral("whatsapp"), QStringLiteral("+1")};
        };
        queries->phone.answer = [](const QStringList&) { return QStringLiteral("+34611"); };
        pane = std::make_unique<ChatPane>(engine, queries);
        pane->resize(640, 480);
        composer = new FakeComposer;
        pane->setComposer(composer);
        auto* view = new Page;
        view->setObjectName(QStringLiteral("chat_view"));
        pane->setChatView(view);
        pane->show();
        pane->activateWindow();
        // Keyboard focus works only in an active window; without this wait setFocus() and the
        // shortcut checks would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    }
    void TearDown() override {
        // The pane goes first, so no live widget sees the language change back.
        pane.reset();
        AppTranslations::setCurrentTag(previousTag);
        WidgetTest::TearDown();
    }
    // Runs several rounds because handling one event can post another. It waits for no timer and
    // no answer: a query without an answer is still pending afterwards.
    void settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // Presses keys the way the agent would: to whatever has the focus in the window.
    void pressSendKeys() {
        // With nothing focused the keys go to the pane itself, so the press is still tried instead
        // of being skipped.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : pane.get();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
        // And straight at the composer's editor, as a stray event would come.
        QTest::keyClick(composer->editor, Qt::Key_Return);
        // Together these make four presses, and all four send while the focus is in a usable
        // composer: Return and Ctrl+S through the focus, then both again at the editor.
        QTest::keyClick(composer->editor, Qt::Key_S, Qt::ControlModifier);
    }

    QString previousTag;
    std::shared_ptr<NullEngine> engine;
    std::shared_ptr<Queries> queries;
    std::unique_ptr<ChatPane> pane;
    // Kept as a plain pointer beside the pane, so that tests can type into the editor and read the
    // send counter.
    FakeComposer* composer = nullptr;
};

// While a panel stands the composer keeps its text and nothing in it sends; once the window
// is open the same keys send (so the check above can fail).
TEST_F(ChatPaneTest, HiddenComposerIsInertAndKeepsItsText) {
    // A default result reads as an open window; the {true, false} used further down reads as an
    // expired one.
    queries->window.answer = [](const QStringList&) { return MessageWindowCheckResult{}; };
    pane->setConversation(whatsappRow(), kProject);
    settle();
    ASSERT_TRUE(pane->state()->composerShown());
    EXPECT_TRUE(pane->sendAllowed());
    EXPECT_TRUE(composer->isVisible());
    EXPECT_FALSE(pane->statusPanel()->isVisible());
    composer->editor->setFocus();
    QTest::keyClicks(composer->editor, QStringLiteral("draft reply"));
    pressSendKeys();
    EXPECT_EQ(composer->sends, 4) << "an open window sends";

    // The agent checks again; the window has expired meanwhile.
    composer->sends = 0;
    // Without an answer the next check hangs, which lets the test look at the state between asking
    // and knowing.
    queries->window.answer = nullptr;
    pane->state()->refreshWindow(false);
    settle();
    EXPECT_TRUE(pane->state()->checking());
    EXPECT_FALSE(pane->sendAllowed());
    EXPECT_FALSE(composer->isVisible());
    // Hiding alone would not do: a hidden widget still handles a key event sent straight to it,
    // while a disabled one drops it. The second half of pressSendKeys() depends on this.
    EXPECT_FALSE(composer->isEnabled());
    EXPECT_EQ(pane->statusPanel()->titleText(), QStringLiteral("Checking sending availability"));
    EXPECT_FALSE(pane->statusPanel()->actionButton()->isVisible()) << "no action while checking";
    // No events are processed between this call and the checks below, so the pane must take in the
    // result within resolve() itself.
    queries->window.last()->resolve({true, false});
    EXPECT_EQ(pane->state()->windowState(), ReplyWindowState::expired);
    // Counted since SetUp: the first check, the open window, the second check and the expiry add
    // up to a single release.
    EXPECT_EQ(engine->focusReleases, 1);
    EXPECT_EQ(pane->statusPanel()->titleText(),
              QStringLiteral("WhatsApp 24-hour service window has expired"));
    EXPECT_FALSE(composer->editor->hasFocus());
    pressSendKeys();
    EXPECT_EQ(composer->sends, 0) << "no key or shortcut sends while the panel stands";
    EXPECT_EQ(composer->editor->toPlainText(), QStringLiteral("draft reply"));

    // The panel's action checks again; an open window brings the composer back, text intact.
    queries->window.answer = [](const QStringList&) { return MessageWindowCheckResult{}; };
    ASSERT_TRUE(pane->statusPanel()->actionButton()->isVisible());
    // The click starts a new check, so the open answer has to be in place before it.
    QTest::mouseClick(pane->statusPanel()->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(pane->sendAllowed());
    EXPECT_TRUE(composer->isVisible());
    EXPECT_EQ(composer->editor->toPlainText(), QStringLiteral("draft reply"));
}

// Leads one pane from no conversation to a read-only request whose channel query is pending, and
// at the end lets that query finish.
TEST_F(ChatPaneTest, HeaderEmptyStateAndLoadFailure) {
    pane->setConversation(nullptr, kProject);
    settle();
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_FALSE(pane->sendAllowed());
    auto* title = pane->findChild<QLabel*>(QStringLiteral("desktop_empty_chat_title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Select a conversation"));

    queries->channel.answer = nullptr; // the check waits
    auto row = whatsappRow();
    // Blanks only, not empty: the tag below must appear for such a lead id as well.
    row->leadId = QStringLiteral("  ");
    row->requestStatus = 100;
    pane->setConversation(row, kProject);
    settle();
    EXPECT_FALSE(pane->showsEmptyState());
    auto* name = pane->findChild<PaneText*>(QStringLiteral("desktop_chat_title"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Ann <b>Lee</b>")) << "the name as it stands";
    auto* tag = pane->findChild<QLabel*>(QStringLiteral("desktop_no_lead_tag"));
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->isVisible());
    EXPECT_EQ(tag->textFormat(), Qt::PlainText);
    auto* refresh = pane->findChild<PaneButton*>(QStringLiteral("desktop_window_refresh"));
    ASSERT_TRUE(refresh);
    EXPECT_FALSE(refresh->isEnabled()) << "refresh is off while checking";
    // The channel query is still unanswered, yet the panel already gives the read-only title and
    // not the one for checking.
    EXPECT_EQ(pane->statusPanel()->titleText(), QStringLiteral("This conversation is read-only"));

    // A waiting request whose history failed shows the failure above the body, as plain text.
    EXPECT_FALSE(pane->loadFailurePanel()->isVisible());
    // Error text may carry markup from elsewhere, so it has to come back character for character.
    pane->setLoadError(QStringLiteral("<img src='file:///etc/hostname'> failed"));
    EXPECT_TRUE(pane->loadFailurePanel()->isVisible());
    EXPECT_EQ(pane->loadFailurePanel()->detailText(),
              QStringLiteral("<img src='file:///etc/hostname'> failed"));
    // Covers every label under the pane, hidden ones too. Qt's default is AutoText, so a new label
    // without an explicit plain format fails here.
    for (auto* label : pane->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    QTest::mouseClick(pane->loadFailurePanel()->actionButton(), Qt::LeftButton);
    // Exactly one also shows that setting the conversations above fetched nothing through this
    // call.
    EXPECT_EQ(engine->fetches, 1);

    int edits = 0;
    // The handler refers to a local variable and the pane outlives the test body, so nothing may
    // trigger it after this test returns.
    pane->setEditContactHandler([&] { ++edits; });
    auto* edit = pane->findChild<PaneButton*>(QStringLiteral("desktopContactDetailsButton"));
    ASSERT_TRUE(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    // Ending the pending query is enough to turn refresh on again; no event processing is needed
    // in between.
    queries->channel.last()->resolve({QStringLiteral("line"), std::nullopt});
    EXPECT_TRUE(refresh->isEnabled());
}

// A chat view that keeps the composer itself, as the chat widgets build one: the pane hands
// it the panel to stand in the composer's place, and takes it back.
struct ComposingView : QWidget {
    QVBoxLayout* layout;
    FakeComposer* composer;
    // Becomes null by itself if the panel is deleted, so setOverride() never touches a dead
    // widget.
    QPointer<QWidget> override;
    ComposingView() {
        layout = new QVBoxLayout(this);
        // The stretch takes the free height, which keeps the composer, or the panel in its place,
        // at the bottom.
        layout->addStretch(1);
        composer = new FakeComposer;
        layout->addWidget(composer);
    }
    // A panel replaces the composer, and null brings the composer back. The old panel is only
    // taken out of the layout and hidden; it remains a child of this view until the pane reparents
    // it.
    void setOverride(QWidget* panel) {
        if (override) {
            layout->removeWidget(override);
            override->hide();
        }
        override = panel;
        composer->setVisible(!panel);
        if (panel) {
            // Adding it to the layout also makes the panel a child of this view, which is what the
            // isAncestorOf checks look at.
            layout->addWidget(panel);
            panel->show();
        }
    }
};

TEST_F(ChatPaneTest, HandsThePanelToAViewThatHoldsTheComposer) {
    queries->window.answer = nullptr;
    auto* view = new ComposingView;
    // Removes the fixture's composer from the pane first, so the only one left is the view's own.
    pane->setComposer(nullptr);
    // The callback holds a bare pointer to the view, so it must not be called once the view is
    // gone.
    pane->setChatView(view, [view](QWidget* panel) { view->setOverride(panel); });
    pane->setConversation(whatsappRow(), kProject);
    settle();
    ASSERT_TRUE(pane->state()->checking());
    EXPECT_EQ(view->override, pane->statusPanel());
    EXPECT_TRUE(view->isAncestorOf(pane->statusPanel()));
    EXPECT_FALSE(view->composer->isVisible());
    EXPECT_FALSE(pane->sendAllowed());
    queries->window.last()->resolve({});
    EXPECT_TRUE(pane->sendAllowed());
    EXPECT_EQ(view->override, nullptr);
    EXPECT_TRUE(view->composer->isVisible());
    EXPECT_FALSE(view->isAncestorOf(pane->statusPanel())) << "the panel is the pane's again";

    // A view replaced while it holds the panel leaves the pane a panel of its own.
    pane->state()->refreshWindow(false);
    settle();
    EXPECT_EQ(view->override, pane->statusPanel());
    // At this moment the panel is a child of the old view. Unless the pane takes it back, it would
    // disappear along with that view. The test does not use the old view after this.
    pane->setChatView(new Page);
    EXPECT_FALSE(pane->chatView()->isAncestorOf(pane->statusPanel()));
    EXPECT_TRUE(pane->statusPanel()->isVisible()) << "the pane now shows the panel itself";
    // A banner goes right below the header.
    auto* banner = new Page;
    banner->setFixedHeight(30);
    pane->setBanner(banner);
    settle();
    // The header fills rows 0 to 59, with its bottom line on row 59 as the pictures test checks,
    // so a banner right below it starts at 60.
    EXPECT_EQ(banner->mapTo(pane.get(), QPoint()).y(), 60);
    // The check begun under the replaced view is still the pending one, and its result must reach
    // the panel in its new place.
    queries->window.last()->resolve({true, false});
    EXPECT_EQ(pane->statusPanel()->titleText(),
              QStringLiteral("WhatsApp 24-hour service window has expired"));
}

// Pictures of the panels in both palettes; the pixels checked follow from the palette.
TEST_F(ChatPaneTest, PanelPictures) {
    struct Shot {
        const char* name;
        MessageWindowCheckResult result;
        // When set, the check throws and the result above is not used.
        bool fail;
        bool emphasis;
    };
    const Shot shots[] = {
        {"chat-pane-expired", {true, false}, false, true},
        {"chat-pane-failed", {}, true, true},
        {"chat-pane-open", {}, false, false},
    };
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // Must come before any KorvaColors::of() below, since the expected colours are read from
        // the current palette.
        usePalette(b);
        for (const Shot& s : shots) {
            SCOPED_TRACE(s.name);
            if (s.fail)
                queries->window.answer = [](const QStringList&) -> MessageWindowCheckResult {
                    // Thrown from the answer, so the check itself fails as it would on a network
                    // timeout, instead of returning a result.
                    throw NetworkException(NetworkErrorType::timeout, QStringLiteral("network_timeout"));
                };
            else
                queries->window.answer = [r = s.result](const QStringList&) { return r; };
            // Goes through the empty state between shots, so no panel or composer is carried over
            // from the shot before.
            pane->setConversation(nullptr, kProject);
            settle();
            pane->setConversation(whatsappRow(), kProject);
            settle();
            const QString path = savePicture(pane.get(), QLatin1String(s.name));
            QImage pic(path);
            ASSERT_FALSE(pic.isNull());
            pic = pic.convertToFormat(QImage::Format_ARGB32);
            const KorvaColors& c = KorvaColors::of();
            // The header's bottom line and the page ground.
            EXPECT_TRUE(near(pic.pixel(300, 59), c.border.rgba())) << std::hex << pic.pixel(300, 59);
            // A spot in the header clear of its contents: 20 pixels from the right edge of 640 and
            // halfway down its 60 rows.
            EXPECT_TRUE(near(pic.pixel(620, 30), c.background.rgba()));
            if (s.result.timedOut || s.fail) {
                QWidget* panel = pane->statusPanel();
                ASSERT_TRUE(panel->isVisible());
                // The picture is of the whole pane, so positions inside the panel have to be
                // mapped to the pane before a pixel is read.
                const QPoint top = panel->mapTo(pane.get(), QPoint(200, 0));
                EXPECT_TRUE(near(pic.pixel(top), c.border.rgba())) << "the panel's top line";
                // The warning mark's ring is drawn in the danger colour.
                const QRect mark(panel->mapTo(pane.get(), QPoint(16, 15)), QSize(18, 18));
                // The wide tolerance of 40 also counts the ring's smoothed edge pixels; more than
                // 10 of the 18 by 18 area must match.
                EXPECT_GT(countColor(pic, c.danger.rgba(), mark, 40), 10);
                EXPECT_FALSE(composer->isVisible());
            } else {
                EXPECT_TRUE(composer->isVisible());
                EXPECT_FALSE(pane->statusPanel()->isVisible());
            }
        }
        // A waiting request without a lead id, hosted by the AI: the pill, the dot, read-only.
        {
            queries->channel.answer = [](const QStringList&) {
                return ConversationChannelInfo{QStringLiteral("line"), std::nullopt};
            };
            auto request = whatsappRow();
            // An empty lead id here, where the header test uses blanks; both must show the tag.
            request->leadId = QString();
            request->requestStatus = 100;
            pane->setConversation(nullptr, kProject);
            settle();
            pane->setConversation(request, kProject);
            pane->setAiHostStatus(true, true);
            settle();
            const QString path = savePicture(pane.get(), QStringLiteral("chat-pane-read-only"));
            QImage pic = QImage(path).convertToFormat(QImage::Format_ARGB32);
            const KorvaColors& c = KorvaColors::of();
            auto* tag = pane->findChild<QLabel*>(QStringLiteral("desktop_no_lead_tag"));
            ASSERT_TRUE(tag && tag->isVisible());
            EXPECT_TRUE(
                near(pic.pixel(tag->mapTo(pane.get(), QPoint(tag->width() / 2, 2))), c.warningSoft.rgba()));
            EXPECT_TRUE(near(pic.pixel(tag->mapTo(pane.get(), QPoint(0, 0))), c.background.rgba()))
                << "a pill: its corners are the header's";
            EXPECT_LT(tag->height(), 30);
            // The dot is found by its size of 10 by 10. The first child is only a starting value,
            // and the last widget of that size wins.
            QWidget* dot = tag->parentWidget()->findChildren<QWidget*>().value(0);
            for (QWidget* w : tag->parentWidget()->findChildren<QWidget*>())
                if (w->size() == QSize(10, 10))
                    dot = w;
            ASSERT_TRUE(dot && dot->isVisible());
            // The middle of the 10 by 10 dot, away from its smoothed rim.
            EXPECT_TRUE(near(pic.pixel(dot->mapTo(pane.get(), QPoint(5, 5))), c.accent.rgba(), 6))
                << "AI hosted";
            EXPECT_EQ(pane->statusPanel()->titleText(), QStringLiteral("This conversation is read-only"));
            // The host status and the channel answer are both put back, because the dark round
            // reuses this pane and its shots expect a WhatsApp channel.
            pane->setAiHostStatus(false, false);
            queries->channel.answer = [](const QStringList&) {
                return ConversationChannelInfo{QStringLiteral("whatsapp"), QStringLiteral("+1")};
            };
        }
        // The empty state.
        pane->setConversation(nullptr, kProject);
        settle();
        const QString path = savePicture(pane.get(), QStringLiteral("chat-pane-empty"));
        QImage pic = QImage(path).convertToFormat(QImage::Format_ARGB32);
        // The header keeps its height and bottom line without a conversation too.
        EXPECT_TRUE(near(pic.pixel(300, 59), KorvaColors::of().border.rgba()));
        EXPECT_TRUE(near(pic.pixel(600, 400), KorvaColors::of().background.rgba()));
    }
}

} // namespace
} // namespace korva
