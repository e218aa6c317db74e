/*
 * Builds the conversation column and keeps it in step with the store, the hub and the profile. A
 * choice of category or archive goes to _bindSource, which gives the model a source function and
 * the lists to watch; the search model then narrows those rows for the view. Changes of rows,
 * flags, search text or project id end in _decideArea, which picks a page of the stack from the
 * flags and the two row counts. Pages and banner are made late, so code that touches them checks
 * for null first. Theme and language changes both run _renderTexts, which sets texts and palettes
 * again.
 */
#include "views/conversations/conversation_list_pane.h"

#include "controllers/chat_pane_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "kit/korva_text.h"
#include "kit/uniform_list_view.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/wait_guard.h"
#include "views/conversations/chip_strip.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_row_delegate.h"
#include "views/conversations/conversation_search_model.h"
#include "views/main/pane_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

namespace {

// The order of the chips from left to right. Index i here is also index i in _chips, and three
// loops rely on that, so the size must stay equal to that array's.
constexpr std::array<DesktopConversationCategory, 4> kCategories = {
    DesktopConversationCategory::mine, DesktopConversationCategory::waiting,
    DesktopConversationCategory::assigned, DesktopConversationCategory::favorites};

// The untranslated end of a chip's object name, for example desktop_category_waiting, so a chip
// can be found by the same name in each language.
QString categoryName(DesktopConversationCategory c) {
    switch (c) {
    case DesktopConversationCategory::mine:
        return QStringLiteral("mine");
    case DesktopConversationCategory::waiting:
        return QStringLiteral("waiting");
    case DesktopConversationCategory::assigned:
        return QStringLiteral("assigned");
    case DesktopConversationCategory::favorites:
        return QStringLiteral("favorites");
    }
    // Reached only with a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new category is not handled.
    return {};
}

// Gives a translation key, not a text: _renderTexts looks it up again on each run, which is how
// the chips follow a change of language.
QString categoryLabelKey(DesktopConversationCategory c) {
    switch (c) {
    case DesktopConversationCategory::mine:
        return QStringLiteral("desktopMyConversations");
    case DesktopConversationCategory::waiting:
        return QStringLiteral("desktopWaitingConversations");
    case DesktopConversationCategory::assigned:
        return QStringLiteral("desktopAssignedConversations");
    case DesktopConversationCategory::favorites:
        return QStringLiteral("desktopFavoriteConversations");
    }
    return {};
}

// Changes one role in a copy of the widget's palette and puts it back, so the other colours stay.
// QLabel draws its text with WindowText.
void setListInk(QWidget* w, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// Plain format shows characters such as < as they are; QLabel's default would guess whether a text
// is rich text. Wrapping matters because the pane's width is fixed and translations differ in
// length.
QLabel* plainLabel(QWidget* parent, double size, int weight) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(text::font(size, weight));
    return l;
}

// Eight rows in the muted colour, shaped like conversation rows; they do not scroll.
class Skeleton : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The bars start at 58, which is the circle's left 12, its width 36 and a gap of 10. In a pane
    // 280 wide the lower bar is 280 - 58 - 24 = 198 wide. Colours are read at each paint, so a new
    // theme needs only a repaint.
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        p.fillRect(rect(), c.background);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.muted);
        const int h = ConversationRowDelegate::kRowHeight;
        for (int i = 0; i < 8; ++i) {
            const int top = i * h;
            p.drawEllipse(QRect(12, top + (h - 36) / 2, 36, 36));
            p.drawRoundedRect(QRectF(58, top + 16, 110, 12), 4, 4);
            p.drawRoundedRect(QRectF(58, top + 36, width() - 58 - 24, 10), 4, 4);
        }
    }
};

// The search field paints its own rounded frame from the theme's colours: a style sheet
// here cost more at the pane's first paint than all of its rows.
class SearchField : public QLineEdit {
public:
    explicit SearchField(QWidget* parent)
        : QLineEdit(parent) {
        // Turns off the style's own frame, as paintEvent draws one. The contents margin of 1 keeps
        // the line edit's content off that outline.
        setFrame(false);
        setContentsMargins(1, 1, 1, 1);
        setTextMargins(8, 4, 8, 4);
    }

protected:
    // The inner block ends the painter before QLineEdit::paintEvent opens its own: Qt allows one
    // active painter on a widget at a time. The frame has to come first, or it would cover the
    // text and the cursor.
    void paintEvent(QPaintEvent* event) override {
        {
            const KorvaColors& c = KorvaColors::of();
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(hasFocus() ? c.accent : c.border, 1));
            p.setBrush(c.surface);
            // A pen 1 wide is centred on the path, so the half pixel inset puts the outline on
            // whole pixels and inside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        QLineEdit::paintEvent(event); // its own ground is transparent: the text, cursor and button
    }
};

