// Writes a picture of every shared widget in the light and dark palettes into the build
// tree (widget-pictures/), for a reviewer to look at, and checks a few pixels of each
// saved picture that follow from the palette: the ground, a known glyph, the badge.
#include "widget_test_support.h"

#include "kit/circle_reveal_transition.h"
#include "kit/in_app_notification_banner.h"
#include "kit/korva_activity_spinner.h"
#include "kit/korva_avatar.h"
#include "kit/korva_brand_mark.h"
#include "kit/korva_buttons.h"
#include "kit/korva_channel_badge.h"
#include "kit/korva_confirm_button.h"
#include "kit/korva_empty_state.h"
#include "kit/korva_switch.h"
#include "kit/korva_text.h"
#include "kit/language_picker_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>

using namespace korva;
using test::near;

namespace {

// One saved picture as read back from its file, looked at through the widgets on it.
struct Picture {
    QImage image;
    QWidget* top;

    QRgb at(QWidget* child, QPoint p) const { return image.pixel(child->mapTo(top, p)); }
    // Pixels of the child's region (its own coordinates) that are nearly the colour.
    int ink(QWidget* child, QRgb color, QRect region, int tolerance) const {
        return test::countColor(image, color, region.translated(child->mapTo(top, QPoint())), tolerance);
    }
    int ink(QWidget* child, QRgb color, int tolerance) const {
        return ink(child, color, child->rect(), tolerance);
    }
};

class Pictures : public test::WidgetTest {
protected:
    Picture expectPicture(QWidget* w, const QString& name) {
        const QString path = test::savePicture(w, name);
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), w->size() * w->devicePixelRatio()) << path.toStdString();
        EXPECT_EQ(w->devicePixelRatio(), 1) << "the pixel checks below are in logical pixels";
        return {reader.read().convertToFormat(QImage::Format_ARGB32), w};
    }
    void forBoth(const std::function<void()>& body) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            test::usePalette(b);
            SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
            body();
        }
    }
    static bool dark() { return Theme::instance().isDark(); }
    test::ManualClock clock;
};

QIcon arrowIcon() {
    return QIcon(QStringLiteral(":/assets/icons/globe.svg"));
}

} // namespace

TEST_F(Pictures, MarksAndAvatars) {
    forBoth([&] {
        const KorvaColors& c = KorvaColors::of();
        test::Page page;
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(20);
        int col = 0;
        QList<KorvaChannelBadge*> badges;
        for (KorvaChannel ch :
             {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site, KorvaChannel::unknown}) {
            badges.append(new KorvaChannelBadge(ch));
            grid->addWidget(badges.last(), 0, col++, Qt::AlignLeft | Qt::AlignVCenter);
        }
        col = 0;
        for (KorvaChannel ch : {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site})
            grid->addWidget(new KorvaChannelIcon(ch, 14, c.textSecondary), 1, col++);
        for (KorvaChannel ch : {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site})
            grid->addWidget(new KorvaChannelIcon(ch, 28, c.textSecondary), 1, col++);
        col = 0;
        QList<KorvaAvatar*> avatars;
        for (const auto& name :
             {std::optional<QString>(QStringLiteral("Anna")), std::optional<QString>(QStringLiteral("Bob")),
              std::optional<QString>(QString::fromUtf8("李雷")), std::optional<QString>(),
              std::optional<QString>(QStringLiteral("Maria"))}) {
            avatars.append(new KorvaAvatar(name, 40, 16));
            grid->addWidget(avatars.last(), 2, col++);
        }
        grid->addWidget(new KorvaAvatar(QStringLiteral("Zoe"), 56, 20), 2, col++);
        col = 0;
        auto* bigMark = new KorvaBrandMark(48);
        grid->addWidget(new KorvaBrandMark(18), 3, col++);
        grid->addWidget(new KorvaBrandMark(24), 3, col++);
        grid->addWidget(bigMark, 3, col++);
        grid->addWidget(new KorvaBrandMark(24, c.primary), 3, col++);
        grid->addWidget(new KorvaWhatsAppMark(20), 3, col++);
        auto* waMark = new KorvaWhatsAppMark(40);
        grid->addWidget(waMark, 3, col++);
        page.resize(page.sizeHint().expandedTo(QSize(520, 0)));
        page.show();
        const Picture pic = expectPicture(&page, QStringLiteral("marks-and-avatars"));

        EXPECT_EQ(pic.image.pixel(2, 2), dark() ? 0xFF0A0A0Au : 0xFFFFFFFFu); // the page
        // The WhatsApp badge: a muted chip left of its glyph, the label in the secondary text colour.
        KorvaChannelBadge* wa = badges[0];
        EXPECT_TRUE(near(pic.at(wa, {2, wa->height() / 2}), dark() ? 0xFF262626u : 0xFFF5F5F5u));
        EXPECT_GT(pic.ink(wa, c.textSecondary.rgba(), QRect(17, 0, wa->width() - 17, wa->height()), 40), 3);
        EXPECT_EQ(badges[3]->width(), 0) << "an unknown channel shows no badge";
        // "Bob" takes the first avatar colour; "李雷" the fourth; both with a white letter.
        KorvaAvatar* bob = avatars[1];
        EXPECT_EQ(pic.at(bob, {4, bob->height() / 2}), dark() ? 0xFF7C3A12u : 0xFFED621Du);
        EXPECT_EQ(pic.at(avatars[2], {4, 20}), dark() ? 0xFF5B5B5Bu : 0xFF737373u);
        for (KorvaAvatar* a : {bob, avatars[2]})
            EXPECT_GT(pic.ink(a, 0xFFFFFFFF, a->rect().adjusted(8, 8, -8, -8), 30), 10);
        // The brand mark is the accent with a white letter; the WhatsApp mark is its green.
        EXPECT_GT(pic.ink(bigMark, 0xFFED621D, 6), 48 * 48 / 3);
        EXPECT_GT(pic.ink(bigMark, 0xFFFFFFFF, bigMark->rect().adjusted(8, 8, -8, -8), 30), 20);
        EXPECT_GT(pic.ink(waMark, 0xFF25D366, 6), 40 * 40 / 8);
    });
}

