/*
 * Looks up UI texts by key in compiled Qt message files and fills in their parameters. tr asks
 * lookup for the current tag, then for the fallback tag. lookup gets its table from tableFor,
 * which loads a file the first time its tag is asked for and keeps it for the rest of the run. The
 * current tag and the loaded tables are function-local statics, shared by all callers.
 */
#include "l10n/app_translations.h"

#include "utils/logger.h"

#include <QFile>
#include <QTranslator>
#include <QtEndian>

#include <map>
#include <memory>

namespace korva {

namespace {
const LogTag kTranslationsLog{QStringLiteral("AppTranslations"), &lcL10n};
} // namespace

namespace {

const QString kFallbackTag = QStringLiteral("zh_CN");

// QTranslator is a QObject and can be neither copied nor moved; holding it by pointer lets a Table
// be moved into the map in tableFor.
struct Table {
    std::unique_ptr<QTranslator> translator;
    QStringList keys;
};

QString resourcePath(const QString& tag) {
    return QStringLiteral(":/i18n/korva_%1.qm").arg(tag);
}

// The message ids of a compiled file. QTranslator answers look-ups only, so the ids are read
// from the file's message block: records of tagged fields, the id stored as the source text.
QStringList readMessageIds(const QByteArray& qm) {
    static const uchar magic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                    0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    enum : uchar { BlockMessages = 0x69 };
    enum : uchar {
        TagEnd = 1,
        TagTranslation = 3,
        TagObsolete1 = 5,
        TagSourceText = 6,
        TagContext = 7,
        TagComment = 8
    };

    QStringList ids;
    // The size test comes first because memcmp reads 16 bytes.
    if (qm.size() < 16 || memcmp(qm.constData(), magic, 16) != 0)
        return ids;
    const auto* data = reinterpret_cast<const uchar*>(qm.constData());
    const qsizetype size = qm.size();
    qsizetype pos = 16;
    // Each block is one type byte, a big-endian 32-bit length and the payload. With pos 16 and
    // length 20, the payload starts at 21 and the next block at 41.
    while (pos + 5 <= size) {
        const uchar block = data[pos];
        const quint32 length = qFromBigEndian<quint32>(data + pos + 1);
        pos += 5;
        // A length that runs past the data ends the reading with the ids found so far. pos is at
        // most size here, so the difference cannot be negative.
        if (length > static_cast<quint32>(size - pos))
            return ids;
        if (block == BlockMessages) {
            qsizetype m = pos;
            const qsizetype end = pos + length;
            while (m < end) {
                const uchar tag = data[m++];
                if (tag == TagEnd)
                    continue;
                // This field has four bytes of payload and no length in front of them.
                if (tag == TagObsolete1) {
                    m += 4;
                    continue;
                }
                if (tag != TagTranslation && tag != TagSourceText && tag != TagContext && tag != TagComment)
                    return ids; // a layout this reader does not know
                if (m + 4 > end)
                    return ids;
                const quint32 fieldLength = qFromBigEndian<quint32>(data + m);
                m += 4;
                // This length marks an absent translation with no bytes after it. It must be
                // caught before the range test below, which would take it for a field that is too
                // long and end the reading.
                if (tag == TagTranslation && fieldLength == 0xFFFFFFFFu)
                    continue;
                if (fieldLength > static_cast<quint32>(end - m))
                    return ids;
                if (tag == TagSourceText)
                    ids.append(QString::fromUtf8(reinterpret_cast<const char*>(data + m),
                                                 static_cast<qsizetype>(fieldLength)));
                m += fieldLength;
            }
        }
        pos += length;
    }
    return ids;
}

Table loadTable(const QString& tag) {
    Table table;
    table.translator = std::make_unique<QTranslator>();
    if (!table.translator->load(resourcePath(tag))) {
        Logger::e(kTranslationsLog, QStringLiteral("translation table missing: ") + tag);
        // The empty table is still cached by tableFor, so the error is logged once per tag; its
        // translator finds nothing and tr moves on.
        return table;
    }
    QFile file(resourcePath(tag));
    if (file.open(QIODevice::ReadOnly))
        table.keys = readMessageIds(file.readAll());
    return table;
}

const Table* tableFor(const QString& tag) {
    static std::map<QString, Table> tables;
    if (!AppTranslations::tags().contains(tag))
        return nullptr;
    auto it = tables.find(tag);
    if (it == tables.end())
        it = tables.emplace(tag, loadTable(tag)).first;
    // Elements of a std::map stay in place when others are added, so pointers handed out earlier
    // remain valid.
    return &it->second;
}

// Empty until setCurrentTag runs, which lets hasCurrentTag tell an unset tag from a chosen en_US.
std::optional<QString>& current() {
    static std::optional<QString> tag;
    return tag;
}

} // namespace

// tableFor and AppLocaleResolver accept only tags from this list. A new one also needs its
// compiled file, a rule in matchSupportedTag and a key in appLanguageKey, whose last line would
// otherwise name it Simplified Chinese.
QStringList AppTranslations::tags() {
    return {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en_US"),
            QStringLiteral("fr_FR"), QStringLiteral("es_ES")};
}

QString AppTranslations::currentTag() {
    return current().value_or(QStringLiteral("en_US"));
}

bool AppTranslations::hasCurrentTag() {
    return current().has_value();
}

void AppTranslations::setCurrentTag(const QString& tag) {
    // The tag is stored as given; for one outside tags(), tableFor gives null and tr goes on to
    // the fallback table.
    current() = tag;
}

std::optional<QString> AppTranslations::lookup(const QString& tag, const QString& key) {
    const Table* table = tableFor(tag);
    if (!table || !table->translator || key.isEmpty())
        return std::nullopt;
    const QByteArray id = key.toUtf8();
    // Id-based messages have an empty context and the id as source text. Only a null result means
    // the key is missing; an empty text counts as found.
    const QString text = table->translator->translate("", id.constData());
    if (text.isNull())
        return std::nullopt;
    return text;
}

QStringList AppTranslations::keys(const QString& tag) {
    const Table* table = tableFor(tag);
    return table ? table->keys : QStringList();
}

QString AppTranslations::tr(const char* key) {
    return tr(QString::fromLatin1(key));
}

QString AppTranslations::tr(const QString& key) {
    if (auto text = lookup(currentTag(), key))
        return *text;
    if (auto text = lookup(kFallbackTag, key))
        return *text;
    return key;
}

QString AppTranslations::tr(const QString& key, const QMap<QString, QString>& params) {
    return fillParams(tr(key), params);
}

// Names are matched as prefixes of what follows the "@": with project and projectName both given,
// "@projectName" takes the second. An "@" that starts no known name is copied unchanged.
QString AppTranslations::fillParams(const QString& text, const QMap<QString, QString>& params) {
    if (params.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // The character before is read from text, not from out, so a filled value ending in "%"
        // does not hide the next "@".
        if (c == QLatin1Char('@') && (i == 0 || text.at(i - 1) != QLatin1Char('%'))) {
            const QString* best = nullptr;
            qsizetype bestLength = 0;
            for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
                const QString& name = it.key();
                // bestLength starts at 0, so a parameter with an empty name never matches.
                if (name.size() > bestLength && QStringView(text).mid(i + 1).startsWith(name)) {
                    best = &it.value();
                    bestLength = name.size();
                }
            }
            if (best) {
                out.append(*best);
                i += 1 + bestLength;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace korva
