/*
 * Supplies the building blocks of the pages: tappable rows in bordered groups, a danger button, an
 * alert dialog, a bottom action sheet and a scrolling column. Rows and groups read the theme's
 * colours while painting or on its change signal, so they follow a switch of theme. Dialog and
 * sheet open without blocking and report through callbacks: the dialog closes itself before it
 * passes on the index of the chosen action, while a sheet row only runs its action and leaves
 * closing to the caller. The logout confirmation is built on that dialog.
 */
#include "views/pages/page_parts.h"

#include "controllers/profile_controller.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/async.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korva {

namespace {

// The painting, the text limits and the placing of the trailing widget all use these sizes, so the
// parts of a row stay aligned.
constexpr int kRowHeight = 48;
constexpr int kRowPadding = 16;
constexpr int kGlyphSize = 16;

void repaintOnThemeChange(QWidget* widget) {
    // The widget is the receiver, so the connection ends with it. The overload is spelled out
    // because update also exists with arguments.
    QObject::connect(&Theme::instance(), &Theme::changed, widget, qOverload<>(&QWidget::update));
}

} // namespace

PageRow::PageRow(const QString& title, std::optional<QString> value, std::optional<PageGlyph> glyph,
                 std::function<void()> onTap, bool destructive, QWidget* parent)
    : QWidget(parent)
    , _title(title)
    , _value(std::move(value))
    , _glyph(glyph)
    , _destructive(destructive) {
    setAttribute(Qt::WA_Hover);
    // Goes through the setter so that cursor and focus policy match the action from the start.
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_title);
    setAccessibleDescription(_value.value_or(QString()));
    repaintOnThemeChange(this);
}

void PageRow::setTitle(const QString& title) {
    _title = title;
    setAccessibleName(title);
    update();
}

void PageRow::setValue(const QString& value) {
    _value = value;
    setAccessibleDescription(value);
    update();
}

// An empty function makes the row passive: it gets the plain cursor, leaves the Tab order and
// loses its highlight.
void PageRow::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (!_onTap)
        _hovered = false;
    update();
}

void PageRow::tap() {
    if (!_onTap)
        return;
    const auto onTap = _onTap; // the tap may replace the row's action
    onTap();
}

void PageRow::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out because the keypad's Enter carries it; with Ctrl, Shift or Alt
    // held the key is passed on instead. Auto-repeat is excluded too, so holding the key down runs
    // the action once.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (_onTap && plain && !event->isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageRow::focusInEvent(QFocusEvent* event) {
    // Only focus that arrives by Tab or Shift+Tab counts as keyboard focus; a click or a call to
    // setFocus does not.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void PageRow::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

// The row becomes the parent of the new widget and schedules the old one for deletion, so callers
// must not keep using the replaced widget. Null removes it.
void PageRow::setTrailing(QWidget* widget) {
    if (_trailing)
        _trailing->deleteLater();
    _trailing = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    // A new child does not resize the row, so the layout step is run by hand; it ignores its event
    // argument, which is why null will do.
    resizeEvent(nullptr);
}

QSize PageRow::sizeHint() const {
    return {320, kRowHeight};
}

QSize PageRow::minimumSizeHint() const {
    return {120, kRowHeight};
}

// The strip at the right that text must not enter, made of the glyph and the trailing widget with
// a gap of 8 before each. In a row 320 wide with a glyph alone, right is 320 - 16 - 24 = 280.
QRectF PageRow::trailingBox() const {
    double right = width() - kRowPadding;
    if (_glyph)
        right -= kGlyphSize + 8;
    if (_trailing)
        right -= _trailing->sizeHint().width() + 8;
    return QRectF(right, 0, width() - kRowPadding - right, height());
}

void PageRow::resizeEvent(QResizeEvent*) {
    if (!_trailing)
        return;
    const QSize hint = _trailing->sizeHint();
    // Must take off the same amounts as trailingBox, bar the gap before the widget. With width
    // 320, a glyph and a widget 40 wide, x is 240 and the text ends at 232.
    const int x = width() - kRowPadding - (_glyph ? kGlyphSize + 8 : 0) - hint.width();
    _trailing->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
}

