#pragma once

#include <QWidget>

namespace korva {

// A whole screen on the theme's background, whose texts and colours are read again when the
// language or the theme changes. Subclasses call retranslate() once at the end of their own
// constructor (a virtual call from here would not reach them yet).
class KorvaPage : public QWidget {
    Q_OBJECT
public:
    explicit KorvaPage(QWidget* parent = nullptr);

protected:
    // Sets every text and colour the page shows.
    virtual void retranslate() = 0;
    // After retranslate() on a language change: texts of another length may need new geometry.
    virtual void afterLanguageChange() {}

    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korva
