#pragma once

#include <QString>
#include <QWidget>

namespace korva {

// Stands in for a route whose page has not been supplied: shows the route's name.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& route, QWidget* parent = nullptr);
    QString route() const { return _route; }

private:
    QString _route;
};

} // namespace korva