// A block of a failure text and its retry, aligned left.
QWidget* failureBlock(QWidget* parent, QLabel** text, PaneButton** retry, const QString& retryKey) {
    // Makes the label and the button and hands them back through text and retry; the block owns
    // both as their parent. retryKey becomes the button's object name, not its caption: captions
    // and colours come later from _renderPageTexts. The failure page and the favourites banner
    // share this.
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    *text = plainLabel(block, 13, 400);
    *retry = new PaneButton(PaneButton::Look::text, block);
    (*retry)->setObjectName(retryKey);
    column->addWidget(*text);
    column->addWidget(*retry, 0, Qt::AlignLeft);
    return block;
}

} // namespace

// Makes the widgets first, then the models, then the connections, and only then binds a source.
// That order is needed because _bindSource and _renderTexts reach into the stack, the chips, the
// list and both models. Each controller is checked for null before it is used.
ConversationListPane::ConversationListPane(std::shared_ptr<ContactsController> store,
                                           std::shared_ptr<MainController> hub,
                                           std::shared_ptr<ProfileController> profile, QWidget* parent)
    : QWidget(parent)
    , _store(std::move(store))
    , _hub(std::move(hub))
    , _profile(std::move(profile)) {
    setObjectName(QStringLiteral("desktop_conversation_list_pane"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Column head: title and archive chip, then the project button; a line below.
    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("desktop_list_head"));
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(16, 14, 16, 10);
    headColumn->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    _title = new PaneText(
        17, 600, [] { return KorvaColors::of().primary; }, head);
    // Longer titles ("Conversaciones") beside the archive chip take a smaller font before
    // any cut.
    _title->setShrinkToFit(13);
    _archiveChip = new PaneButton(PaneButton::Look::chip, head);
    _archiveChip->setArchiveIcon(true);
    _archiveChip->setObjectName(QStringLiteral("desktop_archived_toggle"));
    titleRow->addWidget(_title, 1);
    titleRow->addWidget(_archiveChip);
    headColumn->addLayout(titleRow);
    _projectButton = new PaneButton(PaneButton::Look::project, head);
    _projectButton->setObjectName(QStringLiteral("desktop_project_button"));
    // Maximum keeps the button no wider than its size hint, so a short project name gives a short
    // button, while a long one can still be squeezed into the column.
    _projectButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    headColumn->addWidget(_projectButton, 0, Qt::AlignLeft);
    column->addWidget(head);

    auto* line = new QWidget(this);
    // The line has no field of its own: _renderTexts finds it by this name to colour it, so the
    // two strings must stay equal.
    line->setObjectName(QStringLiteral("desktop_list_head_line"));
    line->setFixedHeight(1);
    // The line has no paint code; it shows because Qt fills it with the palette's Window colour,
    // which _renderTexts sets.
    line->setAutoFillBackground(true);
    column->addWidget(line);

    // Search.
    _search = new SearchField(this);
    _search->setObjectName(QStringLiteral("desktop_search_field"));
    _search->setClearButtonEnabled(true);
    _search->setFont(text::font(13, 400));
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(12, 10, 12, 6);
    searchBox->addWidget(_search);
    column->addLayout(searchBox);

    // Chips in one horizontally scrollable row: in most languages they are wider than the
    // column, so its ends fade and show arrows while chips lie beyond them.
    _chipStrip = new ChipStrip(this);
    _chipStrip->setObjectName(QStringLiteral("desktop_category_strip"));
    for (size_t i = 0; i < kCategories.size(); ++i) {
        auto* chip = new PaneButton(PaneButton::Look::chip);
        chip->setObjectName(QStringLiteral("desktop_category_") + categoryName(kCategories[i]));
        chip->setCheckable(false);
        // i is captured by value, so each chip keeps its own index after the loop has moved on.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { selectCategory(kCategories[i]); });
        _chipStrip->addChip(chip);
        _chips[i] = chip;
    }
    _chipStrip->setFixedHeight(40);
    column->addWidget(_chipStrip);

    // The list area. Its other pages and the favourites banner are made when first shown: they
    // were half of the pane's widgets, all made at its first show and most never shown.
    _stack = new QStackedWidget(this);
    // Made without a parent; _stack takes ownership when the page is added below.
    _rowsPage = new QWidget;
    auto* rowsColumn = new QVBoxLayout(_rowsPage);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // Thousands of rows of one height: a row's place is its number, so a new or moved row lays
    // nothing out again.
    _list = new UniformListView(_rowsPage);
    _list->setObjectName(QStringLiteral("desktop_conversation_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // The view keeps no selection of its own. The selected row is marked by the model from
    // setSelected and painted from its role, while the view's current index still serves the
    // keyboard.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    // Two models in a chain: _model holds the rows of the bound source, _shown those that the
    // search keeps. The view's row numbers are those of _shown, so a clicked index must be looked
    // up with _shown->rowAt, not in _model.
    _model = new ConversationListModel(this);
    _shown = new ConversationSearchModel(_model, this);
    _delegate = new ConversationRowDelegate(this);
    _list->setModel(_shown);
    _list->setItemDelegate(_delegate);
    _list->installEventFilter(this); // Enter or Return chooses the current row
    rowsColumn->addWidget(_list, 1);
    _stack->addWidget(_rowsPage);
    column->addWidget(_stack, 1);

    // Drives the busy stars: the delegate takes the angle from the clock, so a repaint is enough.
    // At 50 ms and one turn a second, each tick moves the arc by 18 degrees.
    // _onFavoriteBusyChanged starts and stops the timer.
    _spinnerTimer = new QTimer(this);
    _spinnerTimer->setInterval(50);
    connect(_spinnerTimer, &QTimer::timeout, _list->viewport(), qOverload<>(&QWidget::update));

    // The filter must be set before the area is decided, because _decideArea compares the row
    // counts before and after the search.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        _shown->setSearchText(t);
        _decideArea();
    });
    connect(_archiveChip, &QAbstractButton::clicked, this, &ConversationListPane::toggleArchived);
    connect(_projectButton, &QAbstractButton::clicked, this, [this] {
        if (!_projectButton->isVisible() || !window())
            return; // not laid out: nothing to anchor to
        const QRect anchor(_projectButton->mapTo(window(), QPoint()), _projectButton->size());
        Q_EMIT projectPickerRequested(anchor, _projectButton);
    });
    // Rows are chosen through the delegate, which keeps the star's clicks for the star.
    connect(_delegate, &ConversationRowDelegate::rowClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT conversationSelected(_shown->rowAt(index.row()));
    });
    // The archive has no favourites to toggle: _bindSource turns the stars off there, and the
    // check on _showArchived keeps the same rule here.
    connect(_delegate, &ConversationRowDelegate::favoriteToggled, this, [this](const QModelIndex& index) {
        if (_store && index.isValid() && !_showArchived)
            spawn(_store->toggleFavorite(_shown->rowAt(index.row())));
    });
    // Rows can arrive or go without any flag changing, so the model's own signal has to lead to a
    // new decision too.
    connect(_model, &ConversationListModel::synced, this, &ConversationListPane::_decideArea);

    // _onFavoriteBusyChanged uses _store without a null check; that holds because it is connected
    // only inside this block.
    if (_store) {
        connect(_store.get(), &ContactsController::flagsChanged, this, &ConversationListPane::_decideArea);
        connect(_store.get(), &ContactsController::projectIdChanged, this,
                &ConversationListPane::_decideArea);
        connect(_store.get(), &ContactsController::favoriteBusyIdsChanged, this,
                &ConversationListPane::_onFavoriteBusyChanged);
    }
    if (_hub)
        _model->setUnreadCounts(_hub->unreadCounts());
    if (_profile)
        connect(_profile.get(), &ProfileController::selectedProjectChanged, this,
                &ConversationListPane::_renderProject);
    _model->setImUserId(storedImUserId());
    // A theme change takes the same path as a language change, since _renderTexts sets the
    // palettes along with the texts.
    connect(&Theme::instance(), &Theme::changed, this, &ConversationListPane::_renderTexts);
    // Both calls end in _decideArea, which may already make a page of the stack, so they stay
    // last.
    _bindSource();
    _renderTexts();
}

