#pragma once

// Messages and a message list for the chat body tests: the real message model in an
// observable list, shown through the list-model adapter, newest first as the chat engine
// keeps it.
#include "kit/widget_test_support.h"

#include "models/message_model.h"
#include "support/observable_list_model.h"
#include "utils/observable_list.h"
#include "views/chat/bubble_media.h"
#include "views/chat/chat_body.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <memory>

namespace korva::test {

inline const QString kAgent = QStringLiteral("agent-im");

inline qint64 localMs(int y, int m, int d, int hh = 10, int mm = 0) {
    return QDateTime(QDate(y, m, d), QTime(hh, mm)).toMSecsSinceEpoch();
}

struct MessageSpec {
    QString id;
    QString text;
    bool own = false;
    qint64 timestamp = 0;
    std::optional<qint64> status{};
    QString type = QStringLiteral("text");
};

inline MessageModelPtr makeMessage(const MessageSpec& s) {
    auto m = std::make_shared<MessageModel>();
    m->messageId = s.id;
    m->id = s.id;
    m->text = s.text;
    m->type = s.type;
    m->sender = s.own ? kAgent : QStringLiteral("customer-1");
    m->senderFullname = s.own ? QStringLiteral("Agent Smith") : QStringLiteral("Maria Lopez");
    m->timestamp = s.timestamp ? s.timestamp : localMs(2025, 3, 5);
    m->status = s.status;
    return m;
}

inline BubbleViewer viewer() {
    return {kAgent, QStringLiteral("Agent"), QStringLiteral("Maria Lopez")};
}

// The engine's list (newest first) and the body over it.
class ChatList {
public:
    ChatList()
        : model(list, {{Qt::DisplayRole, "text",
                        [](const MessageModel& m) { return QVariant(m.text.value_or(QString())); }}}) {}

    void attach(ChatBody& body) {
        body.setMessages(&model, [this](int row) { return list.at(row); });
        body.setViewer(viewer());
    }
    // Older messages go after the last row, as a history page does.
    void appendOlder(const MessageModelPtr& m) { list.append(m); }
    void addNewest(const MessageModelPtr& m) { list.prepend(m); }

    ObservableList<MessageModel> list;
    ObservableListModel<MessageModel> model;
};

// The media side as the body sees it, recording what it is asked to do.
class RecordingMedia : public BubbleMedia {
public:
    struct Call {
        QString what;
        QString a;
        QString b;
    };
    QList<Call> calls;
    QHash<QString, qint64> durations;
    QSet<QString> playing;

    bool activateContent(MediaArea area, const MessageModel&, const QString& url, const QString& key, QPointF,
                         QWidget*) override {
        calls.append({QStringLiteral("activate"), url, key + QLatin1Char('/') + QString::number(int(area))});
        return true;
    }
    void openMedia(const QString& kind, const QString& url, QWidget*) override {
        calls.append({QStringLiteral("open"), kind, url});
    }
    bool isAudioPlaying(const QString& key) const override { return playing.contains(key); }
    std::optional<qint64> cachedAudioDuration(const QString& url) const override {
        return durations.contains(url) ? std::optional<qint64>(durations.value(url)) : std::nullopt;
    }
    void loadAudioDuration(const QString& url) override {
        calls.append({QStringLiteral("duration"), url, {}});
    }
    void toggleAudio(const QString& url, const QString& key) override {
        calls.append({QStringLiteral("toggle"), url, key});
    }
    int count(const QString& what) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == what; }));
    }
};

} // namespace korva::test
