#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korva {

// The alerts' common frame: a dimmed layer over the whole window that follows its size, with
// a card in the middle holding a column of texts and buttons. A tap beside the card or Escape
// calls closedOutside(). closeThen() closes it once and reports after it has gone.
class CardAlert : public QWidget {
    Q_OBJECT
public:
    QWidget* card() const { return _card; }

protected:
    CardAlert(QWidget* window, int widestCard);
    virtual void closedOutside() = 0;
    // The card is about to take this width.
    virtual void fitCard(int width) { Q_UNUSED(width); }
    // Starts following the window's size; called once the card is filled.
    void follow();
    void relayout();
    QVBoxLayout* column() const { return _column; }
    // A button at the end of the column; strong for the default one.
    QPushButton* addButton(const QString& key, bool strong, std::function<void()> onClick);
    // False when it was closed already; else hides, goes and runs report (if any) afterwards.
    bool closeThen(std::function<void()> report);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _widest;
    QWidget* _card = nullptr;
    QVBoxLayout* _column = nullptr;
    bool _closed = false;
};

// The composer's "send media" choice: an alert over the whole window with Photo, Video and
// Cancel (the default). Unlike the pages' alerts, a tap outside it closes it too (as Cancel).
class MediaChoiceDialog : public CardAlert {
    Q_OBJECT
public:
    enum class Choice { photo, video, cancel };
    using OnChoice = std::function<void(Choice)>;

    // Opens over context's window; the choice is reported once, after the dialog has closed.
    static MediaChoiceDialog* open(QWidget* context, OnChoice onChoice);

    MediaChoiceDialog(QWidget* window, OnChoice onChoice);

    QPushButton* button(Choice choice) const;
    void choose(Choice choice);

protected:
    void closedOutside() override { choose(Choice::cancel); }

private:
    OnChoice _onChoice;
    QPushButton* _photo = nullptr;
    QPushButton* _video = nullptr;
    QPushButton* _cancel = nullptr;
};

// Asks before a pasted or dropped file is sent: the file as it would go (a picture's preview,
// the file's name) with Send and Cancel (the default). A tap outside it or Escape cancels.
// The answer is reported once, after the dialog has closed; dismiss() closes it unanswered.
class MediaSendConfirmDialog : public CardAlert {
    Q_OBJECT
public:
    enum class Kind { image, video };
    using OnAnswer = std::function<void(bool send)>;

    static constexpr int kPreviewWidth = 240;
    static constexpr int kPreviewHeight = 160;

    static MediaSendConfirmDialog* open(QWidget* context, Kind kind, const QString& path, OnAnswer onAnswer);

    MediaSendConfirmDialog(QWidget* window, Kind kind, QString path, OnAnswer onAnswer);

    Kind kind() const { return _kind; }
    QString path() const { return _path; }
    QLabel* title() const { return _title; }
    QLabel* fileName() const { return _name; }
    // The picture's preview once it is read (off the UI thread); empty for a video.
    QLabel* preview() const { return _preview; }
    bool hasPreview() const;
    QPushButton* sendButton() const { return _send; }
    QPushButton* cancelButton() const { return _cancel; }
    void answer(bool send);
    // Closes it without an answer (the conversation changed, the composer went away).
    void dismiss();

Q_SIGNALS:
    void previewReady();

protected:
    void closedOutside() override { answer(false); }
    void fitCard(int width) override;

private:
    void loadPreview();

    Kind _kind;
    QString _path;
    OnAnswer _onAnswer;
    QLabel* _title = nullptr;
    QLabel* _preview = nullptr;
    QLabel* _name = nullptr;
    QPushButton* _send = nullptr;
    QPushButton* _cancel = nullptr;
};

} // namespace korva