void PageRow::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    // Hovering is recorded on passive rows as well, so the action is checked here before the
    // highlight is drawn.
    if (_hovered && _onTap)
        p.fillRect(rect(), c.muted);
    const QRectF trailing = trailingBox();
    const QFont titleFont = text::font(14, 500);
    const QFont valueFont = text::font(13, 400);
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(_title);
    const double available = trailing.left() - kRowPadding;
    // The title gets its own width, but at least 45% of the room and at most all of it; the value
    // gets what is left. With 264 available, a title 60 wide is given 118.8 and the value starts
    // at 16 + 118.8 + 12 = 146.8. A title wider than 264 takes everything, and the value's width
    // is held at zero instead of going negative.
    double titleRoom = available;
    if (_value && !_value->isEmpty())
        titleRoom = std::min(available, std::max(titleWidth, available * 0.45));
    text::drawElided(p, QRectF(kRowPadding, 0, titleRoom, height()), _title, titleFont,
                     _destructive ? c.danger : c.primary);
    if (_value && !_value->isEmpty()) {
        const double left = kRowPadding + titleRoom + 12;
        text::drawElided(p, QRectF(left, 0, std::max(0.0, trailing.left() - left), height()), *_value,
                         valueFont, c.textSecondary, Qt::AlignRight);
    }
    if (_glyph) {
        const QRectF box(width() - kRowPadding - kGlyphSize, (height() - kGlyphSize) / 2.0, kGlyphSize,
                         kGlyphSize);
        paintPageGlyph(p, *_glyph, box, c.textSecondary);
    }
    if (keyboardFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 2 so that the whole 2 wide stroke falls inside the widget and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
}

void PageRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void PageRow::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void PageRow::mouseReleaseEvent(QMouseEvent* event) {
    // The tap happens on release, and only inside the row, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

namespace {
class GroupBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.surface);
        // The half-pixel inset centres the 1 wide border on whole pixels, which keeps it sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), KorvaColors::of().border); }
};
} // namespace

PageGroup::PageGroup(const QString& caption, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _caption = new QLabel(caption, this);
    _caption->setTextFormat(Qt::PlainText);
    _caption->setFont(text::font(12, 500));
    _caption->setContentsMargins(4, 0, 0, 0);
    _caption->setVisible(!caption.isEmpty());
    layout->addWidget(_caption);
    _box = new GroupBox(this);
    _rows = new QVBoxLayout(_box);
    // A margin of 1 keeps the rows off the group's border, so a highlighted row does not paint
    // over it.
    _rows->setContentsMargins(1, 1, 1, 1);
    _rows->setSpacing(0);
    layout->addWidget(_box);
    // The label paints from its palette, not from the theme, so its colour has to be set again at
    // each change. It is run once directly because the signal covers later changes only.
    auto recolor = [this] {
        QPalette pal = _caption->palette();
        pal.setColor(QPalette::WindowText, KorvaColors::of().textSecondary);
        _caption->setPalette(pal);
        _box->update();
    };
    recolor();
    connect(&Theme::instance(), &Theme::changed, this, recolor);
}

void PageGroup::setCaption(const QString& caption) {
    _caption->setText(caption);
    _caption->setVisible(!caption.isEmpty());
}

QString PageGroup::caption() const {
    return _caption->text();
}

// Puts a divider before each row but the first, so three rows get two dividers and none trails at
// the end.
void PageGroup::addRow(QWidget* row) {
    if (_count++ > 0)
        _rows->addWidget(new Divider(_box));
    _rows->addWidget(row);
}

DangerGhostButton::DangerGhostButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
    setText(label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The action is moved into the connection, which lives as long as the button; an empty one
    // makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    repaintOnThemeChange(this);
}

QSize DangerGhostButton::sizeHint() const {
    return {320, 44};
}

void DangerGhostButton::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.danger, 1));
    p.setBrush(_hovered ? QBrush(c.dangerSoft) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(text::font(14, 600));
    p.setPen(c.danger);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void DangerGhostButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void DangerGhostButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

namespace {
// Escape does not close it: only its actions do.
class AlertDialog : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Refuses closing from the window frame as well, until the button handler raises the flag.
        if (!_closing)
            event->ignore();
    }

public:
    bool _closing = false;
};
} // namespace

