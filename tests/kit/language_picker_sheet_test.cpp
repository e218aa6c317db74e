// The language picker sheet: rows, wheel, commits and the barrier.
#include "widget_test_support.h"

#include "kit/language_picker_sheet.h"
#include "l10n/app_translations.h"

#include <QTest>
#include <QWheelEvent>

using namespace korva;
using test::grabImage;
using test::near;

namespace {

// The order matters, as the tests name rows by index: zh is 0, en 1, fr 2, es 3, zh-TW 4. The
// zh-TW entry is the one whose two names differ, and ar is the one right-to-left row.
const QList<LanguagePickerLanguage> kLanguages = {
    {QStringLiteral("zh"), QString::fromUtf8("简体中文"), QString::fromUtf8("简体中文")},
    {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
    {QStringLiteral("fr"), QString::fromUtf8("Français"), QString::fromUtf8("Français")},
    {QStringLiteral("es"), QString::fromUtf8("Español"), QString::fromUtf8("Español")},
    {QStringLiteral("zh-TW"), QString::fromUtf8("繁体中文"), QString::fromUtf8("繁體中文")},
    {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("Bahasa Indonesia")},
    {QStringLiteral("ar"), QString::fromUtf8("العربية"), QString::fromUtf8("العربية")},
};

// Opens sheets over a 1000x700 page on a hand-driven clock. Each commit appends to both chosen and
// closingWhenChosen, so equal indexes in the two lists describe the same commit.
class Picker : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        LanguagePickerSheet::setDefaultLanguages(kLanguages);
        window.resize(1000, 700);
        window.show();
    }
    void TearDown() override {
        // Gives a close begun by a test's last step time to run before the base class tears down.
        clock.advance(400);
        WidgetTest::TearDown();
    }
    QPointer<LanguagePickerSheet> open(const QString& current) {
        QPointer<LanguagePickerSheet> sheet = LanguagePickerSheet::show(
            &window,
            [this](const QString& code) {
                chosen.append(code);
                // Read when the row is tapped, not when the sheet opens, so sheetPtr is already
                // set by then. A sheet that no longer exists is recorded as false.
                closingWhenChosen.append(sheetPtr && sheetPtr->isClosing());
            },
            current);
        sheetPtr = sheet;
        // Runs past the end of the entry, so that callers measure and click a sheet at rest.
        clock.advance(LanguagePickerSheet::enterMs + 10);
        return sheet;
    }
    // A click on the wheel, rows away from the centre.
    void clickRow(LanguageWheel* wheel, int rowsFromCentre) {
        // Positive counts go down. In a wheel 228 px high with 44 px rows, 2 gives y = 114 + 88 =
        // 202; beyond two rows either way the click would miss the wheel.
        const QPoint p(wheel->width() / 2,
                       static_cast<int>(wheel->height() / 2 + rowsFromCentre * wheel->rowHeight()));
        QTest::mouseClick(wheel, Qt::LeftButton, {}, p);
    }

    test::ManualClock clock;
    test::Page window;
    QStringList chosen;
    QList<bool> closingWhenChosen;
    QPointer<LanguagePickerSheet> sheetPtr;
};

} // namespace