ConversationListPane::~ConversationListPane() = default;

void ConversationListPane::setSelected(ContactsModelPtr selected) {
    _model->setSelected(std::move(selected));
}

// Leaves the archive as well, so a click on a chip always ends in a category. Both fields must be
// set before _bindSource, which reads them to pick the source. Choosing the current category again
// binds it anew.
void ConversationListPane::selectCategory(DesktopConversationCategory category) {
    _category = category;
    _showArchived = false;
    _bindSource();
    _renderChips();
    // Choosing favourites reloads them, every time.
    if (category == DesktopConversationCategory::favorites && _store)
        spawn(_store->loadFavorites());
}

void ConversationListPane::toggleArchived() {
    // Going back needs no load: _category was left alone while the archive was shown, so the
    // earlier category returns.
    if (_showArchived) {
        _showArchived = false;
        _bindSource();
        _renderChips();
        return;
    }
    _showArchived = true;
    // Set before _bindSource, whose _decideArea then shows the skeleton for an archive with no
    // rows yet, instead of the text for an empty one.
    _archivedLoading = true;
    _bindSource();
    _renderChips();
    // Without a hub no refresh would ever end the loading state, so it is cleared at once and the
    // empty text replaces the skeleton.
    if (!_hub) {
        _archivedLoading = false;
        _decideArea();
        return;
    }
    // Each entry refreshes the archive; its result is not looked at, its end clears loading.
    auto hub = _hub;
    // The lambda captures nothing on purpose to be kept: a coroutine's parameters are copied into
    // its frame, but captures would live in this local lambda object, which is gone once
    // toggleArchived returns. The copy of the hub's pointer also keeps the hub alive until the
    // refresh ends.
    const auto refresh = [](std::shared_ptr<MainController> h, WaitGuard alive,
                            ConversationListPane* pane) -> QCoro::Task<void> {
        // The failure is held back so that loading is cleared after success and failure alike;
        // otherwise a failed refresh of an empty archive would leave the skeleton up.
        std::exception_ptr failure;
        try {
            co_await h->refreshArchivedConversations();
        } catch (...) {
            failure = std::current_exception();
        }
        // The pane may be destroyed while the refresh is awaited, so the guard is asked before the
        // raw pane pointer is touched.
        if (alive) {
            pane->_archivedLoading = false;
            pane->_decideArea();
        }
        if (failure)
            std::rethrow_exception(failure); // to the handler of uncaught asynchronous errors
    };
    spawn(refresh(hub, WaitGuard::of(this), this));
}

