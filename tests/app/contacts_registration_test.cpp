// What the composition root hands the follow-up store and cards from the storage.
#include "app/contacts_registration.h"
#include "business/followup_local_store.h"
#include "kit/korva_buttons.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "support/task_runner.h"
#include "views/contacts/contact_editor_drawer.h"
#include "views/contacts/contacts_page.h"
#include "views/contacts/followup_identity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korva;

namespace {

// The storage and follow-up hooks set here are static and outlast a single test. Each test
// therefore starts with an in-memory secret store and a file path in its own temporary folder, and
// the hooks are emptied again afterwards.
class ContactsRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
        StorageService::setBoxForTesting(nullptr);
        // A fatal failure here makes the test body be skipped, though TearDown still runs.
        ASSERT_TRUE(dir.isValid());
        FollowupLocalStore::setFilePathForTesting(dir.filePath(QStringLiteral("korva-followup-v1.json")));
        installContactsFollowups();
    }
    void TearDown() override {
        FollowupLocalStore::setFallbackReader({});
        FollowupIdentity::setUserIdSource({});
        FollowupLocalStore::setFilePathForTesting({});
        StorageService::setBoxForTesting(nullptr);
    }
    // Removed with the fixture, after TearDown has already pointed the store away from it.
    QTemporaryDir dir;
};

} // namespace

// The IM user id first, else the stored user's id, else none.
TEST_F(ContactsRegistrationTest, UserIdIsTheImUserIdElseTheStoredUsersId) {
    EXPECT_EQ(FollowupIdentity::userId(), std::nullopt);
    UserInfoModel user;
    user.id = QStringLiteral("user-7");
    StorageService::saveUserInfo(user);
    EXPECT_EQ(FollowupIdentity::userId(), QStringLiteral("user-7"));
    StorageService::saveImUserId(QStringLiteral("im-7"));
    EXPECT_EQ(FollowupIdentity::userId(), QStringLiteral("im-7"));
    // Writes a number straight into the box, since saving through the service would store a text.
    StorageService::box().write(QString::fromLatin1(StorageService::kImUserId), QJsonValue(12));
    EXPECT_EQ(FollowupIdentity::userId(), QStringLiteral("user-7")); // not a text: skipped
}

// Reads fall back to the key-value store's value under the same key, never to other keys.
TEST_F(ContactsRegistrationTest, StoreFallsBackToTheKeyValueStore) {
    // Both values go only into the key-value box and this test writes nothing to the follow-up
    // file, so a hit proves the fallback was asked.
    StorageService::box().write(QStringLiteral("stage_im-7_req-1"), QJsonValue(2));
    StorageService::box().write(QStringLiteral("todo_im-7_req-1"),
                                QJsonValue(QJsonArray{QStringLiteral("followupTodo2")}));
    LocalStagePersistence stages;
    LocalTodoPersistence todos;
    EXPECT_EQ(test::runTask(stages.read(QStringLiteral("stage_im-7_req-1"))), 2);
    EXPECT_EQ(test::runTask(todos.read(QStringLiteral("todo_im-7_req-1"))),
              QStringList{QStringLiteral("followupTodo2")});
    // The key differs from the stored one only in its last digit and is in neither place, so the
    // stage reads as 0 instead of the neighbour's 2.
    EXPECT_EQ(test::runTask(stages.read(QStringLiteral("stage_im-7_req-2"))), 0);
}

// The mounted drawer may be deleted in its onClose, also when its own button asked.
TEST_F(ContactsRegistrationTest, DrawerCloseComesThroughTheEventLoop) {
    auto row = std::make_shared<ContactsModel>();
    row->recipient = QStringLiteral("+15550100");
    int closes = 0;
    // Declared before the drawer is made so that the callback can capture it by reference and find
    // the widget assigned later. It also turns null once the widget is deleted, which the last
    // check relies on.
    QPointer<QWidget> drawer;
    drawer = makeContactEditorDrawer(
        row, std::nullopt,
        [&] {
            ++closes;
            delete drawer.data();
        },
        nullptr);
    auto* editor = qobject_cast<ContactEditorDrawer*>(drawer.data());
    ASSERT_NE(editor, nullptr);
    // Without a lead id nothing is fetched; the drawer is read-only and done loading.
    EXPECT_FALSE(editor->isLoading());
    EXPECT_TRUE(editor->errorText().isEmpty());
    // The click is delivered synchronously, so a count still at 0 afterwards shows that the
    // callback was not run from inside the button's own handler. Deleting the drawer there would
    // destroy the button while its event code was still on the stack.
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 0);
    // One turn of the event loop delivers the postponed close, and the callback deletes the drawer
    // during it.
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(drawer.isNull());
}

TEST_F(ContactsRegistrationTest, PageForwardsItsRequests) {
    std::vector<ContactsModelPtr> opened, edited;
    std::unique_ptr<QWidget> page(makeContactsPage([&](const ContactsModelPtr& r) { opened.push_back(r); },
                                                   [&](const ContactsModelPtr& r) { edited.push_back(r); },
                                                   nullptr));
    auto* contacts = qobject_cast<ContactsPage*>(page.get());
    ASSERT_NE(contacts, nullptr);
    auto row = std::make_shared<ContactsModel>();
    // Emits the pane's signals from outside, as its buttons are not under test. The results are
    // checked without running the event loop, so forwarding has to happen within the emit.
    Q_EMIT contacts->detailPane()->openChatRequested(row);
    Q_EMIT contacts->detailPane()->editContactRequested(row);
    ASSERT_EQ(opened.size(), 1u);
    // Compares shared pointers, so the very same row object must arrive, not an equal copy.
    EXPECT_EQ(opened.front(), row);
    ASSERT_EQ(edited.size(), 1u);
}