TEST(PickerRows, DefaultRowsItemsAndInitialIndex) {
    const auto rows = LanguagePickerSheet::rowsForLanguages(kLanguages);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[4].label, QString::fromUtf8("繁体中文"));
    EXPECT_EQ(rows[4].secondaryLabel, QString::fromUtf8("繁體中文"));
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rightToLeft, rows[i].code == QStringLiteral("ar"));
    // The Arabic row shows its native name first.
    const auto ar = LanguagePickerSheet::rowsForLanguages(
        {{QStringLiteral("ar"), QStringLiteral("Arabic"), QString::fromUtf8("العربية")}});
    EXPECT_EQ(ar[0].label, QString::fromUtf8("العربية"));
    EXPECT_EQ(ar[0].secondaryLabel, QStringLiteral("Arabic"));

    const auto items = LanguagePickerSheet::rowsForItems(
        {{QStringLiteral("b"), QStringLiteral("Bee")}, {QStringLiteral("a"), QStringLiteral("Ay")}});
    // Caller's items carry only a code and a label, so they get no secondary label and no
    // right-to-left flag.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].code, QStringLiteral("b")); // the caller's order
    EXPECT_TRUE(items[0].secondaryLabel.isEmpty());
    EXPECT_FALSE(items[1].rightToLeft);

    EXPECT_EQ(LanguagePickerSheet::initialIndex(rows, QStringLiteral("es")), 3);
    // An empty code and a code without a row both fall back to the first row.
    EXPECT_EQ(LanguagePickerSheet::initialIndex(rows, QString()), 0);
    EXPECT_EQ(LanguagePickerSheet::initialIndex(rows, QStringLiteral("de")), 0);
}

TEST_F(Picker, OpensOnTheCurrentCodeOrTheFirstRow) {
    auto sheet = open(QStringLiteral("es"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), AppTranslations::tr(QStringLiteral("translateTargetPickerTitle")));
    EXPECT_EQ(sheet->subtitle(), AppTranslations::tr(QStringLiteral("translateTargetPickerSubtitle")));
    EXPECT_EQ(sheet->wheel()->currentIndex(), 3);
    EXPECT_EQ(sheet->wheel()->height(), 5 * 44 + 8);
    // QRect::bottom() is top + height - 1, so a panel flush with the 700 px window ends at 699.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), window.height() - 1) << "slid up to the bottom edge";
    // The first sheet is closed before the next opens, so two don't overlap.
    sheet->dismiss();
    clock.advance(300);

    auto unknown = open(QString());
    EXPECT_EQ(unknown->wheel()->currentIndex(), 0);
    EXPECT_EQ(unknown->wheel()->rowEmphasis(0), 1.0);

    // With the caller's items: the "language" title unless one is given, and no subtitle.
    auto custom = LanguagePickerSheet::show(&window, {}, QStringLiteral("x"),
                                            {{QStringLiteral("x"), QStringLiteral("Ex")}});
    EXPECT_EQ(custom->title(), AppTranslations::tr(QStringLiteral("language")));
    EXPECT_TRUE(custom->subtitle().isEmpty());
    auto titled =
        LanguagePickerSheet::show(&window, {}, QStringLiteral("x"),
                                  {{QStringLiteral("x"), QStringLiteral("Ex")}}, QStringLiteral("Pick"));
    EXPECT_EQ(titled->title(), QStringLiteral("Pick"));
}

TEST_F(Picker, ScrollingMovesTheHighlightOnlyAndTheBarrierChoosesNothing) {
    auto sheet = open(QStringLiteral("zh"));
    LanguageWheel* wheel = sheet->wheel();
    // A wheel notch is 120 units, so -240 is two notches down: from row 0 to row 2.
    QWheelEvent down(QPointF(100, 100), wheel->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(wheel, &down);
    clock.advance(100);
    // The scroll is animated: under way at 100 ms, and exactly on the row by 220 ms.
    EXPECT_GT(wheel->scrollPosition(), 0.5);
    clock.advance(120);
    EXPECT_EQ(wheel->scrollPosition(), 2.0);
    EXPECT_EQ(wheel->currentIndex(), 2);
    // The row style follows the highlight over 150 ms.
    EXPECT_GT(wheel->rowEmphasis(2), 0.5);
    // The emphasis runs on its own 150 ms animation and may lag behind the scroll, hence the
    // further wait before the exact values.
    clock.advance(150);
    EXPECT_EQ(wheel->rowEmphasis(2), 1.0);
    EXPECT_EQ(wheel->rowEmphasis(0), 0.0);

    QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(500, 40)); // the barrier
    EXPECT_TRUE(sheet->isClosing());
    clock.advance(LanguagePickerSheet::exitMs + 20);
    // The QPointer clears only once the sheet's deferred deletion has run.
    flushDeletes();
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(Picker, ATapOnAnyRowCommitsThatRowOnceAfterTheCloseStarted) {
    auto sheet = open(QStringLiteral("en")); // centred row 1
    LanguageWheel* wheel = sheet->wheel();
    // Two rows below the centred row 1 is row 3, "es".
    clickRow(wheel, 2);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("es")});
    // The sheet was already closing when the callback ran, so a callback may rely on that state.
    EXPECT_EQ(closingWhenChosen, QList<bool>{true});
    EXPECT_EQ(wheel->currentIndex(), 1) << "the tapped row is chosen, not the centred one";
    // Neither a second row tap nor a barrier click during the exit may commit again; chosen stays
    // at one entry.
    clickRow(wheel, 0);
    QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(500, 40));
    clock.advance(300);
    EXPECT_EQ(chosen.size(), 1);

    auto again = open(QStringLiteral("en"));
    clickRow(again->wheel(), -1);
    EXPECT_EQ(chosen.last(), QStringLiteral("zh"));
}