// Picks one of three sources: the archive, the chosen category, or none when the controller needed
// for the view is null. Call it after each change of _category or _showArchived, as the model does
// not read those fields itself.
void ConversationListPane::_bindSource() {
    _model->setStarsEnabled(!_showArchived);
    if (_showArchived && _hub) {
        auto hub = _hub;
        _model->setSource([hub] { return hub->archivedConversations().items(); },
                          {&hub->archivedConversations()});
    } else if (!_showArchived && _store) {
        // The source function gets its own share of the store and a copy of the category, so it
        // never reads the pane. A later change of _category therefore has no effect on it until
        // the next _bindSource.
        auto store = _store;
        const DesktopConversationCategory category = _category;
        // The active list is watched for each category. Waiting and assigned add the requests,
        // favourites add the favourites list: for waiting, the vector holds two lists, for mine
        // just one.
        std::vector<ObservableListBase*> watched{&store->activeConversations()};
        if (category == DesktopConversationCategory::waiting ||
            category == DesktopConversationCategory::assigned)
            watched.push_back(&store->requests());
        if (category == DesktopConversationCategory::favorites)
            watched.push_back(&store->favorites());
        _model->setSource([store, category] { return store->conversationsFor(category); }, watched);
    } else {
        _model->setSource(nullptr, {});
    }
    _decideArea();
}

