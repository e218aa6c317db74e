#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace korva {

// The composer's "send media" choice: an alert over the whole window with Photo, Video and
// Cancel (the default). Unlike the pages' alerts, a tap outside it closes it too (as Cancel).
class MediaChoiceDialog : public QWidget {
    Q_OBJECT
public:
    enum class Choice { photo, video, cancel };
    using OnChoice = std::function<void(Choice)>;

    // Opens over context's window; the choice is reported once, after the dialog has closed.
    static MediaChoiceDialog* open(QWidget* context, OnChoice onChoice);

    MediaChoiceDialog(QWidget* window, OnChoice onChoice);

    QWidget* card() const { return _card; }
    QPushButton* button(Choice choice) const;
    void choose(Choice choice);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    OnChoice _onChoice;
    QWidget* _card = nullptr;
    QPushButton* _photo = nullptr;
    QPushButton* _video = nullptr;
    QPushButton* _cancel = nullptr;
    bool _chosen = false;
};

} // namespace korva
