#pragma once

// Pieces the contacts page and the contact editor share.

#include "business/conversation_service_source.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QLabel;

namespace korva {

class KorvaGhostButton;
struct ContactDetailsModel;
struct ContactsModel;

// The row takes the server's phone (trimmed, none when blank) and its name when it has one.
void takeContactDetails(ContactsModel& row, const ContactDetailsModel& details);

// What the agent reads for a failed contact request: the server's or the transport's own
// message, else "operation_failed".
QString contactErrorMessage(std::exception_ptr error);

// A button that paints itself and draws itself again as the pointer comes and goes.
class HoverRepaintButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The danger-coloured text on the danger-soft ground with a small "retry" button. Outside
// text is shown as plain text.
class ContactErrorBlock : public QWidget {
    Q_OBJECT
public:
    ContactErrorBlock(std::function<void()> onRetry, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    void setRetryEnabled(bool enabled);
    KorvaGhostButton* retryButton() const { return _retry; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _onRetry;
    QLabel* _label = nullptr;
    KorvaGhostButton* _retry = nullptr;
};

} // namespace korva
