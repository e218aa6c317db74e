#pragma once

// The bar that stands in place of the composer (or above the chat body): an information or
// warning mark, the title, the detail and an optional action. Changes are announced to
// assistive technology.

#include "controllers/chat_pane_controller.h"

#include <QWidget>

class QLabel;

namespace korva {

class PaneButton;

class WindowStatusPanelView : public QWidget {
    Q_OBJECT
public:
    explicit WindowStatusPanelView(QWidget* parent = nullptr);

    // Keys are translated here; a detail that is no key shows as it stands.
    void setPanel(const WindowStatusPanel& panel);
    // A panel whose detail is already a text (a load error from the server).
    void setTexts(const QString& title, const QString& detail, bool emphasis, const QString& actionLabel);
    const WindowStatusPanel& panel() const { return _panel; }
    QString titleText() const;
    QString detailText() const;
    PaneButton* actionButton() const { return _action; }

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _render();
    void _announce();

    WindowStatusPanel _panel;
    bool _raw = false;
    QString _rawTitle;
    QString _rawDetail;
    QString _rawAction;
    QLabel* _title;
    QLabel* _detail;
    PaneButton* _action;
};

} // namespace korva
