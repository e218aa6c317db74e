#include "storage/followup_file.h"

#include "storage/durable_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QLockFile>
#include <QPair>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>

namespace korva {

namespace {

// Walks text that QJsonDocument has already accepted as JSON, so only well-formed input
// reaches it; strings are decoded by QJsonDocument too, which knows every escape.
class OrderedParser {
public:
    explicit OrderedParser(const QByteArray& text)
        : _s(text) {}

    OrderedJson value() {
        skipBlanks();
        if (_i >= _s.size())
            throw FollowupFileError("unexpected end of JSON text");
        const char c = _s.at(_i);
        if (c == '{')
            return object();
        if (c == '[')
            return array();
        if (c == '"')
            return OrderedJson(string());
        if (c == 't') {
            _i += 4;
            return OrderedJson(true);
        }
        if (c == 'f') {
            _i += 5;
            return OrderedJson(false);
        }
        if (c == 'n') {
            _i += 4;
            return OrderedJson();
        }
        return number();
    }

    // The members of the top-level object with their values as compact text, so that a
    // write leaves every other member exactly in the form it was found.
    QList<QPair<QString, QByteArray>> rawMembers() {
        QList<QPair<QString, QByteArray>> out;
        expect('{');
        if (take('}'))
            return out;
        do {
            skipBlanks();
            const QString key = string();
            expect(':');
            skipBlanks();
            const qsizetype start = _i;
            value();
            out.append({key, compact(_s.mid(start, _i - start))});
        } while (take(','));
        expect('}');
        return out;
    }

private:
    static QByteArray compact(const QByteArray& text) {
        QByteArray out;
        out.reserve(text.size());
        bool inString = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text.at(i);
            if (inString) {
                out.append(c);
                if (c == '\\' && i + 1 < text.size())
                    out.append(text.at(++i));
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
                out.append(c);
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                out.append(c);
            }
        }
        return out;
    }
    void skipBlanks() {
        while (_i < _s.size() &&
               (_s.at(_i) == ' ' || _s.at(_i) == '\t' || _s.at(_i) == '\n' || _s.at(_i) == '\r'))
            ++_i;
    }
    void expect(char c) {
        skipBlanks();
        if (_i >= _s.size() || _s.at(_i) != c)
            throw FollowupFileError("malformed JSON text");
        ++_i;
    }
    bool take(char c) {
        skipBlanks();
        if (_i < _s.size() && _s.at(_i) == c) {
            ++_i;
            return true;
        }
        return false;
    }
    // The comma-separated items between open and close, each read into out by item.
    template <class Item> OrderedJson items(char open, char close, OrderedJson out, Item item) {
        expect(open);
        if (take(close))
            return out;
        do {
            item(out);
        } while (take(','));
        expect(close);
        return out;
    }
    OrderedJson object() {
        return items('{', '}', OrderedJson::object(), [this](OrderedJson& out) {
            skipBlanks();
            const QString key = string();
            expect(':');
            out.insert(key, value());
        });
    }
    OrderedJson array() {
        return items('[', ']', OrderedJson::array(), [this](OrderedJson& out) { out.append(value()); });
    }
    QString string() {
        const qsizetype start = _i;
        ++_i; // opening quote
        while (_i < _s.size() && _s.at(_i) != '"') {
            if (_s.at(_i) == '\\')
                ++_i;
            ++_i;
        }
        ++_i; // closing quote
        const QByteArray token = "[" + _s.mid(start, _i - start) + "]";
        return QJsonDocument::fromJson(token).array().at(0).toString();
    }
    OrderedJson number() {
        const qsizetype start = _i;
        bool real = false;
        while (_i < _s.size()) {
            const char c = _s.at(_i);
            if (c == '.' || c == 'e' || c == 'E')
                real = true;
            else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9')))
                break;
            ++_i;
        }
        const QByteArray token = _s.mid(start, _i - start);
        if (!real) {
            bool ok = false;
            const qlonglong n = token.toLongLong(&ok);
            if (ok)
                return OrderedJson(qint64(n));
        }
        return OrderedJson(token.toDouble());
    }

    const QByteArray& _s;
    qsizetype _i = 0;
};

} // namespace

OrderedJson FollowupFile::parse(const QByteArray& text) {
    QJsonParseError error{};
    QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        // QJsonDocument takes only objects and arrays at the top; other values are not
        // what the file may hold anyway.
        throw FollowupFileError(QStringLiteral("not JSON: %1 at offset %2")
                                    .arg(error.errorString())
                                    .arg(error.offset)
                                    .toStdString());
    }
    return OrderedParser(text).value();
}

