#pragma once

// The composer row of the open conversation: the translate toggle, the media button, the
// one-line text field and the send button, with the quote preview above. It keeps no message
// state: it shows what it is given (the typed text, sending, translate mode, the sent count)
// and reports the agent's intents as signals; the chat view binds both to the controller.

#include "views/chat/media_choice_dialog.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QTextDocument;
class QVBoxLayout;

namespace korva {

class KorvaConfirmButton;
class KorvaConfirmButtonController;

// The text field: one visible line. Return and keypad Enter send (Shift inserts a line break
// instead); a held Enter's repeats are swallowed, so holding it sends once. Image files, video
// files and image data pasted or dropped become media offered for sending, never text.
class ComposerTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerTextField(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void enterPressed();
    void filesPasted(const QStringList& paths);
    void imagePasted(const QImage& image);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool _caretPlaced = false; // false until the agent has put the caret somewhere
};

// The "TR" pill that switches translate mode; its colours change over 150 ms.
class TranslateToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit TranslateToggle(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    double blend() const { return _blend; } // 0 off .. 1 on
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool _on = false;
    double _blend = 0;
    QVariantAnimation _anim;
};

// A round button with a glyph (the media button).
class RoundGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    using Glyph = void (*)(QPainter&, const QRectF&, const QColor&);
    RoundGlyphButton(Glyph glyph, int side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_side, _side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph _glyph;
    int _side;
};

class MessageInputBar : public QWidget {
    Q_OBJECT
public:
    // The widest the content gets (design units); the strip itself spans its pane.
    static constexpr int kMaxWidth = 860;

    explicit MessageInputBar(QWidget* parent = nullptr);
    ~MessageInputBar() override;

    // The quote preview shown above the row (owned from then on); null removes it.
    void setQuotePreview(QWidget* preview);
    // Edits the controller's document, so text, selection and caret live there.
    void setTextDocument(QTextDocument* document);

    void setInputText(const QString& text);
    QString inputText() const { return _inputText; }
    void setSending(bool sending);
    bool isSending() const { return _sending; }
    void setTranslateMode(bool on);
    bool translateMode() const { return _translateMode; }
    // Plays the send button's success once for every new highest count.
    void setSentCount(int count);

    ComposerTextField* textField() const { return _field; }
    TranslateToggle* translateToggle() const { return _toggle; }
    QAbstractButton* mediaButton() const { return _media; }
    KorvaConfirmButton* sendButton() const { return _send; }
    KorvaConfirmButtonController* sendController() const { return _sendController; }
    QWidget* quotePreview() const { return _quote; }

    // Opens the media choice, then the file dialog of the choice.
    void openMediaChoice();
    // The confirmation standing for a pasted or dropped file, if any; files pasted together
    // are asked for one after another.
    MediaSendConfirmDialog* pendingConfirmation() const { return _confirm; }
    int queuedMedia() const { return int(_offered.size()); }
    // Drops every pasted or dropped file not yet confirmed (another conversation opened).
    void dropOfferedMedia();

Q_SIGNALS:
    void sendRequested();
    void inputTextEdited(const QString& text);
    void translateToggleRequested();
    void imageChosen(const QString& path);
    void videoChosen(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyContentCap();
    void onFieldChanged();
    void onEnter();
    void onFilesPasted(const QStringList& paths);
    void onImagePasted(const QImage& image);
    void pick(bool video);
    void offer(const QString& path, bool video);
    void confirmNext();
    void refreshSend();
    void refreshHint();
    void refreshInk();

    QWidget* _content = nullptr; // centred, at most kMaxWidth wide
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _quote;
    ComposerTextField* _field = nullptr;
    TranslateToggle* _toggle = nullptr;
    RoundGlyphButton* _media = nullptr;
    KorvaConfirmButtonController* _sendController = nullptr;
    KorvaConfirmButton* _send = nullptr;
    QHash<QRgb, QIcon> _sendIcons; // by ink, made again when the theme changes
    QString _inputText;
    bool _sending = false;
    bool _translateMode = false;
    int _highestSent = 0;
    bool _sentSeen = false;
    std::unique_ptr<QTemporaryDir> _pasteDir; // pasted pictures, removed with the composer
    struct Offered {
        QString path;
        bool video = false;
    };
    QList<Offered> _offered; // pasted or dropped, waiting for their confirmation
    QPointer<MediaSendConfirmDialog> _confirm;
};

} // namespace korva
