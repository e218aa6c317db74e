/*
 * Builds the texts a conversation row shows, and decides whether a row matches the search or is
 * the selected conversation. The functions keep no state between calls: the moment and the user id
 * come in as arguments. Preview and search read the message from the same place, lastMessageText
 * if it is present and text otherwise.
 */
#include "views/conversations/conversation_row_format.h"

#include "l10n/app_translations.h"

#include <QDateTime>

#include <algorithm>

namespace korva {

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// A one-line row draws nothing for a line break and would glue the lines together.
bool isLineBreak(QChar ch) {
    return ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f' || ch == QChar(0x85) ||
           ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

QString oneLine(const QString& text) {
    // Text without a break is returned as it is, sharing its data instead of copying it.
    if (std::none_of(text.cbegin(), text.cend(), isLineBreak))
        return text;
    QString out = text;
    // Pairs go first, so that "a\r\nb" becomes "a b"; taken one character at a time it would get
    // two spaces.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& ch : out)
        if (isLineBreak(ch))
            ch = u' ';
    return out;
}
} // namespace

// A message 30 hours old gives 108000000 / 86400000 = 1, hence "yesterday". A timestamp less than
// a day ahead of nowMs gives 0 and shows its clock time.
QString formatConversationTime(std::optional<qint64> timestampMs, qint64 nowMs) {
    if (!timestampMs)
        return {};
    // C++ division truncates toward zero, as the rule asks.
    const qint64 days = (nowMs - *timestampMs) / kDayMs;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*timestampMs);
    if (days == 0)
        return at.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return AppTranslations::tr(QStringLiteral("yesterday"));
    if (days >= 7)
        return QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
    static const char* const kWeekdays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                            "friday", "saturday", "sunday"};
    // An invalid date has weekday 0; the clamp below keeps the index within 0 to 6.
    const int dow = at.date().dayOfWeek(); // 1 = Monday
    return AppTranslations::tr(QLatin1String(kWeekdays[qBound(1, dow, 7) - 1]));
}

QString conversationPreview(const ContactsModel& row, const std::optional<QString>& imUserId) {
    QString prefix;
    if (row.sender && imUserId && *row.sender == *imUserId)
        prefix = AppTranslations::tr(QStringLiteral("myMessagePrefix"));
    const QString kind = row.resolvedType();
    if (kind == QLatin1String("image"))
        return prefix + AppTranslations::tr(QStringLiteral("media_image_label"));
    if (kind == QLatin1String("audio"))
        return prefix + AppTranslations::tr(QStringLiteral("media_audio_label"));
    if (kind == QLatin1String("video"))
        return prefix + AppTranslations::tr(QStringLiteral("media_video_label"));
    // value_or tests presence only: an empty lastMessageText still wins over text.
    return prefix + oneLine(row.lastMessageText.value_or(row.text.value_or(QString())));
}

bool conversationMatches(const ContactsModel& row, const QString& trimmedNeedle) {
    if (trimmedNeedle.isEmpty())
        return true;
    // Case-insensitive containment compares without building lower-cased copies of every row.
    const auto has = [&](const std::optional<QString>& field) {
        return field && field->contains(trimmedNeedle, Qt::CaseInsensitive);
    };
    if (has(row.recipientFullname) || has(row.contactPhone))
        return true;
    return row.lastMessageText ? has(row.lastMessageText) : has(row.text);
}

QString unreadBadgeText(qint64 count) {
    if (count < 1)
        return {};
    if (count >= 100)
        return QStringLiteral("99+");
    return QString::number(count);
}

bool isSameConversation(const ContactsModel* row, const ContactsModel* selected) {
    if (!row || !selected)
        return false;
    if (row == selected)
        return true;
    // Two objects can describe one conversation, so comparing pointers alone would miss the match.
    return row->recipient && selected->recipient && *row->recipient == *selected->recipient;
}

} // namespace korva
