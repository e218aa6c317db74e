/*
 * Shows a dimmed layer over a window with a centred card of three buttons, and turns whichever way
 * the user leaves it into one Choice. Button clicks, Escape and presses outside the card all go
 * through choose(), which hides the layer, schedules its deletion and passes the answer on from
 * the event loop. The layer follows its parent's size through an event filter.
 */
#include "widgets/chat/media_choice_dialog.h"

#include "app/theme/korva_colors.h"
#include "l10n/app_translations.h"
#include "widgets/chat/surface_card.h"
#include "widgets/common/korva_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

namespace {

// Border and hover colours are written with their alpha (HexArgb), so translucent theme colours
// stay translucent; the accent text is written without it.
QString buttonStyle(bool strong) {
    const KorvaColors& c = KorvaColors::of();
    return QStringLiteral("QPushButton{border:none;border-top:1px solid %1;color:%2;font-size:16px;"
                          "font-weight:%3;padding:12px;background:transparent;}"
                          "QPushButton:hover{background:%4;}")
        .arg(c.border.name(QColor::HexArgb), c.accent.name(),
             strong ? QStringLiteral("600") : QStringLiteral("400"), c.muted.name(QColor::HexArgb));
}

} // namespace

// The dialog deletes itself after a choice, so the caller must not delete it or rely on the
// returned pointer afterwards. With a null context it has no parent and opens as a window of its
// own.
MediaChoiceDialog* MediaChoiceDialog::open(QWidget* context, OnChoice onChoice) {
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new MediaChoiceDialog(window, std::move(onChoice));
    dialog->show();
    dialog->raise();
    dialog->_cancel->setFocus();
    return dialog;
}

MediaChoiceDialog::MediaChoiceDialog(QWidget* window, OnChoice onChoice)
    : QWidget(window)
    , _onChoice(std::move(onChoice)) {
    setFocusPolicy(Qt::StrongFocus);
    _card = new SurfaceCard(this);
    auto* layout = new QVBoxLayout(_card);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(AppTranslations::tr(QStringLiteral("media_select")), _card);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(text::font(17, 600));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, QColor(KorvaColors::of().primary));
    title->setPalette(pal);
    layout->addWidget(title);
    layout->addSpacing(16);
    // Buttons stack in the order of the calls. The click handler copies choice, since it outlives
    // this lambda's parameters.
    const auto make = [&](const QString& key, bool strong, Choice choice) {
        auto* b = new QPushButton(AppTranslations::tr(key), _card);
        b->setStyleSheet(buttonStyle(strong));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        layout->addWidget(b);
        return b;
    };
    _photo = make(QStringLiteral("media_photo"), false, Choice::photo);
    _video = make(QStringLiteral("media_video"), false, Choice::video);
    _cancel = make(QStringLiteral("cancel"), true, Choice::cancel);
    _cancel->setDefault(true);
    // A child widget is not told when its parent resizes; without the filter the layer would keep
    // its first size.
    if (window)
        window->installEventFilter(this);
    relayout();
}

QPushButton* MediaChoiceDialog::button(Choice choice) const {
    switch (choice) {
    case Choice::photo:
        return _photo;
    case Choice::video:
        return _video;
    case Choice::cancel:
        break;
    }
    return _cancel;
}

void MediaChoiceDialog::choose(Choice choice) {
    // Deletion is deferred, so a second click or key press can still arrive; the flag keeps the
    // callback from running twice.
    if (_chosen)
        return;
    _chosen = true;
    hide();
    // Moved out of the member because the timer's lambda runs without this object and must not
    // touch it.
    auto onChoice = std::move(_onChoice);
    deleteLater();
    // Reported after the dialog has gone, so a file dialog opened by it stands alone.
    QTimer::singleShot(0, [onChoice = std::move(onChoice), choice] {
        if (onChoice)
            onChoice(choice);
    });
}

void MediaChoiceDialog::relayout() {
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Keeps 24 px free on each side within 200 to 300 px: a parent 800 wide gives 300 at x = 250,
    // one 320 wide gives 272 at x = 24, and one 220 wide gives 200 at x = 10.
    const int w = std::min(300, std::max(200, width() - 48));
    _card->setFixedWidth(w);
    _card->adjustSize();
    _card->move((width() - w) / 2, (height() - _card->height()) / 2);
}

bool MediaChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // The event is only observed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MediaChoiceDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102));
}

void MediaChoiceDialog::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint()))
        choose(Choice::cancel);
    // Accepting the press, on the card too, stops it from travelling on to the window underneath.
    event->accept();
}

void MediaChoiceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        choose(Choice::cancel);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korva
