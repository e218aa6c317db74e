#include "app/app_language_switch.h"
#include "l10n/app_fonts.h"
#include "l10n/app_translations.h"
#include "storage/storage_service.h"

#include "support/qt_printers.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QRawFont>
#include <QSignalSpy>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace korva;

namespace {

// A label as the screens build theirs: it reads its text from the table and again on
// every language change.
class RetranslatingLabel : public QLabel {
public:
    RetranslatingLabel(QString key, QWidget* parent)
        : QLabel(parent)
        , _key(std::move(key)) {
        retranslate();
    }
    int languageChanges = 0;

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            retranslate();
        }
        QLabel::changeEvent(event);
    }

private:
    void retranslate() { setText(AppTranslations::tr(_key)); }
    QString _key;
};

class LanguageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTranslations::setCurrentTag("en_US");
        window = std::make_unique<QWidget>();
        auto* panel = new QWidget(window.get());
        auto* layout = new QVBoxLayout(panel);
        nested = new RetranslatingLabel("settings", panel);
        layout->addWidget(nested);
        window->show();
        other = std::make_unique<QWidget>();
        otherLabel = new RetranslatingLabel("logout", other.get());
        other->show();
    }
    void TearDown() override {
        window.reset();
        other.reset();
        test::runTask(AppLanguageSwitch::apply("en_US"));
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<QWidget> other;
    RetranslatingLabel* nested = nullptr;
    RetranslatingLabel* otherLabel = nullptr;
};

QString firstGlyphFamily(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.isEmpty())
        return {};
    for (const QGlyphRun& run : runs)
        for (const QChar c : text)
            if (!run.rawFont().supportsCharacter(c))
                return QStringLiteral("<missing glyph>");
    return runs.first().rawFont().familyName();
}

} // namespace

// Switching stores the choice, re-reads every visible text once, in every window and at
// every depth, and raises the revision by one.
TEST_F(LanguageSwitchTest, ApplyRebuildsEveryTextAndRaisesRevision) {
    ASSERT_EQ(nested->text(), "Settings");
    auto& languageSwitch = AppLanguageSwitch::instance();
    const int before = languageSwitch.revision();
    QSignalSpy spy(&languageSwitch, &AppLanguageSwitch::revisionChanged);

    test::runTask(AppLanguageSwitch::apply("es_ES"));

    EXPECT_EQ(StorageService::locale(), std::optional<QString>("es_ES"));
    EXPECT_EQ(nested->text(), AppTranslations::lookup("es_ES", "settings").value());
    EXPECT_EQ(nested->text(), "Ajustes");
    EXPECT_EQ(otherLabel->text(), QString::fromUtf8("Cerrar sesión"));
    EXPECT_EQ(nested->languageChanges, 1);
    EXPECT_EQ(otherLabel->languageChanges, 1);
    EXPECT_EQ(languageSwitch.revision(), before + 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), before + 1);
    EXPECT_EQ(AppLanguageSwitch::currentTag(), "es_ES");
    EXPECT_EQ(AppTranslations::currentTag(), "es_ES");
}

// A tag outside the five applies and stores en_US; applying a tag again repeats everything.
TEST_F(LanguageSwitchTest, UnsupportedTagBecomesEnglishAndReapplyCounts) {
    test::runTask(AppLanguageSwitch::apply("fr_FR"));
    const int before = AppLanguageSwitch::instance().revision();

    test::runTask(AppLanguageSwitch::apply("de_DE"));
    EXPECT_EQ(StorageService::locale(), std::optional<QString>("en_US"));
    EXPECT_EQ(nested->text(), "Settings");
    EXPECT_EQ(AppLanguageSwitch::currentTag(), "en_US");

    test::runTask(AppLanguageSwitch::apply("en_US"));
    EXPECT_EQ(AppLanguageSwitch::instance().revision(), before + 2);
    EXPECT_EQ(nested->languageChanges, 3);
}

// With no supported current locale, the current tag comes from the stored choice.
TEST_F(LanguageSwitchTest, CurrentTagFallsBackToStoredChoice) {
    StorageService::saveLocale("fr", "");
    AppTranslations::setCurrentTag("de_DE");
    EXPECT_EQ(AppLanguageSwitch::currentTag(), "fr_FR");
    AppTranslations::setCurrentTag("zh_HK");
    EXPECT_EQ(AppLanguageSwitch::currentTag(), "zh_TW");
}

// At start-up the stored choice (normalised) sets the locale and the font; nothing is stored
// and the revision stays.
TEST_F(LanguageSwitchTest, InitialLocaleComesFromTheStoredChoice) {
    StorageService::saveLocale("zh", "HK");
    const int before = AppLanguageSwitch::instance().revision();
    EXPECT_EQ(AppLanguageSwitch::installInitialLocale(), "zh_TW");
    EXPECT_EQ(AppTranslations::currentTag(), "zh_TW");
    EXPECT_EQ(AppTranslations::tr("settings"), QString::fromUtf8("設定"));
    EXPECT_EQ(QApplication::font().families().value(0), installedFontFamiliesForTag("zh_TW").value(0));
    EXPECT_EQ(StorageService::locale(), std::optional<QString>("zh_HK"));
    EXPECT_EQ(AppLanguageSwitch::instance().revision(), before);
}

// Han characters take the shapes of the UI language: the Traditional family for zh_TW and
// the Simplified one for zh_CN, with every glyph present. (Qt hands a new application font
// to existing widgets once its event loop runs; a widget built now takes it at once.)
TEST_F(LanguageSwitchTest, ChineseLocalesGetTheirOwnCjkFont) {
    ASSERT_FALSE(installedFontFamiliesForTag("zh_TW").isEmpty()) << "no Traditional Chinese font installed";
    test::runTask(AppLanguageSwitch::apply("zh_TW"));
    const QString tc = installedFontFamiliesForTag("zh_TW").first();
    EXPECT_EQ(QApplication::font().families().value(0), tc);
    RetranslatingLabel fresh("desktopUiLanguageSection", nullptr);
    EXPECT_EQ(fresh.font().families().value(0), tc);
    EXPECT_EQ(firstGlyphFamily(fresh.text(), fresh.font()), "Noto Sans CJK TC") << fresh.text().toStdString();
    EXPECT_EQ(firstGlyphFamily(QString::fromUtf8("網路設定與帳號"), QApplication::font()),
              "Noto Sans CJK TC");

    test::runTask(AppLanguageSwitch::apply("zh_CN"));
    EXPECT_EQ(firstGlyphFamily(QString::fromUtf8("网络设置与账号"), QApplication::font()),
              "Noto Sans CJK SC");

    test::runTask(AppLanguageSwitch::apply("fr_FR"));
    EXPECT_FALSE(QApplication::font().families().value(0).contains("CJK"));
    // Chinese names in a Latin UI still render, with Simplified shapes.
    EXPECT_EQ(firstGlyphFamily(QString::fromUtf8("李雷"), QApplication::font()), "Noto Sans CJK SC");
}