// The order of the tests is the rule. In a category a failure wins even over rows already there;
// loading shows the skeleton only while there are no rows, so a reload does not blank the list;
// then come the rows, and last the reasons for an empty list. The archive has no failure page.
void ConversationListPane::_decideArea() {
    Area area = Area::rows;
    QString title;
    QString detail;
    bool banner = false;
    // hasRows counts before the search and kept after it. With 12 rows of which the search keeps
    // none, hasRows is true and kept false, which gives no_search_result and not the text for an
    // empty category.
    const bool hasRows = _model->rowCount() > 0;
    const bool kept = _shown->rowCount() > 0;
    if (_showArchived) {
        if (_archivedLoading && !hasRows) {
            area = Area::skeleton;
        } else if (hasRows) {
            if (!kept) {
                area = Area::empty;
                title = QStringLiteral("no_search_result");
            }
        } else {
            area = Area::empty;
            title = QStringLiteral("desktopArchivedEmptyTitle");
            detail = QStringLiteral("desktopArchivedEmptyDetail");
        }
    } else {
        // Without a store these stay false, and the pane falls through to the empty texts.
        bool loading = false;
        bool failed = false;
        QString failureKey;
        if (_store) {
            switch (_category) {
            case DesktopConversationCategory::mine:
                loading = _store->activeLoading();
                failed = _store->activeError();
                // The key is chosen whether or not the load failed; it is used only when failed is
                // true.
                failureKey = _store->activeListTooLarge() ? QStringLiteral("desktopListTooLarge")
                                                          : QStringLiteral("operation_failed");
                break;
            case DesktopConversationCategory::waiting:
            case DesktopConversationCategory::assigned:
                // Waiting and assigned share the flags of the requests, so one failed load shows
                // in both, and _retry sends both to the same call.
                loading = _store->requestsLoading();
                failed = _store->requestsError();
                failureKey = QStringLiteral("desktopRequestLoadFailed");
                break;
            case DesktopConversationCategory::favorites:
                loading = _store->favoritesLoading();
                failed = _store->favoritesError();
                failureKey = QStringLiteral("desktopFavoriteLoadFailed");
                break;
            }
        }
        if (failed) {
            area = Area::failure;
            title = failureKey;
        } else if (loading && !hasRows) {
            area = Area::skeleton;
        } else if (hasRows && kept) {
            // In the other categories failed favourites do not hide the rows; they only add a
            // banner above them. In favourites the same flag has already led to the failure page.
            banner =
                _store && _category != DesktopConversationCategory::favorites && _store->favoritesError();
        } else if (hasRows) {
            area = Area::empty;
            title = QStringLiteral("no_search_result");
        } else if (!_store || !_store->projectId()) {
            // No store or no chosen project: this text has a detail line, unlike the one for a
            // project without conversations.
            area = Area::empty;
            title = QStringLiteral("desktopEmptyListTitle");
            detail = QStringLiteral("desktopEmptyListDetail");
        } else {
            area = Area::empty;
            title = QStringLiteral("noConversations");
        }
    }
    // Keys are kept, not translated texts, so areaTitle and areaDetail give the language in use at
    // the time of the call.
    _area = area;
    _areaTitleKey = title;
    _areaDetailKey = detail;
    if (banner && !_favoritesBanner)
        _makeFavoritesBanner();
    if (_favoritesBanner)
        _favoritesBanner->setVisible(banner);
    // Must come before the texts are filled in: _pageFor may only now make the labels that the
    // next lines write to.
    _stack->setCurrentWidget(_pageFor(area));
    if (_failureText)
        _failureText->setText(AppTranslations::tr(_areaTitleKey));
    // The two labels are made together, so one check covers both. The detail is hidden when it has
    // no key, so it takes no space in the column.
    if (_emptyTitle) {
        _emptyTitle->setText(AppTranslations::tr(_areaTitleKey));
        _emptyDetail->setText(_areaDetailKey.isEmpty() ? QString() : AppTranslations::tr(_areaDetailKey));
        _emptyDetail->setVisible(!_areaDetailKey.isEmpty());
    }
}

