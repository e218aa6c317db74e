// The chat pane's state: the reply-window check against a server that answers when the test
// says, stale answers after switches, the lead-id completion, the read-only rule and panels.
#include "controllers/chat_pane_controller.h"

#include "core/business_exception.h"
#include "core/network_exception.h"
#include "workspace_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using State = ReplyWindowState;
using Action = WindowStatusPanel::Action;

// The engine side of the pane with no behaviour of its own: an override adds to a counter or a
// list, so a test tells a reload from a plain re-check by what has been recorded.
class FakeEngine : public ChatPaneEngine {
public:
    // One entry per load, written as recipient@project. A missing recipient or project turns into
    // an empty string, so the two ids can be compared in one go.
    QStringList loads;
    int clears = 0;
    int fetches = 0;
    int aiLoads = 0;
    int focusReleases = 0;
    // Holds optionals, so a lead handed over as absent would still leave an entry here.
    QList<std::optional<QString>> leadIds;
    void loadForContact(const ContactsModelPtr& c, const std::optional<QString>& p) override {
        loads.append(c->recipient.value_or(QString()) + QLatin1Char('@') + p.value_or(QString()));
    }
    void clearCurrentConversation() override { ++clears; }
    void fetchMessages(const std::optional<QString>&, const std::optional<QString>&) override { ++fetches; }
    void loadAiHostStatus() override { ++aiLoads; }
    void setLeadId(const std::optional<QString>& lead) override { leadIds.append(lead); }
    void releaseInputFocus() override { ++focusReleases; }
};

// The server side of the check. A method passes its arguments to its endpoint as a list in
// declaration order, and the tests read them back from args by position. With an answer set the
// call completes by itself; without one it stays pending until the test resolves it, which is how
// late and stale answers are made.
class FakeQueries : public ReplyWindowQueries {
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
    // The sum over the four endpoints, for the tests that expect no server call of any kind. An
    // endpoint added to this class has to be added here too, or those tests would no longer see
    // its calls.
    int total() const { return detail.count() + channel.count() + phone.count() + window.count(); }
};

// The support-group recipient in the refresh test spells out this same value, so the two have to
// be changed together.
const QString kProject = QStringLiteral("5f0c0ffee0000000000000a1");
// The agent's own id as the pane gets it. The read-only rule looks for it among the participants
// of a request.
const QString kMe = QStringLiteral("im-agent");

// The defaults give the row a lead id and a name, so the pane has nothing to complete and sends no
// detail request. A test that wants that request passes nullopt for one of them.
ContactsModelPtr conversation(const QString& recipient,
                              std::optional<QString> lead = QStringLiteral("lead-1"),
                              std::optional<QString> name = QStringLiteral("Ann")) {
    auto c = std::make_shared<ContactsModel>();
    // For an empty recipient both ids stay without a value instead of holding an empty string,
    // which is the blank row of the scenario table.
    if (!recipient.isEmpty()) {
        c->recipient = recipient;
        c->conversWith = recipient;
    }
    c->leadId = std::move(lead);
    c->recipientFullname = std::move(name);
    return c;
}

// What the detail endpoint answers with. Without a status the answer cannot move the request
// status of the row, so a merge of it causes no reload; the refresh test passes 200 to get one.
ContactsModelPtr detailWith(std::optional<QString> lead, std::optional<QString> name = std::nullopt,
                            std::optional<qint64> status = std::nullopt) {
    auto d = std::make_shared<ContactsModel>();
    d->leadId = std::move(lead);
    d->recipientFullname = std::move(name);
    d->requestStatus = status;
    return d;
}

