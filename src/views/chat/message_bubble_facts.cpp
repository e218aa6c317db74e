/*
 * Derives from a message and its viewer what a bubble shows: ownership, names, content kind,
 * delivery mark, dates and keys. MessageBubbleFacts::of() gathers the facts about sender and
 * content, while the functions in bubble answer single questions from the message alone or from
 * values passed in. Dates take two steps: dateFromMessage() writes the local date as text, and
 * datePillText() parses that text again to compare it with today and localise it.
 */
#include "views/chat/message_bubble_facts.h"

#include "l10n/app_translations.h"

#include <QTimeZone>
#include <QUrl>

namespace korva {

namespace {

QLatin1String L1(const char* s) {
    return QLatin1String(s);
}

bool nonEmpty(const OptText& v) {
    return v && !v->isEmpty();
}

// Dates beyond what a date can hold (about 275,000 years) count as no date.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;

// Serves both the date and the time of a message, so the two are present or absent together. The
// range is tested before the conversion, with both limits still accepted.
std::optional<QDateTime> localTime(const MessageModel& m) {
    if (!m.timestamp || *m.timestamp > kMaxDateMs || *m.timestamp < -kMaxDateMs)
        return std::nullopt;
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(*m.timestamp).toLocalTime();
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

MessageBubbleFacts MessageBubbleFacts::of(const MessageModel& m, const BubbleViewer& viewer) {
    MessageBubbleFacts f;
    f.own = m.sender == viewer.imUserId; // two absent values count as equal
    // isFailedMessage() ignores the sender, so ownership is added here.
    f.failed = f.own && bubble::isFailedMessage(m);
    const bool hasEmail = m.attributes && nonEmpty(m.attributes->userEmail);
    const bool hasFullName = m.attributes && nonEmpty(m.attributes->userFullname);
    f.showSenderLabel = !f.own && (hasEmail || hasFullName);
    // A sender with a full name but no email counts as AI; with an email, or on an own message,
    // the flag stays false.
    f.aiSender = f.showSenderLabel && !hasEmail;
    // The first non-empty name wins: the message's sender name, then the attributes' full name,
    // then the viewer's contact name. With none of them the name stays unset.
    if (nonEmpty(m.senderFullname))
        f.name = m.senderFullname;
    else if (hasFullName)
        f.name = m.attributes->userFullname;
    else if (nonEmpty(viewer.contactName))
        f.name = viewer.contactName;
    f.kind = m.resolvedType();
    if (m.metadata && m.metadata->context && m.metadata->context->messageId)
        f.quotedId = *m.metadata->context->messageId;
    f.ownId = nonEmpty(m.id) ? *m.id : m.messageId.value_or(QString());
    const QString src = m.metadata && m.metadata->src ? *m.metadata->src : QString();
    f.mediaUrl = !src.isEmpty() ? src : m.text.value_or(QString());

    // The three kinds differ in what they need. An image without metadata falls through to text,
    // even if its text is a URL. A video may take its address from the text, while audio accepts
    // only metadata's src and is otherwise audioFailed.
    if (f.kind == L1("image") && m.metadata)
        f.content = bubble::isAllowedMediaUrl(f.mediaUrl) ? BubbleContent::image : BubbleContent::imageFailed;
    else if (f.kind == L1("audio"))
        f.content = bubble::isAllowedMediaUrl(src) ? BubbleContent::audio : BubbleContent::audioFailed;
    else if (f.kind == L1("video"))
        f.content = bubble::isAllowedMediaUrl(f.mediaUrl) ? BubbleContent::video : BubbleContent::videoFailed;
    else
        f.content = BubbleContent::text;
    return f;
}

namespace bubble {

bool isFailedMessage(const MessageModel& m) {
    return m.deliveryState() == MessageDeliveryState::failed;
}

SentStatusMark statusMark(const MessageModel& m) {
    switch (m.deliveryState()) {
    case MessageDeliveryState::failed:
        return SentStatusMark::failed;
    case MessageDeliveryState::none:
        return SentStatusMark::none;
    case MessageDeliveryState::sending:
        return SentStatusMark::clock;
    case MessageDeliveryState::delivered:
        return SentStatusMark::greyTicks;
    case MessageDeliveryState::read:
        return SentStatusMark::blueTicks;
    }
    // Reached for a state that no case names, which then shows no mark.
    return SentStatusMark::none;
}

bool isAllowedMediaUrl(const QString& text) {
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == L1("http") || scheme == L1("https");
}

std::optional<QString> dateFromMessage(const MessageModel& m) {
    const auto t = localTime(m);
    if (!t)
        return std::nullopt;
    const QDate d = t->date();
    // The hand-written path below has room for exactly four year digits. Here 4 is only a minimum
    // width, so year 12025 keeps all five digits.
    if (d.year() < 0 || d.year() > 9999)
        return QStringLiteral("%1-%2-%3")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'));
    // Every row's date is made once when a conversation opens: digits by hand, not three arg() calls.
    const auto digit = [](int v) { return QChar(u'0' + v % 10); };
    // digit() keeps the last digit of what each division leaves: 2025 / 100 = 20 gives 0, and
    // month 3 / 10 = 0 gives the leading zero of "03".
    const int y = d.year(), mo = d.month(), day = d.day();
    const QChar text[] = {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y),        u'-',
                          digit(mo / 10),  digit(mo),      u'-',          digit(day / 10), digit(day)};
    // The array has no terminating null, so the length must be passed and must match its ten
    // characters.
    return QString(text, 10);
}

std::optional<QString> sendTime(const MessageModel& m) {
    const auto t = localTime(m);
    if (!t)
        return std::nullopt;
    return t->time().toString(QStringLiteral("HH:mm"));
}

// Presence alone decides, so an empty message_id is still used as the key. The last fallback
// depends on the row index and changes when the row moves.
QString itemKey(const MessageModel& m, int index) {
    if (m.messageId)
        return *m.messageId;
    if (m.id)
        return *m.id;
    return QStringLiteral("idx_") + QString::number(index);
}

QString uiLanguageCode() {
    if (!AppTranslations::hasCurrentTag())
        return QStringLiteral("zh");
    // Keeps the part before the first underscore: "pt_BR" gives "pt", and a tag without one comes
    // back whole.
    return AppTranslations::currentTag().section(QLatin1Char('_'), 0, 0);
}

QString datePillText(const std::optional<QString>& date, const QDateTime& now, const QString& lang) {
    if (!date)
        return {};
    const QStringList parts = date->split(QLatin1Char('-'));
    // Text with fewer than three parts is returned as it is. A leading minus sign makes the first
    // part empty, so toInt() fails below and that text also stays unchanged.
    if (parts.size() < 3)
        return *date;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY);
    const int mo = parts[1].toInt(&okM);
    const int dd = parts[2].toInt(&okD);
    const QDate day(y, mo, dd);
    if (!okY || !okM || !okD || !day.isValid())
        return *date;
    const QDateTime midnight(day, QTime(0, 0));
    // Both sides are local midnights, so the time of day in now has no influence.
    const QDateTime todayMidnight(now.toLocalTime().date(), QTime(0, 0));
    if (midnight == todayMidnight)
        return AppTranslations::tr(QStringLiteral("today"));
    // A fixed 24 hours, not a calendar day.
    if (midnight.toMSecsSinceEpoch() == todayMidnight.toMSecsSinceEpoch() - 24LL * 3600 * 1000)
        return AppTranslations::tr(QStringLiteral("yesterday"));
    // The month number is part of the key, without a leading zero: March looks up "monthShort3".
    const QString month = AppTranslations::tr(QStringLiteral("monthShort") + QString::number(mo));
    if (lang == L1("en"))
        return month + QLatin1Char(' ') + QString::number(dd) + QStringLiteral(", ") + QString::number(y);
    if (lang == L1("fr"))
        return QString::number(dd) + QLatin1Char(' ') + month.toLower() + QLatin1Char(' ') +
               QString::number(y);
    // A month text of "Mar." on the 5th gives "5 mar 2025" here; French would keep the dot.
    // Languages not named get month and day without the year.
    if (lang == L1("es"))
        return QString::number(dd) + QLatin1Char(' ') + month.toLower().remove(QLatin1Char('.')) +
               QLatin1Char(' ') + QString::number(y);
    return month + QString::number(dd) + QStringLiteral("日");
}

QString sendErrorText(const MessageModel& m) {
    // An empty status_error counts as absent; a filled one is shown as received, untranslated.
    if (m.metadata && m.metadata->messageResource && m.metadata->messageResource->statusError &&
        !m.metadata->messageResource->statusError->isEmpty())
        return *m.metadata->messageResource->statusError;
    return AppTranslations::tr(QStringLiteral("send_failed"));
}

} // namespace bubble

} // namespace korva
