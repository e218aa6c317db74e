#pragma once

#include "business/followup_local_store.h"
#include "views/contacts/followup_card.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;
class QPainter;
class QVariantAnimation;

namespace korva {

struct KorvaColors;
class KorvaActivitySpinner;
class KorvaGhostButton;
class TodoRow;
class TodoRing;

// Four fixed follow-up tasks of one agent and contact, stored on this device only. A tick
// is stored first and shown after: the boxes keep the old state until the write succeeded.
// A tick adds or removes that one task in the record as the file holds it at that moment,
// and the card shows what the file holds when it is shown again and when the record changes
// (another card of the same contact, another running copy of the program).
class FollowupTodoCard : public FollowupCard<TodoPersistence, QStringList,
                                             std::pair<QString, bool>> { // a failed tick: task, done
    Q_OBJECT
    Q_PROPERTY(QStringList doneKeys READ doneKeys NOTIFY stateChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)
    Q_PROPERTY(QString failedKey READ failedKey NOTIFY stateChanged)
public:
    static constexpr int kAnimationMs = 350;
    // "followupTodo1" .. "followupTodo4", in their order on screen.
    static const QStringList& taskKeys();

    using PersistenceFactory = std::function<std::shared_ptr<TodoPersistence>()>;
    // Test seam: what each identity load takes instead of a LocalTodoPersistence.
    static void setPersistenceFactoryForTesting(PersistenceFactory factory);

    FollowupTodoCard(const QString& contactId, const std::optional<QString>& userId,
                     QWidget* parent = nullptr);
    ~FollowupTodoCard() override;

    QStringList doneKeys() const { return _done; }
    int shownCount() const;
    QString failedKey() const { return _flow.failedChange ? _flow.failedChange->first : QString(); }
    bool acceptsTaps() const;
    QColor backgroundColor() const;
    double ringProgress() const { return shownCount() / 4.0; }

    // Asks to tick or untick a task; ignored while saving or loading, after a failed load and
    // without a key.
    void toggle(const QString& task);

    // The stored list with only the four task keys, each once, in order, and task added at
    // the end (done) or removed.
    static QStringList withTask(const QStringList& stored, const QString& task, bool done);

    // previous + (next - previous) x t, rounded half away from zero.
    static int interpolatedCount(int previous, int next, double t);
    // The progress ring on a square: a full track circle, and from 12 o'clock clockwise an
    // arc over progress (limited to 0..1) of a turn; rounded ends.
    static void paintRing(QPainter& painter, const QRectF& square, double progress, double lineWidth,
                          const QColor& track, const QColor& accent);

    QAbstractButton* rowButton(int index) const;
    QLabel* counterLabel() const { return _counter; }
    QWidget* ringWidget() const;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    std::shared_ptr<TodoPersistence> makePersistence() const override;
    void clearShown() override;
    void showLoaded(const QStringList& stored) override;
    void showRefreshed(const std::optional<QStringList>& stored) override;
    void afterLoad() override { refreshIfWanted(); }
    void repeatChange(const std::pair<QString, bool>& change) override {
        startChange(change.first, change.second);
    }
    void sync() override;
    void retranslate() override;

private:
    QCoro::Task<void> runToggle(Generation::Ticket sequence, std::shared_ptr<TodoPersistence> persistence,
                                QString key, QString task, bool done);
    void startChange(const QString& task, bool done);
    void showStored(const QStringList& stored);
    void refreshIfWanted();
    bool animationRunning() const;
    double easedValue() const;

    QStringList _done;
    int _previousCount = 0;
    int _newCount = 0;
    QVariantAnimation* _anim = nullptr;

    QLabel* _title = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
    QLabel* _counter = nullptr;
    TodoRing* _ring = nullptr;
    QLabel* _note = nullptr;
    QList<TodoRow*> _rows;
};

} // namespace korva
