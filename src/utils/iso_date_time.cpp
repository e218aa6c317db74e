/*
 * Parses an ISO 8601 date, with an optional time and zone, into milliseconds since the epoch.
 * Cursor walks the text once from left to right, and the first malformed or out-of-range part ends
 * the parse with nullopt. With a zone the instant comes from integer arithmetic; without one the
 * text is read as local time through QDateTime. Both ways yield whole seconds, to which the
 * microseconds are added before rounding down.
 */
#include "utils/iso_date_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace korva {
namespace {

class Cursor {
public:
    explicit Cursor(QStringView text)
        : _text(text) {}

    bool atEnd() const { return _pos >= _text.size(); }
    // The zero returned at the end matches none of the characters asked for, so take needs no
    // bounds check of its own.
    char16_t peek() const { return atEnd() ? u'\0' : _text[_pos].unicode(); }
    bool take(char16_t c) {
        if (peek() != c)
            return false;
        ++_pos;
        return true;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        if (_pos + count > _text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = _text[_pos + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        // The position moves only once every digit has passed, so a failed call consumes nothing.
        _pos += count;
        return value;
    }
    bool isDigit() const {
        const char16_t c = peek();
        return c >= u'0' && c <= u'9';
    }

private:
    QStringView _text;
    qsizetype _pos = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // its year.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::optional<qint64> parseIso8601ToMs(QStringView text) {
    Cursor c(text);
    const auto year = c.digits(4);
    if (!year || !c.take(u'-'))
        return std::nullopt;
    const auto month = c.digits(2);
    if (!month || !c.take(u'-'))
        return std::nullopt;
    const auto day = c.digits(2);
    // The month is checked before it is used to find the month's length. Year 0000 has no valid
    // QDate, so its length is 0 and each day is refused.
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > QDate(*year, *month, 1).daysInMonth())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 micro = 0;
    bool hasZone = false;
    qint64 offsetMinutes = 0;
    if (!c.atEnd()) {
        if (!c.take(u'T') && !c.take(u't') && !c.take(u' '))
            return std::nullopt;
        const auto h = c.digits(2);
        if (!h || !c.take(u':'))
            return std::nullopt;
        const auto mi = c.digits(2);
        if (!mi)
            return std::nullopt;
        hour = *h;
        minute = *mi;
        if (c.take(u':')) {
            const auto s = c.digits(2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (c.take(u'.') || c.take(u',')) {
                if (!c.isDigit())
                    return std::nullopt;
                int count = 0;
                while (c.isDigit()) {
                    const int digit = c.peek() - u'0';
                    c.take(c.peek());
                    // Digits after the sixth are consumed but not counted: ".1234567" gives
                    // 123456.
                    if (count < 6)
                        micro = micro * 10 + digit;
                    ++count;
                }
                // Pads a short fraction to microseconds: ".5" becomes 500000.
                for (; count < 6; ++count)
                    micro *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        if (c.take(u'Z') || c.take(u'z')) {
            hasZone = true;
        } else if (c.peek() == u'+' || c.peek() == u'-') {
            const bool negative = c.peek() == u'-';
            c.take(c.peek());
            const auto oh = c.digits(2);
            if (!oh)
                return std::nullopt;
            int om = 0;
            // The minutes and their colon are optional: "+05", "+0530" and "+05:30" are all
            // accepted.
            if (!c.atEnd()) {
                c.take(u':');
                const auto m = c.digits(2);
                if (!m)
                    return std::nullopt;
                om = *m;
            }
            if (*oh > 23 || om > 59)
                return std::nullopt;
            hasZone = true;
            offsetMinutes = (negative ? -1 : 1) * (qint64(*oh) * 60 + om);
        }
        if (!c.atEnd())
            return std::nullopt;
    }

    qint64 secondsUtc = 0;
    if (hasZone) {
        // The offset is subtracted because a zone ahead of UTC shows a later clock: 05:30 at
        // +05:30 is 00:00 UTC.
        secondsUtc = daysFromCivil(*year, unsigned(*month), unsigned(*day)) * 86400 + hour * 3600 +
                     minute * 60 + second - offsetMinutes * 60;
    } else {
        const QDateTime local(QDate(*year, *month, *day), QTime(hour, minute, second), Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        secondsUtc = floorDiv(local.toMSecsSinceEpoch(), 1000);
    }
    // Plain division would round towards zero before 1970: 1969-12-31T23:59:59.9995Z is -500
    // microseconds and has to give -1, not 0.
    return floorDiv(secondsUtc * 1000000 + micro, 1000);
}

} // namespace korva
