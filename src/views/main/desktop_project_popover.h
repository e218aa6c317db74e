#pragma once

// The project list that hangs below the control that opened it: the agent's projects with the
// current one marked; a choice switches at once. Its layer, placement, motion and focus belong
// to the main window.

#include "models/project_info_model.h"

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace korva {

class Motion;

// Where the popover's top left corner goes, in window coordinates.
QPoint projectPopoverPlacement(const QRect& anchor, const QSize& window, Qt::LayoutDirection direction);

class ProjectRow : public QAbstractButton {
    Q_OBJECT
public:
    ProjectRow(const QString& label, bool selected, QWidget* parent = nullptr);
    bool isSelectedRow() const { return _selected; }
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString _label;
    bool _selected;
    Motion* _hover;
};

class PopIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PopIconButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Motion* _hover;
};

class DesktopProjectPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 256;
    static constexpr int kMaxHeight = 320;
    static constexpr int kShadowMargin = 24;

    explicit DesktopProjectPopover(QWidget* parent = nullptr);

    // Rebuilds the rows: every project in order, the one whose id is currentId marked.
    void setProjects(const QList<ProjectInfoModel>& projects, const std::optional<QString>& currentId);
    QList<ProjectRow*> rows() const;
    // The panel inside the shadow margin, in this widget's coordinates.
    QRect panelRect() const;

Q_SIGNALS:
    void closeRequested();
    void projectChosen(const korva::ProjectInfoModel& project);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    void retranslate();

    QLabel* _title = nullptr;
    QWidget* _panel;
    QVBoxLayout* _list;
    QWidget* _listHost;
    QLabel* _empty;
    QWidget* _close = nullptr;
};

} // namespace korva
