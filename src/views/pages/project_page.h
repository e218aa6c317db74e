#pragma once

// The page of "/project": the agent's projects, and the switch to the chosen one after a
// confirmation. It keeps no state: it follows the project controller.

#include "kit/korva_page.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
#include <QMessageBox>
class QStackedWidget;
class QVBoxLayout;

namespace korva {

class ProjectController;
struct ProjectInfoModel;

class ProjectPage : public KorvaPage {
    Q_OBJECT
public:
    enum class Body { loading, list, failed, empty };

    explicit ProjectPage(std::shared_ptr<ProjectController> controller, QWidget* parent = nullptr);
    ~ProjectPage() override;

    // The first whole character of the name (never half a surrogate pair), upper-cased;
    // "?" without a project, a name or with an empty name.
    static QString projectInitialOf(const std::optional<ProjectInfoModel>& project);
    // The confirmation text for a project.
    static QString confirmTextFor(const ProjectInfoModel& project);

    Body body() const { return _body; }
    QLabel* titleLabel() const { return _title; }
    QAbstractButton* refreshButton() const { return _refresh; }
    QAbstractButton* retryButton() const { return _retry; }
    QLabel* stateLabel() const { return _stateText; }
    QList<QAbstractButton*> rowButtons() const { return _rows; }
    QMessageBox* confirmDialog() const { return _dialog; }

    void onProjectSelected(const ProjectInfoModel& project);

private:
    void rebuild();
    void retranslate() override;

    std::shared_ptr<ProjectController> _controller;
    Body _body = Body::loading;
    QLabel* _title;
    QAbstractButton* _refresh;
    QStackedWidget* _stack;
    QLabel* _loadingText;
    QWidget* _listContent;
    QVBoxLayout* _listLayout;
    QWidget* _stateGlyph;
    QLabel* _stateText;
    QAbstractButton* _retry;
    QList<QAbstractButton*> _rows;
    QPointer<QMessageBox> _dialog;
};

} // namespace korva
