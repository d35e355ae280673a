/*
 * Prepares statements and parameter buffers for the Firebird client. positionalSql turns ":name"
 * parameters into "?" and collects the names. write encodes one QVariant into a parameter's buffer
 * according to the Slot's type, scale, length and character set. It returns an empty string on
 * success, otherwise a Russian message naming the value.
 */
#include "data/sqlparams.h"

#include "core/textcodec.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace sqlparams {
namespace {

template <typename T> void writeAt(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

constexpr unsigned CharSetWin1251 = 52;

} // namespace

QByteArray positionalSql(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // Quotes and comments are copied unchanged, so a colon inside them is not taken as a
    // parameter. An unclosed quote or comment copies to the end.
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && sql.at(j) != c)
                ++j;
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            // Names are upper-cased and appended in order of appearance, so a repeated name
            // appears twice. The list is not cleared first. "KOD=:kod and X=':y'" becomes "KOD=?
            // and X=':y'" with the name KOD.
            names << sql.mid(i + 1, j - i - 1).toUpper();
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

namespace {

// A number as an integer of the column's scale within lo..hi; nothing when it is none or out of range.
std::optional<qint64> integer(const QVariant &v, int scale, qint64 lo, qint64 hi)
{
    bool ok = false;
    qint64 n = 0;
    if (scale < 0) {
        const double d = v.toDouble(&ok);
        // Rounds half up on the scaled value: 12.345 at scale -2 gives floor(1234.5 + 0.5) = 1235,
        // and -12.345 gives -1234.
        const double scaled = std::floor(0.5 + d * std::pow(10.0, -scale));
        // The range checked on the rounded value, against bounds a double holds exactly: lo is -2^k and the first
        // value past hi is 2^k (double(hi) of a 64-bit hi would be 2^63 itself, which has no integer to become).
        const double pastHi = double(hi / 2 + 1) * 2.0;
        ok = ok && scaled >= double(lo) && scaled < pastHi;
        n = ok ? qint64(scaled) : 0;
    } else {
        // With a scale of 0 or more the value must be a whole number within the range, and it is
        // written without scaling.
        n = v.toLongLong(&ok);
        ok = ok && n >= lo && n <= hi;
    }
    if (!ok)
        return std::nullopt;
    return n;
}

template <typename T> bool writeInteger(const QVariant &v, int scale, char *p)
{
    const auto n = integer(v, scale, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (n)
        writeAt<T>(p, T(*n));
    return n.has_value();
}

// The engine's day of a date it holds (years 1 to 9999); nothing for any other date.
std::optional<ISC_DATE> engineDay(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    // The day count is taken from EngineEpochJulianDay.
    return ISC_DATE(date.toJulianDay() - EngineEpochJulianDay);
}

QString outsideYears(const QVariant &v)
{
    return QStringLiteral("дата «%1» вне допустимых годов 1–9999.").arg(v.toString());
}

QString writeText(const QString &string, const Slot &slot, char *p)
{
    bool representable = true;
    // Under charset 52 the text is encoded as CP1251 and rejected if a character has no encoding
    // there. Any other charset gets UTF-8.
    const QByteArray text =
        slot.charSet == CharSetWin1251 ? textcodec::toCp1251(string, &representable) : string.toUtf8();
    if (!representable)
        return QStringLiteral("в тексте «%1» есть знаки, которых нет в кодировке базы.").arg(string);
    // A UTF8 parameter holds length / 4 characters (of up to 4 bytes each).
    const bool utf8 = slot.charSet == 4;
    if (unsigned(text.size()) > slot.length || (utf8 && unsigned(QStringView(string).toUcs4().size()) > slot.length / 4))
        return QStringLiteral("текст «%1» длиннее допустимого.").arg(string);
    // VARYING gets a two-byte length followed by the bytes. CHAR is padded with spaces to the full
    // length, so CHAR(5) "ab" becomes "ab   ".
    if (slot.type == SQL_VARYING) {
        writeAt<ISC_USHORT>(p, ISC_USHORT(text.size()));
        std::memcpy(p + sizeof(ISC_USHORT), text.constData(), size_t(text.size()));
    } else {
        std::memcpy(p, text.constData(), size_t(text.size()));
        std::memset(p + text.size(), ' ', slot.length - unsigned(text.size()));
    }
    return {};
}

} // namespace

QString write(const QVariant &v, const Slot &slot, char *p)
{
    const auto notNumber = [&] {
        return QStringLiteral("значение «%1» не является подходящим числом.").arg(v.toString());
    };
    switch (slot.type) {
    case SQL_SHORT:
        return writeInteger<ISC_SHORT>(v, slot.scale, p) ? QString() : notNumber();
    case SQL_LONG:
        return writeInteger<ISC_LONG>(v, slot.scale, p) ? QString() : notNumber();
    case SQL_INT64:
        return writeInteger<ISC_INT64>(v, slot.scale, p) ? QString() : notNumber();
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return QStringLiteral("значение «%1» не является числом.").arg(v.toString());
        if (slot.type == SQL_FLOAT)
            writeAt<float>(p, float(d));
        else
            writeAt<double>(p, d);
        return {};
    }
    case SQL_VARYING:
    case SQL_TEXT:
        return writeText(v.toString(), slot, p);
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return QStringLiteral("значение «%1» не является датой и временем.").arg(v.toString());
        const auto day = engineDay(dt.date());
        if (!day)
            return outsideYears(v);
        ISC_TIMESTAMP ts;
        ts.timestamp_date = *day;
        // Engine time counts tenths of a millisecond: 12:00:00.500 is 43200500 ms and is stored as
        // 432005000.
        ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
        writeAt(p, ts);
        return {};
    }
    case SQL_TYPE_DATE: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return QStringLiteral("значение «%1» не является датой.").arg(v.toString());
        const auto day = engineDay(d);
        if (!day)
            return outsideYears(v);
        writeAt<ISC_DATE>(p, *day);
        return {};
    }
    case SQL_TYPE_TIME: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return QStringLiteral("значение «%1» не является временем.").arg(v.toString());
        writeAt<ISC_TIME>(p, ISC_TIME(t.msecsSinceStartOfDay()) * 10);
        return {};
    }
    case SQL_BOOLEAN:
        writeAt<unsigned char>(p, v.toBool() ? 1 : 0);
        return {};
    default:
        // For any other type, nothing is written and the message names the type number.
        return QStringLiteral("тип %1 не поддерживается.").arg(slot.type);
    }
}

} // namespace sqlparams