// Makes a page at its first need, adds it to the stack and returns the same one from then on. The
// stack owns the pages.
QWidget* ConversationListPane::_pageFor(Area area) {
    switch (area) {
    case Area::rows:
        return _rowsPage;
    case Area::failure:
        if (!_failurePage) {
            _failurePage =
                failureBlock(_stack, &_failureText, &_failureRetry, QStringLiteral("desktop_list_retry"));
            // The failure page's text sits at the top as well.
            if (auto* failureLayout = qobject_cast<QVBoxLayout*>(_failurePage->layout()))
                failureLayout->addStretch(1);
            connect(_failureRetry, &QAbstractButton::clicked, this, &ConversationListPane::_retry);
            _stack->addWidget(_failurePage);
            // The last _renderTexts ran before this page existed, so it takes its caption and
            // colours now rather than at the next theme or language change.
            _renderPageTexts();
        }
        return _failurePage;
    case Area::skeleton:
        if (!_skeleton) {
            _skeleton = new Skeleton(_stack);
            _stack->addWidget(_skeleton);
        }
        return _skeleton;
    case Area::empty:
        if (!_emptyPage) {
            _emptyPage = new QWidget;
            auto* emptyColumn = new QVBoxLayout(_emptyPage);
            emptyColumn->setContentsMargins(16, 16, 16, 16);
            emptyColumn->setSpacing(4);
            _emptyTitle = plainLabel(_emptyPage, 14, 600);
            _emptyDetail = plainLabel(_emptyPage, 12, 400);
            emptyColumn->addWidget(_emptyTitle);
            emptyColumn->addWidget(_emptyDetail);
            emptyColumn->addStretch(1);
            _stack->addWidget(_emptyPage);
            _renderPageTexts();
        }
        return _emptyPage;
    }
    return _rowsPage;
}

// Puts the banner at place 0 of the rows page's column, above the list. It does not look for an
// earlier banner, so _decideArea calls it only while _favoritesBanner is null.
void ConversationListPane::_makeFavoritesBanner() {
    _favoritesBanner = failureBlock(_rowsPage, &_favoritesBannerText, &_favoritesBannerRetry,
                                    QStringLiteral("desktop_favorites_banner_retry"));
    if (auto* rowsColumn = qobject_cast<QVBoxLayout*>(_rowsPage->layout()))
        rowsColumn->insertWidget(0, _favoritesBanner);
    connect(_favoritesBannerRetry, &QAbstractButton::clicked, this, [this] {
        if (_store)
            spawn(_store->retryFavorites());
    });
    _renderPageTexts();
}

// Empty while rows or the skeleton are shown, since _decideArea leaves the key empty for those.
QString ConversationListPane::areaTitle() const {
    return _areaTitleKey.isEmpty() ? QString() : AppTranslations::tr(_areaTitleKey);
}

QString ConversationListPane::areaDetail() const {
    return _areaDetailKey.isEmpty() ? QString() : AppTranslations::tr(_areaDetailKey);
}

bool ConversationListPane::favoritesBannerShown() const {
    // isHidden tells only what setVisible last set; isVisible would also be false while a parent,
    // such as the window itself, is not on screen.
    return _favoritesBanner && !_favoritesBanner->isHidden();
}

// Goes through the rows the search keeps, so a conversation it hides gives an empty rectangle. The
// place comes from the layout that also serves painting and clicks. A row whose star is off gives
// an empty rectangle too.
QRect ConversationListPane::starRectFor(const QString& requestId) const {
    for (int i = 0; i < _shown->rowCount(); ++i) {
        const QModelIndex index = _shown->index(i);
        if (index.data(ConversationListModel::RequestIdRole).toString() == requestId)
            return ConversationRowDelegate::layoutFor(_list->visualRect(index), index).star;
    }
    return {};
}

// Follows the same grouping as the flags in _decideArea, so the button reloads what failed.
// Looking at _category alone is enough, as the archive never shows the failure page.
void ConversationListPane::_retry() {
    if (!_store)
        return;
    switch (_category) {
    case DesktopConversationCategory::mine:
        spawn(_store->refresh());
        return;
    case DesktopConversationCategory::waiting:
    case DesktopConversationCategory::assigned:
        spawn(_store->retryRequests());
        return;
    case DesktopConversationCategory::favorites:
        spawn(_store->retryFavorites());
        return;
    }
}

// The timer runs only while some toggle is under way, so an idle list is not repainted. A running
// timer is left alone, because start would begin its interval again and delay the next frame.
void ConversationListPane::_onFavoriteBusyChanged() {
    const QSet<QString>& busy = _store->favoriteBusyIds();
    _model->setFavoriteBusyIds(busy);
    if (busy.isEmpty())
        _spinnerTimer->stop();
    else if (!_spinnerTimer->isActive())
        _spinnerTimer->start();
}

