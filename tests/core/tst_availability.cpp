// The overlap rule and the units free over a period, on tables of cases; and the units free per day.
#include "core/availability.h"

#include <QtTest>

using availability::Booking;

namespace {

// Every check passes kNow as the current moment, so whether a hire counts as overdue depends only
// on the tables and never on the real clock.
const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0));

// Every moment in these tables falls in one month, so a case names only the day, hour and minute.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, minute));
}

// num copies kodZak and the client's name is built from it, which is why conflictText for order 12
// shows "№ 12, Клиент 12". The row names read tip 1 as reserved, 2 as on hire, 3 as returned and 4
// as sold.
Booking line(int kodZak, int tip, const QDateTime &from, const QDateTime &to, int count = 1, int lineKod = 0)
{
    Booking b;
    b.lineKod = lineKod;
    b.kodZak = kodZak;
    b.num = kodZak;
    b.client = QStringLiteral("Клиент %1").arg(kodZak);
    b.tip = tip;
    b.from = from;
    b.to = to;
    b.count = count;
    return b;
}

} // namespace

// Registering Booking and its vector lets them serve as data columns for addColumn and QFETCH.
Q_DECLARE_METATYPE(Booking)
Q_DECLARE_METATYPE(QVector<Booking>)

class TstAvailability : public QObject {
    Q_OBJECT
private slots:
    // Whether one line holds units over the period 12.06 12:00 – 14.06 12:00.
    void holds_data()
    {
        QTest::addColumn<Booking>("booking");
        QTest::addColumn<bool>("held");
        const QDateTime from = at(12, 12), to = at(14, 12);
        // A line that only touches the period, ending at 12.06 12:00 or starting at 14.06 12:00,
        // shares no time with it and holds nothing.
        QTest::newRow("reserved, ends as the period starts") << line(1, 1, at(11, 12), from) << false;
        QTest::newRow("reserved, starts as the period ends") << line(1, 1, to, at(15, 12)) << false;
        QTest::newRow("reserved, one minute in common") << line(1, 1, at(11, 12), at(12, 12, 1)) << true;
        // Thirty seconds in common, from 12:00:00 to 12:00:30, does not hold, while one whole
        // minute does.
        QTest::newRow("reserved, less than a minute in common")
            << line(1, 1, at(11, 12), QDateTime(QDate(2026, 6, 12), QTime(12, 0, 30))) << false;
        QTest::newRow("reserved, inside the period") << line(1, 1, at(13, 0), at(13, 6)) << true;
        QTest::newRow("reserved, around the period") << line(1, 1, at(1, 0), at(30, 0)) << true;
        // The hire was due 8.06, before kNow (10.06 09:00), and is not returned, so it holds on
        // past its end and reaches into the period.
        QTest::newRow("on hire, due before the period, not returned")
            << line(1, 2, at(5, 0), at(8, 0)) << true;
        // Due 11.06 00:00, still after kNow, so this hire is taken at its own dates and ends
        // before the period starts.
        QTest::newRow("on hire, not yet due, ends before the period") << line(1, 2, at(9, 0), at(11, 0)) << false;
        QTest::newRow("on hire over the period") << line(1, 2, at(9, 0), at(13, 0)) << true;
        // A returned line holds nothing even across the period, while the sold line below holds
        // whatever its dates.
        QTest::newRow("returned over the period") << line(1, 3, at(12, 0), at(14, 0)) << false;
        QTest::newRow("sold long ago") << line(1, 4, at(1, 0), at(1, 0)) << true;
        QTest::newRow("reserved with its end before its start") << line(1, 1, at(14, 0), at(12, 0)) << false;
    }
    void holds()
    {
        QFETCH(Booking, booking);
        QFETCH(bool, held);
        QCOMPARE(availability::holds(booking, at(12, 12), at(14, 12), kNow), held);
    }

