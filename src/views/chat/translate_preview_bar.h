#pragma once

// Above the composer while translate mode is on: the detected source language, the target
// pill (which opens the language picker), the live translation of the typed text and the
// "use" pill that puts it into the field. It shows the controller's input-translation fields
// (setState) and reports the choices as intents; it keeps no state of its own beyond the
// 200 ms cross-fade between two translations.

#include <QAbstractButton>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace korva {

class KorvaActivitySpinner;

struct TranslatePreviewState {
    QString sourceText;     // the text last sent for translation
    QString translatedText; // its translation
    bool translating = false;
    QString detectedSource; // "" when none
    QString target;         // the effective target code

    bool operator==(const TranslatePreviewState&) const = default;
};

// The preview text: the translation in at most two lines, cross-fading when it changes.
class TranslationPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;
    explicit TranslationPreview(QWidget* parent = nullptr);
    void setText(const QString& text); // fades only when the text differs
    QString text() const { return _text; }
    double fade() const { return _fade; } // 0 old .. 1 new
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _old;
    QString _text;
    double _fade = 1;
    QVariantAnimation _anim;
};

class TranslatePreviewBar : public QWidget {
    Q_OBJECT
public:
    enum class Preview { waiting, translating, translation };

    static QString sourceLabel(const QString& detected); // "ZH-CN", or "AUTO"
    static QString targetLabel(const QString& target);   // "→ ZH-TW"
    static Preview previewOf(const TranslatePreviewState& state);
    static bool canUse(const TranslatePreviewState& state);

    explicit TranslatePreviewBar(QWidget* parent = nullptr);

    void setState(const TranslatePreviewState& state);
    const TranslatePreviewState& state() const { return _state; }
    Preview preview() const { return previewOf(_state); }

    QWidget* sourceBadge() const { return _source; }
    QAbstractButton* targetPill() const { return _target; }
    QAbstractButton* usePill() const { return _use; }
    TranslationPreview* previewText() const { return _preview; }
    QWidget* waitingLabel() const { return _waiting; }
    KorvaActivitySpinner* spinner() const { return _spinner; }

    // Opens the target picker on the current target (as a tap on the pill does).
    void openTargetPicker();

Q_SIGNALS:
    void targetChosen(const QString& code);
    void useRequested();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    TranslatePreviewState _state;
    QWidget* _badge = nullptr;
    QWidget* _source = nullptr;
    QAbstractButton* _target = nullptr;
    QWidget* _waiting = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
    TranslationPreview* _preview = nullptr;
    QAbstractButton* _use = nullptr;
};

} // namespace korva