TEST_F(Pictures, ButtonsSwitchesAndEmptyState) {
    forBoth([&] {
        const KorvaColors& c = KorvaColors::of();
        test::Page page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        auto* enabled = new KorvaPrimaryButton(QStringLiteral("Sign in"), [] {});
        auto* disabled = new KorvaPrimaryButton(QStringLiteral("Sign in"), {});
        column->addWidget(enabled);
        column->addWidget(disabled);
        column->addWidget(new KorvaPrimaryButton(QStringLiteral("Saving"), {}, std::nullopt,
                                                 new KorvaActivitySpinner(9, c.textSecondary)));
        column->addWidget(new KorvaPrimaryButton(
            QStringLiteral("A label far too long for this button that shrinks to stay on one line"), [] {}));
        auto* pair = new QHBoxLayout;
        pair->setSpacing(12);
        pair->addWidget(new KorvaPrimaryButton(
                            QStringLiteral("Save"), [] {}, 36.0),
                        1);
        auto* ghost = new KorvaGhostButton(
            QStringLiteral("Cancel"), [] {}, 36);
        pair->addWidget(ghost, 1);
        column->addLayout(pair);
        auto* switches = new QHBoxLayout;
        auto* on = new KorvaSwitch(true, {});
        auto* off = new KorvaSwitch(false, {});
        switches->addWidget(on);
        switches->addWidget(off);
        switches->addStretch();
        column->addLayout(switches);
        page.resize(420, page.sizeHint().height());
        page.show();
        clock.advance(400); // any switch motion has settled
        const Picture pic = expectPicture(&page, QStringLiteral("buttons-and-switches"));

        EXPECT_EQ(pic.image.pixel(2, 2), c.background.rgba());
        // Primary fill with its label in the colour on it; disabled: muted with a secondary label.
        EXPECT_EQ(pic.at(enabled, {10, enabled->height() / 2}), dark() ? 0xFFFAFAFAu : 0xFF171717u);
        EXPECT_GT(pic.ink(enabled, c.onPrimary.rgba(), 30), 10);
        EXPECT_EQ(pic.at(disabled, {10, disabled->height() / 2}), c.muted.rgba());
        EXPECT_GT(pic.ink(disabled, c.textSecondary.rgba(), 30), 10);
        EXPECT_EQ(pic.ink(disabled, c.onPrimary.rgba(), disabled->rect().adjusted(12, 8, -12, -8), 2), 0);
        // The ghost button is the page's colour inside its border, with a primary label.
        EXPECT_EQ(pic.at(ghost, {10, ghost->height() / 2}), c.background.rgba());
        EXPECT_GT(pic.ink(ghost, c.primary.rgba(), 30), 10);
        // On: the primary track with the thumb on the right; off: the border track, thumb left.
        EXPECT_EQ(pic.at(on, {6, 13}), c.primary.rgba());
        EXPECT_TRUE(near(pic.at(on, on->thumbRect().center().toPoint()), c.onPrimary.rgba()));
        EXPECT_EQ(pic.at(off, {38, 13}), c.border.rgba());
        EXPECT_TRUE(near(pic.at(off, off->thumbRect().center().toPoint()), 0xFFFFFFFF));
        EXPECT_GT(on->thumbRect().center().x(), off->thumbRect().center().x() + 10);

        test::Page emptyPage;
        auto* l = new QVBoxLayout(&emptyPage);
        l->setContentsMargins(0, 0, 0, 0);
        auto* empty =
            new KorvaEmptyState(arrowIcon(), QStringLiteral("No messages yet"),
                                QStringLiteral("Messages in this conversation will show up here as soon as "
                                               "they arrive."),
                                QStringLiteral("Reload"), [] {});
        l->addWidget(empty);
        emptyPage.resize(600, 640);
        emptyPage.show();
        const Picture emptyPic = expectPicture(&emptyPage, QStringLiteral("empty-state"));
        EXPECT_EQ(emptyPic.image.pixel(2, 2), c.background.rgba());
        QWidget* square = empty->iconSquare();
        EXPECT_EQ(emptyPic.at(square, {6, square->height() / 2}), c.muted.rgba());
        // The globe is tinted in the secondary text colour, the title is primary.
        EXPECT_GT(emptyPic.ink(square, c.textSecondary.rgba(), 30), 20);
        EXPECT_GT(emptyPic.ink(empty->titleBlock(), c.primary.rgba(), 30), 20);
        EXPECT_GT(emptyPic.ink(empty->subtitleBlock(), c.textSecondary.rgba(), 30), 20);
        EXPECT_EQ(emptyPic.ink(empty->subtitleBlock(), c.primary.rgba(), 10), 0);
    });
}

