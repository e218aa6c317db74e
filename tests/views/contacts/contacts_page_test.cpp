// The contacts page offscreen against the fake back end.
#include "contact_views_fixture.h"
#include "l10n/app_translations.h"
#include "theme/theme.h"
#include "views/contacts/contacts_page.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

using namespace korva;
using namespace korva::test;

namespace {

const QString kPageProject = QStringLiteral("5f0c0ffee0000000000000b2");

class ContactsPageTest : public ContactViewsTest {
protected:
    std::unique_ptr<ContactsPage> openPage() {
        auto page = std::make_unique<ContactsPage>(
            &list, [] { return std::optional<QString>(kPageProject); }, &registeredService);
        page->resize(1000, 800);
        page->show();
        return page;
    }
    ObservableList<ContactsModel> list;
};

QStringList recipients(const QList<ContactsModelPtr>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out.append(r->recipient.value_or(QString()));
    return out;
}

} // namespace

// The search matches the name and the recipient (the number or id on the channel that the row
// shows masked); capitals and blanks around the query do not matter.
TEST(ContactsPageFilter, MatchesNameAndRecipientOnly) {
    auto make = [](const char* recipient, std::optional<QString> name, std::optional<QString> phone,
                   const char* channel) {
        auto r = std::make_shared<ContactsModel>();
        r->recipient = QString::fromLatin1(recipient);
        r->recipientFullname = std::move(name);
        r->contactPhone = std::move(phone);
        r->channelType = QString::fromLatin1(channel);
        r->lastMessageText = QStringLiteral("zebra");
        return r;
    };
    const QList<ContactsModelPtr> rows{
        make("+15550100", QStringLiteral("Anna Lee"), std::nullopt, "whatsapp"),
        make("U4af0", std::nullopt, QStringLiteral("+4930111"), "line"),
        make("visitor-7", QStringLiteral("Bo"), std::nullopt, "site")};
    const std::pair<const char*, QStringList> cases[] = {
        {"", {"+15550100", "U4af0", "visitor-7"}},
        {"  ANNA ", {"+15550100"}},
        {"u4AF", {"U4af0"}},
        {"5550", {"+15550100"}}, // the number on the channel
        {"4930", {}},            // the phone of the contact's details is not searched
        {"line", {}},            // nor the channel's name
        {"waba", {}},            // nor its label as the badge shows it
        {"zebra", {}},           // nor the last message
        {"nobody", {}},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(recipients(ContactsPage::filtered(rows, QString::fromLatin1(query))), expected) << query;
}

TEST(ContactsPageFilter, MasksAllButTheLastFour) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("+15550101234"), QStringLiteral("**** 1234")},
        {QStringLiteral("12345"), QStringLiteral("**** 2345")},
        {QStringLiteral("1234"), QStringLiteral("1234")},
        {QStringLiteral(""), QStringLiteral("")},
        {std::nullopt, QStringLiteral("")},
    };
    for (const auto& [recipient, masked] : cases)
        EXPECT_EQ(ContactsPage::maskedPhone(recipient), masked);
}

