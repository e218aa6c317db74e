// The password field with synthesized key events of several layouts, input-method commit
// and preedit events, paste, the length limit, and the ways the password could leave it.
#include "views/login/password_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

struct Key {
    int qtKey;
    Qt::KeyboardModifiers mods;
    quint32 scan;
    QString text;
};

bool send(QWidget* w, const Key& k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
    QKeyEvent event(type, k.qtKey, k.mods, k.scan, 0, 0, k.text, repeat);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

void typeKeys(QWidget* w, const QList<Key>& keys) {
    for (const Key& k : keys) {
        send(w, k);
        send(w, k, QEvent::KeyRelease);
    }
}

class PasswordFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        field.resize(300, 40);
        field.show();
        field.setFocus();
        QApplication::clipboard()->setText(QStringLiteral("clipboard-before"));
    }
    PasswordLineEdit field;
};

// The input method is off for the field, and bullets are "•".
TEST_F(PasswordFieldTest, NoInputMethodAndBullets) {
    EXPECT_FALSE(field.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field), 0x2022);
    field.setRevealed(true);
    EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(field.testAttribute(Qt::WA_InputMethodEnabled));
    field.setRevealed(false);
    EXPECT_FALSE(field.testAttribute(Qt::WA_InputMethodEnabled));
}

