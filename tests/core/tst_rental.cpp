// The order's rules without a database: the rental price, periods on the wall clock, line money, the order's totals
// and deposit advice, and the free units of a goods line. The suite also runs under TZ=Europe/Berlin, where
// 30.03.2025 lasts 23 hours and 26.10.2025 lasts 25: every expected value is the same in both zones.
#include "core/money.h"
#include "core/rental.h"

#include <QtTest>

using namespace rental;

namespace rental {
// Periods in failure messages.
char *toString(const Period &p)
{
    // QCOMPARE on two Periods calls this to print them when they differ. The string is made with
    // qstrdup so that QtTest can free it. A reversed period prints as, for example, "1 d 1 h 30
    // min, invalid".
    return qstrdup(QStringLiteral("%1 d %2 h %3 min%4")
                       .arg(p.days)
                       .arg(p.hours)
                       .arg(p.minutes)
                       .arg(p.valid ? "" : ", invalid")
                       .toUtf8()
                       .constData());
}
} // namespace rental

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    // Builds a local wall-clock moment. Under TZ=Europe/Berlin the same call falls on different
    // UTC offsets in winter and summer, and the period rows rely on this.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// CENCH 100, CEND 500, CENP 9000; from 3 days on 400 a day, from 7 days on 300 (given out of order).
Prices shopItem()
{
    // Because 7 comes before 3 here, dayRate must pick the tier with the largest threshold not
    // above the day count, not the first or last one listed.
    return {100, 500, 9000, {{7, 300}, {3, 400}}};
}

Prices fixture(const QString &name)
{
    if (name == "shop")
        return shopItem();
    if (name == "no extra days")
        return {100, 500, 9000, {}};
    if (name == "from day 1")
        return {100, 500, 9000, {{1, 450}}};
    if (name == "kopecks")
        return {12.34, 99.99, 0.5, {}};
    // Any other name gives default-constructed Prices.
    return {};
}

TTovar goodsLine(int kodTov, int tip, int count, double sumItog = 0)
{
    // Only the item code, state, count and SUMITOG are set here; PEROT and PERDO keep TTovar's
    // defaults unless a test fills them in.
    TTovar l;
    l.KODTOV = kodTov;
    l.TIP = tip;
    l.ZAKCOUNT = count;
    l.SUMITOG = sumItog;
    return l;
}

} // namespace

class TstRental : public QObject {
    Q_OBJECT

private slots:
    // Hands an empty moment to Clock::setNow after every test, so the moment pinned in
    // CalcSumTakesNowFromClock does not carry into later tests.
    void cleanup() { Clock::setNow({}); }

    // ---- periods ----

    void periodParts_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("valid");