// Returns at once with the dialog open; the answer comes later through done, as the index of the
// action in the given list. A null widget is allowed and gives a dialog without a parent. The
// dialog deletes itself on closing, so callers should not hold the returned pointer without
// tracking its lifetime.
QMessageBox* openAlertDialog(QWidget* over, const QString& title, const QString& text,
                             const QList<DialogAction>& actions, std::function<void(int)> done) {
    auto* box = new AlertDialog(over ? over->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(text);
    QList<QPushButton*> buttons;
    for (const auto& action : actions) {
        auto* button = box->addButton(action.label, action.destructive ? QMessageBox::DestructiveRole
                                                                       : QMessageBox::AcceptRole);
        if (action.destructive) {
            QPalette pal = button->palette();
            pal.setColor(QPalette::ButtonText, KorvaColors::of().danger);
            button->setPalette(pal);
        }
        if (action.isDefault)
            box->setDefaultButton(button);
        buttons.append(button);
    }
    // Each action closes the dialog first, then runs; a second click finds it gone.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, buttons, answered, done = std::move(done)](QAbstractButton* clicked) {
                         if (*answered)
                             return;
                         *answered = true;
                         // Looked up in the list built above, not by position on screen, since
                         // platforms order dialog buttons by role.
                         const int index = int(buttons.indexOf(static_cast<QPushButton*>(clicked)));
                         // Has to come before close, or closeEvent would ignore the request and
                         // the dialog would stay up.
                         box->_closing = true;
                         box->close();
                         if (done)
                             done(index);
                     });
    box->open();
    return box;
}

// The widget must not be null, as its window becomes the sheet's parent. The focus holder is read
// before the sheet takes the focus, so that close can give it back; if nothing had the focus, the
// widget passed in gets it.
ActionSheet* ActionSheet::open(QWidget* over, const QString& title, const QList<SheetAction>& actions,
                               const QString& cancelLabel) {
    QWidget* before = QApplication::focusWidget();
    auto* sheet = new ActionSheet(over->window(), title, actions, cancelLabel);
    sheet->_returnFocus = before ? before : over;
    sheet->show();
    sheet->raise();
    // The checked row, else the first one, takes the focus.
    QAbstractButton* first = sheet->_cancel;
    for (QAbstractButton* button : sheet->_buttons) {
        if (button->isChecked()) {
            first = button;
            break;
        }
    }
    // Cancel is still the choice here when no row is checked; it keeps the focus only if there are
    // no rows at all.
    if (first == sheet->_cancel && !sheet->_buttons.isEmpty())
        first = sheet->_buttons.first();
    first->setFocus(Qt::OtherFocusReason);
    return sheet;
}

namespace {
class SheetButton : public QAbstractButton {
public:
    SheetButton(const QString& label, bool checked, bool destructive, QWidget* parent)
        : QAbstractButton(parent)
        , _destructive(destructive) {
        setText(label);
        setCheckable(true);
        setChecked(checked);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label);
    }
    QSize sizeHint() const override { return {320, 48}; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The base class clicks on Space; Enter is added here so that both keys choose a row.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        // Focus looks the same as hover, which is why both focus handlers ask for a repaint.
        if (underMouse() || hasFocus())
            p.fillRect(rect(), c.muted);
        const QColor ink = _destructive ? c.danger : c.primary;
        // The text starts at 20 and ends 44 before the right edge, which leaves the check mark,
        // starting 40 before it, clear of long labels.
        text::drawElided(p, QRectF(20, 0, width() - 64, height()), text(),
                         text::font(15, isChecked() ? 600 : 400), ink,
                         _destructive ? Qt::AlignHCenter : Qt::AlignLeft, layoutDirection());
        if (isChecked())
            paintPageGlyph(p, PageGlyph::check, QRectF(width() - 40, (height() - 20) / 2.0, 20, 20),
                           c.accent);
    }
    // Empty on purpose of the base class's hook: a click would otherwise toggle the check mark. It
    // moves only through setChecked, so the mark shows the state the owner reports, not the last
    // row pressed.
    void nextCheckState() override {}

private:
    bool _destructive;
};
} // namespace

ActionSheet::ActionSheet(QWidget* window, const QString& title, const QList<SheetAction>& actions,
                         const QString& cancelLabel)
    : QWidget(window) {
    setAttribute(Qt::WA_DeleteOnClose);
    _panel = new QWidget(this);
    _panel->setAutoFillBackground(true);
    QPalette pal = _panel->palette();
    pal.setColor(QPalette::Window, KorvaColors::of().surface);
    _panel->setPalette(pal);
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    auto* caption = new QLabel(title, _panel);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(text::font(13, 500));
    QPalette capPal = caption->palette();
    capPal.setColor(QPalette::WindowText, KorvaColors::of().textSecondary);
    caption->setPalette(capPal);
    caption->setContentsMargins(0, 4, 0, 8);
    column->addWidget(caption);
    for (const auto& action : actions) {
        auto* button = new SheetButton(action.label, action.checked, false, _panel);
        // Runs the action and nothing else: the sheet stays open, so the owner can move the mark
        // with setChecked or call close.
        connect(button, &QAbstractButton::clicked, this, [tap = action.onTap] {
            if (tap)
                tap();
        });
        column->addWidget(button);
        _buttons.append(button);
    }
    _cancel = new SheetButton(cancelLabel, false, true, _panel);
    connect(_cancel, &QAbstractButton::clicked, this, &ActionSheet::close);
    column->addSpacing(8);
    column->addWidget(_cancel);
    // The sheet is not in a layout, so it watches the window's resize events to keep covering it.
    window->installEventFilter(this);
    place();
}

