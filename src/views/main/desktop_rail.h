#pragma once

// The narrow column at the start edge of the main window: the brand mark, the section
// buttons (chats with the unread badge, contacts, profile), and at the bottom the support
// link and the settings toggle.

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "utils/observable_list.h"
#include "utils/timer_source.h"

namespace korva {

class Motion;

enum class MainSection { chats, contacts, profile };

// The small bubble with a button's label, in the window's overlay, ignoring the pointer.
class RailTooltip : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    RailTooltip(const QString& text, QWidget* window);
    QString text() const { return _text; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

class RailButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = std::function<void(QPainter&, const QRectF& box, const QColor& color)>;
    static constexpr int kTooltipDelayMs = 500;
    static constexpr int kTooltipHeight = 26;

    // labelKey: the translation key of the label (semantics label and tooltip), read again
    // whenever the interface language changes.
    RailButton(Glyph glyph, const QString& labelKey, QWidget* parent = nullptr);
    ~RailButton() override;

    void setActive(bool active);
    bool isActive() const { return _active; }
    void setBadge(std::optional<qint64> count);
    // The pill's text; empty when no pill is shown.
    QString badgeText() const { return _badgeText; }
    QString label() const { return _label; }
    RailTooltip* tooltip() const { return _tip; }
    bool focusHighlight() const { return _focused; }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleTip();
    void showTip();
    void hideTip();
    void retranslate();

    Glyph _glyph;
    QString _labelKey;
    QString _label;
    bool _active = false;
    bool _hovered = false;
    bool _focused = false;
    QString _badgeText;
    Motion* _hover;
    Motion* _press;
    std::unique_ptr<TimerSource::Timer> _tipTimer;
    QPointer<RailTooltip> _tip;
};

class DesktopRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    // "99+" from 100, the number from 1, none below 1.
    static std::optional<QString> badgeText(qint64 total);

    explicit DesktopRail(ObservableCountMap* unreadCounts, QWidget* parent = nullptr);

    void setSection(MainSection section);
    void setSettingsOpen(bool open);

    RailButton* chatsButton() const { return _chats; }
    RailButton* contactsButton() const { return _contacts; }
    RailButton* profileButton() const { return _profile; }
    RailButton* supportButton() const { return _support; }
    RailButton* settingsButton() const { return _settings; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void sectionSelected(korva::MainSection section);
    // The gear: the window opens the settings, or closes them while they are open.
    void settingsToggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateBadge();

    QPointer<ObservableCountMap> _counts;
    RailButton* _chats;
    RailButton* _contacts;
    RailButton* _profile;
    RailButton* _support;
    RailButton* _settings;
};

} // namespace korva
