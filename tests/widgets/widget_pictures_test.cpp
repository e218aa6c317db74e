// Writes a picture of every shared widget in the light and dark palettes into the build
// tree (widget-pictures/), for a reviewer to look at.
#include "widget_test_support.h"

#include "widgets/common/circle_reveal_transition.h"
#include "widgets/common/in_app_notification_banner.h"
#include "widgets/common/korva_activity_spinner.h"
#include "widgets/common/korva_avatar.h"
#include "widgets/common/korva_brand_mark.h"
#include "widgets/common/korva_buttons.h"
#include "widgets/common/korva_channel_badge.h"
#include "widgets/common/korva_confirm_button.h"
#include "widgets/common/korva_empty_state.h"
#include "widgets/common/korva_switch.h"
#include "widgets/common/language_picker_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>

using namespace korva;

namespace {

// Draws the shared widgets into picture files, once for each palette, and checks only that every
// file can be read and has the right size; how it looks is left to the viewer. Each test hands its
// body to forBoth(), which sets the palette and then runs the body, so the widgets are built anew
// with the colours in force. Tests with animated widgets move the fixture's manual clock to a
// chosen moment, call expectPicture(), and then move the clock on before the windows go away.
class Pictures : public test::WidgetTest {
protected:
    // The file has device pixels and the widget logical ones, so the size is scaled: 520 x 140 at
    // a ratio of 2 must give 1040 x 280. The reader gives an invalid size for a missing or
    // unreadable file, so that fails here too.
    void expectPicture(QWidget* w, const QString& name) {
        const QString path = test::savePicture(w, name);
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), w->size() * w->devicePixelRatio()) << path.toStdString();
    }
    // The body has to create its widgets itself. Many get a colour from KorvaColors::of() when
    // they are built, and one kept from the light pass would carry that colour into the dark one.
    void forBoth(const std::function<void()>& body) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            test::usePalette(b);
            body();
        }
    }
    // Time moves by advance() and not by waiting, so a picture shows the same moment of an
    // animation on each run.
    test::ManualClock clock;
};

// QIcon reports no error for a path that does not exist, so a wrong path would show only as a gap
// in the picture.
QIcon arrowIcon() {
    return QIcon(QStringLiteral(":/assets/icons/globe.svg"));
}

} // namespace

TEST_F(Pictures, MarksAndAvatars) {
    forBoth([&] {
        // The page lives for one pass. The layout makes the widgets its children, so they are
        // deleted with it before the next palette is set.
        test::Page page;
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(20);
        // Counts the columns of the current grid row and goes back to 0 when a new row starts.
        int col = 0;
        for (KorvaChannel ch :
             {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site, KorvaChannel::unknown})
            grid->addWidget(new KorvaChannelBadge(ch), 0, col++, Qt::AlignLeft | Qt::AlignVCenter);
        col = 0;
        for (KorvaChannel ch : {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site})
            grid->addWidget(new KorvaChannelIcon(ch, 14, KorvaColors::of().textSecondary), 1, col++);
        // Goes on in the same row without a reset: the icons of size 14 take columns 0 to 2 and
        // those of size 28 take columns 3 to 5.
        for (KorvaChannel ch : {KorvaChannel::whatsapp, KorvaChannel::line, KorvaChannel::site})
            grid->addWidget(new KorvaChannelIcon(ch, 28, KorvaColors::of().textSecondary), 1, col++);
        col = 0;
        // The names cover Latin letters, Chinese characters and a missing name, so the avatar's
        // fallback is in the picture as well.
        for (const auto& name :
             {std::optional<QString>(QStringLiteral("Anna")), std::optional<QString>(QStringLiteral("Bob")),
              std::optional<QString>(QString::fromUtf8("李雷")), std::optional<QString>(),
              std::optional<QString>(QStringLiteral("Maria"))})
            grid->addWidget(new KorvaAvatar(name, 40, 16), 2, col++);
        grid->addWidget(new KorvaAvatar(QStringLiteral("Zoe"), 56, 20), 2, col++);
        col = 0;
        grid->addWidget(new KorvaBrandMark(18), 3, col++);
        grid->addWidget(new KorvaBrandMark(24), 3, col++);
        grid->addWidget(new KorvaBrandMark(48), 3, col++);
        grid->addWidget(new KorvaBrandMark(24, KorvaColors::of().primary), 3, col++);
        grid->addWidget(new KorvaWhatsAppMark(20), 3, col++);
        grid->addWidget(new KorvaWhatsAppMark(40), 3, col++);
        // At least 520 wide, but never smaller than the layout asks for: a hint of 400 x 300
        // becomes 520 x 300, and one of 600 x 300 stays as it is.
        page.resize(page.sizeHint().expandedTo(QSize(520, 0)));
        page.show();
        expectPicture(&page, QStringLiteral("marks-and-avatars"));
    });
}

