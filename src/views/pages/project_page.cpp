/*
 * Shows the projects held by the controller as clickable rows and switches to a chosen one once
 * the user confirms. Controller signals and language changes both end in rebuild, which reads the
 * controller afresh, picks one of four body states and recreates the rows. The refresh and retry
 * buttons merely start a fetch, whose outcome comes back through those signals. A row click opens
 * a dialog, and its confirm action starts the selection on the controller.
 */
#include "views/pages/project_page.h"

#include "controllers/project_controller.h"
#include "kit/korva_activity_spinner.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "models/project_info_model.h"
#include "theme/korva_colors.h"
#include "utils/async.h"
#include "views/pages/page_glyphs.h"
#include "views/pages/page_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace korva {

namespace {

// Folds a missing id object, a missing name and an empty name into one "no name" result, so each
// caller picks its own fallback: a translated text in the row, "?" for the initial, an empty
// string in the confirmation.
std::optional<QString> nameOf(const ProjectInfoModel& project) {
    if (project.idProject && project.idProject->name && !project.idProject->name->isEmpty())
        return project.idProject->name;
    return std::nullopt;
}

// One project: the initial in an accent square, the name and the role.
class ProjectPageRow : public QAbstractButton {
public:
    // Resolves its texts once, translated fallbacks included. A language change reaches them
    // because retranslate rebuilds the rows.
    ProjectPageRow(const ProjectInfoModel& project, QWidget* parent)
        : QAbstractButton(parent)
        , _initial(ProjectPage::projectInitialOf(project))
        , _name(nameOf(project).value_or(AppTranslations::tr("unknownProject")))
        , _role(project.role && !project.role->isEmpty() ? *project.role
                                                         : AppTranslations::tr("unknownRole")) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test
        // in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setText(_name);
        setAccessibleName(_name);
    }
    QSize sizeHint() const override { return {360, 68}; }
    QString initial() const { return _initial; }

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), c.muted);
        // At the row's height of 68 the square starts at y 14 and spans x 16 to 56. The text then
        // starts at x 68, and a row 360 wide leaves it 276 after the right margin of 16.
        const QRectF square(16, (height() - 40) / 2.0, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawRoundedRect(square, 8, 8);
        p.setPen(c.onPrimary);
        p.setFont(text::font(18, 700));
        p.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, _initial);
        const double left = square.right() + 12;
        const double w = width() - left - 16;
        // Both lines are placed from the vertical middle: at height 68 the name covers y 14 to 34
        // and the role y 35 to 53.
        text::drawElided(p, QRectF(left, height() / 2.0 - 20, w, 20), _name, text::font(15, 600), c.primary);
        text::drawElided(p, QRectF(left, height() / 2.0 + 1, w, 18), _role, text::font(13, 400),
                         c.textSecondary);
        // Drawn last so that the hover fill does not cover the divider.
        p.fillRect(QRectF(0, height() - 1, width(), 1), c.border);
    }

private:
    QString _initial;
    QString _name;
    QString _role;
};

// Paints one glyph in a fixed 48 by 48 box. The colour is invalid until setGlyph is called, which
// the page's constructor does through retranslate and rebuild, before a first paint.
class GlyphBox : public QWidget {
public:
    explicit GlyphBox(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(48, 48);
    }
    void setGlyph(PageGlyph glyph, QColor color) {
        _glyph = glyph;
        _color = color;
        update();
    }
    PageGlyph glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPageGlyph(p, _glyph, QRectF(rect()), _color);
    }

private:
    PageGlyph _glyph = PageGlyph::folderOpen;
    QColor _color;
};

} // namespace

QString ProjectPage::projectInitialOf(const std::optional<ProjectInfoModel>& project) {
    if (!project)
        return QStringLiteral("?");
    const std::optional<QString> name = nameOf(*project);
    if (!name)
        return QStringLiteral("?");
    // Cuts at a grapheme boundary, not after one QChar: a name starting with "e" plus a combining
    // accent has its first boundary at 2, so both units are kept and upper-cased together. If no
    // boundary is found, the first unit is used.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    const qsizetype end = graphemes.toNextBoundary();
    const QString first = end > 0 ? name->left(end) : name->left(1);
    return first.toUpper();
}

// A project without a name puts an empty string into the text, not the row's "unknown project"
// wording.
QString ProjectPage::confirmTextFor(const ProjectInfoModel& project) {
    return AppTranslations::tr(QStringLiteral("confirm_switch_project"),
                               {{QStringLiteral("projectName"), nameOf(project).value_or(QString())}});
}