        // Periods split into whole days, hours and minutes of wall-clock time. A calendar day
        // counts as one day whether it lasts 23, 24 or 25 hours.
        QTest::newRow("same moment") << at(2025, 6, 10, 10, 0) << at(2025, 6, 10, 10, 0) << 0 << 0 << 0 << true;
        QTest::newRow("exact day") << at(2025, 6, 10, 10, 0) << at(2025, 6, 11, 10, 0) << 1 << 0 << 0 << true;
        QTest::newRow("minutes") << at(2025, 6, 10, 10, 0) << at(2025, 6, 10, 10, 59) << 0 << 0 << 59 << true;
        QTest::newRow("days hours minutes")
            << at(2025, 6, 10, 9, 15) << at(2025, 6, 12, 17, 40) << 2 << 8 << 25 << true;
        QTest::newRow("a minute short of a day") << at(2025, 6, 10, 10, 0) << at(2025, 6, 11, 9, 59) << 0 << 23 << 59
                                                 << true;
        // Parts count whole elapsed minutes, not the difference of minute fields: 10:00:30 to
        // 10:01:10 is 40 seconds and gives 0, while 10:00:20 to 10:01:20 gives 1.
        QTest::newRow("40 seconds") << at(2025, 6, 10, 10, 0, 30) << at(2025, 6, 10, 10, 1, 10) << 0 << 0 << 0 << true;
        QTest::newRow("a minute less a millisecond")
            << at(2025, 6, 10, 10, 0) << at(2025, 6, 10, 10, 0, 59, 999) << 0 << 0 << 0 << true;
        QTest::newRow("a minute between seconds") << at(2025, 6, 10, 10, 0, 20) << at(2025, 6, 10, 10, 1, 20) << 0 << 0
                                                  << 1 << true;
        // A reversed pair gives the parts of the absolute gap and marks the period invalid. From
        // the 11th at 10:00 back to the 10th at 08:30 is 1 d 1 h 30 min.
        QTest::newRow("reversed") << at(2025, 6, 11, 10, 0) << at(2025, 6, 10, 8, 30) << 1 << 1 << 30 << false;
        QTest::newRow("reversed by a minute") << at(2025, 6, 10, 10, 1) << at(2025, 6, 10, 10, 0) << 0 << 0 << 1
                                              << false;
        QTest::newRow("day of 23 hours") << at(2025, 3, 29, 10, 0) << at(2025, 3, 30, 10, 0) << 1 << 0 << 0 << true;
        QTest::newRow("23-hour day from midnight") << at(2025, 3, 30, 0, 0) << at(2025, 3, 31, 0, 0) << 1 << 0 << 0
                                                   << true;
        // Between 01:00 and 04:00 on the spring change day only two real hours pass in Berlin. The
        // wall clock shows three, and three are counted.
        QTest::newRow("across the skipped hour") << at(2025, 3, 30, 1, 0) << at(2025, 3, 30, 4, 0) << 0 << 3 << 0
                                                 << true;
        QTest::newRow("day of 25 hours") << at(2025, 10, 25, 12, 0) << at(2025, 10, 26, 12, 0) << 1 << 0 << 0 << true;
        QTest::newRow("week across autumn change") << at(2025, 10, 20, 9, 0) << at(2025, 10, 27, 9, 0) << 7 << 0 << 0
                                                   << true;
        QTest::newRow("reversed over a change") << at(2025, 3, 31, 10, 0) << at(2025, 3, 29, 10, 0) << 2 << 0 << 0
                                                << false;
        QTest::newRow("leap day") << at(2024, 2, 28, 12, 0) << at(2024, 3, 1, 12, 0) << 2 << 0 << 0 << true;
        QTest::newRow("year end") << at(2025, 12, 31, 23, 30) << at(2026, 1, 1, 0, 15) << 0 << 0 << 45 << true;
        QTest::newRow("whole year") << at(2025, 1, 1, 0, 0) << at(2025, 12, 31, 23, 59) << 364 << 23 << 59 << true;
        // An end given in UTC is read on the local wall clock, so it yields the same one day as a
        // local end.
        QTest::newRow("end given in UTC") << at(2025, 7, 1, 10, 0) << at(2025, 7, 2, 10, 0).toUTC() << 1 << 0 << 0
                                          << true;
    }
    void periodParts()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(bool, valid);
        // Period is compared as a whole, so days, hours, minutes and the validity flag must all
        // match.
        QCOMPARE(PeriodParts(start, end), (Period{days, hours, minutes, valid}));

        // The end composed from the start and the parts is the end again, to the minute (reopening an order shows
        // and saves the period it was saved with).
        if (valid && end.time().second() == 0 && end.time().msec() == 0 && start.time().second() == 0)
            QCOMPARE(rental::periodEnd(start, days, hours, minutes), end.toLocalTime());
    }

    void periodPartsOfMissingMoment()
    {
        // A missing start or end yields zero parts and an invalid period rather than a span
        // measured from some default moment.
        QCOMPARE(PeriodParts(QDateTime(), at(2025, 6, 10, 10, 0)), (Period{0, 0, 0, false}));
        QCOMPARE(PeriodParts(at(2025, 6, 10, 10, 0), QDateTime()), (Period{0, 0, 0, false}));
    }

    void periodEnd_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QDateTime>("end");

        // periodEnd adds days on the calendar, so one day from 10:00 ends at 10:00 the next day,
        // across both a 23-hour and a 25-hour day.
        QTest::newRow("a day over the 23-hour day") << at(2025, 3, 29, 10, 0) << 1 << 0 << 0 << at(2025, 3, 30, 10, 0);
        QTest::newRow("a day over the 25-hour day") << at(2025, 10, 25, 12, 0) << 1 << 0 << 0
                                                    << at(2025, 10, 26, 12, 0);
        // Overflowing parts carry over: 20:00 plus 30 hours is 02:00 two calendar days later, and
        // 1500 minutes is 25 hours, giving 11:00 the next day.
        QTest::newRow("hours carry into days") << at(2025, 6, 10, 20, 0) << 0 << 30 << 0 << at(2025, 6, 12, 2, 0);
        QTest::newRow("minutes carry into days") << at(2025, 6, 10, 10, 0) << 0 << 0 << 1500 << at(2025, 6, 11, 11, 0);
        QTest::newRow("negative minutes") << at(2025, 6, 10, 10, 0) << 0 << 0 << -30 << at(2025, 6, 10, 9, 30);
        // Negative parts subtract, so 1 d and -1 h from 10:00 give 09:00 the next day.
        QTest::newRow("a day less an hour") << at(2025, 6, 10, 10, 0) << 1 << -1 << 0 << at(2025, 6, 11, 9, 0);
        // 31 January 18:00 plus 1 d 6 h crosses into February and lands on 2 February at 00:00.
        QTest::newRow("over a month end") << at(2025, 1, 31, 18, 0) << 1 << 6 << 0 << at(2025, 2, 2, 0, 0);
        QTest::newRow("nothing") << at(2025, 6, 10, 10, 0) << 0 << 0 << 0 << at(2025, 6, 10, 10, 0);
    }
    void periodEnd()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QDateTime, end);
        QCOMPARE(rental::periodEnd(start, days, hours, minutes), end);
    }

    // An invalid start gives an invalid end, whatever parts are added.
    void periodEndOfInvalidStart() { QVERIFY(!rental::periodEnd(QDateTime(), 1, 0, 0).isValid()); }

    void compose_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("moment");
        // compose joins a date and a time to the minute, dropping seconds and milliseconds. It
        // gives an invalid moment if either half is missing.
        QTest::newRow("seconds dropped") << QDate(2025, 6, 10) << QTime(10, 15, 42, 500) << at(2025, 6, 10, 10, 15);
        QTest::newRow("midnight") << QDate(2025, 6, 10) << QTime(0, 0) << at(2025, 6, 10, 0, 0);
        QTest::newRow("last minute") << QDate(2025, 6, 10) << QTime(23, 59, 59) << at(2025, 6, 10, 23, 59);
        QTest::newRow("no date") << QDate() << QTime(10, 0) << QDateTime();
        QTest::newRow("no time") << QDate(2025, 6, 10) << QTime() << QDateTime();
    }
    void compose()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDateTime, moment);
        QCOMPARE(rental::compose(date, time), moment);
    }

    // A wall time the spring change skips (02:30 in Berlin) still gives a moment: as long after 01:30 as on the
    // wall clock, and a period ending there is priced like one ending at a real time.
    void composeSkippedTime()
    {
        const QDateTime skipped = rental::compose(QDate(2025, 3, 30), QTime(2, 30));
        QVERIFY(skipped.isValid());
        // addSecs counts real elapsed time, so this is one real hour after 01:30. In a zone with
        // no change that night it is simply 02:30.
        QCOMPARE(skipped, at(2025, 3, 30, 1, 30).addSecs(3600));
        QCOMPARE(rental::periodEnd(at(2025, 3, 30, 1, 30), 0, 1, 0), skipped);
    }

    // ---- prices ----

    void CenaTovara_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("prod");
        QTest::addColumn<int>("dn");
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("mn");
        QTest::addColumn<double>("price");

        // Under a day, time is priced at CENCH per hour, pro rata to the minute: 2 h 30 min is 2.5
        // x 100 = 250, one minute is 100/60 = 1.67 and 59 minutes is 98.33.
        QTest::newRow("2 h 30 min by the hour") << "shop" << false << 0 << 2 << 30 << 250.0;
        // From one day on, the whole period, hours included, is priced at the day rate: 1 d 12 h
        // is 1.5 days x 500 = 750.
        QTest::newRow("1 d 12 h at the day price") << "shop" << false << 1 << 12 << 0 << 750.0;
        QTest::newRow("3 d: first extra price") << "shop" << false << 3 << 0 << 0 << 1200.0;
        QTest::newRow("5 d") << "shop" << false << 5 << 0 << 0 << 2000.0;
        // The tier is chosen by whole days only, so 6 d 23 h stays at 400: 400 x (6 + 23/24) =
        // 2783.33.
        QTest::newRow("6 d 23 h: still 400") << "shop" << false << 6 << 23 << 0 << 2783.33;
        QTest::newRow("7 d: second extra price") << "shop" << false << 7 << 0 << 0 << 2100.0;
        // Once a tier applies, it prices the whole period, not only the days past its threshold:
        // 10.25 days x 300 = 3075.
        QTest::newRow("10 d 6 h: 300 for the whole period") << "shop" << false << 10 << 6 << 0 << 3075.0;
        // Just under three days still uses the plain day price: 500 x (2 + 23/24 + 59/1440) =
        // 1499.65.
        QTest::newRow("2 d 23 h 59 min: day price") << "shop" << false << 2 << 23 << 59 << 1499.65;
        // prod means a sale, and the price is CENP whatever the period, even when there is none.
        QTest::newRow("sale whatever the period") << "shop" << true << 10 << 6 << 0 << 9000.0;
        QTest::newRow("sale of no period") << "shop" << true << 0 << 0 << 0 << 9000.0;
        QTest::newRow("no period") << "shop" << false << 0 << 0 << 0 << 0.0;
        QTest::newRow("one minute") << "shop" << false << 0 << 0 << 1 << 1.67;
        QTest::newRow("59 minutes") << "shop" << false << 0 << 0 << 59 << 98.33;
        // The day count decides how time is priced, not the total length: 30 hours with dn = 0 are
        // billed as 30 x 100 = 3000, not as a day and six hours.
        QTest::newRow("30 hours and no days: by the hour") << "shop" << false << 0 << 30 << 0 << 3000.0;
        QTest::newRow("no extra prices") << "no extra days" << false << 10 << 0 << 0 << 5000.0;
        QTest::newRow("extra price from day 1") << "from day 1" << false << 1 << 0 << 0 << 450.0;
        // Results are rounded to the kopeck: 99.99 x (1 + 1/1440) = 100.059 gives 100.06, and
        // 12.34 x 70/60 = 14.397 gives 14.4.
        QTest::newRow("day price in kopecks") << "kopecks" << false << 1 << 0 << 1 << 100.06;
        QTest::newRow("hour price in kopecks") << "kopecks" << false << 0 << 1 << 10 << 14.4;
        QTest::newRow("sale price in kopecks") << "kopecks" << true << 0 << 0 << 0 << 0.5;
    }
    void CenaTovara()
    {
        QFETCH(QString, item);
        QFETCH(bool, prod);
        QFETCH(int, dn);
        QFETCH(int, ch);
        QFETCH(int, mn);
        QFETCH(double, price);
        // CenaTovara takes the parts in the order minutes, hours, days, which is the reverse of
        // the data columns.
        QCOMPARE(rental::CenaTovara(fixture(item), prod, mn, ch, dn), price);
    }

    void dayRate_data()
    {
        QTest::addColumn<int>("dn");
        QTest::addColumn<double>("rate");
        // Below the lowest threshold of 3 days the plain CEND of 500 applies; from each threshold
        // on, its price holds until the next threshold.
        QTest::newRow("none") << 0 << 500.0;
        QTest::newRow("2 days") << 2 << 500.0;
        QTest::newRow("3 days") << 3 << 400.0;
        QTest::newRow("6 days") << 6 << 400.0;
        QTest::newRow("7 days") << 7 << 300.0;
        QTest::newRow("100 days") << 100 << 300.0;
    }
    void dayRate()
    {
        QFETCH(int, dn);
        QFETCH(double, rate);
        QCOMPARE(rental::dayRate(shopItem(), dn), rate);
    }

    void validDiscount_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("valid");
        // Valid percents form the closed range 0 to 100, and NaN and infinity are not valid.
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("12.5") << 12.5 << true;
        QTest::newRow("100") << 100.0 << true;
        QTest::newRow("below 0") << -0.01 << false;
        QTest::newRow("above 100") << 100.01 << false;
        QTest::newRow("not a number") << qQNaN() << false;
        QTest::newRow("infinite") << qInf() << false;
    }
    void validDiscount()
    {
        QFETCH(double, percent);
        QFETCH(bool, valid);
        QCOMPARE(rental::validDiscount(percent), valid);
    }

    // "Сумма" and "Итого" of a goods or service line.
    void lineMoney_data()
    {
        QTest::addColumn<double>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("sum");
        QTest::addColumn<double>("total");

        // lineSum is the unit price times the count, and lineTotal takes the discount percent off
        // that sum; both are rounded to the kopeck.
        QTest::newRow("sale of 2 units") << 9000.0 << 2 << 0.0 << 18000.0 << 18000.0;
        QTest::newRow("discount 10 on 250") << 250.0 << 1 << 10.0 << 250.0 << 225.0;
        QTest::newRow("service 150 x 3 less 10") << 150.0 << 3 << 10.0 << 450.0 << 405.0;
        // 33.33 x 3 = 99.99, and 15 % off gives 84.9915, which rounds to 84.99.
        QTest::newRow("kopecks of a third") << 33.33 << 3 << 15.0 << 99.99 << 84.99;
        QTest::newRow("0.1 x 3") << 0.1 << 3 << 0.0 << 0.3 << 0.3;
        // 0.05 at 50 % off is 0.025, which is shown as 0.03.
        QTest::newRow("half a kopeck rounds up") << 0.05 << 1 << 50.0 << 0.05 << 0.03;
        QTest::newRow("discount 100") << 100.0 << 1 << 100.0 << 100.0 << 0.0;
        // lineTotal keeps the discount within 0..100 itself, so out-of-range input neither makes
        // the total negative nor raises it.
        QTest::newRow("discount above 100 gives nothing away") << 100.0 << 1 << 150.0 << 100.0 << 0.0;
        QTest::newRow("negative discount adds nothing") << 100.0 << 1 << -10.0 << 100.0 << 100.0;
        QTest::newRow("no count") << 100.0 << 0 << 0.0 << 0.0 << 0.0;
    }
    void lineMoney()
    {
        QFETCH(double, unit);
        QFETCH(int, count);
        QFETCH(double, discount);
        QFETCH(double, sum);
        QFETCH(double, total);
        const double s = lineSum(unit, count);
        QCOMPARE(s, sum);
        QCOMPARE(lineTotal(s, discount), total);
    }

    // The order-wide state change and "apply to all lines" reprice each line from its own period, count, discount
    // and state.
    void reprice_data()
    {
        QTest::addColumn<int>("tip");
        QTest::addColumn<QDateTime>("perot");
        QTest::addColumn<QDateTime>("perdo");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("skid");
        QTest::addColumn<double>("sumprok");
        QTest::addColumn<double>("sumitog");

        // SUMPROK becomes the unit price times the count, and SUMITOG is that sum less SKID
        // percent: 1 d 12 h costs 750 a unit, 1500 for two, and 1350 after 10 %.
        QTest::newRow("rented 1 d 12 h, 2 units, 10 %")
            << 2 << at(2025, 6, 10, 10, 0) << at(2025, 6, 11, 22, 0) << 2 << 10.0 << 1500.0 << 1350.0;
        // A sold line (TIP 4) takes the sale price whatever its period: 9000 x 2 = 18000, and 10 %
        // less is 16200.
        QTest::newRow("sold: sale price") << 4 << at(2025, 6, 10, 10, 0) << at(2025, 6, 11, 22, 0) << 2 << 10.0
                                          << 18000.0 << 16200.0;
        // The 23-hour day still counts as one day, so the reserved line is priced at one CEND of
        // 500.
        QTest::newRow("reserved over the 23-hour day: one day")
            << 1 << at(2025, 3, 29, 10, 0) << at(2025, 3, 30, 10, 0) << 1 << 0.0 << 500.0 << 500.0;
        QTest::newRow("returned 3 h") << 3 << at(2025, 6, 10, 10, 0) << at(2025, 6, 10, 13, 0) << 1 << 0.0 << 300.0
                                      << 300.0;
    }
    void reprice()
    {
        QFETCH(int, tip);
        QFETCH(QDateTime, perot);
        QFETCH(QDateTime, perdo);
        QFETCH(int, count);
        QFETCH(double, skid);
        QFETCH(double, sumprok);
        QFETCH(double, sumitog);
        // SUMITOG and SUMPROK start at values no row expects, so the checks show that reprice
        // overwrote both.
        TTovar line = goodsLine(1, tip, count, 12345);
        line.PEROT = perot;
        line.PERDO = perdo;
        line.SKID = skid;
        line.SUMPROK = 777;
        rental::reprice(line, shopItem());
        QCOMPARE(line.SUMPROK, sumprok);
        QCOMPARE(line.SUMITOG, sumitog);
        QCOMPARE(line.PEROT, perot); // the period and count stay
        QCOMPARE(line.ZAKCOUNT, count);
    }

    // ---- deposit texts ----

    void depositLabel_data()
    {
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("money");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("label");
        // The label joins the document part and the money part with " + ". With neither flag set,
        // the amount is ignored and "Без залога" is shown.
        QTest::newRow("both") << true << true << 500.0 << "Документ + Сумма: 500";
        QTest::newRow("document") << true << false << 500.0 << "Документ";
        QTest::newRow("money") << false << true << 1500.0 << "Сумма: 1500";
        QTest::newRow("none") << false << false << 500.0 << "Без залога";
    }
    void depositLabel()
    {
        QFETCH(bool, document);
        QFETCH(bool, money);
        QFETCH(double, amount);
        QFETCH(QString, label);
        QCOMPARE(rental::depositLabel({document, money, amount}), label);
    }

    // ---- totals ----

    // The deposit advice of the lines: items 1 and 2 advise 500 each, 3 a document, 4 a document and 250, 5 nothing;
    // item 99 does not exist.
    void CalcSumDeposit_data()
    {
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QList<int>>("tips");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<bool>("document");
        QTest::addColumn<double>("money");
        QTest::addColumn<QString>("caption");

        // The caption wraps the depositLabel text of the combined advice in "Залог (рекомендуется:
        // ...)".
        QTest::newRow("no lines") << QList<int>{} << QList<int>{} << QList<int>{} << false << 0.0
                                  << "Залог (рекомендуется: Без залога)";
        QTest::newRow("two lines of 500") << QList<int>{1, 2} << QList<int>{2, 1} << QList<int>{1, 1} << false
                                          << 1000.0 << "Залог (рекомендуется: Сумма: 1000)";
        // An item's money advice is added once per line, not per unit, so three units of item 1
        // still advise 500.
        QTest::newRow("once per line whatever its count") << QList<int>{1} << QList<int>{2} << QList<int>{3} << false
                                                          << 500.0 << "Залог (рекомендуется: Сумма: 500)";
        // Two lines of the same item each add their advice, which gives 1000.
        QTest::newRow("the same item on two lines") << QList<int>{1, 1} << QList<int>{2, 2} << QList<int>{1, 1}
                                                    << false << 1000.0 << "Залог (рекомендуется: Сумма: 1000)";
        // A sold line (TIP 4) adds neither money nor a document, while a returned line (TIP 3)
        // still does.
        QTest::newRow("a sold line adds nothing") << QList<int>{1, 2} << QList<int>{2, 4} << QList<int>{1, 1} << false
                                                  << 500.0 << "Залог (рекомендуется: Сумма: 500)";
        QTest::newRow("a returned line counts") << QList<int>{1} << QList<int>{3} << QList<int>{1} << false << 500.0
                                                << "Залог (рекомендуется: Сумма: 500)";
        QTest::newRow("document only") << QList<int>{3, 5} << QList<int>{1, 2} << QList<int>{1, 1} << true << 0.0
                                       << "Залог (рекомендуется: Документ)";
        // Any line that asks for a document sets the document flag, and money adds up over the
        // lines: 500 from item 1 plus 250 from item 4 is 750.
        QTest::newRow("document and money") << QList<int>{3, 1, 4} << QList<int>{2, 2, 2} << QList<int>{1, 1, 1}
                                            << true << 750.0 << "Залог (рекомендуется: Документ + Сумма: 750)";
        QTest::newRow("sold document item") << QList<int>{3} << QList<int>{4} << QList<int>{1} << false << 0.0
                                            << "Залог (рекомендуется: Без залога)";
        // A line whose item is not among the known items is skipped, not treated as an error.
        QTest::newRow("item missing") << QList<int>{99} << QList<int>{2} << QList<int>{1} << false << 0.0
                                      << "Залог (рекомендуется: Без залога)";
    }
    void CalcSumDeposit()
    {
        QFETCH(QList<int>, items);
        QFETCH(QList<int>, tips);
        QFETCH(QList<int>, counts);
        QFETCH(bool, document);
        QFETCH(double, money);
        QFETCH(QString, caption);

        QHash<int, Item> known;
        known[1].deposit = {false, true, 500};
        known[2].deposit = {false, true, 500};
        known[3].deposit = {true, false, 0};
        known[4].deposit = {true, true, 250};
        known[5].deposit = {false, false, 800}; // an amount without RECZ_SUM advises nothing
        Order order;
        for (int i = 0; i < items.size(); ++i)
            order.goods << goodsLine(items[i], tips[i], counts[i]);
        // The moment is passed in, so the totals do not depend on the workstation clock.
        const Totals t = CalcSum(order, known, at(2025, 6, 10, 12, 0));
        QCOMPARE(t.depositDocument, document);
        QCOMPARE(t.depositMoney, money);
        QCOMPARE(t.depositCaption, caption);
    }

    void CalcSumTotals_data()
    {
        QTest::addColumn<QList<double>>("goods");
        QTest::addColumn<QList<double>>("services");
        QTest::addColumn<QList<int>>("cashTips");
        QTest::addColumn<QList<double>>("cashSums");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("sumItog");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("sumOst");

        // total is the sum of the goods and service line totals; paid adds only cash entries of
        // TIP 1; SUMOST is total minus paid.
        QTest::newRow("empty order") << QList<double>{} << QList<double>{} << QList<int>{} << QList<double>{} << 0.0
                                     << 0.0 << 0.0 << 0.0;
        QTest::newRow("goods and services, unpaid")
            << QList<double>{1350, 225} << QList<double>{405} << QList<int>{} << QList<double>{} << 1980.0 << 1980.0
            << 0.0 << 1980.0;
        // Only the TIP 1 entries count: 600 - 100 = 500 paid against 1000, leaving 500. The 5000
        // of TIP 2 and the -5000 of TIP 0 are ignored.
        QTest::newRow("payments count, deposits do not")
            << QList<double>{1000} << QList<double>{} << QList<int>{1, 2, 1, 0} << QList<double>{600, 5000, -100, -5000}
            << 1000.0 << 1000.0 << 500.0 << 500.0;
        // Overpaying leaves a negative SUMOST: 300 owed and 500 paid gives -200.
        QTest::newRow("paid more than owed") << QList<double>{300} << QList<double>{} << QList<int>{1}
                                             << QList<double>{500} << 300.0 << 300.0 << 500.0 << -200.0;
        QTest::newRow("nothing owed but paid") << QList<double>{0} << QList<double>{} << QList<int>{1}
                                               << QList<double>{300} << 0.0 << 0.0 << 300.0 << -300.0;
        // SUMITOG is floored at 0, but SUMOST is still taken from the raw total: -50 - 0 = -50.
        QTest::newRow("negative total shows 0") << QList<double>{100} << QList<double>{-150} << QList<int>{}
                                                << QList<double>{} << -50.0 << 0.0 << 0.0 << -50.0;
        // Fractional kopecks across lines and payments: 0.1 + 0.2 + 0.7 gives a total of 1, and 1
        // - 0.3 leaves 0.7.
        QTest::newRow("kopecks add up exactly") << QList<double>{0.1, 0.2} << QList<double>{0.7} << QList<int>{1}
                                                << QList<double>{0.3} << 1.0 << 1.0 << 0.3 << 0.7;
    }
    void CalcSumTotals()
    {
        QFETCH(QList<double>, goods);
        QFETCH(QList<double>, services);
        QFETCH(QList<int>, cashTips);
        QFETCH(QList<double>, cashSums);
        QFETCH(double, total);
        QFETCH(double, sumItog);
        QFETCH(double, paid);
        QFETCH(double, sumOst);

        Order order;
        for (double s : goods)
            order.goods << goodsLine(1, 2, 1, s);
        for (double s : services) {
            TUslug u;
            u.SUMITOG = s;
            order.services << u;
        }
        for (int i = 0; i < cashTips.size(); ++i) {
            TKASSA k;
            k.TIP = cashTips[i];
            k.SUMMA = cashSums[i];
            order.cash << k;
        }
        const Totals t = CalcSum(order, {}, at(2025, 6, 10, 12, 0));
        QCOMPARE(t.total, total);
        QCOMPARE(t.SUMITOG, sumItog);
        QCOMPARE(t.paid, paid);
        QCOMPARE(t.SUMOST, sumOst);
        // The goods and services subtotals must add back up to total, as judged by money::isZero.
        QVERIFY(money::isZero(t.goodsTotal + t.servicesTotal - t.total));
    }

    // The header span holds every line's period and the present moment.
    void CalcSumSpan_data()
    {
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<QList<QDateTime>>("ends");
        QTest::addColumn<QDateTime>("spanStart");
        QTest::addColumn<QDateTime>("spanEnd");
        const QDateTime now = at(2025, 6, 10, 12, 0);

        // With no lines, the span is just the given moment at both ends.
        QTest::newRow("no lines") << QList<QDateTime>{} << QList<QDateTime>{} << now << now;
        // The span runs from the earlier of the earliest start and now to the later of the latest
        // end and now. Future lines push out only the end, here to 20 June, and the start stays at
        // now.
        QTest::newRow("future reservation starts now")
            << QList<QDateTime>{at(2025, 6, 17, 10, 0), at(2025, 6, 18, 10, 0)}
            << QList<QDateTime>{at(2025, 6, 20, 10, 0), at(2025, 6, 19, 10, 0)} << now << at(2025, 6, 20, 10, 0);
        QTest::newRow("past lines end now") << QList<QDateTime>{at(2025, 6, 1, 9, 0), at(2025, 6, 2, 9, 0)}
                                            << QList<QDateTime>{at(2025, 6, 3, 9, 0), at(2025, 6, 5, 9, 0)}
                                            << at(2025, 6, 1, 9, 0) << now;
        QTest::newRow("lines around now") << QList<QDateTime>{at(2025, 6, 9, 9, 0), at(2025, 6, 10, 11, 0)}
                                          << QList<QDateTime>{at(2025, 6, 11, 9, 0), at(2025, 6, 12, 9, 0)}
                                          << at(2025, 6, 9, 9, 0) << at(2025, 6, 12, 9, 0);
        // A line with an empty period adds nothing to the span.
        QTest::newRow("a line without a period") << QList<QDateTime>{QDateTime()} << QList<QDateTime>{QDateTime()}
                                                 << now << now;
    }
    void CalcSumSpan()
    {
        QFETCH(QList<QDateTime>, starts);
        QFETCH(QList<QDateTime>, ends);
        QFETCH(QDateTime, spanStart);
        QFETCH(QDateTime, spanEnd);
        Order order;
        for (int i = 0; i < starts.size(); ++i) {
            TTovar l = goodsLine(1, 1, 1);
            l.PEROT = starts[i];
            l.PERDO = ends[i];
            order.goods << l;
        }
        const Totals t = CalcSum(order, {}, at(2025, 6, 10, 12, 0));
        QCOMPARE(t.periodStart, spanStart);
        QCOMPARE(t.periodEnd, spanEnd);
    }

    // Without a moment given, "now" is the workstation's clock.
    void CalcSumTakesNowFromClock()
    {
        Clock::setNow(at(2025, 3, 30, 4, 0));
        // Without the moment argument CalcSum reads Clock. With no lines, both ends of the span
        // equal the pinned 04:00.
        const Totals t = CalcSum({}, {});
        QCOMPARE(t.periodStart, at(2025, 3, 30, 4, 0));
        QCOMPARE(t.periodEnd, at(2025, 3, 30, 4, 0));
    }

    // ---- free units ----

    void countBound_data()
    {
        QTest::addColumn<int>("countTovar");
        QTest::addColumn<int>("remont");
        QTest::addColumn<int>("spisan");
        QTest::addColumn<int>("otherOrders");
        QTest::addColumn<int>("thisOrder");
        QTest::addColumn<int>("maximum");

        // The bound is the stock less units in repair, written off, on other orders and on this
        // order's other lines: 5 - 1 - 1 = 3 and 5 - 1 - 2 = 2.
        QTest::newRow("3 units, 2 reserved and 1 rented elsewhere") << 3 << 0 << 0 << 3 << 0 << 0;
        QTest::newRow("the rented one returned") << 3 << 0 << 0 << 2 << 0 << 1;
        QTest::newRow("own reserved line of 2, the rest taken") << 3 << 0 << 0 << 1 << 0 << 2;
        QTest::newRow("repair and written off") << 5 << 1 << 1 << 0 << 0 << 3;
        QTest::newRow("this order's other lines") << 5 << 0 << 0 << 1 << 2 << 2;
        // The bound can go negative when more is taken than owned, and any bound below 1 counts as
        // refused.
        QTest::newRow("more taken than owned") << 2 << 0 << 0 << 3 << 0 << -1;
        QTest::newRow("all free") << 4 << 0 << 0 << 0 << 0 << 4;
    }
    void countBound()
    {
        QFETCH(int, countTovar);
        QFETCH(int, remont);
        QFETCH(int, spisan);
        QFETCH(int, otherOrders);
        QFETCH(int, thisOrder);
        QFETCH(int, maximum);
        const CountBound b = rental::countBound({countTovar, remont, spisan, otherOrders}, thisOrder);
        QCOMPARE(b.maximum, maximum);
        // refused() must agree with maximum < 1 in every row.
        QCOMPARE(b.refused(), maximum < 1);
    }

    // A typed count is brought to the bound itself, never below it; the stock left is bound - count.
    void countBoundApply_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("left");
        // apply keeps a typed count between 1 and the bound: 100 becomes 3, and 0 or -5 becomes 1.
        QTest::newRow("within") << 3 << 2 << 2 << 1;
        QTest::newRow("at the bound") << 3 << 3 << 3 << 0;
        QTest::newRow("one above") << 3 << 4 << 3 << 0;
        QTest::newRow("far above") << 3 << 100 << 3 << 0;
        QTest::newRow("zero") << 3 << 0 << 1 << 2;
        QTest::newRow("negative") << 3 << -5 << 1 << 2;
        QTest::newRow("bound of one") << 1 << 2 << 1 << 0;
        // With a bound of 0 the line is refused, so apply gives 0 rather than the usual minimum of
        // 1, and nothing is left.
        QTest::newRow("refused") << 0 << 1 << 0 << 0;
    }
    void countBoundApply()
    {
        QFETCH(int, maximum);
        QFETCH(int, typed);
        QFETCH(int, count);
        QFETCH(int, left);
        const CountBound b{maximum};
        QCOMPARE(b.apply(typed), count);
        QCOMPARE(b.left(b.apply(typed)), left);
    }

    void unitsOnLines_data()
    {
        QTest::addColumn<int>("except");
        QTest::addColumn<int>("units");
        // Lines: item 7 reserved x2, item 7 returned x5, item 8 rented x1, item 7 sold x1, item 7 rented x3.
        QTest::newRow("all lines of the item") << -1 << 6;
        // Skipping the first line removes its 2 reserved units, 6 - 2 = 4; skipping the last
        // removes 3 rented units, 6 - 3 = 3.
        QTest::newRow("except the edited reserved line") << 0 << 4;
        // Skipping a line that adds nothing anyway, whether returned or of another item, leaves 6.
        QTest::newRow("except the returned line") << 1 << 6;
        QTest::newRow("except another item's line") << 2 << 6;
        QTest::newRow("except the last line") << 4 << 3;
    }
    void unitsOnLines()
    {
        QFETCH(int, except);
        QFETCH(int, units);
        const QVector<TTovar> lines{goodsLine(7, 1, 2), goodsLine(7, 3, 5), goodsLine(8, 2, 1), goodsLine(7, 4, 1),
                                    goodsLine(7, 2, 3)};
        QCOMPARE(rental::unitsOnLines(lines, 7, except), units);
    }

    void holdsUnits()
    {
        // Reserved (1), rented (2) and sold (4) hold units; returned (3) and state 0 do not.
        QCOMPARE(QList<bool>({rental::holdsUnits(1), rental::holdsUnits(2), rental::holdsUnits(3),
                              rental::holdsUnits(4), rental::holdsUnits(0)}),
                 QList<bool>({true, true, false, true, false}));
    }
};

QTEST_GUILESS_MAIN(TstRental)
#include "tst_rental.moc"
