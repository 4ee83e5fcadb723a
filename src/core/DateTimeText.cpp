/*
 * Writes dates and times with the header's fixed patterns and reads them back by position. Each
 * parser first checks the length and the separators, then reads fixed-width runs of ASCII digits
 * with Digits, and lets QDate and QTime turn out-of-range values into invalid ones, so only the
 * exact form is accepted.
 */
#include "DateTimeText.h"

namespace DateTimeText {

QString DateText(const QDate& date) { return date.toString(QLatin1String(kDateFormat)); }

QString TimeText(const QTime& time) { return time.toString(QLatin1String(kTimeFormat)); }

QString MomentText(const QDateTime& moment) { return moment.toString(QLatin1String(kMomentFormat)); }

QString ClockText(const QDateTime& moment)
{
    return moment.date().toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') + TimeText(moment.time());
}

QDateTime WholeSecond(const QDateTime& moment)
{
    const QTime t = moment.time();
    // Otherwise rebuilt from the date and the time without milliseconds: 08:00:00.750 becomes
    // 08:00:00.
    if (t.msec() == 0) return moment;
    return QDateTime(moment.date(), QTime(t.hour(), t.minute(), t.second()));
}

namespace {

// The number of the `count` digits at `at`; -1 when one is not a digit.
int Digits(const QString& text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        // Callers check the text length first, so every index here lies inside the text.
        const char16_t c = text.at(i).unicode();
        // Only ASCII 0..9 count; any other character, including other digits, gives -1.
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd" at `at`.
QDate DateAt(const QString& text, int at)
{
    // For "2026-12-14", the dashes sit at offsets 4 and 7.
    if (text.at(at + 4) != QLatin1Char('-') || text.at(at + 7) != QLatin1Char('-')) return {};
    const int y = Digits(text, at, 4), m = Digits(text, at + 5, 2), d = Digits(text, at + 8, 2);
    if (y < 0 || m < 0 || d < 0) return {};
    // An impossible day gives an invalid QDate: "2026-02-30" passes the digit checks and is turned
    // away here.
    return QDate(y, m, d);
}

// "HH:mm:ss" at `at`.
QTime TimeAt(const QString& text, int at)
{
    if (text.at(at + 2) != QLatin1Char(':') || text.at(at + 5) != QLatin1Char(':')) return {};
    const int h = Digits(text, at, 2), m = Digits(text, at + 3, 2), s = Digits(text, at + 6, 2);
    if (h < 0 || m < 0 || s < 0) return {};
    // QTime rejects hours past 23, so "24:00:00" is invalid.
    return QTime(h, m, s);
}

}  // namespace

// Read by hand rather than through QDate::fromString: plans are read by the
// ten thousand at start, and the fixed forms need no locale.
std::optional<QDate> ParseDate(const QString& text)
{
    if (text.size() != 10) return std::nullopt;
    const QDate date = DateAt(text, 0);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QTime> ParseTime(const QString& text)
{
    if (text.size() != 8) return std::nullopt;
    const QTime time = TimeAt(text, 0);
    if (!time.isValid()) return std::nullopt;
    return time;
}

QDateTime ParseMoment(const QString& text)
{
    // 19 is the ten date characters, one space and eight time characters; the time starts at
    // offset 11.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ')) return {};
    const QDate date = DateAt(text, 0);
    const QTime time = TimeAt(text, 11);
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

}  // namespace DateTimeText
