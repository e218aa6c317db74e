// Pictures of the main window's frame (rail, separators, content layers, the project popover)
// in both palettes and two locales, written into the build tree (widget-pictures/) and read
// back for a few pixels that follow from the layout and the palette. The panes in them are
// the small stand-ins of the fixture; each pane's own pictures come from its own tests.
#include "main_window_fixture.h"

#include "l10n/app_translations.h"
#include "views/main/desktop_project_popover.h"

#include <QImageReader>
#include <QLabel>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;

class MainWindowPictures : public MainWindowTest {
protected:
    void TearDown() override {
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        MainWindowTest::TearDown();
    }
    QImage saved(QWidget* w, const QString& name) {
        const QString path = savePicture(w, name);
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), w->size()) << path.toStdString();
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
};

TEST_F(MainWindowPictures, TheFrameWithTheBadgeAndThePopoverInBothPalettesAndTwoLocales) {
    auto a = membership(kProjectA);
    a.idProject->name = QStringLiteral("Shop Lisboa");
    auto b = membership(kProjectB, QStringLiteral("member-b"));
    b.idProject->name = QStringLiteral("Shop Porto — a name long enough to be cut with an ellipsis");
    api->projectCalls.last()->resolve({a, b});
    profile->setSelectedProject(a);
    fillActive(50);
    hub->unreadCounts()->replace({{QStringLiteral("cust-3"), 70}, {QStringLiteral("cust-9"), 50}});

    for (const QString& tag : {QStringLiteral("en_US"), QStringLiteral("fr_FR")}) {
        AppTranslations::setCurrentTag(tag);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            usePalette(brightness);
            SCOPED_TRACE(
                (tag + (brightness == Brightness::dark ? QStringLiteral(" dark") : QStringLiteral(" light")))
                    .toStdString());
            window.reset();
            record = PaneRecord{};
            installStandInParts(record);
            MainPageDesktop* w = open({1100, 700});
            const KorvaColors& c = KorvaColors::of();
            EXPECT_EQ(w->rail()->chatsButton()->badgeText(), QStringLiteral("99+"));

            const QImage frame = saved(window.get(), QStringLiteral("main-window-") + tag);
            // The separators beside the rail (60) and the list (280).
            EXPECT_TRUE(near(frame.pixel(60, 350), c.border.rgba())) << std::hex << frame.pixel(60, 350);
            EXPECT_TRUE(near(frame.pixel(341, 350), c.border.rgba())) << std::hex << frame.pixel(341, 350);
            // The active chats button: its box is filled with the primary colour below the glyph
            // (the badge covers its top right); the badge's pill has the reverse colours.
            RailButton* chats = w->rail()->chatsButton();
            const QPoint boxTop =
                chats->mapTo(window.get(), QPoint(chats->width() / 2, (chats->height() - 40) / 2 + 40 - 3));
            const QPoint pill = chats->mapTo(window.get(), QPoint(chats->width() / 2 + 12, 6));
            EXPECT_TRUE(near(frame.pixel(pill), c.onPrimary.rgba())) << std::hex << frame.pixel(pill);
            EXPECT_TRUE(near(frame.pixel(boxTop), c.primary.rgba()))
                << std::hex << frame.pixel(boxTop) << std::dec << " at " << boxTop.x() << "," << boxTop.y()
                << " size " << chats->width() << "x" << chats->height();
            // An inactive button is the rail's surface there.
            RailButton* contacts = w->rail()->contactsButton();
            const QPoint idle = contacts->mapTo(
                window.get(), QPoint(contacts->width() / 2, (contacts->height() - 40) / 2 + 3));
            EXPECT_TRUE(near(frame.pixel(idle), c.surface.rgba())) << std::hex << frame.pixel(idle);

            // The popover under an anchor near the right edge.
            w->openProjectPicker(QRect(1000, 40, 90, 30));
            settle();
            const QImage withPopover = saved(window.get(), QStringLiteral("main-window-popover-") + tag);
            const QPoint panel(1100 - 272, 78);
            // The header's ground is the panel's surface; the current project's row is muted.
            EXPECT_TRUE(near(withPopover.pixel(panel + QPoint(120, 6)), c.surface.rgba(), 4))
                << std::hex << withPopover.pixel(panel + QPoint(120, 6));
            EXPECT_TRUE(near(withPopover.pixel(panel + QPoint(4, 44 + 20)), c.muted.rgba(), 4))
                << std::hex << withPopover.pixel(panel + QPoint(4, 44 + 20));
            EXPECT_TRUE(near(withPopover.pixel(panel + QPoint(4, 44 + 40 + 20)), c.surface.rgba(), 4))
                << "the other row has no fill: " << std::hex << withPopover.pixel(panel + QPoint(4, 44 + 60));
            // Outside the panel the window shows through the colourless barrier.
            EXPECT_TRUE(near(withPopover.pixel(60, 350), c.border.rgba()));
            auto* title = w->popover()->findChild<QLabel*>(QStringLiteral("desktopProjectPopoverTitle"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), AppTranslations::tr(QStringLiteral("desktopProjectSection")));
            EXPECT_EQ(title->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_EQ(AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("desktopProjectSection")),
              QStringLiteral("Projet"));
}

} // namespace
} // namespace korva
