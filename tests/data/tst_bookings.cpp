// The bookings of a goods item as stored (one query: open lines only, the edited order left out, units sold
// elsewhere), the shop's period setting, and the save's re-check of free units by period when that setting is on.
#include "core/clock.h"
#include "data/bookings.h"
#include "data/ordersave.h"
#include "data/orderstock.h"
#include "testdb.h"

#include <QtTest>

namespace {

// The clock is fixed to this moment in init, and orders written by order() carry it as their date.
const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0));

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, 0));
}

} // namespace

class TstBookings : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    // A goods item with count units, repair of them in repair and no other counters, at fixed
    // prices.
    int item(int count, int repair = 0)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                 "PRODANCOUNT, CENCH, CEND, CENP) values (:K, 'Платье свадебное', :C, 0, 0, :R, 0, 0, 100, 1000, 50000)",
                 {{"K", k}, {"C", count}, {"R", repair}});
        return k;
    }
    int client(const QString &name)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, :N, 0, 0, 0)",
                 {{"K", k}, {"N", name}});
        return k;
    }
    // An order with one line of the item, written straight; the counters recounted.
    int order(int num, int kodTov, int tip, const QDateTime &from, const QDateTime &to, int count = 1)
    {
        // Each order gets its own new client named after its number, which
        // readsOpenLinesOfOtherOrders checks.
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, :N, 1, 0, :D, :C, "
                 "0, 0)",
                 {{"K", k}, {"N", num}, {"D", kNow}, {"C", client(QStringLiteral("Клиент %1").arg(num))}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values (:K, :Z, :T, :TIP, :A, "
                 ":B, :C)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", kodTov}, {"TIP", tip}, {"A", from}, {"B", to},
                  {"C", count}});
        // Recounting after the direct insert updates the item's counters from its lines, which is
        // how the sold line shows up in stock.sold.
        DM->runUnit([&] { orderstock::recountStock({kodTov}); });
        return k;
    }
    // A line for ordersave with nonzero sums, for the given item, type, period and count.
    rental::TTovar goodsLine(int kodTov, int tip, const QDateTime &from, const QDateTime &to, int count = 1)
    {
        rental::TTovar l;
        l.KODTOV = kodTov;
        l.TIP = tip;
        l.PEROT = from;
        l.PERDO = to;
        l.SUMPROK = l.SUMITOG = 1000;
        l.ZAKCOUNT = count;
        return l;
    }

private slots:
    // Each test gets a fresh database with the clock already fixed; cleanup drops the database
    // before freeing the clock.
    void init()
    {
        Clock::setNow(kNow);
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
    }
    void cleanup()
    {
        db.reset();
        Clock::setNow({});
    }

    void readsOpenLinesOfOtherOrders()
    {
        // Four dresses, one in repair; TIP 1 to 4 are reserve, hire, return and sale, as the
        // variable names show.
        const int dress = item(4, 1);
        const int reserved = order(11, dress, 1, at(20, 10), at(22, 10), 2);
        const int hired = order(12, dress, 2, at(1, 10), at(5, 10));
        order(13, dress, 3, at(2, 10), at(3, 10)); // returned: never read
        const int sold = order(14, dress, 4, at(1, 10), at(1, 10));

        const auto all = bookings::read(dress);
        QVERIFY(all);
        QCOMPARE(all->name, QStringLiteral("Платье свадебное"));
        QCOMPARE(all->stock.count, 4);
        QCOMPARE(all->stock.repair, 1);
        // The sale from order 14 shows in the counters, not as a booking line.
        QCOMPARE(all->stock.sold, 1);
        // Only the reservation and the hire are open lines; the return and the sale are left out.
        QCOMPARE(all->lines.size(), 2);
        // By start: the hire first.
        QCOMPARE(all->lines[0].kodZak, hired);
        QCOMPARE(all->lines[0].num, 12);
        QCOMPARE(all->lines[0].client, QStringLiteral("Клиент 12"));
        QCOMPARE(all->lines[0].tip, 2);
        QCOMPARE(all->lines[1].kodZak, reserved);
        QCOMPARE(all->lines[1].count, 2);
        QCOMPARE(all->lines[1].from, at(20, 10));
        QCOMPARE(all->lines[1].to, at(22, 10));

        // Passing the edited order leaves its own line out, here the reservation.
        const auto forReserved = bookings::read(dress, reserved);
        QCOMPARE(forReserved->lines.size(), 1);
        QCOMPARE(forReserved->lines[0].kodZak, hired);
        // For the selling order itself, its own sale does not count as sold elsewhere.
        QCOMPARE(bookings::read(dress, sold)->stock.sold, 0);

        const int unused = item(2);
        QCOMPARE(bookings::read(unused)->lines.size(), 0);
        // An unknown item gives no result at all rather than an empty one.
        QVERIFY(!bookings::read(unused + 1000));
    }

    void periodSettingDefaultsOff()
    {
        // Off in a fresh database; init gives each test its own, so the value set here does not
        // leak.
        QCOMPARE(bookings::periodCheck(), false);
        bookings::setPeriodCheck(true);
        QCOMPARE(bookings::periodCheck(), true);
        bookings::setPeriodCheck(false);
        QCOMPARE(bookings::periodCheck(), false);
    }

    // One dress, reserved by another order from the 20th to the 22nd. With the period setting on, the save
    // accepts a hire that ends before that reservation and refuses one that overlaps it; with it off, the counters
    // decide (no unit left).
    void saveChecksByPeriod_data()
    {
        QTest::addColumn<bool>("byPeriod");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<bool>("saved");
        // A hire ending at the very hour the reservation starts counts as not overlapping it.
        QTest::newRow("by period: ends as the reservation starts") << true << at(10, 10) << at(20, 10) << true;
        QTest::newRow("by period: one day into the reservation") << true << at(10, 10) << at(21, 10) << false;
        QTest::newRow("by period: after the reservation") << true << at(23, 10) << at(25, 10) << true;
        QTest::newRow("by counters: no unit left") << false << at(10, 10) << at(12, 10) << false;
    }
    void saveChecksByPeriod()
    {
        QFETCH(bool, byPeriod);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(bool, saved);
        // One dress whose only unit is reserved, so by the counters nothing is free.
        const int dress = item(1);
        order(11, dress, 1, at(20, 10), at(22, 10));
        bookings::setPeriodCheck(byPeriod);

        ordersave::EditedOrder o = ordersave::newOrder();
        o.KLNT.Kod = client(QStringLiteral("Невеста"));
        o.order.goods << goodsLine(dress, 2, from, to);
        try {
            ordersave::save(o);
            QVERIFY2(saved, "the save went through");
        } catch (const DbError &e) {
            QVERIFY2(!saved, qPrintable(e.text()));
            QVERIFY(e.text().contains(QStringLiteral("Платье свадебное")));
        }
        // A refused save writes no line, so only the reservation's line remains.
        QCOMPARE(DM->scalar("select count(*) from ZAKTOV where KODTOV=:T", {{"T", dress}}).toInt(), saved ? 2 : 1);
    }
};

QTEST_GUILESS_MAIN(TstBookings)
#include "tst_bookings.moc"
