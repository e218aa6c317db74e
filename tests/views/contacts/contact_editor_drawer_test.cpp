// The contact editor drawer offscreen against the fake back end.
#include "contact_views_fixture.h"
#include "kit/korva_buttons.h"
#include "kit/message_bar.h"
#include "l10n/app_translations.h"
#include "views/contacts/contact_editor_drawer.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace korva;
using namespace korva::test;

namespace {

// Checks the drawer on two levels: the static helpers for changed keys and e-mail syntax take
// tables of values directly, while the widget runs against the fake back end. A widget test
// scripts the replies first, because opening the drawer starts the load, then waits for loading to
// end, edits fields, clicks, and compares the recorded requests. The row is a shared pointer held
// by the test too, so what the drawer writes into it can be read back there.
const QString kDrawerProject = QStringLiteral("5f0c0ffee0000000000000b2");

// The name and phone differ from what the tests put into their rows, so finding "Bea Buyer" or
// "+15550199" in a row proves that the load wrote it.
QJsonObject loadedDetails() {
    return QJsonObject{{"name", "Bea Buyer"},
                       {"phone", "+15550199"},
                       {"email", "bea@example.com"},
                       {"company", "Acme"},
                       {"address", "1 Main St"}};
}

class DrawerTest : public ContactViewsTest {
protected:
    // Passing std::nullopt opens the drawer without a project. The caller owns the result, and as
    // a local of the test body it is destroyed before TearDown empties the registry.
    std::unique_ptr<ContactEditorDrawer> openDrawer(const ContactsModelPtr& r,
                                                    std::optional<QString> project = kDrawerProject) {
        auto d = std::make_unique<ContactEditorDrawer>(r, project, &registeredService);
        d->resize(420, 900);
        d->show();
        return d;
    }
    // True means only that loading has ended, whether it succeeded, failed or was never started.
    // Callers tell these apart with hasDetails(), errorText() or isReadOnly(). False means the
    // time ran out.
    bool loaded(ContactEditorDrawer& d) {
        return waitUntil([&] { return !d.isLoading(); });
    }
};

} // namespace