// The same keys give the same password on a US, an AZERTY, a Russian and a full-width layout.
TEST_F(PasswordFieldTest, SamePasswordOnEveryLayout) {
    struct Layout {
        const char* name;
        QList<Key> keys;
    };
    const Layout layouts[] = {
        {"us",
         {{Qt::Key_A, {}, 38, QStringLiteral("a")},
          {Qt::Key_At, Qt::ShiftModifier, 11, QStringLiteral("@")},
          {Qt::Key_1, {}, 10, QStringLiteral("1")},
          {Qt::Key_Semicolon, {}, 47, QStringLiteral(";")}}},
        {"azerty",
         {{Qt::Key_A, {}, 24, QStringLiteral("a")},
          {Qt::Key_2, Qt::ShiftModifier, 11, QStringLiteral("2")},
          {Qt::Key_Ampersand, {}, 10, QStringLiteral("&")},
          {Qt::Key_Semicolon, {}, 59, QStringLiteral(";")}}},
        {"russian",
         {{0x0424, {}, 38, QStringLiteral("ф")},
          {Qt::Key_QuoteDbl, Qt::ShiftModifier, 11, QStringLiteral("\"")},
          {Qt::Key_1, {}, 10, QStringLiteral("1")},
          {0x0416, {}, 47, QStringLiteral("ж")}}},
        {"full width",
         {{Qt::Key_A, {}, 38, QStringLiteral("ａ")},
          {Qt::Key_At, Qt::ShiftModifier, 11, QStringLiteral("＠")},
          {Qt::Key_1, {}, 10, QStringLiteral("１")},
          {Qt::Key_Semicolon, {}, 47, QStringLiteral("；")}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        field.clear();
        typeKeys(&field, layout.keys);
        EXPECT_EQ(field.text(), QStringLiteral("a@1;"));
    }
}

// Caps Lock follows the key and the letters' own text; Shift inverts it.
TEST_F(PasswordFieldTest, CapsLockShownAndApplied) {
    QSignalSpy caps(&field, &PasswordLineEdit::capsLockChanged);
    EXPECT_TRUE(send(&field, {Qt::Key_CapsLock, {}, 66, {}}));
    EXPECT_TRUE(field.isCapsLockOn());
    typeKeys(&field, {{Qt::Key_A, {}, 38, QStringLiteral("A")},
                      {Qt::Key_B, Qt::ShiftModifier, 56, QStringLiteral("b")}});
    EXPECT_EQ(field.text(), QStringLiteral("Ab"));
    // A letter typed in lower case without Shift shows Caps Lock went off elsewhere.
    typeKeys(&field, {{Qt::Key_C, {}, 54, QStringLiteral("c")}});
    EXPECT_FALSE(field.isCapsLockOn());
    EXPECT_EQ(field.text(), QStringLiteral("Abc"));
    EXPECT_EQ(caps.count(), 2);
}

// Arrows, Home and shortcuts reach the field; Shift and Caps Lock never insert anything.
TEST_F(PasswordFieldTest, EditingKeysAndShortcutsReachTheField) {
    typeKeys(&field, {{Qt::Key_A, {}, 38, QStringLiteral("a")}, {Qt::Key_B, {}, 56, QStringLiteral("b")}});
    send(&field, {Qt::Key_Home, {}, 110, {}});
    EXPECT_EQ(field.cursorPosition(), 0);
    typeKeys(&field, {{Qt::Key_C, {}, 54, QStringLiteral("c")}});
    EXPECT_EQ(field.text(), QStringLiteral("cab"));
    typeKeys(&field, {{Qt::Key_Shift, Qt::ShiftModifier, 50, {}}});
    EXPECT_EQ(field.text(), QStringLiteral("cab"));
    send(&field, {Qt::Key_A, Qt::ControlModifier, 38, QStringLiteral("\x01")}); // select all
    EXPECT_EQ(field.selectedText().size(), 3);
    typeKeys(&field, {{Qt::Key_Z, {}, 52, QStringLiteral("z")}});
    EXPECT_EQ(field.text(), QStringLiteral("z")); // the selection was replaced
    typeKeys(&field, {{Qt::Key_Backspace, {}, 22, {}}});
    EXPECT_EQ(field.text(), QString());
    // An auto-repeat takes the normal path and is normalised there.
    send(&field, {Qt::Key_A, {}, 38, QStringLiteral("ａ")}, QEvent::KeyPress, true);
    EXPECT_EQ(field.text(), QStringLiteral("a"));
}

// An input method that still commits text is rewritten; a preedit is left to compose and
// Enter during it commits the ASCII form without submitting.
TEST_F(PasswordFieldTest, InputMethodCommitAndPreedit) {
    QSignalSpy submitted(&field, &PasswordLineEdit::submitted);
    {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ｐａｓｓ中"));
        QApplication::sendEvent(&field, &commit);
    }
    EXPECT_EQ(field.text(), QStringLiteral("pass"));
    {
        QInputMethodEvent preedit(QStringLiteral("ｗｏ"), {});
        QApplication::sendEvent(&field, &preedit);
    }
    EXPECT_TRUE(field.isComposing());
    EXPECT_TRUE(send(&field, {Qt::Key_Return, {}, 36, QStringLiteral("\r")}));
    EXPECT_FALSE(field.isComposing());
    EXPECT_EQ(field.text(), QStringLiteral("passwo"));
    EXPECT_EQ(submitted.count(), 0);
    send(&field, {Qt::Key_Return, {}, 36, QStringLiteral("\r")});
    EXPECT_EQ(submitted.count(), 1);
}

// Paste is normalised and then cut to 32; at 32 a key adds nothing, but replaces a selection.
TEST_F(PasswordFieldTest, PasteAndLengthLimit) {
    QApplication::clipboard()->setText(QStringLiteral("ＡＢＣ１２３￥中"));
    field.paste();
    EXPECT_EQ(field.text(), QStringLiteral("ABC123$"));
    field.clear();
    // 20 CJK and 20 letters: the rewrite runs before the cut, so 20 letters stay.
    QApplication::clipboard()->setText(QString(20, QChar(0x4E2D)) + QString(20, QLatin1Char('a')));
    field.paste();
    EXPECT_EQ(field.text(), QString(20, QLatin1Char('a')));
    field.clear();
    QApplication::clipboard()->setText(QString(40, QLatin1Char('p')));
    field.paste();
    EXPECT_EQ(field.text(), QString(32, QLatin1Char('p')));
    typeKeys(&field, {{Qt::Key_Q, {}, 24, QStringLiteral("q")}});
    EXPECT_EQ(field.text(), QString(32, QLatin1Char('p')));
    field.paste();
    EXPECT_EQ(field.text().size(), 32);
    field.setSelection(0, 2);
    typeKeys(&field, {{Qt::Key_Q, {}, 24, QStringLiteral("q")}});
    EXPECT_EQ(field.text(), QStringLiteral("q") + QString(30, QLatin1Char('p')));
}

// Copy, cut and the selection clipboard never receive the password, also with the eye open.
TEST_F(PasswordFieldTest, PasswordNeverLeavesTheField) {
    typeKeys(&field, {{Qt::Key_S, {}, 39, QStringLiteral("s")}, {Qt::Key_E, {}, 26, QStringLiteral("e")}});
    for (bool revealed : {false, true}) {
        SCOPED_TRACE(revealed ? "shown" : "hidden");
        field.setRevealed(revealed);
        field.selectAll();
        // The context menu offers no copy and no cut, with the text selected.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&field, &menuEvent);
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                menu = m;
        ASSERT_NE(menu, nullptr);
        int copyOrCut = 0;
        for (QAction* action : menu->actions()) {
            const QString text = action->text();
            if (text.contains(QStringLiteral("Copy")) || text.contains(QStringLiteral("Cu&t"))) {
                ++copyOrCut;
                EXPECT_FALSE(action->isEnabled()) << text.toStdString();
            }
        }
        EXPECT_EQ(copyOrCut, 2);
        menu->close();
        QApplication::processEvents();

        field.setFocus();
        field.selectAll();
        ASSERT_TRUE(field.hasSelectedText());
        QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Insert, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("clipboard-before"));
        EXPECT_EQ(field.text(), QStringLiteral("se")); // a cut that copies nothing deletes nothing
        if (QApplication::clipboard()->supportsSelection()) {
            QTest::mouseDClick(&field, Qt::LeftButton);
            EXPECT_NE(QApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("se"));
        }
    }
}

} // namespace
} // namespace korva
