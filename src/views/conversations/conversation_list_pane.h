#pragma once

// The middle column of the main window: the agent's conversations of the selected project
// in four categories or the archive, with a search field, the project button and the rows.
// All list data comes from the list store and the conversation hub; the pane keeps only its
// own screen state (category, archive view, search text).

#include "controllers/contacts_controller.h"
#include "models/contacts_model.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;

namespace korva {

class ChipStrip;
class ConversationListModel;
class ConversationRowDelegate;
class ConversationSearchModel;
class MainController;
class PaneButton;
class PaneText;
class ProfileController;
class UniformListView;

class ConversationListPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    // What the list area shows, decided from the store's flags and rows.
    enum class Area { rows, failure, skeleton, empty };

    // Any of the three may be null (not registered): the pane then shows its empty states.
    ConversationListPane(std::shared_ptr<ContactsController> store, std::shared_ptr<MainController> hub,
                         std::shared_ptr<ProfileController> profile = nullptr, QWidget* parent = nullptr);
    ~ConversationListPane() override;

    // The main window's selection, drawn as the selected row.
    void setSelected(ContactsModelPtr selected);
    // The search field; the main window's search shortcut focuses it.
    QLineEdit* searchField() const { return _search; }
    PaneText* title() const { return _title; }

    DesktopConversationCategory category() const { return _category; }
    bool showsArchive() const { return _showArchived; }
    void selectCategory(DesktopConversationCategory category);
    void toggleArchived();

    Area area() const { return _area; }
    // The texts of the failure or empty block now shown (for tools and tests).
    QString areaTitle() const;
    QString areaDetail() const;
    bool favoritesBannerShown() const;
    // The rows shown (the search's), and the category's rows before the search narrows them.
    ConversationSearchModel* model() const { return _shown; }
    ConversationListModel* listModel() const { return _model; }
    UniformListView* listView() const { return _list; }
    // The star of the row with this request id, in the list view's viewport; empty when none.
    QRect starRectFor(const QString& requestId) const;

Q_SIGNALS:
    void conversationSelected(const ContactsModelPtr& row);
    // The project button's rectangle in window coordinates, and where the focus goes back.
    void projectPickerRequested(const QRect& anchor, QWidget* restoreFocus);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _bindSource();
    void _decideArea();
    // The list area's page for the area, made on its first need.
    QWidget* _pageFor(Area area);
    void _makeFavoritesBanner();
    void _renderTexts();
    void _renderPageTexts();
    void _renderChips();
    void _renderProject();
    void _retry();
    void _onFavoriteBusyChanged();

    std::shared_ptr<ContactsController> _store;
    std::shared_ptr<MainController> _hub;
    std::shared_ptr<ProfileController> _profile;
    DesktopConversationCategory _category = DesktopConversationCategory::mine;
    bool _showArchived = false;
    bool _archivedLoading = false;
    Area _area = Area::empty;
    QString _areaTitleKey;
    QString _areaDetailKey;

    PaneText* _title;
    PaneButton* _archiveChip;
    PaneButton* _projectButton;
    QLineEdit* _search;
    ChipStrip* _chipStrip;
    std::array<PaneButton*, 4> _chips{};
    QStackedWidget* _stack;
    QWidget* _rowsPage;
    // Made when first shown (see _pageFor and _makeFavoritesBanner).
    QWidget* _favoritesBanner = nullptr;
    QLabel* _favoritesBannerText = nullptr;
    PaneButton* _favoritesBannerRetry = nullptr;
    QWidget* _failurePage = nullptr;
    QLabel* _failureText = nullptr;
    PaneButton* _failureRetry = nullptr;
    QWidget* _skeleton = nullptr;
    QWidget* _emptyPage = nullptr;
    QLabel* _emptyTitle = nullptr;
    QLabel* _emptyDetail = nullptr;
    UniformListView* _list;
    ConversationListModel* _model;
    ConversationSearchModel* _shown;
    ConversationRowDelegate* _delegate;
    QTimer* _spinnerTimer;
};

} // namespace korva
