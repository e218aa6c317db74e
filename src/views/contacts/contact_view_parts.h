#pragma once

// Pieces the contacts page and the contact editor share.

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;

namespace korva {

class KorvaGhostButton;

// What the agent reads for a failed contact request: the server's or the transport's own
// message, else "operation_failed".
QString contactErrorMessage(std::exception_ptr error);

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
