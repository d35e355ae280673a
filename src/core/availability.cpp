/*
 * Counts the units of one goods item that a period leaves free. A booking's tip holds its state: 1
 * reserved, 2 on hire, 4 sold. holds decides whether one booking occupies any minute of a period.
 * freeOver sums those over the stored lines of other orders plus the editor's own lines and
 * collects the stored conflicts. freePerDay repeats the count for each calendar day. The moment
 * now is passed through every call, so an overdue hire runs on without end.
 */
#include "core/availability.h"

#include "core/clock.h"

#include <algorithm>
#include <limits>

namespace availability {
namespace {

constexpr qint64 MinuteMs = 60 * 1000;

bool sold(const Booking &b)
{
    return b.tip == 4;
}

bool hiredOrReserved(const Booking &b)
{
    return b.tip == 1 || b.tip == 2;
}

// Milliseconds since the epoch; an overdue hire ends never.
qint64 endOf(const Booking &b, const QDateTime &now)
{
    // The largest qint64 makes std::min in holds always choose the period's end for an overdue
    // line.
    return overdue(b, now) ? std::numeric_limits<qint64>::max() : b.to.toMSecsSinceEpoch();
}

int soldUnits(const QVector<Booking> &lines)
{
    int n = 0;
    for (const Booking &b : lines)
        if (sold(b))
            n += b.count;
    return n;
}

int hireable(const ItemStock &item, const QVector<Booking> &own)
{
    // Sold units on this order's own lines come off as well as item.sold, which covers the stored
    // lines of other orders.
    return item.count - item.repair - item.writtenOff - item.sold - soldUnits(own);
}

// The stored lines of other orders and this order's lines as the editor holds them.
QVector<Booking> effective(const QVector<Booking> &stored, const QVector<Booking> &own, int kodZak)
{
    QVector<Booking> out;
    for (const Booking &b : stored)
        if (kodZak <= 0 || b.kodZak != kodZak)
            out << b;
    out << own;
    return out;
}

} // namespace

QVector<Booking> ownLines(const QVector<rental::TTovar> &lines, int kodTov, int kodZak)
{
    QVector<Booking> out;
    for (const rental::TTovar &l : lines)
        if (l.KODTOV == kodTov)
            out << Booking{l.KOD, kodZak, 0, QString(), l.TIP, l.PEROT, l.PERDO, l.ZAKCOUNT};
    return out;
}

bool overdue(const Booking &b, const QDateTime &now)
{
    return b.tip == 2 && b.to.isValid() && b.to < now;
}

bool holds(const Booking &b, const QDateTime &from, const QDateTime &to, const QDateTime &now)
{
    // A sold line holds any period. freeOver and freePerDay count only states 1 and 2, so sold
    // units reach their figures only through hireable.
    if (sold(b))
        return true;
    if (!hiredOrReserved(b) || !b.from.isValid() || !from.isValid() || !to.isValid())
        return false;
    // overdue needs a valid end too, so a line without a valid end never holds.
    if (!overdue(b, now) && !b.to.isValid())
        return false;
    const qint64 start = std::max(b.from.toMSecsSinceEpoch(), from.toMSecsSinceEpoch());
    const qint64 end = std::min(endOf(b, now), to.toMSecsSinceEpoch());
    // A booking of 10:00–12:00 against a period of 12:00–14:00 gives start = end = 12:00, so it
    // does not hold. A period starting at 11:59 gives exactly one minute, so it holds.
    return end - start >= MinuteMs;
}

PeriodFree freeOver(const ItemStock &item, const QVector<Booking> &stored, const QVector<Booking> &own, int kodZak,
                    const QDateTime &from, const QDateTime &to, const QDateTime &now)
{
    const QVector<Booking> lines = effective(stored, own, kodZak);
    PeriodFree out;
    out.total = hireable(item, own);
    int held = 0;
    for (const Booking &b : lines)
        if (hiredOrReserved(b) && holds(b, from, to, now))
            held += b.count;
    out.free = out.total - held;
    for (const Booking &b : stored)
        if ((kodZak <= 0 || b.kodZak != kodZak) && hiredOrReserved(b) && holds(b, from, to, now))
            out.conflicts << b;
    // stable_sort keeps the stored order among lines with the same start.
    std::stable_sort(out.conflicts.begin(), out.conflicts.end(),
                     [](const Booking &a, const Booking &b) { return a.from < b.from; });
    return out;
}

QString freeText(const PeriodFree &f)
{
    return QStringLiteral("Свободно на период: %1 из %2").arg(f.free).arg(f.total);
}

QString stateText(const Booking &b, const QDateTime &now)
{
    switch (b.tip) {
    case 1:
        return QStringLiteral("Резерв");
    case 2:
        return overdue(b, now) ? QStringLiteral("Просрочен") : QStringLiteral("Прокат");
    case 4:
        return QStringLiteral("Продан");
    default:
        return QStringLiteral("Возвращён");
    }
}

QString conflictText(const Booking &b, const QDateTime &now)
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    return QStringLiteral("№ %1, %2, %3, %4 – %5, %6 шт.")
        .arg(b.num)
        .arg(b.client, stateText(b, now), b.from.toString(format), b.to.toString(format))
        .arg(b.count);
}

QVector<int> freePerDay(const ItemStock &item, const QVector<Booking> &bookings, const QDate &first,
                        const QDate &last, const QDateTime &now)
{
    QVector<int> out;
    if (!first.isValid() || !last.isValid() || last < first)
        return out;
    // No own lines: for the calendar, item.sold already counts the units sold on every order.
    const int total = hireable(item, {});
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        // Each day runs from its first existing minute to the next day's, which is 23 or 25 hours
        // on a clock change.
        const QDateTime from = Clock::dayStart(d), to = Clock::nextDayStart(d);
        int held = 0;
        for (const Booking &b : bookings)
            if (hiredOrReserved(b) && holds(b, from, to, now))
                held += b.count;
        // This may go below zero on an over-booked day.
        out << total - held;
    }
    return out;
}

} // namespace availability