    // The units free over 12.06 12:00 – 14.06 12:00 for a line of order 7, an item of 5 units (one in repair, one
    // written off unless said otherwise), and the conflicts listed.
    void freeOver_data()
    {
        QTest::addColumn<int>("sold");            // units sold on other orders
        QTest::addColumn<QVector<Booking>>("stored");
        QTest::addColumn<QVector<Booking>>("own"); // order 7's other lines in the editor
        QTest::addColumn<int>("free");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("conflicts"); // orders of the conflicts, by start

        QTest::newRow("nothing booked") << 0 << QVector<Booking>{} << QVector<Booking>{} << 3 << 3 << QList<int>{};
        QTest::newRow("touching bookings do not count")
            << 0 << QVector<Booking>{line(1, 1, at(10, 12), at(12, 12)), line(2, 1, at(14, 12), at(16, 12))}
            << QVector<Booking>{} << 3 << 3 << QList<int>{};
        // Order 2 reserves 2 units over 13.06–15.06, and order 1's hire runs to 12.06 12:13, 13
        // minutes into the period. That leaves 3 − 2 − 1 = 0 free, with order 1 listed first since
        // it starts earlier.
        QTest::newRow("several units, overlapping")
            << 0 << QVector<Booking>{line(2, 1, at(13, 0), at(15, 0), 2), line(1, 2, at(11, 0), at(12, 13))}
            << QVector<Booking>{} << 0 << 3 << QList<int>{1, 2};
        // The hire ended 5.06, before kNow, and is not returned, so it still takes 1 of 3 units
        // and is listed as a conflict.
        QTest::newRow("an overdue hire holds on")
            << 0 << QVector<Booking>{line(1, 2, at(1, 0), at(5, 0))} << QVector<Booking>{} << 2 << 3 << QList<int>{1};
        QTest::newRow("sold units are gone, not listed")
            << 2 << QVector<Booking>{} << QVector<Booking>{} << 1 << 1 << QList<int>{};
        // Order 7's own reservation of 2 fills the period, and its sold line takes 1 off the
        // total, 3 → 2, so free is 2 − 2 = 0. The order's own lines are never listed as conflicts.
        QTest::newRow("this order's other lines count, and are not conflicts")
            << 0 << QVector<Booking>{}
            << QVector<Booking>{line(7, 1, at(12, 0), at(13, 0), 2), line(7, 4, at(1, 0), at(1, 0))} << 0 << 2
            << QList<int>{};
        // The stored lines of order 7, 3 units here, are dropped because the editor holds that
        // order's lines. Only order 3's single unit counts, leaving 2 free.
        QTest::newRow("the edited order's stored lines are replaced by the editor's")
            << 0 << QVector<Booking>{line(7, 1, at(12, 0), at(20, 0), 3), line(3, 1, at(13, 0), at(13, 5))}
            << QVector<Booking>{} << 2 << 3 << QList<int>{3};
        // Held units may exceed the total: 2 + 2 = 4 against 3 gives −1, reported as it is rather
        // than as 0. Both lines start 12.06 00:00.
        QTest::newRow("over-booked: below zero")
            << 0 << QVector<Booking>{line(1, 1, at(12, 0), at(20, 0), 2), line(2, 2, at(12, 0), at(13, 0), 2)}
            << QVector<Booking>{} << -1 << 3 << QList<int>{1, 2};
    }
    void freeOver()
    {
        QFETCH(int, sold);
        QFETCH(QVector<Booking>, stored);
        QFETCH(QVector<Booking>, own);
        QFETCH(int, free);
        QFETCH(int, total);
        QFETCH(QList<int>, conflicts);
        // Fields in order: 5 units, 1 in repair, 1 written off, and the row's sold units. The
        // total is 5 − 1 − 1 − sold, so 3 with nothing sold and 1 with two sold.
        const availability::ItemStock item{5, 1, 1, sold};
        const availability::PeriodFree f =
            availability::freeOver(item, stored, own, 7, at(12, 12), at(14, 12), kNow);
        QCOMPARE(f.free, free);
        QCOMPARE(f.total, total);
        QList<int> got;
        for (const Booking &b : f.conflicts)
            got << b.kodZak;
        QCOMPARE(got, conflicts);
        // The display text is built from free and total alone, so it holds for negative free as
        // well.
        QCOMPARE(availability::freeText(f), QStringLiteral("Свободно на период: %1 из %2").arg(free).arg(total));
    }

    // A new order (key 0) keeps every stored line, whatever its order.
    void newOrderKeepsAllStoredLines()
    {
        const QVector<Booking> stored = {line(0, 1, at(12, 0), at(13, 0)), line(4, 1, at(12, 0), at(13, 0))};
        const availability::PeriodFree f =
            availability::freeOver({2, 0, 0, 0}, stored, {}, 0, at(12, 0), at(12, 0, 30), kNow);
        QCOMPARE(f.free, 0);
    }

    // Per day: a day holds a booking that takes any minute of it; an overdue hire takes every day from its start.
    void freePerDay()
    {
        const QVector<Booking> lines = {line(1, 1, at(11, 22), at(12, 10)), line(2, 2, at(8, 0), at(9, 0)),
                                        line(3, 1, at(13, 0), at(14, 0), 2)};
        // An item of 4 with 1 written off gives 3 per day. The reservation of two ends at 14.06
        // 00:00 exactly and takes no minute of the 14th, so that day has only the overdue hire,
        // leaving 2.
        const QVector<int> free = availability::freePerDay({4, 0, 1, 0}, lines, QDate(2026, 6, 10),
                                                           QDate(2026, 6, 14), kNow);
        // 10: overdue hire; 11 and 12: + the reservation over midnight; 13: overdue + 2; 14: overdue only.
        QCOMPARE(free, (QVector<int>{2, 1, 1, 0, 2}));
        // An end day before the start day yields an empty list rather than an error.
        QVERIFY(availability::freePerDay({1, 0, 0, 0}, {}, QDate(2026, 6, 14), QDate(2026, 6, 10), kNow).isEmpty());
    }

    void texts()
    {
        // Due 5.06, before kNow, and not returned, so its state reads as overdue.
        const Booking overdueHire = line(12, 2, at(1, 10), at(5, 10), 2);
        QCOMPARE(availability::stateText(overdueHire, kNow), QStringLiteral("Просрочен"));
        // A hire due 20.06, after kNow, is plainly on hire, and a reservation keeps its own state.
        QCOMPARE(availability::stateText(line(1, 2, at(9, 0), at(20, 0)), kNow), QStringLiteral("Прокат"));
        QCOMPARE(availability::stateText(line(1, 1, at(11, 0), at(20, 0)), kNow), QStringLiteral("Резерв"));
        // The conflict text shows number, client, state, period as dd.MM.yyyy hh:mm and the unit
        // count, in that order.
        QCOMPARE(availability::conflictText(overdueHire, kNow),
                 QStringLiteral("№ 12, Клиент 12, Просрочен, 01.06.2026 10:00 – 05.06.2026 10:00, 2 шт."));
    }
};

// The tests need no application object at all.
QTEST_APPLESS_MAIN(TstAvailability)
#include "tst_availability.moc"
