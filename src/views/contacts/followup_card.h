#pragma once

// What both follow-up cards share: the identity and its record's key, the record's flow (the
// first read, the reads again, a change and its retry), the error row with its retry button,
// and a read again when the card is shown again or the record changed elsewhere.

#include "business/followup_local_store.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/async.h"
#include "utils/generation.h"
#include "utils/layout_scale.h"
#include "utils/wait_guard.h"
#include "views/contacts/followup_record_flow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace korva {

// Persistence reads and changes a Value under the card's key; Change is what a write asked
// for, kept to repeat it after a failure.
template <typename Persistence, typename Value, typename Change> class FollowupCard : public QWidget {
public:
    // Loads again when either id differs from the current ones.
    void setIdentity(const QString& contactId, const std::optional<QString>& userId) {
        if (contactId == _contactId && userId == _userId)
            return;
        _contactId = contactId;
        _userId = userId;
        loadIdentity();
    }
    const std::optional<QString>& storageKey() const { return _key; }

    bool isSaving() const { return _flow.saving; }
    bool isLoading() const { return _flow.loading; }
    bool loadFailed() const { return _flow.loadFailed; }
    bool showsError() const {
        return _flow.failedChange.has_value() || _flow.loadFailed || !_key.has_value();
    }
    KorvaGhostButton* retryButton() const { return _retry; }

    // Reads the record again and shows it; put off while the card is busy.
    void refresh() {
        if (!_key)
            return;
        switch (_flow.refresh(movingNow())) {
        case Flow::Refresh::later:
            return;
        case Flow::Refresh::reload:
            loadIdentity();
            return;
        case Flow::Refresh::read:
            spawn(runRead(Read::again, _sequence.current(), _persistence, *_key));
            return;
        }
    }
    // The error row's button: loads again after a failed load, else repeats the failed change.
    void retry() {
        if (!_key)
            return;
        switch (_flow.retry()) {
        case Flow::Retry::reload:
            loadIdentity();
            return;
        case Flow::Retry::repeat: {
            const Change change = *_flow.failedChange; // the same change, whatever shows meanwhile
            repeatChange(change);
            return;
        }
        case Flow::Retry::nothing:
            return;
        }
    }

protected:
    using Flow = FollowupRecordFlow<Change>;

    // kind names the record in its key ("todo", "stage"). The subclass lays out makeErrorRow()
    // and calls loadIdentity() once at the end of its constructor.
    FollowupCard(QString kind, const QString& contactId, const std::optional<QString>& userId,
                 QWidget* parent)
        : QWidget(parent)
        , _kind(std::move(kind))
        , _contactId(contactId)
        , _userId(userId) {
        connect(&Theme::instance(), &Theme::changed, this, [this] { sync(); });
        connect(&FollowupChangeFeed::instance(), &FollowupChangeFeed::changed, this,
                [this](const QString& key) {
                    if (key.isEmpty() || key == _key)
                        refresh();
                });
    }

    static QString text(const char* key) { return AppTranslations::tr(QString::fromLatin1(key)); }

    // A new identity: what the card shows is cleared, its record read.
    void loadIdentity() {
        const Generation::Ticket sequence = _sequence.advance();
        clearShown();
        _persistence = makePersistence();
        _key = followupStorageKey(_kind, _userId, _contactId);
        _flow.begin(_key.has_value());
        sync();
        if (!_key)
            return;
        FollowupChangeFeed::instance().watch();
        spawn(runRead(Read::first, sequence, _persistence, *_key));
    }

    // The error row's part of sync(): shown while something failed, in the theme's colour.
    void syncErrorRow() {
        _errorRow->setVisible(showsError());
        _retry->setVisible(_key.has_value());
        QPalette danger = _errorText->palette();
        danger.setColor(QPalette::WindowText, KorvaColors::of().danger);
        _errorText->setPalette(danger);
    }

    virtual std::shared_ptr<Persistence> makePersistence() const = 0;
    // Stops what runs and clears what is shown, before a new identity's first read.
    virtual void clearShown() = 0;
    // The first read's value, or a read again's (none when it failed); the flow says which.
    virtual void showLoaded(const Value& stored) = 0;
    virtual void showRefreshed(const std::optional<Value>& stored) = 0;
    // After the first read has been shown.
    virtual void afterLoad() {}
    virtual void repeatChange(const Change& change) = 0;
    // What, besides the record's own reads and writes, puts a read again off.
    virtual bool movingNow() const { return false; }
    virtual void sync() = 0;
    virtual void retranslate() = 0;

    void showEvent(QShowEvent* event) override {
        // Shown again (a section or a drawer came back): another card may have changed it.
        if (std::exchange(_hidden, false))
            refresh();
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        _hidden = true;
        QWidget::hideEvent(event);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            _retry->setText(text("retry"));
            _errorText->setText(text("operation_failed"));
            retranslate();
        }
        QWidget::changeEvent(event);
    }

    // The failure text and the retry button, made where the subclass's layout takes them (the
    // focus follows the order of making).
    QWidget* makeErrorRow() {
        _errorRow = new QWidget(this);
        auto* errorLine = new QHBoxLayout(_errorRow);
        errorLine->setContentsMargins(0, 0, 0, 0);
        _errorText = new QLabel(_errorRow);
        _errorText->setTextFormat(Qt::PlainText);
        _errorText->setWordWrap(true);
        _errorText->setText(text("operation_failed"));
        errorLine->addWidget(_errorText, 1);
        _retry = new KorvaGhostButton(
            text("retry"), [this] { retry(); }, LayoutScale::instance().h(28), std::nullopt, _errorRow);
        errorLine->addWidget(_retry);
        return _errorRow;
    }

    std::optional<QString> _key;
    std::shared_ptr<Persistence> _persistence;
    Generation _sequence;
    Flow _flow;

private:
    // A read of the record: the identity's first one, or a read again.
    enum class Read { first, again };
    QCoro::Task<void> runRead(Read which, Generation::Ticket sequence,
                              std::shared_ptr<Persistence> persistence, QString key) {
        auto reading = followupRead<Value>(WaitGuard::of(this).round(_sequence, sequence),
                                           std::move(persistence), std::move(key));
        const FollowupRead<Value> read = co_await reading;
        if (!read.wanted)
            co_return;
        if (which == Read::again) {
            _flow.refreshing = false;
            showRefreshed(read.value);
            co_return;
        }
        _flow.loaded(read.value.has_value());
        if (read.value)
            showLoaded(*read.value);
        sync();
        afterLoad();
    }

    QString _kind;
    QString _contactId;
    std::optional<QString> _userId;
    bool _hidden = false;
    QWidget* _errorRow = nullptr;
    QLabel* _errorText = nullptr;
    KorvaGhostButton* _retry = nullptr;
};

} // namespace korva
