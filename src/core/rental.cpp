/*
 * Does rental arithmetic: periods on the wall clock, line prices, deposit texts, order totals and
 * free units. Periods work through wallMsecs, which turns a moment into milliseconds of calendar
 * day and time of day, and back through fromWallMsecs and localMoment. Pricing runs from
 * CenaTovara and dayRate through lineSum and lineTotal into lineMoney, which reprice writes onto a
 * line. CalcSum adds goods, services and payments in kopecks through money::Sum, and takes the
 * deposit advice from the items of the goods lines.
 */
#include "core/rental.h"

#include "core/money.h"
#include "core/numbers.h"

#include <algorithm>
#include <cmath>

namespace rental {
namespace {

constexpr qint64 MsecsPerMinute = 60 * 1000;
constexpr qint64 MinutesPerDay = 24 * 60;
constexpr qint64 MsecsPerDay = MinutesPerDay * MsecsPerMinute;

// The moment as a count of milliseconds on the wall clock: calendar days and the time of day, whatever the offset
// from UTC. Two moments a calendar day apart at the same time are exactly one day apart on it.
qint64 wallMsecs(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    // For example, the Julian day × 86,400,000 plus milliseconds since midnight; the offset is
    // ignored, so a day with a summer-time change still counts as 24 wall hours.
    return local.date().toJulianDay() * MsecsPerDay + local.time().msecsSinceStartOfDay();
}

// The local moment of a wall time. A wall time skipped by a summer-time change is read with the offset in force a
// day earlier, which puts it as far past the change as it lies inside the skipped hour.
QDateTime localMoment(const QDate &date, const QTime &time)
{
    const QDateTime moment(date, time);
    // A valid moment, or an invalid date or time, is returned as it is; only a wall time skipped
    // by a clock change goes on.
    if (moment.isValid() || !date.isValid() || !time.isValid())
        return moment;
    const QDateTime dayBefore(date.addDays(-1), time);
    if (!dayBefore.isValid())
        return moment;
    const QDateTime asUtc(date, time, Qt::UTC);
    // The wall time is read as UTC and shifted by the earlier offset. With a jump from 02:00 to
    // 03:00 and UTC+1 the day before, 02:30 becomes 01:30 UTC, which is 03:30 summer time, 30
    // minutes past the change.
    return QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - qint64(dayBefore.offsetFromUtc()) * 1000);
}

QDateTime fromWallMsecs(qint64 msecs)
{
    qint64 day = msecs / MsecsPerDay;
    qint64 rest = msecs % MsecsPerDay;
    // C++ division truncates toward zero, so this turns it into floor division: -1 ms gives day -1
    // and rest 86,399,999.
    if (rest < 0) {
        rest += MsecsPerDay;
        --day;
    }
    return localMoment(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

bool isSale(int tip)
{
    return tip == 4;
}

} // namespace

bool holdsUnits(int tip)
{
    return tip == 1 || tip == 2 || tip == 4;
}

// ---- periods ----

QDateTime compose(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    // Seconds and milliseconds are dropped: 10:15:42 becomes 10:15.
    return localMoment(date, QTime(time.hour(), time.minute()));
}

Period PeriodParts(const QDateTime &start, const QDateTime &end)
{
    if (!start.isValid() || !end.isValid())
        return {0, 0, 0, false};
    // The parts come from the absolute difference, and valid shows its sign. For example, 1565
    // minutes gives 1 day, 2 h and 5 min; seconds are dropped.
    const qint64 diff = wallMsecs(end) - wallMsecs(start);
    const qint64 minutes = std::llabs(diff) / MsecsPerMinute;
    Period p;
    p.days = int(minutes / MinutesPerDay);
    p.hours = int(minutes % MinutesPerDay / 60);
    p.minutes = int(minutes % 60);
    p.valid = diff >= 0;
    return p;
}

QDateTime periodEnd(const QDateTime &start, int days, int hours, int minutes)
{
    if (!start.isValid())
        return start;
    const qint64 length = qint64(days) * MinutesPerDay + qint64(hours) * 60 + minutes;
    // The length is added on the wall clock, so a day across a summer-time change ends at the same
    // time of day; fromWallMsecs handles an end that falls in a skipped hour.
    return fromWallMsecs(wallMsecs(start) + length * MsecsPerMinute);
}

// ---- prices ----

double dayRate(const Prices &item, int dn)
{
    QVector<ExtraDayPrice> rows = item.extraDays;
    // A stable sort on a copy: rows with equal dnot keep their order, and the later one wins in
    // the loop.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ExtraDayPrice &a, const ExtraDayPrice &b) { return a.dnot < b.dnot; });
    double rate = item.cend;
    // The rate is cena of the last row with dnot ≤ dn, else cend. With cend 500 and rows {3: 400,
    // 7: 300}, dn 5 gives 400 and dn 2 gives 500.
    for (const ExtraDayPrice &row : rows) {
        if (row.dnot > dn)
            break;
        rate = row.cena;
    }
    return rate;
}

double CenaTovara(const Prices &item, bool prod, int mn, int ch, int dn)
{
    if (prod)
        return money::round(item.cenp);
    // Under a day the hourly price is taken per minute: 1 h 30 min at 120 gives 90 × 120 / 60 =
    // 180.
    if (dn <= 0)
        return money::round(double(qint64(ch) * 60 + mn) * item.cench / 60.0);
    const qint64 minutes = qint64(dn) * MinutesPerDay + qint64(ch) * 60 + mn;
    // From a day up, every minute is priced at the day rate for dn days: 2 days 6 h at 400 gives
    // 3240 × 400 / 1440 = 900.
    return money::round(double(minutes) * dayRate(item, dn) / double(MinutesPerDay));
}

bool validDiscount(double percent)
{
    return std::isfinite(percent) && percent >= 0 && percent <= 100;
}

double lineSum(double unitPrice, int count)
{
    return money::round(unitPrice * count);
}

double lineTotal(double sum, double discount)
{
    // The discount is clamped to 0..100, and a non-finite one counts as 0: a sum of 1000 at 15
    // gives 850.
    const double d = std::isfinite(discount) ? std::clamp(discount, 0.0, 100.0) : 0.0;
    return money::round((100.0 - d) * sum / 100.0);
}

LineMoney lineMoney(const Prices &item, bool sale, const Period &period, int count, double discount)
{
    const double unit = CenaTovara(item, sale, period.minutes, period.hours, period.days);
    LineMoney m;
    m.SUMPROK = lineSum(unit, count);
    m.SUMITOG = lineTotal(m.SUMPROK, discount);
    return m;
}

void reprice(TTovar &line, const Prices &item)
{
    // The line is repriced from its own period, count and discount; isSale chooses the sale price.
    const LineMoney m =
        lineMoney(item, isSale(line.TIP), PeriodParts(line.PEROT, line.PERDO), line.ZAKCOUNT, line.SKID);
    line.SUMPROK = m.SUMPROK;
    line.SUMITOG = m.SUMITOG;
}

// ---- deposit texts ----

QString depositLabel(const Deposit &deposit)
{
    const QString amount = numbers::formatMoney(deposit.amount);
    if (deposit.document && deposit.money)
        return QStringLiteral("Документ + Сумма: ") + amount;
    if (deposit.document)
        return QStringLiteral("Документ");
    if (deposit.money)
        return QStringLiteral("Сумма: ") + amount;
    return QStringLiteral("Без залога");
}

QString depositAdvice(bool document, double money)
{
    // The comparison is made after rounding to kopecks, so a residue such as 0.004 counts as no
    // money.
    const bool someMoney = money::compare(money, 0) > 0;
    const QString amount = numbers::formatMoney(money);
    if (document && someMoney)
        return QStringLiteral("Залог (рекомендуется: Документ + Сумма: ") + amount + QStringLiteral(")");
    if (document)
        return QStringLiteral("Залог (рекомендуется: Документ)");
    if (someMoney)
        return QStringLiteral("Залог (рекомендуется: Сумма: ") + amount + QStringLiteral(")");
    return QStringLiteral("Залог (рекомендуется: Без залога)");
}

// ---- totals ----

namespace {

void spanLines(const QVector<TTovar> &goods, Totals &t)
{
    for (const TTovar &line : goods) {
        // Only valid moments widen the span, and it starts at now, so it always includes now.
        if (line.PEROT.isValid() && line.PEROT < t.periodStart)
            t.periodStart = line.PEROT;
        if (line.PERDO.isValid() && line.PERDO > t.periodEnd)
            t.periodEnd = line.PERDO;
    }
}

void adviseDeposit(const QVector<TTovar> &goods, const QHash<int, Item> &items, Totals &t)
{
    money::Sum advised;
    for (const TTovar &line : goods) {
        // Sale lines, and lines whose KODTOV is missing from items, add nothing to the advice.
        if (isSale(line.TIP))
            continue;
        const auto item = items.constFind(line.KODTOV);
        if (item == items.constEnd())
            continue;
        if (item->deposit.document)
            t.depositDocument = true;
        if (item->deposit.money)
            advised.add(item->deposit.amount);
    }
    t.depositMoney = advised.value();
    t.depositCaption = depositAdvice(t.depositDocument, t.depositMoney);
}

} // namespace

Totals CalcSum(const Order &order, const QHash<int, Item> &items, const QDateTime &now)
{
    Totals t;
    t.periodStart = now;
    t.periodEnd = now;
    spanLines(order.goods, t);

    money::Sum goods, services, paid;
    for (const TTovar &line : order.goods)
        goods.add(line.SUMITOG);
    for (const TUslug &line : order.services)
        services.add(line.SUMITOG);
    for (const TKASSA &op : order.cash)
        if (op.TIP == 1)
            paid.add(op.SUMMA);
    adviseDeposit(order.goods, items, t);

    t.goodsTotal = goods.value();
    t.servicesTotal = services.value();
    // The totals come from the kopeck counts. SUMITOG is never below zero, while total and SUMOST
    // keep their sign: goods 1000, services 200 and paid 1500 give SUMOST -300.
    t.total = money::fromKopecks(goods.kopecks() + services.kopecks());
    t.SUMITOG = t.total > 0 ? t.total : 0.0;
    t.paid = paid.value();
    t.SUMOST = money::fromKopecks(goods.kopecks() + services.kopecks() - paid.kopecks());
    return t;
}

// ---- free units ----

int unitsOnLines(const QVector<TTovar> &lines, int kodTov, int exceptIndex)
{
    int units = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (i != exceptIndex && lines[i].KODTOV == kodTov && holdsUnits(lines[i].TIP))
            units += lines[i].ZAKCOUNT;
    return units;
}

int CountBound::apply(int typed) const
{
    // A refused bound gives 0; otherwise the typed count is clamped to 1..maximum, so with a
    // maximum of 5, 0 gives 1 and 9 gives 5.
    return refused() ? 0 : std::clamp(typed, 1, maximum);
}

CountBound countBound(const ItemUnits &item, int thisOrderOtherUnits)
{
    // The maximum is countTovar less remont, spisan, otherOrders and thisOrderOtherUnits: 10 − 1 −
    // 0 − 3 − 2 = 4.
    return {item.countTovar - item.remont - item.spisan - item.otherOrders - thisOrderOtherUnits};
}

} // namespace rental