TEST_F(Pictures, ConfirmButtonStates) {
    forBoth([&] {
        test::Page page;
        page.resize(520, 140);
        const KorvaColors& c = KorvaColors::of();
        KorvaConfirmButtonController controllers[5];
        QList<KorvaConfirmButton*> buttons;
        for (int i = 0; i < 5; ++i) {
            auto* b = new KorvaConfirmButton(&controllers[i], QIcon(), {}, i != 1, i == 2, 40, c.accent,
                                             c.muted, &page);
            b->move(40 + i * 100, 50);
            buttons.append(b);
        }
        page.show();
        controllers[3].playSuccess();
        controllers[4].playSuccess();
        clock.advance(150);
        buttons[4]->animation()->setCurrentTime(300);
        clock.advance(4);
        const Picture pic = expectPicture(&page, QStringLiteral("confirm-button"));

        EXPECT_EQ(pic.image.pixel(2, 2), c.background.rgba());
        const auto centre = [](KorvaConfirmButton* b) { return QRectF(b->rect()).center(); };
        // A point of the check, in fractions of the 40 px circle's box.
        const auto checkPoint = [&](KorvaConfirmButton* b, double fx, double fy) {
            return (centre(b) + QPointF(fx - 0.5, fy - 0.5) * 40).toPoint();
        };
        // Enabled and idle: the accent circle; disabled: the muted one.
        EXPECT_EQ(pic.at(buttons[0], centre(buttons[0]).toPoint()), 0xFFED621Du);
        EXPECT_EQ(pic.at(buttons[1], centre(buttons[1]).toPoint()), dark() ? 0xFF262626u : 0xFFF5F5F5u);
        // At 300 ms the check is drawn to its end: start, corner and tip are white on the accent.
        KorvaConfirmButton* done = buttons[4];
        for (const QPoint p :
             {checkPoint(done, 0.28, 0.52), checkPoint(done, 0.44, 0.68), checkPoint(done, 0.72, 0.34)})
            EXPECT_TRUE(near(pic.at(done, p), 0xFFFFFFFF, 24)) << p.x() << "," << p.y();
        // At 150 ms it has begun but not reached its tip, and the centre is still the accent.
        KorvaConfirmButton* drawing = buttons[3];
        EXPECT_TRUE(near(pic.at(drawing, checkPoint(drawing, 0.28, 0.52)), 0xFFFFFFFF, 24));
        EXPECT_TRUE(near(pic.at(drawing, checkPoint(drawing, 0.72, 0.34)), 0xFFED621D, 24));
        EXPECT_EQ(pic.at(drawing, centre(drawing).toPoint()), 0xFFED621Du);
    });
}