TEST_F(Picker, AnotherCurrentCodeScrollsTheWheelInTwoHundredMilliseconds) {
    auto sheet = open(QStringLiteral("zh"));
    sheet->setCurrentCode(QStringLiteral("zh-TW"));
    // 50 ms falls inside the scroll from row 0 to row 4; the next 160 ms bring the total to 210,
    // just past its end.
    clock.advance(50);
    const double early = sheet->wheel()->scrollPosition();
    EXPECT_GT(early, 0.5);
    EXPECT_LT(early, 4.0);
    clock.advance(160);
    EXPECT_EQ(sheet->wheel()->scrollPosition(), 4.0);
    EXPECT_EQ(sheet->wheel()->currentIndex(), 4);
    // Unlike at opening, an unknown code doesn't fall back to row 0: the wheel stays put. A scroll
    // back would already show after 50 ms.
    sheet->setCurrentCode(QStringLiteral("nope"));
    clock.advance(50);
    EXPECT_EQ(sheet->wheel()->scrollPosition(), 4.0);
}

TEST_F(Picker, SheetColoursInBothPalettes) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // The palette is switched before the colours are read and the sheet opens, so both use the
        // same one.
        test::usePalette(b);
        const KorvaColors& c = KorvaColors::of();
        auto sheet = open(QStringLiteral("fr"));
        const QImage shot = grabImage(&window);
        // The barrier dims the page by 0x66 black.
        const QRgb page = c.background.rgba();
        // Black at alpha 0x66 (102) leaves 153/255 of each channel, so 250 becomes 150. The red
        // value stands for all three channels, which suits a nearly grey background.
        const int dimmed = qRed(page) * (255 - 0x66) / 255;
        EXPECT_TRUE(near(shot.pixel(20, 20), qRgb(dimmed, dimmed, dimmed), 3));
        const QRect panel = sheet->panel()->geometry();
        EXPECT_EQ(shot.pixel(4, panel.bottom() - 2), c.panel.rgba());
        // The highlight band: muted at 0.6 over the panel.
        const QPoint band =
            sheet->wheel()->mapTo(&window, sheet->wheel()->bandRect().topLeft().toPoint() + QPoint(6, 22));
        QColor expected = c.muted;
        expected.setAlphaF(0.6);
        // The blend is worked out by hand for red only: a panel at 255 under a muted 235 gives 255
        // - 20 * 0.6 = 243. QColor::rgba() isn't premultiplied, so the 0.6 is applied just once.
        const QRgb mix =
            qRgb(qRed(c.panel.rgba()) + (qRed(expected.rgba()) - qRed(c.panel.rgba())) * 0.6, 0, 0);
        EXPECT_NEAR(qRed(shot.pixel(band)), qRed(mix), 3);
        // Without this the next palette's picture would be taken with the old sheet still over the
        // page.
        sheet->dismiss();
        clock.advance(300);
    }
}
