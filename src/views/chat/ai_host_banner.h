#pragma once

// The card above the messages that says whether the AI chatbot answers this customer, with
// the switch that turns AI hosting on or off. It shows the controller's AI-hosting fields
// (setState) and reports the retry link and the switch as intents; it keeps no state.

#include <QColor>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace korva {

class ElidedTextLabel;
class KorvaActivitySpinner;
class KorvaSwitch;

struct AiHostState {
    bool statusKnown = false;
    bool enabled = false;
    bool loading = false;
    bool loadFailed = false;
    QString error;
    bool toggling = false;
    bool available = false; // the controller's aiHostAvailable
    bool canToggle = false;

    bool operator==(const AiHostState&) const = default;
};

class AiHostBanner : public QWidget {
    Q_OBJECT
public:
    enum class Kind { loading, failed, hosted, active, unavailable };
    enum class Dot { accent, online, secondary };

    struct Look {
        Kind kind;
        QString title;
        QString description;
        Dot dot;
        bool robot = false;
        bool retryShown = false;
        bool retryEnabled = false;
        bool switchValue = false;
        bool switchEnabled = false;
        bool spinner = false;
    };
    // What the banner shows for a state: the first state row that holds.
    static Look lookOf(const AiHostState& state);

    explicit AiHostBanner(QWidget* parent = nullptr);

    void setState(const AiHostState& state);
    const AiHostState& state() const { return _state; }
    const Look& look() const { return _look; }

    ElidedTextLabel* titleLabel() const { return _title; }
    ElidedTextLabel* descriptionLabel() const { return _description; }
    QAbstractButton* retryLink() const { return _retry; }
    KorvaSwitch* hostSwitch() const { return _switch; }
    KorvaActivitySpinner* spinner() const { return _spinner; }
    QColor dotColor() const;
    QRect dotRect() const;

Q_SIGNALS:
    void retryRequested();
    void toggleRequested();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    AiHostState _state;
    Look _look;
    QWidget* _dot = nullptr;
    ElidedTextLabel* _title = nullptr;
    ElidedTextLabel* _description = nullptr;
    QAbstractButton* _retry = nullptr;
    KorvaSwitch* _switch = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
};

} // namespace korva
