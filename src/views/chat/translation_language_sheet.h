#pragma once

// The sheet of a translation box: "change_language" with one row per translation language
// (a check on the language of the last translation) and a destructive "cancel".

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korva {

struct TranslationLanguageRow {
    QString code;
    QString name;
    bool checked = false;
};

class TranslationLanguageSheet : public QWidget {
    Q_OBJECT
public:
    using OnChosen = std::function<void(const QString& code)>;

    // The translation languages in picker order, the one equal to translatedTo checked.
    static QList<TranslationLanguageRow> rowsFor(const std::optional<QString>& translatedTo);

    static TranslationLanguageSheet* open(QWidget* context, const std::optional<QString>& translatedTo,
                                          OnChosen onChosen);
    TranslationLanguageSheet(QWidget* window, QList<TranslationLanguageRow> rows, OnChosen onChosen);

    const QList<TranslationLanguageRow>& rows() const { return _rows; }
    QRectF panelRect() const;
    QRectF rowRect(int i) const; // window coordinates
    QRectF cancelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void close(const std::optional<QString>& code);

    QList<TranslationLanguageRow> _rows;
    OnChosen _onChosen;
    bool _pressed = false;
    bool _done = false;
};

} // namespace korva