// Runs a fixed number of event loop passes, because work queued in one pass may need a later one
// to run. The count is bounded, so this also returns while a check is still waiting for an
// unanswered request.
void settle() {
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Holds one pane between the two fakes. The tests start it, let the loop turn, and then either
// find the check finished through preset answers or step it on by resolving the pending calls.
class PaneState : public ::testing::Test {
protected:
    // The scenario table also calls this by hand for each row, so it has to build fresh fakes and
    // a fresh pane each time; call counts of one row would otherwise add to the next. listNotifies
    // is not reset here.
    void SetUp() override {
        engine = std::make_shared<FakeEngine>();
        queries = std::make_shared<FakeQueries>();
        pane = std::make_unique<ChatPaneController>(engine, queries);
        pane->setImUserIdSource([] { return std::optional<QString>(kMe); });
        pane->setActiveListNotifier([this] { ++listNotifies; });
    }
    void TearDown() override {
        // The pane goes first and the loop turns afterwards, so that work it had queued runs while
        // the fakes still exist. A second call finds an empty pointer and does nothing, which the
        // scenario table needs: it tears down by itself before gtest does.
        pane.reset();
        settle();
    }
    void startWith(ContactsModelPtr c, std::optional<QString> project = kProject) {
        pane->start(std::move(c), std::move(project));
        settle(); // the next turn loads the conversation and starts the check
    }
    // Presets the three answers a WhatsApp check needs: channel, phone and window. The detail
    // endpoint gets none, so a detail request made after this stays pending. A default result
    // means an open window and ends in State::normal.
    void whatsappWindow(MessageWindowCheckResult result = {}) {
        queries->channel.answer = [](const QStringList&) {
            // The mixed case and the blanks around the number are deliberate input: the check has
            // to accept them like the lower-case, unpadded values in the scenario table.
            return ConversationChannelInfo{QStringLiteral("WhatsApp"), QStringLiteral(" +3460000 ")};
        };
        queries->phone.answer = [](const QStringList&) { return QStringLiteral("+34611"); };
        // The result is captured by value, since the lambda is called long after this function has
        // returned.
        queries->window.answer = [result](const QStringList&) { return result; };
    }

    // Declared before the pane, so the fakes are destroyed after it if the fixture goes without a
    // reset of the pane.
    std::shared_ptr<FakeEngine> engine;
    std::shared_ptr<FakeQueries> queries;
    std::unique_ptr<ChatPaneController> pane;
    int listNotifies = 0;
};

// Each row: what the server says → where the check ends and what it asked.
TEST_F(PaneState, CheckScenarioTable) {
    struct Case {
        const char* what;
        QString recipient;
        std::optional<QString> lead;
        QString channel;
        std::optional<QString> waba;
        // An exception thrown here stands for a failed request. The check has to catch it and turn
        // it into State::error with a detail key.
        std::function<QString(const QStringList&)> phone; // may throw
        std::function<MessageWindowCheckResult(const QStringList&)> window;
        // When set, it replaces the answer built from channel and waba. Only the row whose channel
        // look-up itself fails needs it.
        std::function<ConversationChannelInfo(const QStringList&)> channelOverride;
        State state;
        // The expected detailKey(). It is kPausedDesc in rows that end normally as well, so that
        // value alone does not mean something went wrong.
        QString detail;
        // The two counts show how far the check went. 0 and 0 means it ended at the channel step
        // or before, 1 and 0 that the phone look-up failed, 1 and 1 that the window itself was
        // asked for.
        int phoneCalls;
        int windowCalls;
    };
    const auto okPhone = [](const QStringList&) { return QStringLiteral("+34611"); };
    const auto open = [](const QStringList&) { return MessageWindowCheckResult{}; };
    // Holds a lead id. The rows that use it get their name from the default of conversation().
    const auto noName = std::optional<QString>(QStringLiteral("lead-1"));
    // The rows are filled by position, so a field added to Case in the middle shifts the values
    // after it in each row.
    const Case cases[] = {
        {"blank ids: no server call",
         QString(),
         noName,
         QString(),
         {},
         okPhone,
         open,
         {},
         State::unknown,
         ChatPaneController::kMissingData,
         0,
         0},
        {"LINE: composer",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("LINE"),
         {},
         okPhone,
         open,
         {},
         State::normal,
         ChatPaneController::kPausedDesc,
         0,
         0},
        {"site: unknown",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("website"),
         {},
         okPhone,
         open,
         {},
         State::unknown,
         ChatPaneController::kPausedDesc,
         0,
         0},
        {"WhatsApp without waba: no phone look-up",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("  "),
         okPhone,
         open,
         {},
         State::unknown,
         ChatPaneController::kMissingData,
         0,
         0},
        {"WhatsApp without lead or request id",
         QStringLiteral("c1"),
         std::nullopt,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         okPhone,
         open,
         {},
         State::unknown,
         ChatPaneController::kMissingData,
         0,
         0},
        {"WhatsApp open",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         okPhone,
         open,
         {},
         State::normal,
         ChatPaneController::kPausedDesc,
         1,
         1},
        {"timed out and closed: expired",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         okPhone,
         [](const QStringList&) {
             // Both flags are set and the expected state is expired, so the first flag has to be
             // looked at before the second.
             return MessageWindowCheckResult{true, true};
         },
         {},
         State::expired,
         ChatPaneController::kPausedDesc,
         1,
         1},
        {"closed",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         okPhone,
         [](const QStringList&) {
             // With the first flag off, the second one alone gives closed.
             return MessageWindowCheckResult{false, true};
         },
         {},
         State::closed,
         ChatPaneController::kPausedDesc,
         1,
         1},
        {"no phone found: error",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         [](const QStringList&) -> QString { throw ServerException(500); },
         open,
         {},
         State::error,
         ChatPaneController::kPausedDesc,
         1,
         0},
        {"token expired",
         QStringLiteral("c1"),
         noName,
         QStringLiteral("whatsapp"),
         QStringLiteral("+1"),
         [](const QStringList&) -> QString { throw TokenExpiredException(); },
         open,
         {},
         State::error,
         QStringLiteral("error_token_expired"),
         1,
         0},
        {"network time-out in the channel look-up",
         QStringLiteral("c1"),
         noName,
         QString(),
         {},
         okPhone,
         open,
         [](const QStringList&) -> ConversationChannelInfo {
             // The key carried by the exception comes out unchanged as the detail. The throw
             // happens at the first step, so neither the phone nor the window is asked for.
             throw NetworkException(NetworkErrorType::timeout, QStringLiteral("network_timeout"));
         },
         State::error,
         QStringLiteral("network_timeout"),
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const QString channel = c.channel;
        const auto waba = c.waba;
        // An empty std::function tests as false, so rows that leave the override out get the
        // answer made from their own channel and waba.
        queries->channel.answer = c.channelOverride
                                      ? c.channelOverride
                                      : std::function<ConversationChannelInfo(const QStringList&)>(
                                            [channel, waba](const QStringList&) {
                                                return ConversationChannelInfo{channel, waba};
                                            });
        queries->phone.answer = c.phone;
        queries->window.answer = c.window;
        auto row = conversation(c.recipient, c.lead);
        // With a request id the pane could fetch the missing lead, as the next test shows. Without
        // either there is nothing to ask with, so this row has to end as unknown with kMissingData
        // and no detail request.
        if (!c.lead)
            row->conversWith.reset(); // no request id either: only the recipient names it
        startWith(row);
        // The endpoints this check can reach have their answers set, so one startWith() takes it
        // to the end; a check still running here would be stuck.
        EXPECT_FALSE(pane->checking());
        EXPECT_EQ(pane->windowState(), c.state);
        EXPECT_EQ(pane->detailKey(), c.detail);
        EXPECT_EQ(queries->phone.count(), c.phoneCalls);
        EXPECT_EQ(queries->window.count(), c.windowCalls);
        EXPECT_EQ(queries->detail.count(), 0) << "names and leads are there: no detail fetch";
        if (c.recipient.isEmpty()) {
            EXPECT_EQ(queries->total(), 0);
        }
        // Focus is given up once, and only for an expired window. In the other states, closed
        // included, the pane must leave the input alone.
        EXPECT_EQ(engine->focusReleases, c.state == State::expired ? 1 : 0);
        // These rows have no request status, so the read-only rule does not come in and the window
        // state alone decides about the composer.
        EXPECT_EQ(pane->composerShown(), c.state == State::normal);
        TearDown();
    }
}

// A WhatsApp conversation without a lead id fetches the request detail for it, hands the
// lead to the engine and goes on with it.
TEST_F(PaneState, MissingLeadIsCompletedInsideTheCheck) {
    // Channel, phone and window answer by themselves but the detail does not, so the check stops
    // exactly at the missing lead.
    whatsappWindow();
    auto c = conversation(QStringLiteral("c1"), std::nullopt);
    startWith(c);
    ASSERT_EQ(queries->detail.pending().size(), 1);
    EXPECT_EQ(queries->detail.last()->args, (QStringList{kProject, QStringLiteral("c1")}));
    // No settle() follows, so the rest of the check has to run inside resolve(): merge the lead,
    // look up the phone with it, ask for the window.
    queries->detail.last()->resolve(detailWith(QStringLiteral("lead-9")));
    EXPECT_EQ(pane->windowState(), State::normal);
    ASSERT_EQ(queries->phone.count(), 1);
    EXPECT_EQ(queries->phone.last()->args.first(), QStringLiteral("lead-9"));
    EXPECT_EQ(engine->leadIds.value(0), std::optional<QString>(QStringLiteral("lead-9")));
    // A completed lead has two more effects, each expected once: the AI host status is loaded, and
    // the active list is told that its row changed.
    EXPECT_EQ(engine->aiLoads, 1);
    EXPECT_EQ(listNotifies, 1);
    EXPECT_EQ(engine->loads.size(), 1) << "the request status did not move: no reload";
}

// The lead-id completion of a switch lands while the check waits: the check, now for an
// identity that is gone, starts again for the new one instead of standing at "checking".
TEST_F(PaneState, LeadChangeDuringTheCheckRestartsIt) {
    // The lead is there but the name is not, so the completion and the check run side by side: one
    // waits on the detail, the other on the channel.
    auto c = conversation(QStringLiteral("c1"), QStringLiteral("lead-old"), std::nullopt); // no name
    startWith(c);
    ASSERT_EQ(engine->loads.size(), 1);
    ASSERT_EQ(queries->detail.pending().size(), 1) << "the completion of the name";
    ASSERT_EQ(queries->channel.pending().size(), 1) << "the check";
    EXPECT_TRUE(pane->checking());

    // Replaces lead-old with lead-new while the channel request for lead-old is still out. The
    // pane must not restart yet or lose track of that request; the asserts below expect the
    // restart by the time it has answered.
    queries->detail.last()->resolve(detailWith(QStringLiteral("lead-new"), QStringLiteral("Ann")));
    // The old check's answer comes after its identity was replaced.
    queries->channel.calls.first()->resolve({QStringLiteral("whatsapp"), QStringLiteral("+1")});
    ASSERT_EQ(queries->channel.count(), 2) << "a new check for the new identity";
    EXPECT_TRUE(pane->checking());
    // The stale answer was a complete WhatsApp one and would have led on to a phone look-up, so a
    // count of 0 proves that it was dropped.
    EXPECT_EQ(queries->phone.count(), 0) << "the stale check went no further";
    queries->channel.last()->resolve({QStringLiteral("whatsapp"), QStringLiteral("+1")});
    ASSERT_EQ(queries->phone.count(), 1);
    EXPECT_EQ(queries->phone.last()->args.first(), QStringLiteral("lead-new"));
    queries->phone.last()->resolve(QStringLiteral("+34611"));
    // The first flag alone is enough for expired; the scenario table covers the case with both
    // set.
    queries->window.last()->resolve({true, false});
    EXPECT_FALSE(pane->checking());
    EXPECT_EQ(pane->windowState(), State::expired);
    EXPECT_EQ(engine->loads.size(), 1) << "the history was not loaded again";
    ASSERT_TRUE(pane->panel());
    EXPECT_EQ(pane->panel()->action, Action::checkAgain) << "the agent can check again";
}

// The same fault reached through the arguments: only the lead id changed, so the window is
// checked again without reloading the history; the same identity again does nothing.
TEST_F(PaneState, NewArgumentsWithOnlyANewLeadRecheckWithoutReload) {
    whatsappWindow();
    auto c = conversation(QStringLiteral("c1"));
    startWith(c);
    ASSERT_EQ(queries->window.count(), 1);
    // The same row and project again: the identity is equal, so neither a load nor a check may
    // start.
    pane->setArguments(c, kProject);
    settle();
    EXPECT_EQ(queries->channel.count(), 1) << "nothing changed";
    // The row is changed in place and handed in through the same pointer. Comparing pointers would
    // find no change, so the pane has to remember the lead id it last worked with.
    c->leadId = QStringLiteral("lead-2");
    pane->setArguments(c, kProject);
    // The state falls back to loading at once, before the loop turns, so that the old result is
    // not shown for the new lead.
    EXPECT_EQ(pane->windowState(), State::loading);
    settle();
    EXPECT_EQ(queries->channel.count(), 2);
    EXPECT_EQ(engine->loads.size(), 1);
    EXPECT_EQ(pane->windowState(), State::normal);
    // A new recipient is a new conversation, so this time the history is loaded as well, recorded
    // as c2@ followed by the project.
    pane->setArguments(conversation(QStringLiteral("c2")), kProject);
    settle();
    EXPECT_EQ(engine->loads.size(), 2);
    EXPECT_EQ(engine->loads.last(), QStringLiteral("c2@") + kProject);
}

// A switch while a check waits drops the old answers; refresh during a check does nothing.
TEST_F(PaneState, SwitchDropsTheOldCheckAndRefreshWaits) {
    startWith(conversation(QStringLiteral("c1")));
    ASSERT_EQ(queries->channel.pending().size(), 1);
    // Both values of the flag are tried: neither may start a second check beside the one that
    // waits.
    pane->refreshWindow(true);
    pane->refreshWindow(false);
    EXPECT_EQ(queries->channel.count(), 1) << "refresh while checking does nothing";
    ASSERT_TRUE(pane->panel());
    EXPECT_EQ(pane->panel()->action, Action::none) << "no action while checking";

    pane->setArguments(conversation(QStringLiteral("c2")), kProject);
    settle();
    ASSERT_EQ(queries->channel.count(), 2);
    // calls.first() is the request made for c1. LINE would end in State::normal, so a state that
    // stays at loading shows the answer was not applied to c2.
    queries->channel.calls.first()->resolve({QStringLiteral("line"), std::nullopt});
    EXPECT_EQ(pane->windowState(), State::loading) << "the old LINE answer is dropped";
    EXPECT_TRUE(pane->checking());
    queries->channel.last()->resolve({QStringLiteral("site"), std::nullopt});
    EXPECT_EQ(pane->windowState(), State::unknown);
    EXPECT_FALSE(pane->checking());
}

// Two ways to have no conversation: started with none, and detached while a check waits. Both
// clear the engine, which brings the count from 1 to 2.
TEST_F(PaneState, NoConversationClearsAndRemovalDropsEverything) {
    startWith(nullptr);
    EXPECT_EQ(engine->clears, 1);
    EXPECT_EQ(queries->total(), 0);
    EXPECT_FALSE(pane->panel()) << "the empty state, no panel";

    pane->setArguments(conversation(QStringLiteral("c1")), kProject);
    settle();
    ASSERT_EQ(queries->channel.pending().size(), 1);
    pane->detach();
    EXPECT_EQ(engine->clears, 2);
    // The answer arrives after detach() and has to end without effect; applied, it would turn the
    // state to normal.
    queries->channel.last()->resolve({QStringLiteral("line"), std::nullopt});
    EXPECT_EQ(pane->windowState(), State::loading) << "a removed pane applies nothing";
    pane->refreshWindow();
    EXPECT_EQ(queries->channel.count(), 1);
}

// A refresh of a request fetches its detail first; a moved request status reloads the
// conversation in the engine.
TEST_F(PaneState, RequestRefreshMergesAndReloadsOnStatusChange) {
    // LINE needs no phone and no window and ends in State::normal, so the composer at the end of
    // this test depends on the read-only rule alone.
    queries->channel.answer = [](const QStringList&) {
        return ConversationChannelInfo{QStringLiteral("line"), {}};
    };
    auto c = conversation(QStringLiteral("support-group-5f0c0ffee0000000000000a1-r1"));
    // Status 100 is read-only whoever takes part. It also gives the later 200 something to differ
    // from, and that difference triggers the reload.
    c->requestStatus = 100;
    startWith(c);
    EXPECT_TRUE(pane->readOnly());
    ASSERT_TRUE(pane->panel());
    EXPECT_EQ(pane->panel()->titleKey, QStringLiteral("desktopRequestReadOnly"));
    EXPECT_EQ(pane->panel()->action, Action::refreshRequest);
    // Lead and name are present, so the start sent no detail request, and the one counted below
    // comes from the panel action.
    EXPECT_EQ(queries->detail.count(), 0);

    auto served = detailWith(QStringLiteral("lead-1"), QStringLiteral("Ann"), 200);
    // Status 200 is not enough to make the request writable: the agent has to be among the
    // participants too.
    served->participants = QStringList{kMe};
    queries->detail.answer = [served](const QStringList&) { return served; };
    // Runs the action the panel currently offers, here refreshRequest: detail first, then the
    // merge into the row, then the reload.
    pane->runPanelAction();
    settle();
    EXPECT_EQ(queries->detail.count(), 1);
    EXPECT_EQ(c->participants, QStringList{kMe}) << "merged into the very row";
    EXPECT_EQ(engine->loads.size(), 2) << "the status moved: reloaded";
    EXPECT_FALSE(pane->readOnly()) << "a served request listing the agent is writable";
    EXPECT_TRUE(pane->composerShown());
}

// No status, or 300, is writable without a look at the participants. 100 is read-only even for a
// listed agent. 200 is writable only when the agent's id is known and listed, so an unknown id
// counts as not taking part.
TEST(PaneReadOnly, Rule) {
    struct Case {
        std::optional<qint64> status;
        QStringList participants;
        std::optional<QString> me;
        bool readOnly;
    };
    const Case cases[] = {
        {std::nullopt, {}, kMe, false},   {100, {kMe}, kMe, true},
        {200, {kMe}, kMe, false},         {200, {QStringLiteral("other")}, kMe, true},
        {200, {kMe}, std::nullopt, true}, {300, {}, kMe, false},
    };
    for (const Case& c : cases) {
        ChatPaneController pane(std::make_shared<FakeEngine>(), std::make_shared<FakeQueries>());
        // Captures the row by reference, which holds because the pane ends within the same pass of
        // the loop.
        pane.setImUserIdSource([&] { return c.me; });
        auto row = conversation(QStringLiteral("c"));
        row->requestStatus = c.status;
        row->participants = c.participants;
        pane.start(row, kProject);
        // Read straight after start(), with no turn of the loop: the rule works on the row itself
        // and does not wait for a load or a check.
        EXPECT_EQ(pane.readOnly(), c.readOnly) << c.status.value_or(0);
        // start() leaves the loading to the next turn, and this test never lets the loop turn;
        // detaching ends the pane's interest in it before it is destroyed.
        pane.detach();
    }
}

// Read-only wins over the window state: it gives a panel even for State::normal, and its title
// stays the same for error and loading. While a check runs the action is none in both groups.
TEST(PanePanels, Table) {
    const QString k = QStringLiteral("error_forbidden");
    struct Case {
        bool readOnly;
        State state;
        bool checking;
        std::optional<WindowStatusPanel> expected;
    };
    // Wraps the panel in an optional, so that a row without a panel can stand in the same column
    // as std::nullopt.
    const auto P = [](const char* t, QString d, const char* a, bool e, Action act) {
        return std::optional<WindowStatusPanel>(
            WindowStatusPanel{QLatin1String(t), std::move(d), QLatin1String(a), e, act});
    };
    const QString paused = ChatPaneController::kPausedDesc;
    const Case cases[] = {
        {false, State::normal, false, std::nullopt},
        {false, State::loading, true,
         P("desktopWindowChecking", paused, "desktopWindowRefresh", false, Action::none)},
        {false, State::expired, false,
         P("desktopWaWindowClosedTitle", QStringLiteral("desktopWaWindowClosedDesc"), "desktopWindowRefresh",
           true, Action::checkAgain)},
        {false, State::closed, false,
         P("desktopConversationClosedTitle", QStringLiteral("desktopConversationClosedDesc"),
           "desktopWindowRefresh", true, Action::checkAgain)},
        {false, State::unknown, false,
         P("desktopWindowUnknown", paused, "desktopWindowRefresh", false, Action::checkAgain)},
        {false, State::error, false,
         P("desktopWindowCheckFailed", k, "desktopWindowRefresh", true, Action::checkAgain)},
        {true, State::normal, false,
         P("desktopRequestReadOnly", QStringLiteral("desktopRequestReadOnlyDesc"), "retry", false,
           Action::refreshRequest)},
        {true, State::error, false, P("desktopRequestReadOnly", k, "retry", true, Action::refreshRequest)},
        {true, State::loading, true,
         P("desktopRequestReadOnly", QStringLiteral("desktopRequestReadOnlyDesc"), "retry", false,
           Action::none)},
    };
    for (const Case& c : cases) {
        // Expired and closed are passed kPausedDesc here but expect a description of their own, so
        // those states must ignore the detail. For an error the detail has to come through,
        // read-only or not.
        const QString detail = c.state == State::error ? k : paused;
        EXPECT_EQ(ChatPaneController::panelFor(c.readOnly, c.state, detail, c.checking), c.expected)
            << int(c.state) << (c.readOnly ? " read-only" : "");
    }
}

// Known failures map to keys of their own and a network failure brings its key along. Anything
// else, foreign exceptions included, falls back to kPausedDesc, so the text of an unexpected
// exception does not reach the agent.
TEST(PaneFailures, KeyTable) {
    // Taking the exception by value as auto keeps its concrete type. Through a parameter of a base
    // type it would be sliced, and the type could no longer be told apart.
    const auto key = [](auto e) { return ChatPaneController::failureKey(std::make_exception_ptr(e)); };
    EXPECT_EQ(key(TokenExpiredException()), QStringLiteral("error_token_expired"));
    EXPECT_EQ(key(DeviceConflictException()), QStringLiteral("error_device_conflict"));
    EXPECT_EQ(key(ForbiddenException()), QStringLiteral("error_forbidden"));
    EXPECT_EQ(key(NotFoundException()), QStringLiteral("error_not_found"));
    EXPECT_EQ(key(NetworkException(NetworkErrorType::noConnection, QStringLiteral("network_no_connection"))),
              QStringLiteral("network_no_connection"));
    EXPECT_EQ(key(ServerException(500)), ChatPaneController::kPausedDesc);
    EXPECT_EQ(key(BadRequestException()), ChatPaneController::kPausedDesc);
    EXPECT_EQ(key(std::runtime_error("x")), ChatPaneController::kPausedDesc);
}

} // namespace
} // namespace korva
