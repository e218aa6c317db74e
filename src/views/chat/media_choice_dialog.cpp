/*
 * Builds two modal-looking alerts on a shared frame: one offers a photo, a video or cancel, the
 * other confirms sending a given file. A derived constructor fills the frame's column and then
 * calls follow(), which starts tracking the parent's size and does the first layout. Buttons,
 * Escape and presses beside the card all end in closeThen(), whose closed flag lets just one
 * outcome through. The caller's callback is moved into the report that runs from the event loop
 * later, so it does not depend on the dialog still existing. An image's preview is read on a
 * worker thread and set on the label when it arrives.
 */
#include "views/chat/media_choice_dialog.h"

#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "views/chat/surface_card.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace korva {

namespace {

QString buttonStyle(bool strong) {
    const KorvaColors& c = KorvaColors::of();
    return QStringLiteral("QPushButton{border:none;border-top:1px solid %1;color:%2;font-size:16px;"
                          "font-weight:%3;padding:12px;background:transparent;}"
                          "QPushButton:hover{background:%4;}")
        .arg(c.border.name(QColor::HexArgb), c.accent.name(),
             strong ? QStringLiteral("600") : QStringLiteral("400"), c.muted.name(QColor::HexArgb));
}

// A picture read at no more than the preview's size; a file that is not a readable picture,
// or claims to be huge, gives none.
QImage previewOf(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // The size is checked before any pixels are decoded. The product is taken in 64 bits because
    // 50000x50000 would overflow an int; 10000x10000 is just accepted, 12000x9000 is not.
    if (!source.isValid() || source.isEmpty() || qint64(source.width()) * source.height() > 100'000'000)
        return {};
    const QSize fit = source.scaled(MediaSendConfirmDialog::kPreviewWidth,
                                    MediaSendConfirmDialog::kPreviewHeight, Qt::KeepAspectRatio);
    // Scaling inside the reader saves decoding to full size first: 4000x3000 is read at 213x160.
    // The scaled size applies before the file's orientation, so quarter turns, including 270
    // degrees and the mirrored ones, are read whole and shrunk below instead. Smaller pictures are
    // not enlarged. A 10000x10 strip would scale to 240x0, hence the minimum of one pixel.
    if (fit.width() < source.width() &&
        !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(fit.expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Catches what the reader did not shrink, mainly the turned pictures, now measured upright.
    if (!image.isNull() && (image.width() > MediaSendConfirmDialog::kPreviewWidth ||
                            image.height() > MediaSendConfirmDialog::kPreviewHeight))
        image = image.scaled(MediaSendConfirmDialog::kPreviewWidth, MediaSendConfirmDialog::kPreviewHeight,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QLabel* confirmLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = cardLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// --- the frame both alerts share --------------------------------------------------------

CardAlert::CardAlert(QWidget* window, int widestCard)
    : QWidget(window)
    , _widest(widestCard) {
    setFocusPolicy(Qt::StrongFocus);
    _card = new SurfaceCard(this);
    _column = new QVBoxLayout(_card);
    _column->setContentsMargins(0, 20, 0, 0);
    _column->setSpacing(0);
}

// Must be the last layout step of a derived constructor: relayout() calls the virtual fitCard(),
// which may use widgets that the constructor creates. Without a parent the alert is its own window
// and there is no size to follow.
void CardAlert::follow() {
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    relayout();
}

QPushButton* CardAlert::addButton(const QString& key, bool strong, std::function<void()> onClick) {
    auto* b = new QPushButton(AppTranslations::tr(key), _card);
    b->setStyleSheet(buttonStyle(strong));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, std::move(onClick));
    _column->addWidget(b);
    return b;
}

// The timer is given no context object, so deleting the alert does not cancel the report. The
// report must therefore own whatever it uses and must not touch the alert. Deletion is deferred as
// well, which lets the button or event handler that led here finish first.
bool CardAlert::closeThen(std::function<void()> report) {
    if (_closed)
        return false;
    _closed = true;
    hide();
    deleteLater();
    // Reported after the alert has gone, so a file dialog opened by it stands alone.
    if (report)
        QTimer::singleShot(0, std::move(report));
    return true;
}

void CardAlert::relayout() {
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Leaves 24 pixels free on each side but never goes below 200. With a widest card of 320, a
    // 1000 pixel window gives 320, a 340 pixel window gives 292, and a 150 pixel window gives 200,
    // which overhangs both edges by 25.
    const int w = std::min(_widest, std::max(200, width() - 48));
    _card->setFixedWidth(w);
    // Texts are fitted before adjustSize(), so the card's height, and the centring that uses it,
    // match the final content.
    fitCard(w);
    _card->adjustSize();
    _card->move((width() - w) / 2, (height() - _card->height()) / 2);
}

bool CardAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // The resize is only observed; the parent still has to receive it.
    return QWidget::eventFilter(watched, event);
}

void CardAlert::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102));
}

void CardAlert::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint()))
        closedOutside();
    // Accepted in either case, so that a press on the dimmed layer or on the card does not travel
    // on to the widget beneath.
    event->accept();
}

void CardAlert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closedOutside();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the choice of a photo or a video -----------------------------------------------------

MediaChoiceDialog* MediaChoiceDialog::open(QWidget* context, OnChoice onChoice) {
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new MediaChoiceDialog(window, std::move(onChoice));
    dialog->show();
    dialog->raise();
    // With the focus on Cancel, pressing Space right away picks the harmless answer.
    dialog->_cancel->setFocus();
    return dialog;
}