TEST_F(Pictures, BannerPickerAndReveal) {
    forBoth([&] {
        const KorvaColors& c = KorvaColors::of();
        test::Page window;
        window.resize(800, 220);
        window.show();
        InAppNotificationBanner::setOverlayHost(&window);
        InAppNotificationBanner::show(
            QStringLiteral("Anna Lindqvist"),
            QStringLiteral("Hi! Is the order from last week already on its way to us?"), {});
        clock.advance(300);
        InAppBannerWidget* banner = InAppNotificationBanner::current();
        ASSERT_TRUE(banner);
        const Picture bannerPic = expectPicture(&window, QStringLiteral("in-app-banner"));
        EXPECT_EQ(bannerPic.image.pixel(4, 216), c.background.rgba());
        EXPECT_EQ(banner->geometry(), QRect((800 - 356) / 2, 12, 356, 64));
        // The accent square beside its white "A", the title in primary, the body in secondary.
        EXPECT_EQ(bannerPic.at(banner, {14 + 3, 32}), 0xFFED621Du);
        EXPECT_GT(bannerPic.ink(banner, 0xFFFFFFFF, QRect(14, 12, 40, 40), 30), 15);
        const QRect titleLine(14 + 40 + 12, 12, 356 - 14 - 40 - 12 - 14, 20);
        const QRect bodyLine(titleLine.left(), 33, titleLine.width(), 18);
        EXPECT_GT(bannerPic.ink(banner, c.primary.rgba(), titleLine, 30), 20);
        EXPECT_EQ(bannerPic.ink(banner, c.primary.rgba(), bodyLine, 30), 0);
        EXPECT_GT(bannerPic.ink(banner, c.textSecondary.rgba(), bodyLine, 30), 20);
        InAppNotificationBanner::setOverlayHost(nullptr);
        InAppNotificationBanner::show({}, {}, {});

        test::Page pickerWindow;
        pickerWindow.resize(720, 560);
        pickerWindow.show();
        LanguagePickerSheet::setDefaultLanguages({
            {QStringLiteral("zh"), QString::fromUtf8("简体中文"), QString::fromUtf8("简体中文")},
            {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
            {QStringLiteral("fr"), QString::fromUtf8("Français"), QString::fromUtf8("Français")},
            {QStringLiteral("es"), QString::fromUtf8("Español"), QString::fromUtf8("Español")},
            {QStringLiteral("zh-TW"), QString::fromUtf8("繁体中文"), QString::fromUtf8("繁體中文")},
            {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("Bahasa Indonesia")},
            {QStringLiteral("ar"), QString::fromUtf8("العربية"), QString::fromUtf8("العربية")},
        });
        auto* sheet = LanguagePickerSheet::show(&pickerWindow, {}, QStringLiteral("es"));
        clock.advance(400);
        const Picture pickerPic = expectPicture(&pickerWindow, QStringLiteral("language-picker"));
        // The page under the 40 % black barrier: 255 * 0.6 = 153 on light, 10 * 0.6 = 6 on dark.
        EXPECT_TRUE(near(pickerPic.image.pixel(4, 4), dark() ? 0xFF060606u : 0xFF999999u, 2));
        QWidget* panel = sheet->panel();
        EXPECT_EQ(panel->geometry().bottom(), 559) << "the panel sits on the window's bottom edge";
        EXPECT_TRUE(near(pickerPic.at(panel, {panel->width() / 2, panel->height() - 4}), c.panel.rgba(), 2));
        // The title in primary; the selected row, the middle of the wheel, is drawn in primary too.
        EXPECT_GT(pickerPic.ink(panel, c.primary.rgba(), QRect(16, 20, 300, 26), 30), 30);
        QWidget* wheel = sheet->wheel();
        const QRect middle(0, wheel->height() / 2 - 14, wheel->width(), 28);
        EXPECT_GT(pickerPic.ink(wheel, c.primary.rgba(), middle, 30), 20);
        sheet->dismiss();
        clock.advance(300);

        QWidget routeWindow; // the page below in the muted colour, so the circle's edge shows
        routeWindow.setAutoFillBackground(true);
        QPalette below = routeWindow.palette();
        below.setColor(QPalette::Window, c.muted);
        below.setColor(QPalette::WindowText, c.textSecondary);
        routeWindow.setPalette(below);
        routeWindow.resize(600, 400);
        auto* label = new QLabel(QStringLiteral("The page below"), &routeWindow);
        label->move(20, 20);
        routeWindow.show();
        auto* chat = new test::Page;
        auto* chatLayout = new QVBoxLayout(chat);
        auto* chatEmpty = new KorvaEmptyState(arrowIcon(), QStringLiteral("Chat"), {}, {}, {});
        chatLayout->addWidget(chatEmpty);
        auto* reveal = new CircleRevealTransition(chat, &routeWindow);
        reveal->open();
        clock.advance(90);
        const Picture revealPic = expectPicture(&routeWindow, QStringLiteral("circle-reveal"));
        // Outside the growing circle the page below; inside it the new page with its title.
        EXPECT_EQ(revealPic.image.pixel(2, 2), c.muted.rgba());
        EXPECT_EQ(revealPic.image.pixel(2, 397), c.muted.rgba());
        EXPECT_EQ(revealPic.image.pixel(300, 60), c.background.rgba());
        EXPECT_GT(test::countColor(revealPic.image, c.textSecondary.rgba(), QRect(20, 20, 100, 16), 40), 10);
        ASSERT_TRUE(routeWindow.isAncestorOf(chatEmpty->titleBlock()));
        EXPECT_GT(revealPic.ink(chatEmpty->titleBlock(), c.primary.rgba(), 30), 20);
        clock.advance(300);
    });
}