namespace {
// The file's text; none when there is no file.
std::optional<QByteArray> readText(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FollowupFileError(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FollowupFileError(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return text;
}
} // namespace

OrderedJson FollowupFile::load(const QString& path) {
    const std::optional<QByteArray> text = readText(path);
    if (!text)
        return OrderedJson::object();
    OrderedJson content = parse(*text);
    if (!content.isObject())
        throw FollowupFileError(QStringLiteral("%1 does not hold a JSON object").arg(path).toStdString());
    return content;
}

namespace {

// A turn longer than the longest pause of a waiting copy.
constexpr qint64 kFollowupTurnMs = 6;

// When this process last let the lock go (steady clock, ms; 0: never).
std::atomic<qint64> lastFollowupRelease{0};

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the lock, trying again after a pause of 1 to 4 ms while another copy holds it.
// QLockFile's own wait doubles its pause up to 5 s, so it would rarely look in the moment
// between two writes of a copy that writes often, and give up. For the same reason a copy
// that let the lock go a moment ago waits a little longer than that before it takes it
// again: a copy that is waiting looks in meanwhile and has its turn.
void takeFollowupLock(QLockFile& lock, const QString& path, std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    const qint64 sinceRelease = steadyMs() - lastFollowupRelease.load();
    if (lastFollowupRelease.load() != 0 && sinceRelease < kFollowupTurnMs)
        QThread::msleep(ulong(kFollowupTurnMs - sinceRelease));
    for (;;) {
        if (lock.tryLock(0)) {
            // QLockFile creates it with the process's umask: narrow it like every other file.
            QFile::setPermissions(lock.fileName(), QFile::ReadOwner | QFile::WriteOwner);
            return;
        }
        if (lock.error() != QLockFile::LockFailedError)
            throw FollowupFileError(
                QStringLiteral("cannot create the lock file of %1").arg(path).toStdString());
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            throw FollowupFileError(
                QStringLiteral("%1 is locked by another process").arg(path).toStdString());
        QThread::msleep(ulong(std::min<qint64>(left, QRandomGenerator::global()->bounded(1, 5))));
    }
}

// Lets the lock go and notes when.
struct FollowupLockRelease {
    QLockFile& lock;
    ~FollowupLockRelease() {
        if (lock.isLocked()) {
            lock.unlock();
            lastFollowupRelease.store(steadyMs());
        }
    }
};

} // namespace

void FollowupFile::setMember(const QString& path, const QString& key, const OrderedJson& value,
                             std::chrono::milliseconds lockWait) {
    updateMember(
        path, key, [&value](const std::optional<OrderedJson>&) { return value; }, lockWait);
}

OrderedJson FollowupFile::updateMember(const QString& path, const QString& key, const Change& change,
                                       std::chrono::milliseconds lockWait) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FollowupFileError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());

    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock is held for one small rewrite. One that names no owner (its writer died while
    // making it) would otherwise keep every writer out for Qt's default half minute.
    lock.setStaleLockTime(5000);
    takeFollowupLock(lock, path, lockWait);
    const FollowupLockRelease release{lock};

    // Under the lock: what another copy of the program wrote meanwhile is in this content.
    QList<QPair<QString, QByteArray>> members;
    std::optional<OrderedJson> current;
    if (const std::optional<QByteArray> text = readText(path)) {
        const OrderedJson content = parse(*text);
        if (!content.isObject())
            throw FollowupFileError(QStringLiteral("%1 does not hold a JSON object").arg(path).toStdString());
        members = OrderedParser(*text).rawMembers();
        if (const OrderedJson* member = content.find(key))
            current = *member;
    }
    OrderedJson value = change(current);
    const QByteArray encoded = value.toJsonText();
    bool replaced = false;
    for (auto& member : members) {
        if (member.first == key) {
            member.second = encoded;
            replaced = true;
        }
    }
    if (!replaced)
        members.append({key, encoded});
    QByteArray content = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i)
            content.append(',');
        OrderedJson(members.at(i).first).writeTo(content);
        content.append(':');
        content.append(members.at(i).second);
    }
    content.append('}');

    QString error;
    if (!replaceFileDurably(path, std::span(&content, 1), &error))
        throw FollowupFileError(error.toStdString());
    // The rename reaches the disk with the folder's entry; the file is in place either way.
    syncFolder(QFileInfo(path).absolutePath(), &error);
    return value;
}

} // namespace korva