// Marks one row and clears the others; an index outside the list, such as -1, clears them all.
void ActionSheet::setChecked(int index) {
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons.at(i)->setChecked(i == index);
}

// Hides the sheet and deletes it later, not at once, because Cancel calls this from its own click
// signal and must survive until that returns.
void ActionSheet::close() {
    // The focus goes back before the sheet hides: hiding a focused widget would hand it on to
    // the next one in the window's chain, as if Tab had been pressed.
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) {
        // The earlier focus holder may be gone, hidden or disabled by now; then the focus is
        // dropped instead of landing on an arbitrary widget.
        if (_returnFocus && _returnFocus->isVisible() && _returnFocus->isEnabled())
            _returnFocus->setFocus(Qt::OtherFocusReason);
        else
            focused->clearFocus();
    }
    hide();
    deleteLater();
}

// The Tab order of the sheet: the rows from top to bottom, then Cancel. It is never empty, which
// the modulo in focusNextPrevChild relies on.
QList<QAbstractButton*> ActionSheet::focusRing() const {
    QList<QAbstractButton*> ring = _buttons;
    ring.append(_cancel);
    return ring;
}

bool ActionSheet::event(QEvent* event) {
    // Keys pressed in the sheet are the sheet's: no shortcut of the window beneath fires
    // (Escape closes the sheet, not what lies under it).
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ActionSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Every other key stops here too: nothing beneath the sheet sees it.
    event->accept();
}

// Keeps Tab inside the sheet by wrapping round the ring. With three rows and Cancel the count is
// 4: forward from Cancel gives (3 + 1) % 4 = 0, back from the first row (0 + 3) % 4 = 3. Stepping
// back adds count - 1 so that the index never goes negative. If the focus is outside the ring, the
// first entry gets it.
bool ActionSheet::focusNextPrevChild(bool next) {
    const QList<QAbstractButton*> ring = focusRing();
    const qsizetype at = ring.indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    const qsizetype count = ring.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    ring.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Covers the window and sets the panel centred at its bottom edge, at most 560 wide and no taller
// than the window. A window 1000 wide gives x = 220; one 400 wide is filled from edge to edge.
void ActionSheet::place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    const int width = std::min(window->width(), 560);
    const int height = std::min(_panel->sizeHint().height(), window->height());
    _panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

bool ActionSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The resize is only observed, never consumed, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

void ActionSheet::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 100));
}

void ActionSheet::mousePressEvent(QMouseEvent* event) {
    // A modal sheet: the dimmed layer takes the tap and nothing beneath sees it.
    event->accept();
}

// Gives the view a scroll area and returns the layout that callers fill. The content stretches
// with the view, while the column inside it stops at maxWidth: with a view 1000 wide and a limit
// of 560, the side margins leave 952 and the column takes 560. The view must not have a layout
// yet.
QVBoxLayout* scrollingColumn(QWidget* view, int maxWidth, int top, int spacing) {
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    // Background filling is turned off on every layer so that the view's own background shows
    // through.
    content->setAutoFillBackground(false); // setWidget turns it on
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(24, top, 24, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The dialog holds the controller weakly, so an open question does not keep it alive; if it is
// gone by the time of the answer, nothing happens.
QMessageBox* openLogoutConfirmation(QWidget* over, std::weak_ptr<ProfileController> controller) {
    const auto text = [](const char* key) { return AppTranslations::tr(QString::fromLatin1(key)); };
    return openAlertDialog(over, text("logout"), text("confirm_logout"),
                           {{text("cancel"), false, false}, {text("logout"), true, true}},
                           [controller = std::move(controller)](int index) {
                               // Indexes follow the action list above: 0 is cancel, 1 is logout.
                               if (index != 1)
                                   return;
                               if (auto c = controller.lock())
                                   spawn(c->logout());
                           });
}

} // namespace korva
