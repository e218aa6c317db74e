#pragma once

// A row of chips that may be wider than its place: it scrolls sideways. Where chips lie
// beyond an end, that end fades into the ground and shows an arrow that brings the next
// chip in; the wheel (either direction) and a swipe scroll it; a chip that takes the focus
// (Tab, a click) scrolls itself whole into view, clear of the fades.

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QScrollArea>

class QHBoxLayout;

namespace korva {

class ChipStripArrow;

class ChipStrip : public QScrollArea {
    Q_OBJECT
public:
    // The width of each end's fade; its arrow sits at the outer side.
    static constexpr int kEdgeWidth = 36;
    static constexpr int kArrowSize = 22;

    explicit ChipStrip(QWidget* parent = nullptr);

    // Chips are laid out left to right in the order they are added, with a free end.
    void addChip(QAbstractButton* chip);
    // Scrolls as little as needed to show the chip whole, clear of the fades; the chip is
    // kept in view again when the row's width changes (another language).
    void ensureChipVisible(QWidget* chip);

    bool hasMoreBefore() const;
    bool hasMoreAfter() const;
    QAbstractButton* arrowBefore() const;
    QAbstractButton* arrowAfter() const;
    // Each end arrow's circle in the strip's coordinates.
    QRect arrowCircle(bool after) const;
    // The part of the viewport no fade covers.
    QRect clearArea() const;

    // One arrow press: the next chip that is not wholly clear comes into view.
    void step(bool forward);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeArrows();
    void updateArrows();
    int chipCentreY() const;

    QWidget* _row;
    QHBoxLayout* _layout;
    QList<QAbstractButton*> _chips;
    QPointer<QWidget> _kept;
    ChipStripArrow* _before;
    ChipStripArrow* _after;
};

} // namespace korva