// Needs a non-null controller: the connections below and rebuild dereference it without a check.
ProjectPage::ProjectPage(std::shared_ptr<ProjectController> controller, QWidget* parent)
    : KorvaPage(parent)
    , _controller(std::move(controller)) {
    setObjectName(QStringLiteral("project_page"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 8, 10);
    _title = new QLabel(bar);
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(text::font(18, 600));
    barRow->addWidget(_title, 1);
    auto* refresh = new QPushButton(bar);
    refresh->setObjectName(QStringLiteral("project_refresh"));
    refresh->setFlat(true);
    refresh->setFixedSize(40, 40);
    refresh->setCursor(Qt::PointingHandCursor);
    connect(refresh, &QPushButton::clicked, this, [this] { spawn(_controller->fetchProject()); });
    _refresh = refresh;
    barRow->addWidget(refresh);
    page->addWidget(bar);

    // The order in which pages are added matters, as rebuild selects them by index: 0 loading, 1
    // list, 2 the state page shared by the failed and empty bodies.
    _stack = new QStackedWidget(this);
    page->addWidget(_stack, 1);

    auto* loading = new QWidget(_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new KorvaActivitySpinner(14, KorvaColors::of().textSecondary, loading), 0,
                             Qt::AlignHCenter);
    _loadingText = new QLabel(loading);
    _loadingText->setTextFormat(Qt::PlainText);
    loadingColumn->addWidget(_loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    _stack->addWidget(loading);

    auto* scroll = new QScrollArea(_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    _listContent = new QWidget;
    _listLayout = new QVBoxLayout(_listContent);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    scroll->setWidget(_listContent);
    _listContent->setAutoFillBackground(false); // setWidget turns it on
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _stack->addWidget(scroll);

    auto* state = new QWidget(_stack);
    auto* stateColumn = new QVBoxLayout(state);
    stateColumn->addStretch(1);
    _stateGlyph = new GlyphBox(state);
    stateColumn->addWidget(_stateGlyph, 0, Qt::AlignHCenter);
    _stateText = new QLabel(state);
    _stateText->setTextFormat(Qt::PlainText);
    _stateText->setWordWrap(true);
    _stateText->setAlignment(Qt::AlignHCenter);
    stateColumn->addWidget(_stateText);
    auto* retry = new QPushButton(state);
    retry->setObjectName(QStringLiteral("project_retry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { spawn(_controller->fetchProject()); });
    _retry = retry;
    stateColumn->addWidget(retry, 0, Qt::AlignHCenter);
    stateColumn->addStretch(1);
    _stack->addWidget(state);

    ProjectController* c = _controller.get();
    // Loading, failure and list changes are reported separately and in no order relied on here, so
    // each one triggers a full rebuild from the controller's current values.
    connect(c, &ProjectController::projectsLoadingChanged, this, &ProjectPage::rebuild);
    connect(c, &ProjectController::projectsLoadFailedChanged, this, &ProjectPage::rebuild);
    connect(c->projectList(), &ObservableListBase::changed, this, &ProjectPage::rebuild);
    // Fills the texts and, through rebuild, the body, so it must follow the creation of every
    // widget above.
    retranslate();
}

ProjectPage::~ProjectPage() = default;

void ProjectPage::retranslate() {
    const KorvaColors& c = KorvaColors::of();
    _title->setText(AppTranslations::tr("projectSwitch"));
    static_cast<QPushButton*>(_refresh)->setIcon(pageGlyphIcon(PageGlyph::refresh, c.primary));
    // The button carries an icon and no text, so screen readers depend on this name.
    _refresh->setAccessibleName(AppTranslations::tr("retry"));
    _loadingText->setText(AppTranslations::tr("loading"));
    _retry->setText(AppTranslations::tr("retry"));
    rebuild();
}

// Picks the body by priority. Loading wins even if projects are already held, and a non-empty list
// wins over a failure: three projects with the failed flag set still show as a list. The failed
// flag decides just when the list is empty.
void ProjectPage::rebuild() {
    const QList<ProjectInfoModel> projects = _controller->projectValues();
    if (_controller->projectsLoading())
        _body = Body::loading;
    else if (!projects.isEmpty())
        _body = Body::list;
    else
        _body = _controller->projectsLoadFailed() ? Body::failed : Body::empty;

    // Deletion is deferred so that a row still handling its own event when a rebuild runs is not
    // destroyed under it.
    for (QAbstractButton* row : _rows)
        row->deleteLater();
    _rows.clear();
    // Drops the old layout items, including the trailing stretch. Deleting a widget's item leaves
    // the widget itself alone, so this does not clash with deleteLater above.
    while (QLayoutItem* item = _listLayout->takeAt(0))
        delete item;
    if (_body == Body::list) {
        for (const ProjectInfoModel& project : projects) {
            auto* row = new ProjectPageRow(project, _listContent);
            // The project is captured by value, because the local list is gone by the time of the
            // click.
            connect(row, &QAbstractButton::clicked, this, [this, project] { onProjectSelected(project); });
            _listLayout->addWidget(row);
            _rows.append(row);
        }
        // Takes up the spare height, so a few rows stay together at the top.
        _listLayout->addStretch(1);
    }
    // The state page is filled for every body. While loading or list is current, the empty look
    // set here stays out of sight.
    const KorvaColors& c = KorvaColors::of();
    auto* glyph = static_cast<GlyphBox*>(_stateGlyph);
    if (_body == Body::failed) {
        glyph->setGlyph(PageGlyph::errorCircle, c.danger);
        _stateText->setText(AppTranslations::tr("project_load_failed"));
    } else {
        glyph->setGlyph(PageGlyph::folderOpen, c.textSecondary);
        _stateText->setText(AppTranslations::tr("no_active_project"));
    }
    _retry->setVisible(_body == Body::failed);
    _stack->setCurrentIndex(_body == Body::loading ? 0 : _body == Body::list ? 1 : 2);
}

// Does nothing while a previous confirmation still exists, so a double click cannot stack two
// dialogs.
void ProjectPage::onProjectSelected(const ProjectInfoModel& project) {
    if (_dialog)
        return;
    // The callback holds the controller weakly and does not touch the page. A choice made after
    // the controller has gone is simply ignored.
    const std::weak_ptr<ProjectController> controller = _controller;
    _dialog = openAlertDialog(
        this, AppTranslations::tr("projectSwitch"), confirmTextFor(project),
        {{AppTranslations::tr("cancel"), false, false}, {AppTranslations::tr("confirm"), false, true}},
        [controller, project](int index) {
            // The index is the position in the action list above: 0 is cancel, 1 is confirm.
            // Reordering the actions means changing this test.
            if (index != 1)
                return;
            if (auto c = controller.lock())
                spawn(c->selectProject(project));
        });
}

} // namespace korva