// In the archive no category chip is checked, only the archive chip. The accessible names are
// copied from the captions, so _renderTexts must set those before it calls this.
void ConversationListPane::_renderChips() {
    for (size_t i = 0; i < kCategories.size(); ++i) {
        // setChecked does nothing on a button that is not checkable. A click also flips a
        // checkable button by itself, so a click on the chosen chip would uncheck it if
        // selectCategory did not run this loop afterwards.
        _chips[i]->setCheckable(true);
        _chips[i]->setChecked(!_showArchived && _category == kCategories[i]);
        _chips[i]->setAccessibleName(_chips[i]->text());
        if (!_showArchived && _category == kCategories[i])
            _chipStrip->ensureChipVisible(_chips[i]);
    }
    _archiveChip->setCheckable(true);
    _archiveChip->setChecked(_showArchived);
}

// The project, its inner record and the name may each be missing; a missing or empty name gives
// the text for no chosen project.
void ConversationListPane::_renderProject() {
    QString name;
    if (_profile && _profile->selectedProject() && _profile->selectedProject()->idProject)
        name = _profile->selectedProject()->idProject->name.value_or(QString());
    _projectButton->setText(name.isEmpty() ? AppTranslations::tr(QStringLiteral("no_project_selected"))
                                           : name);
    _projectButton->setAccessibleName(_projectButton->text());
    // The button's width follows its text, so the layout is told to ask for the size again after a
    // new name.
    _projectButton->updateGeometry();
}

// Safe to run again at any time, as it sets everything from the current theme and language. The
// captions come before _renderChips, which reads them, and _decideArea comes last to translate the
// shown page's title and detail from their keys.
void ConversationListPane::_renderTexts() {
    const KorvaColors& c = KorvaColors::of();
    _title->setText(AppTranslations::tr(QStringLiteral("tabChats")));
    _archiveChip->setText(AppTranslations::tr(QStringLiteral("desktopArchived")));
    _search->setPlaceholderText(AppTranslations::tr(QStringLiteral("searchConversation")));
    for (size_t i = 0; i < kCategories.size(); ++i)
        _chips[i]->setText(AppTranslations::tr(categoryLabelKey(kCategories[i])));
    _renderPageTexts();
    if (auto* line = findChild<QWidget*>(QStringLiteral("desktop_list_head_line"))) {
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, c.border);
        line->setPalette(pal);
    }
    QPalette searchPalette = _search->palette();
    // SearchField has painted its rounded ground before QLineEdit draws; an opaque Base would be
    // filled over it.
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, c.primary);
    searchPalette.setColor(QPalette::PlaceholderText, c.textSecondary);
    _search->setPalette(searchPalette);
    _search->update();
    QPalette listPalette = _list->palette();
    listPalette.setColor(QPalette::Base, c.background);
    _list->setPalette(listPalette);
    _renderChips();
    _renderProject();
    _decideArea();
    update();
}

// The fixed texts and the colours of the list area's pages and banner made so far.
void ConversationListPane::_renderPageTexts() {
    const KorvaColors& c = KorvaColors::of();
    if (_failurePage) {
        _failureRetry->setText(AppTranslations::tr(QStringLiteral("retry")));
        setListInk(_failureText, c.danger);
    }
    if (_favoritesBanner) {
        _favoritesBannerRetry->setText(AppTranslations::tr(QStringLiteral("retry")));
        _favoritesBannerText->setText(AppTranslations::tr(QStringLiteral("desktopFavoriteLoadFailed")));
        setListInk(_favoritesBannerText, c.danger);
    }
    // Only colours here: the words of this page change with the reason for the empty list and are
    // set in _decideArea.
    if (_emptyPage) {
        setListInk(_emptyTitle, c.primary);
        setListInk(_emptyDetail, c.textSecondary);
    }
}

// Qt sends LanguageChange when a translator is installed or removed; the pane then looks up its
// texts again.
void ConversationListPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        _renderTexts();
    QWidget::changeEvent(event);
}

// Chooses the current row without a mouse. The index belongs to the list view, so its row is
// looked up in _shown. A key press with a modifier goes on to the view.
bool ConversationListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            const QModelIndex current = _list->currentIndex();
            if (current.isValid())
                Q_EMIT conversationSelected(_shown->rowAt(current.row()));
            // Also taken when there is no current row, so the view never acts on the plain key
            // itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the colour at each paint, which is why the update at the end of _renderTexts is enough
// after a theme change.
void ConversationListPane::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), KorvaColors::of().background);
}

} // namespace korva
