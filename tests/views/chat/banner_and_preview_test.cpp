// The AI-hosting banner and the translation preview bar: what the agent reads and may press
// for each state of the controller's fields, and the intents they report.
#include "kit/widget_test_support.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_switch.h"
#include "kit/korva_text.h"
#include "kit/language_picker_sheet.h"
#include "l10n/app_translations.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/elided_text_label.h"
#include "views/chat/translate_preview_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace korva;

namespace {

class AiHostBannerTest : public test::WidgetTest {};
class PreviewBar : public test::WidgetTest {};

// Expected texts are looked up by their key, so the tests check which text is shown and do not
// depend on its wording in one language.
QString t(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

// A confirmed status in which the agent may switch. The flags for loading, failure and a running
// switch keep their defaults, so callers set just what their case adds.
AiHostState known(bool enabled) {
    AiHostState s;
    s.statusKnown = true;
    s.available = true;
    s.enabled = enabled;
    s.canToggle = true;
    return s;
}

} // namespace

// The first state that holds decides the texts; the switch follows the confirmed state.
TEST_F(AiHostBannerTest, StatesByTable) {
    // The status is confirmed and enabled as well as loading. Loading wins for the kind, the texts
    // and the robot, while the switch keeps the confirmed value.
    AiHostState loadingKnown = known(true);
    loadingKnown.loading = true;
    AiHostState failed;
    failed.loadFailed = true;
    failed.available = true;
    // The expected description drops the outer spaces, keeps the tags as plain characters and puts
    // the retry hint on a line of its own.
    failed.error = QStringLiteral("  timeout <b>x</b>  ");
    AiHostState failedBlank = failed;
    // Three spaces are trimmed to nothing, and then the hint stands alone, without an empty line
    // above it.
    failedBlank.error = QStringLiteral("   ");
    AiHostState unknown;
    unknown.available = true; // not confirmed yet
    // The switch value and the robot have columns of their own because the kind does not settle
    // them alone: a loading banner can show a switch that is on, but no robot.
    const struct {
        const char* name;
        AiHostState state;
        AiHostBanner::Kind kind;
        QString title;
        QString description;
        bool switchValue;
        bool robot;
    } cases[] = {
        {"loading keeps the confirmed switch", loadingKnown, AiHostBanner::Kind::loading, t("loading"),
         t("loading"), true, false},
        {"failed with a trimmed error", failed, AiHostBanner::Kind::failed, t("aiHostStatusLoadFailed"),
         QStringLiteral("timeout <b>x</b>\n") + t("aiHostStatusRetryHint"), false, false},
        {"failed with a blank error", failedBlank, AiHostBanner::Kind::failed, t("aiHostStatusLoadFailed"),
         t("aiHostStatusRetryHint"), false, false},
        {"hosted", known(true), AiHostBanner::Kind::hosted, t("ai_hosted"), t("aiHostBannerDesc"), true,
         true},
        {"active", known(false), AiHostBanner::Kind::active, t("conversation_active"),
         t("conversationActiveBannerDesc"), false, false},
        {"unconfirmed is unavailable", unknown, AiHostBanner::Kind::unavailable,
         t("desktopAiHostUnavailable"), t("desktopAiHostUnavailable"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh banner for each row, so that no result can be left over from the row before.
        AiHostBanner banner;
        banner.setState(c.state);
        EXPECT_EQ(banner.look().kind, c.kind);
        EXPECT_EQ(banner.titleLabel()->text(), c.title);
        EXPECT_EQ(banner.descriptionLabel()->text(), c.description);
        EXPECT_EQ(banner.hostSwitch()->value(), c.switchValue);
        // The switch borrows the title as its accessible name, so a screen reader hears the state
        // that the banner shows.
        EXPECT_EQ(banner.hostSwitch()->accessibleName(), c.title);
        EXPECT_EQ(banner.look().robot, c.robot);
        // The banner is not shown here, so isVisible() would be false for every row. isVisibleTo()
        // asks whether the link would appear along with the banner.
        EXPECT_EQ(banner.retryLink()->isVisibleTo(&banner), c.kind == AiHostBanner::Kind::failed);
    }
    // The dots: accent while hosted, online while active.
    AiHostBanner banner;
    banner.setState(known(true));
    EXPECT_EQ(banner.dotColor(), KorvaColors::of().accent);
    banner.setState(known(false));
    EXPECT_EQ(banner.dotColor(), KorvaColors::of().online);
}

// The retry link: only while failed, disabled while a switch runs; the switch: enabled by
// canToggle, a flip asks the controller and does not move by itself; spinner while toggling.
TEST_F(AiHostBannerTest, RetryAndSwitchIntents) {
    AiHostBanner banner;
    banner.resize(420, 120);
    banner.show();
    QSignalSpy retries(&banner, &AiHostBanner::retryRequested);
    QSignalSpy toggles(&banner, &AiHostBanner::toggleRequested);
    AiHostState failed;
    failed.loadFailed = true;
    failed.available = true;
    banner.setState(failed);
    // This state never sets canToggle, so the switch is locked although the retry link can be
    // pressed.
    EXPECT_FALSE(banner.hostSwitch()->isEnabled());
    // The link must fill at least 44 by 44 pixels, however short its text, to be easy to hit.
    EXPECT_GE(banner.retryLink()->height(), 44);
    EXPECT_GE(banner.retryLink()->width(), 44);
    QTest::mouseClick(banner.retryLink(), Qt::LeftButton);
    EXPECT_EQ(retries.count(), 1);
    failed.toggling = true;
    banner.setState(failed);
    EXPECT_FALSE(banner.retryLink()->isEnabled());
    // The click on the disabled link must add nothing: the count stays at 1 from the first press.
    QTest::mouseClick(banner.retryLink(), Qt::LeftButton);
    EXPECT_EQ(retries.count(), 1);

    AiHostState active = known(false);
    banner.setState(active);
    EXPECT_TRUE(banner.hostSwitch()->isEnabled());
    EXPECT_FALSE(banner.spinner()->isVisibleTo(&banner));
    QTest::mouseClick(banner.hostSwitch(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);
    // The press only sent a request. The value stays false until a later setState() confirms the
    // change, so a refused request leaves nothing to undo.
    EXPECT_FALSE(banner.hostSwitch()->value());
    active.toggling = true;
    active.canToggle = false;
    banner.setState(active);
    EXPECT_TRUE(banner.spinner()->isVisibleTo(&banner));
    EXPECT_FALSE(banner.hostSwitch()->isEnabled());
    // The confirmed result comes as an ordinary new state: now the switch moves, and the spinner
    // goes because known() leaves toggling unset.
    banner.setState(known(true));
    EXPECT_TRUE(banner.hostSwitch()->value());
    EXPECT_FALSE(banner.spinner()->isVisibleTo(&banner));
}

// The title stops at two lines with an ellipsis; the description takes every line.
TEST_F(AiHostBannerTest, TitleElidesAtTwoLines) {
    ElidedTextLabel label;
    label.setTextFont(text::font(14, 600));
    label.setMaxLines(2);
    label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen"));
    // shownLines() breaks the text for the width it is given, here 90 pixels, so the label needs
    // no window.
    const QStringList lines = label.shownLines(90);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // Zero lifts the limit: the same text at the same width now takes more than two lines and ends
    // without an ellipsis.
    label.setMaxLines(0);
    EXPECT_GT(label.shownLines(90).size(), 2);
    EXPECT_FALSE(label.shownLines(90).last().endsWith(QChar(0x2026)));
}

TEST_F(PreviewBar, LabelsAndPreviewByTable) {
    // An empty source code means that the language is detected. Other codes are put in capitals as
    // a whole, region included: zh-CN becomes ZH-CN.
    EXPECT_EQ(TranslatePreviewBar::sourceLabel(QString()), QStringLiteral("AUTO"));
    EXPECT_EQ(TranslatePreviewBar::sourceLabel(QStringLiteral("zh-CN")), QStringLiteral("ZH-CN"));
    EXPECT_EQ(TranslatePreviewBar::targetLabel(QStringLiteral("zh-TW")), QStringLiteral("\u2192 ZH-TW"));

    TranslatePreviewBar bar;
    bar.resize(640, 48);
    // The bar has to be shown because the spinner is checked with isVisible() further down, which
    // is false inside a hidden window.
    bar.show();
    // Translate mode on with an empty field.
    TranslatePreviewState s;
    s.target = QStringLiteral("en");
    bar.setState(s);
    EXPECT_EQ(bar.preview(), TranslatePreviewBar::Preview::waiting);
    EXPECT_EQ(static_cast<QLabel*>(bar.waitingLabel())->text(), t("waiting_input"));
    EXPECT_EQ(static_cast<QLabel*>(bar.sourceBadge())->text(), QStringLiteral("AUTO"));
    EXPECT_EQ(bar.targetPill()->text(), QStringLiteral("\u2192 EN"));
    EXPECT_FALSE(bar.usePill()->isEnabled());
    // A request runs: spinner, "translating", the pill disabled.
    s.sourceText = QStringLiteral("bonjour");
    s.translating = true;
    bar.setState(s);
    EXPECT_EQ(bar.preview(), TranslatePreviewBar::Preview::translating);
    EXPECT_TRUE(bar.spinner()->isVisible());
    // One label serves both states: the waiting text and the translating text replace each other
    // in it.
    EXPECT_EQ(static_cast<QLabel*>(bar.waitingLabel())->text(), t("translating"));
    EXPECT_FALSE(bar.usePill()->isEnabled());
    // The answer: the translation, the pill enabled; a press asks to use it.
    s.translating = false;
    s.translatedText = QStringLiteral("hello <b>there</b>");
    s.detectedSource = QStringLiteral("fr");
    bar.setState(s);
    EXPECT_EQ(bar.preview(), TranslatePreviewBar::Preview::translation);
    // The tags come back unchanged, so a translation is handed on as it was received.
    EXPECT_EQ(bar.previewText()->text(), QStringLiteral("hello <b>there</b>"));
    // The detected language takes the place of AUTO in the badge, although no source was chosen.
    EXPECT_EQ(static_cast<QLabel*>(bar.sourceBadge())->text(), QStringLiteral("FR"));
    EXPECT_TRUE(bar.usePill()->isEnabled());
    QSignalSpy uses(&bar, &TranslatePreviewBar::useRequested);
    QTest::mouseClick(bar.usePill(), Qt::LeftButton);
    EXPECT_EQ(uses.count(), 1);
    // A failed translation: source text kept, nothing translated: empty preview, pill off.
    s.translatedText.clear();
    s.detectedSource.clear();
    bar.setState(s);
    // The source text is still there and no request runs, so the kind stays translation. The
    // disabled pill is what tells that there is nothing to use.
    EXPECT_EQ(bar.preview(), TranslatePreviewBar::Preview::translation);
    EXPECT_FALSE(bar.usePill()->isEnabled());
    // Cleared field: back to waiting.
    bar.setState(TranslatePreviewState{QString(), QString(), false, QString(), QStringLiteral("en")});
    EXPECT_EQ(bar.preview(), TranslatePreviewBar::Preview::waiting);
}

// A new translation fades in over 200 ms; the same text again does not fade.
TEST_F(PreviewBar, CrossFadeKeyedByContent) {
    // The fade runs on time moved by hand, so the test can look at its middle without really
    // waiting.
    test::ManualClock clock;
    TranslationPreview preview;
    preview.setText(QStringLiteral("first"));
    clock.advance(250);
    EXPECT_DOUBLE_EQ(preview.fade(), 1.0);
    preview.setText(QStringLiteral("second"));
    // Half of the 200 ms. The wide range from 0.3 to 0.7 leaves room for a fade that does not run
    // evenly.
    clock.advance(100);
    EXPECT_GT(preview.fade(), 0.3);
    EXPECT_LT(preview.fade(), 0.7);
    // 100 + 120 = 220 ms, just past the end of the fade.
    clock.advance(120);
    EXPECT_DOUBLE_EQ(preview.fade(), 1.0);
    preview.setText(QStringLiteral("second"));
    // Checked without moving the clock: a fade started anew would stand near 0 here.
    EXPECT_DOUBLE_EQ(preview.fade(), 1.0);
}

// The target pill opens the language picker on the current target; a pick is reported.
TEST_F(PreviewBar, TargetPickerReportsTheChoice) {
    // The list is static, so it is set before the press on the pill creates the sheet that uses
    // it.
    LanguagePickerSheet::setDefaultLanguages(
        {{QStringLiteral("zh"), QStringLiteral("Chinese"), QStringLiteral("ZH")},
         {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
         {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("FR")}});
    test::Page window;
    window.resize(800, 600);
    // The window owns the bar, and it is also where the opened sheet is searched for after the
    // press.
    auto* bar = new TranslatePreviewBar(&window);
    bar->setGeometry(20, 500, 700, 48);
    TranslatePreviewState s;
    s.target = QStringLiteral("en");
    bar->setState(s);
    window.show();
    QSignalSpy chosen(bar, &TranslatePreviewBar::targetChosen);
    QTest::mouseClick(bar->targetPill(), Qt::LeftButton);
    auto* sheet = window.findChild<LanguagePickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    const auto& rows = sheet->wheel()->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[sheet->wheel()->currentIndex()].code, QStringLiteral("en"));
    // Takes the first row, or the second when the first is already current, so the pick is a real
    // change whatever the order of the rows.
    int other = sheet->wheel()->currentIndex() == 0 ? 1 : 0;
    // Emitting the wheel's own signal stands for a tap and saves working out where the row is on
    // the screen.
    Q_EMIT sheet->wheel()->rowTapped(other);
    // The choice need not be reported at once. The loop runs events for up to 50 × 20 ms, one
    // second, and stops at the first report.
    for (int i = 0; i < 50 && chosen.isEmpty(); ++i)
        QTest::qWait(20);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), rows[other].code);
}
