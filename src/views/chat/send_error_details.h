#pragma once

// The details of a failed send: an alert over the window that only its "confirm" closes.

#include "models/message_model.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace korva {

struct SendErrorDetails {
    std::optional<QString> codeLine; // "Code: " and the code
    QString error;                   // status_error, else "send_failed"
    std::optional<QString> detail;   // status_error_message when it says more

    static SendErrorDetails of(const MessageModel& message);
};

class SendErrorDetailsDialog : public QWidget {
    Q_OBJECT
public:
    static SendErrorDetailsDialog* open(QWidget* context, const MessageModel& message);
    SendErrorDetailsDialog(QWidget* window, const SendErrorDetails& details);

    QWidget* card() const { return _card; }
    QWidget* confirmButton() const { return _confirm; }
    QList<QLabel*> lines() const { return _lines; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _card = nullptr;
    QWidget* _confirm = nullptr;
    QList<QLabel*> _lines;
};

} // namespace korva
