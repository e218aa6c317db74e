#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace korva {

struct LanguagePickerItem {
    QString code;
    QString label;
};

struct LanguagePickerRow {
    QString code;
    QString label;
    QString secondaryLabel;
    bool rightToLeft = false;
};

// One translation language as the default list describes it.
struct LanguagePickerLanguage {
    QString code;
    QString name;
    QString nativeName;
};

// A wheel of rows: scrolling moves the highlight only; a tap on any row commits that row.
class LanguageWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int visibleRows = 5;

    LanguageWheel(QList<LanguagePickerRow> rows, int initialIndex, QWidget* parent = nullptr);

    int currentIndex() const { return _currentIndex; }
    double scrollPosition() const { return _pos; } // in rows; the centred row is round(pos)
    const QList<LanguagePickerRow>& rows() const { return _rows; }
    // Selectedness of a row's style, 0..1 (animated over 150 ms).
    double rowEmphasis(int index) const;
    double rowHeight() const;
    // The row under a point, or -1.
    int rowAt(QPointF pos) const;
    QRectF bandRect() const;

    // Scrolls to the row in 200 ms (ease-out-cubic); the highlight follows.
    void animateTo(int index);
    // Moves the highlight by whole rows, as one wheel notch does.
    void scrollBy(int rows);

    QSize sizeHint() const override;

Q_SIGNALS:
    void currentIndexChanged(int index);
    void rowTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPosition(double pos);
    void updateHighlight();

    QList<LanguagePickerRow> _rows;
    double _pos = 0;
    int _currentIndex = 0;
    QVariantAnimation _scroll;
    QVariantAnimation _style;
    std::vector<double> _emphasis;
    std::vector<double> _emphasisFrom;
    int _wheelRemainder = 0;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    double _pressPos = 0;
};

// A modal sheet that slides up from the bottom over a dimmed barrier and lists languages
// on a wheel. A tap on a row closes the sheet and then reports that row's code, once; a
// tap on the barrier closes it without a choice.
class LanguagePickerSheet : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString& code)>;
    static constexpr int enterMs = 250;
    static constexpr int exitMs = 200;

    // The translation languages; title "translateTargetPickerTitle" with its subtitle.
    static LanguagePickerSheet* show(QWidget* context, OnSelected onSelected, const QString& currentCode);
    // The caller's items in their order; title the given one, else "language".
    static LanguagePickerSheet* show(QWidget* context, OnSelected onSelected, const QString& currentCode,
                                     const QList<LanguagePickerItem>& items,
                                     const std::optional<QString>& title = std::nullopt);

    // The rows of the default list: the name as label and the native name below it; the
    // Arabic row swaps them and runs right to left.
    static QList<LanguagePickerRow> rowsForLanguages(const QList<LanguagePickerLanguage>& languages);
    static QList<LanguagePickerRow> rowsForItems(const QList<LanguagePickerItem>& items);
    static int initialIndex(const QList<LanguagePickerRow>& rows, const QString& currentCode);

    // The list the default overload shows; set once at start-up from the language table.
    static void setDefaultLanguages(QList<LanguagePickerLanguage> languages);
    static QList<LanguagePickerLanguage> defaultLanguages();

    LanguagePickerSheet(QWidget* window, QList<LanguagePickerRow> rows, const QString& currentCode,
                        const QString& title, const QString& subtitle, OnSelected onSelected);

    LanguageWheel* wheel() const { return _wheel; }
    QWidget* panel() const { return _panel; }
    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    bool isClosing() const { return _closing; }

    // As when the caller rebuilds the sheet with another current code.
    void setCurrentCode(const QString& code);
    // Closes without a choice (a tap on the barrier, Escape).
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit(int index);
    void close(std::function<void()> afterStart);
    void relayout();
    double panelHeight() const;

    QList<LanguagePickerRow> _rows;
    QString _title;
    QString _subtitle;
    OnSelected _onSelected;
    QWidget* _panel = nullptr;
    LanguageWheel* _wheel = nullptr;
    QVariantAnimation _slide;
    bool _closing = false;
    bool _barrierPressed = false;
};

} // namespace korva