// The details of the selected row land in the shared row; the pane shows them.
TEST_F(ContactsPageTest, DetailsLoadIntoTheSharedRow) {
    answerContact(
        QJsonObject{{"name", "Bea Buyer"}, {"phone", "+15550199"}, {"email", ""}, {"company", "Acme"}});
    const auto a = row("+15550100", QStringLiteral("Bea"), QStringLiteral("lead-1"));
    list.replace({a, row("+15550200", std::nullopt, std::nullopt)});
    auto page = openPage();
    EXPECT_TRUE(page->showsEmptyDetail());
    page->select(a);
    EXPECT_EQ(page->detailPane()->detailValues(), (QStringList{"…", "…", "…", "…"}));
    ASSERT_TRUE(waitUntil([&] { return !page->detailPane()->isLoading(); }));
    EXPECT_EQ(a->recipientFullname, QStringLiteral("Bea Buyer"));
    EXPECT_EQ(a->contactPhone, QStringLiteral("+15550199"));
    EXPECT_EQ(page->detailPane()->detailValues(), (QStringList{"+15550199", "—", "Acme", "—"}));
    EXPECT_EQ(page->detailPane()->shownName(), QStringLiteral("Bea Buyer"));
    // The contact is asked for within the page's project: the id must be sent.
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"))
                  .at(0)
                  .queryItem(QStringLiteral("projectId")),
              std::optional<QString>(kPageProject));

    // A change made to the row elsewhere (the editor saved it) shows after a refresh; the
    // detail rows keep what was loaded.
    a->recipientFullname = QStringLiteral("Bea Edited");
    page->refresh();
    EXPECT_EQ(page->detailPane()->shownName(), QStringLiteral("Bea Edited"));
    EXPECT_EQ(page->detailPane()->detailValues().at(2), QStringLiteral("Acme"));
    EXPECT_EQ(contactLoads(), 1);

    QSignalSpy chat(page.get(), &ContactsPage::openChatRequested);
    QSignalSpy edit(page.get(), &ContactsPage::editContactRequested);
    Q_EMIT page->detailPane()->openChatRequested(a);
    Q_EMIT page->detailPane()->editContactRequested(a);
    ASSERT_EQ(chat.count(), 1);
    EXPECT_EQ(chat.at(0).at(0).value<ContactsModelPtr>(), a);
    EXPECT_EQ(edit.count(), 1);
}

// Selecting a row without a lead id while the previous row's details are still on their
// way: that answer must change no row and must not show on the new one.
TEST_F(ContactsPageTest, PendingLoadOfThePreviousRowChangesNoRow) {
    answerContact(QJsonObject{{"name", "Answer for A"}, {"phone", "+19990000"}, {"email", "a@example.com"}},
                  std::chrono::milliseconds(300));
    const auto a = row("+15550100", QStringLiteral("Anna"), QStringLiteral("lead-a"));
    const auto b = row("+15550200", QStringLiteral("Ben"), std::nullopt);
    b->contactPhone = QStringLiteral("+15550200");
    list.replace({a, b});
    auto page = openPage();
    page->select(a);
    ASSERT_TRUE(waitUntil([&] { return contactLoads() == 1; }));
    page->select(b);
    EXPECT_FALSE(page->detailPane()->isLoading());
    ASSERT_TRUE(answersArrived()) << "A's answer never came";
    EXPECT_EQ(b->recipientFullname, QStringLiteral("Ben"));
    EXPECT_EQ(b->contactPhone, QStringLiteral("+15550200"));
    EXPECT_EQ(a->recipientFullname, QStringLiteral("Anna"));
    EXPECT_FALSE(page->detailPane()->details().has_value());
    EXPECT_EQ(page->detailPane()->detailValues(), (QStringList{"+15550200", "—", "—", "—"}));
}