TEST_F(Pictures, ButtonsSwitchesAndEmptyState) {
    forBoth([&] {
        test::Page page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        column->addWidget(new KorvaPrimaryButton(QStringLiteral("Sign in"), [] {}));
        // The same label as above but with an empty handler, so the two looks can be compared one
        // above the other.
        column->addWidget(new KorvaPrimaryButton(QStringLiteral("Sign in"), {}));
        column->addWidget(
            new KorvaPrimaryButton(QStringLiteral("Saving"), {}, std::nullopt,
                                   new KorvaActivitySpinner(9, KorvaColors::of().textSecondary)));
        column->addWidget(new KorvaPrimaryButton(
            QStringLiteral("A label far too long for this button that shrinks to stay on one line"), [] {}));
        // Both buttons get a stretch of 1 and share the width equally, whatever the length of
        // their labels.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(12);
        pair->addWidget(new KorvaPrimaryButton(
                            QStringLiteral("Save"), [] {}, 36.0),
                        1);
        pair->addWidget(new KorvaGhostButton(
                            QStringLiteral("Cancel"), [] {}, 36),
                        1);
        column->addLayout(pair);
        auto* switches = new QHBoxLayout;
        switches->addWidget(new KorvaSwitch(true, {}));
        switches->addWidget(new KorvaSwitch(false, {}));
        // Takes up the rest of the line, so the switches stay together at the left.
        switches->addStretch();
        column->addLayout(switches);
        // The width is fixed and the height follows the layout. With 24 pixels of margin on each
        // side, 372 are left for the long label to shrink into.
        page.resize(420, page.sizeHint().height());
        page.show();
        expectPicture(&page, QStringLiteral("buttons-and-switches"));

        // The empty state gets a page and a picture of its own, without margins, so it fills the
        // whole 600 x 640.
        test::Page emptyPage;
        auto* l = new QVBoxLayout(&emptyPage);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(
            new KorvaEmptyState(arrowIcon(), QStringLiteral("No messages yet"),
                                QStringLiteral("Messages in this conversation will show up here as soon as "
                                               "they arrive."),
                                QStringLiteral("Reload"), [] {}));
        emptyPage.resize(600, 640);
        emptyPage.show();
        expectPicture(&emptyPage, QStringLiteral("empty-state"));
    });
}

TEST_F(Pictures, ConfirmButtonStates) {
    forBoth([&] {
        test::Page page;
        page.resize(520, 140);
        const KorvaColors& c = KorvaColors::of();
        KorvaConfirmButtonController controllers[5];
        QList<KorvaConfirmButton*> buttons;
        // Five buttons stand 100 pixels apart, from x = 40 to x = 440. Button 1 alone has the
        // first flag off and button 2 alone has the second one on; 3 and 4 are built like 0 and
        // differ from it only by the animation started below.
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
        // Both animations were started together and the clock has moved 150. Setting the last one
        // to 300 by hand puts two moments of the same animation into one picture.
        buttons[4]->animation()->setCurrentTime(300);
        clock.advance(4);
        expectPicture(&page, QStringLiteral("confirm-button"));
        // Lets the animations run on before the controllers and the page go out of scope.
        clock.advance(500);
    });
}

TEST_F(Pictures, BannerPickerAndReveal) {
    forBoth([&] {
        test::Page window;
        window.resize(800, 220);
        window.show();
        // The host is set before show(), so the banner has a window to appear in.
        InAppNotificationBanner::setOverlayHost(&window);
        InAppNotificationBanner::show(
            QStringLiteral("Anna Lindqvist"),
            QStringLiteral("Hi! Is the order from last week already on its way to us?"), {});
        clock.advance(300);
        expectPicture(&window, QStringLiteral("in-app-banner"));
        // The host is static, while this window ends with the pass, so the pointer to it is
        // dropped here.
        InAppNotificationBanner::setOverlayHost(nullptr);
        InAppNotificationBanner::show({}, {}, {});

        test::Page pickerWindow;
        pickerWindow.resize(720, 560);
        pickerWindow.show();
        // The default list is static and has to be set before the sheet is shown, since show() is
        // given no languages here, only the code "es" from this list.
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
        // Moves past the opening, so the picture has the sheet in its place.
        clock.advance(400);
        expectPicture(&pickerWindow, QStringLiteral("language-picker"));
        sheet->dismiss();
        // Gives the closing its time while the window still exists.
        clock.advance(300);

        QWidget routeWindow; // the page below in the muted colour, so the circle's edge shows
        routeWindow.setAutoFillBackground(true);
        QPalette below = routeWindow.palette();
        below.setColor(QPalette::Window, KorvaColors::of().muted);
        below.setColor(QPalette::WindowText, KorvaColors::of().textSecondary);
        routeWindow.setPalette(below);
        routeWindow.resize(600, 400);
        auto* label = new QLabel(QStringLiteral("The page below"), &routeWindow);
        label->move(20, 20);
        routeWindow.show();
        // The revealed page uses the normal page colours, against the muted ones of the window
        // below it.
        auto* chat = new test::Page;
        auto* chatLayout = new QVBoxLayout(chat);
        chatLayout->addWidget(new KorvaEmptyState(arrowIcon(), QStringLiteral("Chat"), {}, {}, {}));
        auto* reveal = new CircleRevealTransition(chat, &routeWindow);
        reveal->open();
        // Stops while the circle is still growing, so both pages are in the picture. The 300 after
        // it carry the reveal on before the window is destroyed.
        clock.advance(90);
        expectPicture(&routeWindow, QStringLiteral("circle-reveal"));
        clock.advance(300);
    });
}