// Only changed keys go, trimmed, compared with the values as the server sent them.
TEST(ContactEditorChanges, CollectsTrimmedDifferences) {
    // The address is not assigned, and the cases with an empty address field expect no change for
    // it: a missing value and an empty field count as equal.
    ContactDetailsModel loaded;
    loaded.name = QStringLiteral("Bea");
    loaded.phone = QStringLiteral("+1555");
    loaded.email = QStringLiteral("bea@example.com");
    // The blanks are deliberate. " Acme " left as loaded is no change, although trimming it would
    // give a different string; "Acme" typed over it is a change and is sent as "Acme".
    loaded.company = QStringLiteral(" Acme ");
    struct Case {
        ContactEditorDrawer::Fields fields;
        QMap<QString, QString> changes;
    };
    // Fields are filled by position: name, phone, e-mail, company, address. A cleared field yields
    // its key with an empty string rather than no key, since a missing key would read as
    // untouched.
    const Case cases[] = {
        {{"Bea", "+1555", "bea@example.com", "Acme", ""}, {{"company", "Acme"}}}, // the server's blanks go
        {{"Bea", "+1555", "bea@example.com", " Acme ", ""}, {}},
        {{"Bea", "+1555", "", " Acme ", ""}, {{"email", ""}}},
        {{"Bea", "+1555", "bea@example.com", " Acme ", "2 High St"}, {{"address", "2 High St"}}},
        {{"Bee", "+1556", "bea@example.com", " Acme ", ""}, {{"name", "Bee"}, {"phone", "+1556"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactEditorDrawer::changesBetween(c.fields, loaded), c.changes)
            << c.fields.email.toStdString();
}

TEST(ContactEditorChanges, EmailPattern) {
    // Each rejected text breaks one rule: "a@b" has no dot after the at sign, and "a@b." has
    // nothing after the dot. The trailing newline tests the end anchor, because in Perl-style
    // patterns a plain $ also matches just before a final newline.
    const std::pair<const char*, bool> cases[] = {
        {"a@b.c", true},   {"first.last@example.co.uk", true},
        {"a@b", false},    {"a b@c.d", false},
        {"@b.c", false},   {"a@b.", false},
        {"a@@b.c", false}, {"a@b.c\n", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(ContactEditorDrawer::isValidEmail(QString::fromLatin1(text)), valid) << text;
}

// Saving: what is sent for each edit, what the shared row gets, and that the drawer closes.
TEST_F(DrawerTest, SaveSendsOnlyChangesAndUpdatesTheRow) {
    // An empty sent covers two outcomes that closes tells apart: nothing to save, where the drawer
    // closes, and refused input, where it stays open.
    struct Case {
        const char* what;
        std::function<void(ContactEditorDrawer&)> edit;
        std::optional<QJsonObject> sent; // none: no request
        bool closes;
        const char* rowName;
    };
    const Case cases[] = {
        {"nothing", [](ContactEditorDrawer&) {}, std::nullopt, true, "Bea Buyer"},
        {"blanks only",
         [](ContactEditorDrawer& d) { d.nameField()->setText(QStringLiteral("  Bea Buyer ")); }, std::nullopt,
         true, "Bea Buyer"},
        {"company only",
         [](ContactEditorDrawer& d) { d.companyField()->setText(QStringLiteral(" Acme 2 ")); },
         QJsonObject{{"company", "Acme 2"}}, true, "Bea Buyer"},
        {"e-mail cleared", [](ContactEditorDrawer& d) { d.emailField()->clear(); },
         QJsonObject{{"email", ""}}, true, "Bea Buyer"},
        {"new name", [](ContactEditorDrawer& d) { d.nameField()->setText(QStringLiteral("Bea B. ")); },
         QJsonObject{{"name", "Bea B."}}, true, "Bea B."},
        {"bad e-mail", [](ContactEditorDrawer& d) { d.emailField()->setText(QStringLiteral("bea@example")); },
         std::nullopt, false, "Bea Buyer"},
    };
    // Scripted once for all passes; clearRequests() below empties the record of requests and
    // leaves this reply in place. No reply to the PUT is scripted, so the saving cases rest on
    // what the fake back end answers by default.
    answerContact(loadedDetails());
    for (const Case& c : cases) {
        // updates() reads the whole record, so without this the second case that sends something
        // would find two requests.
        backend.clearRequests();
        // A new row for each pass, since the drawer writes into it and an edited name would
        // otherwise carry over to the next case.
        const auto r = row("+15550100", QStringLiteral("Old name"), QStringLiteral("lead-1"));
        auto drawer = openDrawer(r);
        ASSERT_TRUE(loaded(*drawer)) << c.what;
        EXPECT_EQ(r->recipientFullname, QStringLiteral("Bea Buyer")) << c.what; // the load wrote it
        QSignalSpy closed(drawer.get(), &ContactEditorDrawer::closeRequested);
        c.edit(*drawer);
        drawer->saveButton()->click();
        // Ends on either outcome, and its result is ignored because the expectations below decide.
        // Without the error half, the refused e-mail would wait out the full five seconds.
        waitUntil([&] { return !closed.isEmpty() || !drawer->errorText().isEmpty(); });
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0) << c.what;
        if (c.sent) {
            // Fatal on purpose: at(0) on an empty list must not be reached.
            ASSERT_EQ(updates().size(), 1) << c.what;
            EXPECT_EQ(updates().at(0).json().toObject(), *c.sent)
                << c.what << updates().at(0).body.toStdString();
            EXPECT_EQ(updates().at(0).params.value(QStringLiteral("leadId")), QStringLiteral("lead-1"));
        } else {
            EXPECT_TRUE(updates().isEmpty()) << c.what;
        }
        // The confirmation shows in the window only after a save that sent something.
        auto* notice = drawer->findChild<MessageBar*>();
        // findChild gives null when no message bar exists below the drawer, so null is itself the
        // expected result when nothing was sent.
        if (c.sent) {
            ASSERT_NE(notice, nullptr) << c.what;
            EXPECT_EQ(notice->text(), AppTranslations::tr(QStringLiteral("contactSaved")));
        } else {
            EXPECT_EQ(notice, nullptr) << c.what;
        }
        EXPECT_EQ(r->recipientFullname, QString::fromUtf8(c.rowName)) << c.what;
        // No case edits the phone, so the loaded number must survive every save, including the
        // refused one.
        EXPECT_EQ(r->contactPhone, QStringLiteral("+15550199")) << c.what;
        if (!c.closes) {
            EXPECT_EQ(drawer->errorText(), AppTranslations::tr(QStringLiteral("invalid_email")));
        }
    }
}

// A refused load shows the server's message as plain text with retry; a failed save keeps
// the input and retry saves again.
// The drawer asks the service it was handed at each request: while there is none the load
// fails as a failed request does, and the retry asks again.
TEST_F(DrawerTest, AsksTheHandedServiceAtEachRequest) {
    answerContact(loadedDetails());
    // Captured by reference, so the assignment further down changes what the drawer gets without
    // telling it.
    std::shared_ptr<ConversationService> handed;
    int asked = 0;
    const auto r = row("+15550100", QStringLiteral("Bea"), QStringLiteral("lead-1"));
    // The drawer is declared after the variables its callback refers to, so it is destroyed before
    // them.
    ContactEditorDrawer drawer(r, kDrawerProject, [&] {
        ++asked;
        return handed;
    });
    drawer.show();
    ASSERT_TRUE(loaded(drawer));
    EXPECT_FALSE(drawer.hasDetails());
    EXPECT_EQ(drawer.errorText(), AppTranslations::tr(QStringLiteral("operation_failed")));
    // The failure arises before anything is sent: the back end has seen no request.
    EXPECT_EQ(contactLoads(), 0);

    handed = registeredService();
    drawer.retryButton()->click();
    ASSERT_TRUE(loaded(drawer));
    EXPECT_TRUE(drawer.hasDetails());
    EXPECT_TRUE(drawer.errorText().isEmpty());
    EXPECT_EQ(contactLoads(), 1);
    // One question for the first load and one for the retry. A drawer that kept the first answer
    // would stop at one and fail again.
    EXPECT_EQ(asked, 2);
}

TEST_F(DrawerTest, ErrorsShowTheMessageAndRetryRepeats) {
    // Replies are used in order. The first carries its refusal in the body's code alone, while the
    // failed PUT below also has HTTP status 500, so both kinds of failure are covered.
    backend.replySequence("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
                          {FakeReply::json(QJsonObject{{"code", 403}, {"msg", "<b>no</b>"}}),
                           FakeReply::json(envelope(loadedDetails()))});
    const auto r = row("+15550100", QStringLiteral("Bea"), QStringLiteral("lead-1"));
    auto drawer = openDrawer(r);
    ASSERT_TRUE(loaded(*drawer));
    ASSERT_FALSE(drawer->hasDetails());
    EXPECT_EQ(drawer->errorText(), QStringLiteral("<b>no</b>")); // shown as plain text
    // Without loaded values there is nothing to compare edits with, so the form stays disabled
    // until a load succeeds.
    EXPECT_FALSE(drawer->nameField()->isEnabled());
    EXPECT_FALSE(drawer->saveButton()->isEnabled());
    drawer->retryButton()->click();
    ASSERT_TRUE(loaded(*drawer));
    EXPECT_TRUE(drawer->hasDetails());
    EXPECT_TRUE(drawer->errorText().isEmpty());
    EXPECT_EQ(contactLoads(), 2);

    backend.replySequence("PUT", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
                          {FakeReply::json(QJsonObject{{"code", 500}}, 500), FakeReply::json(envelope({}))});
    QSignalSpy closed(drawer.get(), &ContactEditorDrawer::closeRequested);
    drawer->companyField()->setText(QStringLiteral("Acme 2"));
    drawer->saveButton()->click();
    // Checked before the event loop runs again, so the click itself must set the saving state. The
    // cancel button has no tap handler meanwhile and cannot close the drawer in the middle of a
    // request.
    EXPECT_TRUE(drawer->isSaving());
    EXPECT_FALSE(drawer->cancelButton()->hasOnTap());
    ASSERT_TRUE(waitUntil([&] { return !drawer->isSaving(); }));
    EXPECT_FALSE(drawer->errorText().isEmpty());
    EXPECT_EQ(drawer->companyField()->text(), QStringLiteral("Acme 2"));
    EXPECT_TRUE(closed.isEmpty());
    // The same button repeated the load earlier; now it repeats the save, because that is what
    // failed last.
    drawer->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    ASSERT_EQ(updates().size(), 2);
    // The second body still holds the company: a failed save must not take "Acme 2" as the new
    // loaded value, or the retry would find no change.
    EXPECT_EQ(updates().at(1).json().toObject(), (QJsonObject{{"company", "Acme 2"}}));
}

// A row without a lead id learns it from the conversation detail and becomes editable; one
// that cannot learn it is read-only and asks for nothing.
TEST_F(DrawerTest, LeadIdFromTheDetailOrReadOnly) {
    // Unlike envelope(), this answer has no data object; the lead stands at the top level.
    backend.reply(
        "GET", QStringLiteral("/gateway-api/api/{projectId}/requests/{requestId}"),
        FakeReply::json(QJsonObject{{"code", 200},
                                    {"status", 200},
                                    {"request_id", "support-group-1"},
                                    {"lead", QJsonObject{{"lead_id", "lead-9"}, {"fullname", "Lee"}}}}));
    answerContact(loadedDetails());
    const auto r = row("+15550100", std::nullopt, std::nullopt, QStringLiteral("support-group-1"));
    auto drawer = openDrawer(r);
    // One wait spans two requests, the conversation detail and then the contact under the lead id
    // it gave, so isLoading() has to stay true across both.
    ASSERT_TRUE(loaded(*drawer));
    EXPECT_EQ(drawer->errorText(), QString());
    EXPECT_EQ(r->leadId, QStringLiteral("lead-9"));
    EXPECT_FALSE(drawer->isReadOnly());
    EXPECT_TRUE(drawer->saveButton()->isEnabled());
    EXPECT_TRUE(drawer->nameField()->isEnabled());
    ASSERT_EQ(
        backend.requestsTo("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}")).size(), 1);
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"))
                  .at(0)
                  .params.value(QStringLiteral("leadId")),
              QStringLiteral("lead-9"));

    backend.clearRequests();
    // This row has a request id but the drawer gets no project, and the detail route needs both,
    // so the lead id cannot be looked up.
    auto lone = row("+15550111", QStringLiteral("Nobody"), std::nullopt, QStringLiteral("support-group-2"));
    lone->contactPhone = QStringLiteral("+15550111");
    auto readOnly = openDrawer(lone, std::nullopt);
    ASSERT_TRUE(loaded(*readOnly));
    EXPECT_TRUE(readOnly->isReadOnly());
    EXPECT_TRUE(readOnly->errorText().isEmpty());
    EXPECT_EQ(readOnly->nameField()->text(), QStringLiteral("Nobody"));
    EXPECT_EQ(readOnly->phoneField()->text(), QStringLiteral("+15550111"));
    EXPECT_FALSE(readOnly->nameField()->isEnabled());
    EXPECT_FALSE(readOnly->saveButton()->isEnabled());
    EXPECT_TRUE(backend.requests().isEmpty());
}

// A load that answers after the drawer was given another row changes neither row.
TEST_F(DrawerTest, LoadForThePreviousRowIsDropped) {
    // The delay leaves time to switch rows while the answer is on its way.
    answerContact(loadedDetails(), std::chrono::milliseconds(300));
    const auto first = row("+15550100", QStringLiteral("First"), QStringLiteral("lead-1"));
    const auto second = row("+15550200", QStringLiteral("Second"), std::nullopt);
    auto drawer = openDrawer(first);
    EXPECT_TRUE(drawer->isLoading());
    // The second row has neither lead id nor request id, so it starts no load of its own and any
    // change seen later could come only from the first answer.
    drawer->setConversation(second, kDrawerProject);
    // Makes sure the request has gone out; otherwise answersArrived() could find nothing in flight
    // and return too early.
    ASSERT_TRUE(waitUntil([&] { return contactLoads() == 1; }));
    // The expectations below all say that nothing changed, so they would pass without proving
    // anything if the answer had not yet landed.
    ASSERT_TRUE(answersArrived()) << "the first row's answer never came";
    EXPECT_EQ(first->recipientFullname, QStringLiteral("First"));
    EXPECT_FALSE(first->contactPhone.has_value());
    EXPECT_EQ(second->recipientFullname, QStringLiteral("Second"));
    EXPECT_EQ(drawer->nameField()->text(), QStringLiteral("Second"));
    EXPECT_FALSE(drawer->hasDetails());
}

// Pictures of an editable and a read-only drawer, with the few pixels that tell them apart.
TEST_F(DrawerTest, Pictures) {
    answerContact(loadedDetails());
    auto editable = openDrawer(row("+15550100", QStringLiteral("Bea"), QStringLiteral("lead-1")));
    ASSERT_TRUE(loaded(*editable));
    EXPECT_FALSE(savePicture(editable.get(), QStringLiteral("contact-editor")).isEmpty());
    const auto& c = KorvaColors::of();
    const QImage image = grabImage(editable.get());
    // geometry() is relative to the button's parent, so these coordinates fit the picture only
    // while that parent starts at the drawer's origin.
    const QRect save = editable->saveButton()->geometry();
    EXPECT_TRUE(near(image.pixel(save.left() + 12, save.center().y()), c.primary.rgba(), 6))
        << std::hex << image.pixel(save.left() + 12, save.center().y());

    auto readOnly = openDrawer(row("+15550111", QStringLiteral("Nobody"), std::nullopt), std::nullopt);
    ASSERT_TRUE(loaded(*readOnly));
    EXPECT_FALSE(savePicture(readOnly.get(), QStringLiteral("contact-editor-read-only")).isEmpty());
    const QImage ro = grabImage(readOnly.get());
    const QRect roSave = readOnly->saveButton()->geometry();
    // Says only that the disabled button lacks the primary colour, not which colour it has.
    EXPECT_FALSE(near(ro.pixel(roSave.left() + 12, roSave.center().y()), c.primary.rgba(), 6));
    // The name field sits on the muted ground when read-only.
    const QPoint field = readOnly->nameField()->mapTo(
        readOnly.get(), QPoint(readOnly->nameField()->width() - 6, readOnly->nameField()->height() / 2));
    // The point lies 6 pixels inside the right edge, away from the short name at the left, and
    // mapTo converts it from the field's coordinates to the drawer's.
    EXPECT_TRUE(near(ro.pixel(field), c.muted.rgba(), 8)) << std::hex << ro.pixel(field);
}