MediaChoiceDialog::MediaChoiceDialog(QWidget* window, OnChoice onChoice)
    : CardAlert(window, 300)
    , _onChoice(std::move(onChoice)) {
    QVBoxLayout* layout = column();
    QLabel* title = confirmLabel(AppTranslations::tr(QStringLiteral("media_select")), text::font(17, 600),
                                 KorvaColors::of().primary, card());
    layout->addWidget(title);
    layout->addSpacing(16);
    const auto make = [this](const QString& key, bool strong, Choice choice) {
        return addButton(key, strong, [this, choice] { choose(choice); });
    };
    _photo = make(QStringLiteral("media_photo"), false, Choice::photo);
    _video = make(QStringLiteral("media_video"), false, Choice::video);
    _cancel = make(QStringLiteral("cancel"), true, Choice::cancel);
    _cancel->setDefault(true);
    follow();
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

// May be called more than once, for example by a button and then Escape; closeThen() drops the
// later calls.
void MediaChoiceDialog::choose(Choice choice) {
    // Once closed the callback has been moved out already: a second choice reports nothing.
    closeThen([onChoice = std::move(_onChoice), choice] {
        if (onChoice)
            onChoice(choice);
    });
}

// --- the confirmation of a pasted or dropped file -----------------------------------------

MediaSendConfirmDialog* MediaSendConfirmDialog::open(QWidget* context, Kind kind, const QString& path,
                                                     OnAnswer onAnswer) {
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new MediaSendConfirmDialog(window, kind, path, std::move(onAnswer));
    dialog->show();
    dialog->raise();
    dialog->_cancel->setFocus();
    return dialog;
}

MediaSendConfirmDialog::MediaSendConfirmDialog(QWidget* window, Kind kind, QString path, OnAnswer onAnswer)
    : CardAlert(window, 320)
    , _kind(kind)
    , _path(std::move(path))
    , _onAnswer(std::move(onAnswer)) {
    const KorvaColors& c = KorvaColors::of();
    QVBoxLayout* layout = column();
    QWidget* box = card();
    _title = confirmLabel(AppTranslations::tr(kind == Kind::image ? QStringLiteral("media_send_photo")
                                                                  : QStringLiteral("media_send_video")),
                          text::font(17, 600), c.primary, box);
    layout->addWidget(_title);
    layout->addSpacing(12);
    _preview = new QLabel(box);
    _preview->setAlignment(Qt::AlignCenter);
    _preview->setVisible(kind == Kind::image);
    // The height is reserved from the start, so the card does not jump when the picture arrives or
    // when none can be read.
    _preview->setFixedHeight(kPreviewHeight);
    layout->addWidget(_preview);
    layout->addSpacing(8);
    _name = confirmLabel(QString(), text::font(13), c.textSecondary, box);
    _name->setContentsMargins(16, 0, 16, 0);
    // Uses the member because the path parameter has been moved from. The tooltip gives the full
    // name where the label shows it shortened.
    _name->setToolTip(QFileInfo(_path).fileName());
    layout->addWidget(_name);
    layout->addSpacing(16);
    const auto make = [this](const QString& key, bool strong, bool send) {
        return addButton(key, strong, [this, send] { answer(send); });
    };
    _send = make(QStringLiteral("send"), false, true);
    _cancel = make(QStringLiteral("cancel"), true, false);
    _cancel->setDefault(true);
    // Needs _name to exist already: the label was created empty and gets its text from fitCard()
    // during this call.
    follow();
    if (kind == Kind::image)
        loadPreview();
}

bool MediaSendConfirmDialog::hasPreview() const {
    return !_preview->pixmap().isNull();
}

// The worker captures a copy of the path and not the dialog, since closing the dialog does not
// stop the reading and the worker may outlast it. The watcher is a child of the dialog, so a
// result that comes after deletion is dropped. The pixmap is made in the finished handler, on the
// UI thread, where QPixmap belongs. previewReady is emitted even when no picture could be read;
// hasPreview() tells the two apart.
void MediaSendConfirmDialog::loadPreview() {
    // A pasted file may be large: it is read beside the UI thread, at the preview's size.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (!image.isNull())
            _preview->setPixmap(QPixmap::fromImage(image));
        Q_EMIT previewReady();
    });
    const QString path = _path;
    auto reading = QtConcurrent::run([path] { return previewOf(path); });
    // Set after the connection is made, so that even a very quick read still reaches the handler.
    watcher->setFuture(reading);
}

void MediaSendConfirmDialog::answer(bool send) {
    closeThen([onAnswer = std::move(_onAnswer), send] {
        if (onAnswer)
            onAnswer(send);
    });
}

// Does nothing more if an answer was already given: the scheduled report holds the callback itself
// and still runs.
void MediaSendConfirmDialog::dismiss() {
    _onAnswer = {};
    closeThen({});
}

// The 32 pixels are the label's two side margins of 16, so a 320 pixel card leaves 288 for the
// text. Each layout starts again from the full name, so a widened card shows more of it. Cutting
// in the middle keeps the extension readable.
void MediaSendConfirmDialog::fitCard(int width) {
    _name->setText(_name->fontMetrics().elidedText(QFileInfo(_path).fileName(), Qt::ElideMiddle, width - 32));
}

} // namespace korva