// A failed load shows the error with retry, which loads again.
TEST_F(ContactsPageTest, FailedLoadShowsErrorAndRetries) {
    backend.replySequence("GET", QStringLiteral("/gateway-api/bsapi/contacts/by-lead/{leadId}"),
                          {FakeReply::json(QJsonObject{{"code", 500}}, 500),
                           FakeReply::json(envelope(QJsonObject{{"email", "x@y.z"}}))});
    const auto a = row("+15550100", QStringLiteral("Anna"), QStringLiteral("lead-a"));
    a->contactPhone = QStringLiteral("+15550100");
    list.replace({a});
    auto page = openPage();
    page->select(a);
    ASSERT_TRUE(waitUntil([&] { return !page->detailPane()->isLoading(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(page->detailPane()->errorText().isEmpty());
    EXPECT_EQ(page->detailPane()->detailValues().at(0), QStringLiteral("+15550100"));
    page->detailPane()->retry();
    ASSERT_TRUE(waitUntil([&] { return !page->detailPane()->isLoading(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(page->detailPane()->errorText().isEmpty());
    EXPECT_EQ(page->detailPane()->detailValues().at(1), QStringLiteral("x@y.z"));
}

// A message moves its contact to the top as one move, and the row under the keyboard stays
// current; a name written into the row (the editor drawer) repaints that row alone. The list
// is reset only by another search.
TEST_F(ContactsPageTest, TheListMovesRowsInsteadOfResetting) {
    auto page = openPage();
    list.replace({row("+15550100", QStringLiteral("Anna"), std::nullopt),
                  row("+15550200", QStringLiteral("Ben"), std::nullopt),
                  row("+15550300", QStringLiteral("Cleo"), std::nullopt)});
    QAbstractItemModel* model = page->listView()->model();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    page->listView()->setCurrentIndex(model->index(1, 0));

    list.moveToTopQuietly(2);
    list.refresh();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(recipients(page->shownRows()), (QStringList{"+15550300", "+15550100", "+15550200"}));
    EXPECT_EQ(page->listView()->currentIndex().row(), 2);
    EXPECT_EQ(changed.count(), 0);

    list.at(1)->recipientFullname = QStringLiteral("Anna Lee");
    page->refresh();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(changed.at(0).at(2).value<QList<int>>().contains(Qt::DisplayRole));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Anna Lee"));
    EXPECT_EQ(reset.count(), 0);

    page->searchField()->setText(QStringLiteral("anna"));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(recipients(page->shownRows()), QStringList{"+15550100"});
}

// The list follows the store and the search; "noContactsHint" when nothing is left.
TEST_F(ContactsPageTest, ListFollowsStoreAndSearch) {
    auto page = openPage();
    EXPECT_TRUE(page->showsNoContactsHint());
    list.replace({row("+15550100", QStringLiteral("Anna"), std::nullopt),
                  row("+15550200", std::nullopt, std::nullopt)});
    EXPECT_FALSE(page->showsNoContactsHint());
    EXPECT_EQ(page->shownRows().size(), 2);
    page->searchField()->setText(QStringLiteral("ANN"));
    EXPECT_EQ(recipients(page->shownRows()), QStringList{"+15550100"});
    page->searchField()->setText(QStringLiteral("nobody"));
    EXPECT_TRUE(page->showsNoContactsHint());
    page->searchField()->clear();
    // A click on the second row selects it; a row without a name shows "unknown".
    const QRect second = page->listView()->visualRect(page->listView()->model()->index(1, 0));
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->selected()->recipient, QStringLiteral("+15550200"));
    EXPECT_EQ(page->detailPane()->shownName(), AppTranslations::tr(QStringLiteral("unknown")));
    EXPECT_FALSE(page->showsEmptyDetail());
    const QString path = savePicture(page.get(), QStringLiteral("contacts-page"));
    EXPECT_FALSE(path.isEmpty());
}

// The page paints the theme's background and its divider in the theme's border colour, and
// both follow a change of theme while the page is open.
TEST_F(ContactsPageTest, BackgroundAndDividerFollowTheTheme) {
    auto page = openPage();
    struct Restore {
        Brightness was = Theme::instance().brightness();
        ~Restore() { Theme::instance().setBrightness(was); }
    } restore;
    Theme::instance().setBrightness(Brightness::light);
    // The divider is the one-pixel column after the fixed 300-pixel list column.
    const auto shot = [&] { return page->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (const Brightness brightness : {Brightness::light, Brightness::dark, Brightness::light}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        Theme::instance().setBrightness(brightness);
        QCoreApplication::processEvents();
        const QImage image = shot();
        const KorvaColors& colors = KorvaColors::of();
        // The empty detail's corner, clear of its centred text.
        EXPECT_EQ(QColor(image.pixel(page->width() - 5, page->height() - 5)), colors.background);
        EXPECT_EQ(QColor(image.pixel(300, page->height() / 2)), colors.border);
    }
}
