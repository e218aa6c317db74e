#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace korva {

struct MessageModel;

// The last delivery status seen per message id, in insertion order, kept whole under
// "msg_status_cache". Recordings are written together: at most one store write per turn of
// the event loop, with the same stored result as writing after each one. The map belongs to
// the sign-in it was loaded in: once that session is wiped (logout, another sign-in) it is never
// written again.
class MessageStatusCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 2000;

    explicit MessageStatusCache(QObject* parent = nullptr);
    ~MessageStatusCache() override;

    // Reads the stored map: integers, or texts of integers; anything else is skipped.
    void load();
    // Records the message's status under its message_id, else its _id (not for "temp_" ids).
    void record(const MessageModel& message);
    void set(const QString& id, qint64 status);
    std::optional<qint64> value(const QString& id) const;
    int size() const { return int(_order.size()); }
    const QStringList& order() const { return _order; }
    // Writes a pending change now (nothing when none is pending).
    void flush();
    int writeCount() const { return _writes; }

private:
    void _scheduleWrite();

    QHash<QString, qint64> _values;
    QStringList _order;
    bool _writeScheduled = false;
    bool _dirty = false;
    qint64 _signIn = 0; // SessionGeneration::signIn() the values were kept for
    int _writes = 0;
};

} // namespace korva
