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
    if (!source.isValid() || source.isEmpty() || qint64(source.width()) * source.height() > 100'000'000)
        return {};
    const QSize fit = source.scaled(MediaSendConfirmDialog::kPreviewWidth,
                                    MediaSendConfirmDialog::kPreviewHeight, Qt::KeepAspectRatio);
    if (fit.width() < source.width() &&
        !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(fit.expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > MediaSendConfirmDialog::kPreviewWidth ||
                            image.height() > MediaSendConfirmDialog::kPreviewHeight))
        image = image.scaled(MediaSendConfirmDialog::kPreviewWidth, MediaSendConfirmDialog::kPreviewHeight,
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QLabel* confirmLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // a file name is never markup
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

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
    if (_chosen)
        return;
    _chosen = true;
    hide();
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
    const int w = std::min(300, std::max(200, width() - 48));
    _card->setFixedWidth(w);
    _card->adjustSize();
    _card->move((width() - w) / 2, (height() - _card->height()) / 2);
}

bool MediaChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void MediaChoiceDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102));
}

void MediaChoiceDialog::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint()))
        choose(Choice::cancel);
    event->accept();
}

void MediaChoiceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        choose(Choice::cancel);
        return;
    }
    QWidget::keyPressEvent(event);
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
    : QWidget(window)
    , _kind(kind)
    , _path(std::move(path))
    , _onAnswer(std::move(onAnswer)) {
    setFocusPolicy(Qt::StrongFocus);
    const KorvaColors& c = KorvaColors::of();
    _card = new SurfaceCard(this);
    auto* layout = new QVBoxLayout(_card);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(0);
    _title = confirmLabel(AppTranslations::tr(kind == Kind::image ? QStringLiteral("media_send_photo")
                                                                  : QStringLiteral("media_send_video")),
                          text::font(17, 600), c.primary, _card);
    layout->addWidget(_title);
    layout->addSpacing(12);
    _preview = new QLabel(_card);
    _preview->setAlignment(Qt::AlignCenter);
    _preview->setVisible(kind == Kind::image);
    _preview->setFixedHeight(kPreviewHeight);
    layout->addWidget(_preview);
    layout->addSpacing(8);
    _name = confirmLabel(QString(), text::font(13), c.textSecondary, _card);
    _name->setContentsMargins(16, 0, 16, 0);
    _name->setToolTip(QFileInfo(_path).fileName());
    layout->addWidget(_name);
    layout->addSpacing(16);
    const auto make = [&](const QString& key, bool strong, bool send) {
        auto* b = new QPushButton(AppTranslations::tr(key), _card);
        b->setStyleSheet(buttonStyle(strong));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, send] { answer(send); });
        layout->addWidget(b);
        return b;
    };
    _send = make(QStringLiteral("send"), false, true);
    _cancel = make(QStringLiteral("cancel"), true, false);
    _cancel->setDefault(true);
    if (window)
        window->installEventFilter(this);
    relayout();
    if (kind == Kind::image)
        loadPreview();
}

bool MediaSendConfirmDialog::hasPreview() const {
    return !_preview->pixmap().isNull();
}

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
    watcher->setFuture(reading);
}

void MediaSendConfirmDialog::answer(bool send) {
    if (_answered)
        return;
    _answered = true;
    hide();
    auto onAnswer = std::move(_onAnswer);
    deleteLater();
    QTimer::singleShot(0, [onAnswer = std::move(onAnswer), send] {
        if (onAnswer)
            onAnswer(send);
    });
}

void MediaSendConfirmDialog::dismiss() {
    if (_answered)
        return;
    _answered = true;
    _onAnswer = {};
    hide();
    deleteLater();
}

void MediaSendConfirmDialog::relayout() {
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const int w = std::min(320, std::max(200, width() - 48));
    _card->setFixedWidth(w);
    _name->setText(_name->fontMetrics().elidedText(QFileInfo(_path).fileName(), Qt::ElideMiddle, w - 32));
    _card->adjustSize();
    _card->move((width() - w) / 2, (height() - _card->height()) / 2);
}

bool MediaSendConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void MediaSendConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102));
}

void MediaSendConfirmDialog::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint()))
        answer(false);
    event->accept();
}

void MediaSendConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        answer(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korva
