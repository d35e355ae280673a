// Feeds dates, times, periods of days, hours and minutes and prices to the order's period and price rules.
#include "core/rental.h"
#include "fuzzsupport.h"

namespace {

// The range of the date editors and of the period's spin boxes.
const qint64 FirstDay = QDate(1752, 9, 14).toJulianDay();
const qint64 LastDay = QDate(9999, 12, 31).toJulianDay();
// Counts of days, hours and minutes are drawn from minus to plus this limit.
constexpr int SpinLimit = 999999;

QDateTime moment(FuzzedDataProvider &in)
{
    const QDate d = QDate::fromJulianDay(in.ConsumeIntegralInRange<qint64>(FirstDay, LastDay));
    // 86399999 is 24 × 3600 × 1000 − 1, the last millisecond of a day.
    const QTime t = QTime::fromMSecsSinceStartOfDay(in.ConsumeIntegralInRange<int>(0, 86399999));
    return rental::compose(d, t);
}

double price(FuzzedDataProvider &in)
{
    return in.ConsumeFloatingPointInRange<double>(-1e12, 1e12);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QDateTime start = moment(in);
    // Drawn independently, so end may come before start; the check below still wants non-negative
    // parts.
    const QDateTime end = moment(in);
    const rental::Period p = rental::PeriodParts(start, end);
    fuzz::expect(p.hours >= 0 && p.hours < 24 && p.minutes >= 0 && p.minutes < 60 && p.days >= 0, "period parts");

    // Negative counts reach periodEnd as well as positive ones.
    const int days = in.ConsumeIntegralInRange(-SpinLimit, SpinLimit);
    const int hours = in.ConsumeIntegralInRange(-SpinLimit, SpinLimit);
    const int minutes = in.ConsumeIntegralInRange(-SpinLimit, SpinLimit);
    const QDateTime to = rental::periodEnd(start, days, hours, minutes);
    rental::PeriodParts(start, to);

    rental::Prices item;
    item.cench = price(in);
    item.cend = price(in);
    item.cenp = price(in);
    // Zero to four extra-day entries, each with a count and a price from the same ranges.
    for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i)
        item.extraDays.append({in.ConsumeIntegralInRange(-SpinLimit, SpinLimit), price(in)});
    // At least one item.
    const int count = in.ConsumeIntegralInRange(1, SpinLimit);
    // Not limited, so validDiscount and the price rules see values far outside any usual discount.
    const double discount = in.ConsumeFloatingPoint<double>();
    rental::lineMoney(item, in.ConsumeBool(), p, count, discount);
    rental::validDiscount(discount);

    rental::Order order;
    rental::TTovar line;
    line.PEROT = start;
    line.PERDO = to;
    line.ZAKCOUNT = count;
    line.SKID = discount;
    rental::reprice(line, item);
    order.goods.append(line);
    // end is passed as the third argument and may lie before the line's period.
    rental::CalcSum(order, {{0, rental::Item{item, {true, true, price(in)}}}}, end);
    return 0;
}
