// The goods items' units and counters as orders see them: the free units of a goods line, the stock counters
// recomputed from the lines of all orders inside a unit, InReserv, and the item data the price rule reads.
#include "core/clock.h"
#include "data/orderstock.h"
#include "testdb.h"

#include <QtTest>

namespace {

// Goods items, orders and lines written straight into the tables, beside the demo shop's.
class Fixture {
public:
    explicit Fixture(TDM &dm) : m_dm(dm) {}

    int tov(int count, int remont = 0, int spisan = 0, int staleCounters = 0)
    {
        const int kod = m_dm.NewKod2("TOV_ID");
        m_dm.exec("insert into TOV (KOD, NAZV, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                  "PRODANCOUNT, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) "
                  "values (:KOD, :NAZV, 0, :C, :S, :S, :R, :W, :S, 100, 500, 9000, 0, 1, 500)",
                  {{"KOD", kod}, {"NAZV", QStringLiteral("Велосипед %1").arg(kod)}, {"C", count}, {"R", remont},
                   {"W", spisan}, {"S", staleCounters}});
        return kod;
    }
    int zakaz(int arch = 0)
    {
        const int kod = m_dm.NewKod2("ZAKAZ_ID");
        m_dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, SUMITOG, SUMOST, ZALDENSOST, ZALDOCSOST) "
                  "values (:KOD, :KOD, 2, :ARCH, :DAT, 0, 0, 0, 0)",
                  {{"KOD", kod}, {"ARCH", arch}, {"DAT", QDateTime(QDate(2025, 6, 1), QTime(10, 0))}});
        return kod;
    }
    int line(int kodZak, int kodTov, int tip, int count,
             const QDateTime &perot = QDateTime(QDate(2025, 6, 1), QTime(10, 0)))
    {
        const int kod = m_dm.NewKod2("ZAKTOV_ID");
        m_dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) "
                  "values (:KOD, :KODZAK, :KODTOV, :TIP, :PEROT, :PERDO, :ZAKCOUNT)",
                  {{"KOD", kod}, {"KODZAK", kodZak}, {"KODTOV", kodTov}, {"TIP", tip}, {"PEROT", perot},
                   {"PERDO", perot.addDays(2)}, {"ZAKCOUNT", count}});
        return kod;
    }
    // Lines given as (TIP, ZAKCOUNT) pairs.
    void lines(int kodZak, int kodTov, const QList<int> &pairs)
    {
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            line(kodZak, kodTov, pairs[i], pairs[i + 1]);
    }
    // RESERVCOUNT, PROCATCOUNT, PRODANCOUNT and NALICHCOUNT as the goods list reads them.
    QList<int> counters(int kodTov)
    {
        const auto rows = m_dm.select("select RESERVCOUNT, PROCATCOUNT, PRODANCOUNT, NALICHCOUNT from ("
                                          + TDM::TovarSelect() + ") where KOD=:KOD",
                                      {{"KOD", kodTov}});
        QList<int> out;
        for (const QVariant &v : rows.value(0))
            out << v.toInt();
        return out;
    }

private:
    TDM &m_dm;
};

QList<rental::TTovar> memoryLines(int kodTov, const QList<int> &pairs)
{
    QList<rental::TTovar> out;
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        rental::TTovar l;
        l.KODTOV = kodTov;
        l.TIP = pairs[i];
        l.ZAKCOUNT = pairs[i + 1];
        out << l;
    }
    return out;
}

} // namespace

class TstOrderStock : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        Clock::setNow({});
        m_db.reset();
    }

    // The bound of a line's count: the item's units less repair, written off, other orders' reserved, rented and
    // sold lines, and this order's other lines. Lines are (TIP, ZAKCOUNT) pairs; "own" lines are stored on the
    // order being edited, "memory" its lines in the editor now.
    void freeUnits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("remont");
        QTest::addColumn<int>("spisan");
        QTest::addColumn<QList<int>>("others");
        QTest::addColumn<QList<int>>("own");
        QTest::addColumn<QList<int>>("memory");
        QTest::addColumn<int>("edited");
        QTest::addColumn<int>("maximum");

        QTest::newRow("3 units: 2 reserved, 1 rented elsewhere") << 3 << 0 << 0 << QList<int>{1, 2, 2, 1}
                                                                << QList<int>{} << QList<int>{} << -1 << 0;
        QTest::newRow("the rented line returned frees a unit") << 3 << 0 << 0 << QList<int>{1, 2, 3, 1}
                                                               << QList<int>{} << QList<int>{} << -1 << 1;
        QTest::newRow("editing own reserved line of 2, the rest taken")
            << 3 << 0 << 0 << QList<int>{2, 1} << QList<int>{1, 2} << QList<int>{1, 2} << 0 << 2;
        QTest::newRow("editing own returned line gets nothing back")
            << 3 << 0 << 0 << QList<int>{1, 2, 2, 1} << QList<int>{3, 1} << QList<int>{3, 1} << 0 << 0;
        QTest::newRow("sold units are taken") << 3 << 0 << 0 << QList<int>{4, 1} << QList<int>{} << QList<int>{} << -1
                                              << 2;
        QTest::newRow("repair and written off") << 5 << 1 << 1 << QList<int>{} << QList<int>{} << QList<int>{} << -1
                                                << 3;
        QTest::newRow("this order's other lines of the item")
            << 5 << 0 << 0 << QList<int>{1, 1} << QList<int>{1, 2, 2, 1} << QList<int>{1, 2, 2, 1} << 1 << 2;
        QTest::newRow("a new line beside this order's lines")
            << 5 << 0 << 0 << QList<int>{} << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3, 4} << -1 << 3;
        QTest::newRow("a stored line taken off in the editor") << 3 << 0 << 0 << QList<int>{} << QList<int>{1, 3}
                                                               << QList<int>{} << -1 << 3;
        QTest::newRow("more taken than owned") << 2 << 0 << 0 << QList<int>{2, 3} << QList<int>{} << QList<int>{}
                                               << -1 << -1;
    }
    void freeUnits()
    {
        QFETCH(int, count);
        QFETCH(int, remont);
        QFETCH(int, spisan);
        QFETCH(QList<int>, others);
        QFETCH(QList<int>, own);
        QFETCH(QList<int>, memory);
        QFETCH(int, edited);
        QFETCH(int, maximum);

        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(count, remont, spisan);
        const int otherItem = f.tov(10);
        const int order = f.zakaz();
        // Other orders' lines, one per order, and a line of another item that must not count.
        for (int i = 0; i + 1 < others.size(); i += 2)
            f.line(f.zakaz(), item, others[i], others[i + 1]);
        f.line(f.zakaz(), otherItem, 1, 5);
        f.lines(order, item, own);

        const auto units = orderstock::itemUnits(item, order);
        QVERIFY(units.has_value());
        const int thisOrder = rental::unitsOnLines(memoryLines(item, memory), item, edited);
        QCOMPARE(rental::countBound(*units, thisOrder).maximum, maximum);
    }

    // An order not stored yet (key 0) counts the lines of every order; an item that is gone has no units.
    void freeUnitsOfNewOrderAndMissingItem()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(4);
        f.lines(f.zakaz(), item, {1, 1, 2, 1});
        f.lines(f.zakaz(), item, {4, 1, 3, 1});
        const auto units = orderstock::itemUnits(item, 0);
        QVERIFY(units.has_value());
        QCOMPARE(units->otherOrders, 3);
        QCOMPARE(rental::countBound(*units, 0).maximum, 1);

        dm.exec("delete from TOV where KOD=:KOD", {{"KOD", item}});
        QVERIFY(!orderstock::itemUnits(item, 0).has_value());
    }

    // The counters become the sums of the lines of all orders, archived ones and old dates included, whatever they
    // held before; recounting again changes nothing. Lines are (TIP, ZAKCOUNT) pairs, half of them on an archived
    // order. Expected: RESERVCOUNT, PROCATCOUNT, PRODANCOUNT, NALICHCOUNT.
    void recount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stale");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QList<int>>("counters");

        QTest::newRow("reserved 2 and rented 1 on two orders")
            << 3 << 0 << QList<int>{1, 2, 2, 1} << QList<int>{2, 1, 0, 0};
        QTest::newRow("the rented line returned") << 3 << 0 << QList<int>{1, 2, 3, 1} << QList<int>{2, 0, 0, 1};
        QTest::newRow("sold and rented") << 3 << 0 << QList<int>{4, 2, 2, 1} << QList<int>{0, 1, 2, 0};
        QTest::newRow("stale counters replaced") << 3 << 7 << QList<int>{1, 1, 3, 1} << QList<int>{1, 0, 0, 2};
        QTest::newRow("no lines") << 2 << 1 << QList<int>{} << QList<int>{0, 0, 0, 2};
        QTest::newRow("returned lines count nowhere") << 3 << 0 << QList<int>{3, 2, 3, 1} << QList<int>{0, 0, 0, 3};
        QTest::newRow("several lines of each state")
            << 10 << 0 << QList<int>{1, 1, 1, 2, 2, 1, 2, 2, 4, 1, 4, 1} << QList<int>{3, 3, 2, 2};
    }
    void recount()
    {
        QFETCH(int, count);
        QFETCH(int, stale);
        QFETCH(QList<int>, lines);
        QFETCH(QList<int>, counters);

        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(count, 0, 0, stale);
        const int current = f.zakaz();
        const int archived = f.zakaz(1);
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            const bool old = (i / 2) % 2 == 1;
            f.line(old ? archived : current, item, lines[i], lines[i + 1],
                   old ? QDateTime(QDate(2019, 1, 5), QTime(9, 0)) : QDateTime(QDate(2030, 1, 5), QTime(9, 0)));
        }
        dm.runUnit([&] { orderstock::recountStock({item}); });
        QCOMPARE(f.counters(item), counters);
        dm.runUnit([&] { orderstock::recountStock({item}); });
        QCOMPARE(f.counters(item), counters);
    }

    // Several items at once, in any order and repeated, an item without lines and a key whose item is gone.
    void recountSeveralItems()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int a = f.tov(3, 0, 0, 5), b = f.tov(2, 0, 0, 5), c = f.tov(4, 0, 0, 1);
        const int gone = f.tov(1);
        const int order = f.zakaz();
        f.lines(order, a, {1, 2});
        f.lines(order, b, {2, 1, 4, 1});
        f.lines(f.zakaz(), gone, {1, 1});
        dm.exec("delete from TOV where KOD=:KOD", {{"KOD", gone}});

        dm.runUnit([&] { orderstock::recountStock({c, gone, a, b, a}); });
        QCOMPARE(f.counters(a), (QList<int>{2, 0, 0, 1}));
        QCOMPARE(f.counters(b), (QList<int>{0, 1, 1, 0}));
        QCOMPARE(f.counters(c), (QList<int>{0, 0, 0, 4}));
        QCOMPARE(dm.scalar("select count(*) from TOV where KOD=:KOD", {{"KOD", gone}}).toInt(), 0);
    }

    // More items than one call of the lock and the recount takes (they go in pieces), in any order and repeated:
    // every item that exists is locked once and recounted, a key whose item is gone is left out.
    void lockAndRecountManyItems()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        QList<int> items;
        QHash<int, QList<int>> expected; // the counters each item's one line gives
        const int order = f.zakaz();
        dm.runUnit([&] {
            for (int i = 0; i < 1203; ++i) {
                const int kod = f.tov(9, 0, 0, 7);
                const int tip = 1 + i % 2, units = 1 + i % 3;
                f.line(order, kod, tip, units);
                items << kod;
                expected.insert(kod, {tip == 1 ? units : 0, tip == 2 ? units : 0, 0, 9 - units});
            }
        });
        const int gone = items.takeAt(600);
        dm.exec("delete from TOV where KOD=:KOD", {{"KOD", gone}});
        QList<int> keys = items;
        keys << gone << items.first();
        std::reverse(keys.begin(), keys.end());

        QList<int> locked;
        dm.runUnit([&] {
            locked = orderstock::lockItems(keys);
            orderstock::recountLocked(locked);
        });
        QCOMPARE(locked, items);
        for (int kod : std::as_const(items))
            QCOMPARE(f.counters(kod), expected.value(kod));
    }

    // Counters are only recomputed inside a unit, which holds the rows it derives from; outside one nothing is
    // written.
    void recountOutsideUnitRefused()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(3, 0, 0, 1);
        f.lines(f.zakaz(), item, {1, 2});
        QVERIFY_THROWS_EXCEPTION(DbError, orderstock::recountStock({item}));
        QVERIFY_THROWS_EXCEPTION(DbError, orderstock::lockItems({item}));
        QCOMPARE(f.counters(item), (QList<int>{1, 1, 1, 0}));
    }

    // Another workstation saves a line of the same item and its counters while this unit runs: the unit meets
    // its change on the item's row, runs again on fresh data and counts both workstations' lines.
    void recountMeetsOtherWorkstation()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(5);
        const int mine = f.zakaz(), theirs = f.zakaz();
        f.lines(mine, item, {1, 1});

        TDM other;
        other.Connect(m_db->path(), TestDb::user(), TestDb::password());
        const int retriesBefore = dm.unitRetries();
        int attempts = 0;
        dm.runUnit([&] {
            ++attempts;
            dm.scalar("select count(*) from ZAKTOV where KODTOV=:K", {{"K", item}}); // this unit's view begins
            if (attempts == 1)
                other.runUnit([&] {
                    other.lockRow("TOV", item);
                    other.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, ZAKCOUNT) values (:KOD, :Z, :T, 2, 2)",
                               {{"KOD", other.NewKod2("ZAKTOV_ID")}, {"Z", theirs}, {"T", item}});
                    other.UpdStat(item, 1, 2, 0);
                });
            orderstock::recountStock({item});
        });
        QCOMPARE(attempts, 2);
        QVERIFY(dm.unitRetries() > retriesBefore);
        QCOMPARE(f.counters(item), (QList<int>{1, 2, 0, 2}));
    }

    // InReserv: another order has a line of the item starting after now; the line's state does not matter.
    void InReserv_data()
    {
        QTest::addColumn<bool>("sameOrder");
        QTest::addColumn<bool>("sameItem");
        QTest::addColumn<int>("tip");
        QTest::addColumn<QDateTime>("perot");
        QTest::addColumn<bool>("reserved");
        const QDateTime now(QDate(2025, 6, 10), QTime(12, 0));

        QTest::newRow("other order, a minute later") << false << true << 1 << now.addSecs(60) << true;
        QTest::newRow("other order, next week") << false << true << 2 << now.addDays(7) << true;
        QTest::newRow("other order, returned line later") << false << true << 3 << now.addDays(1) << true;
        QTest::newRow("other order, starting now") << false << true << 1 << now << false;
        QTest::newRow("other order, started before") << false << true << 1 << now.addSecs(-60) << false;
        QTest::newRow("same order, later") << true << true << 1 << now.addDays(1) << false;
        QTest::newRow("other item, later") << false << false << 1 << now.addDays(1) << false;
    }
    void InReserv()
    {
        QFETCH(bool, sameOrder);
        QFETCH(bool, sameItem);
        QFETCH(int, tip);
        QFETCH(QDateTime, perot);
        QFETCH(bool, reserved);

        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(1), otherItem = f.tov(1);
        const int order = f.zakaz();
        f.line(order, item, 2, 1, QDateTime(QDate(2025, 6, 9), QTime(10, 0))); // the order's own current line
        f.line(sameOrder ? order : f.zakaz(), sameItem ? item : otherItem, tip, 1, perot);
        Clock::setNow(QDateTime(QDate(2025, 6, 10), QTime(12, 0)));
        QCOMPARE(orderstock::InReserv(order, item), reserved);
    }

    // The price of a stored item: its prices and its own extra day prices (stored in any order), 0 without an item.
    void CenaTovara_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("prod");
        QTest::addColumn<int>("dn");
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("mn");
        QTest::addColumn<double>("price");

        QTest::newRow("hours") << "shop" << false << 0 << 2 << 30 << 250.0;
        QTest::newRow("1 d 12 h") << "shop" << false << 1 << 12 << 0 << 750.0;
        QTest::newRow("5 d") << "shop" << false << 5 << 0 << 0 << 2000.0;
        QTest::newRow("10 d 6 h") << "shop" << false << 10 << 6 << 0 << 3075.0;
        QTest::newRow("sale") << "shop" << true << 10 << 6 << 0 << 9000.0;
        QTest::newRow("other item's extra prices are its own") << "other" << false << 5 << 0 << 0 << 250.0;
        QTest::newRow("no item chosen") << "none" << false << 1 << 0 << 0 << 0.0;
        QTest::newRow("item gone") << "gone" << false << 1 << 0 << 0 << 0.0;
    }
    void CenaTovara()
    {
        QFETCH(QString, which);
        QFETCH(bool, prod);
        QFETCH(int, dn);
        QFETCH(int, ch);
        QFETCH(int, mn);
        QFETCH(double, price);

        TDM &dm = m_db->dm();
        const QHash<QString, int> kod = pricedItems(dm);
        QCOMPARE(orderstock::CenaTovara(kod.value(which), prod, mn, ch, dn), price);
    }

    // The items' data for the order's rules, read for many items at once.
    void readItems()
    {
        TDM &dm = m_db->dm();
        const QHash<QString, int> kod = pricedItems(dm);
        const auto items = orderstock::readItems({kod["other"], kod["shop"], kod["gone"], kod["shop"]});
        QCOMPARE(items.size(), 2);
        const rental::Item shop = items.value(kod["shop"]);
        QCOMPARE(shop.prices.cench, 100.0);
        QCOMPARE(shop.prices.cend, 500.0);
        QCOMPARE(shop.prices.cenp, 9000.0);
        QCOMPARE(shop.prices.extraDays.size(), 2);
        QCOMPARE(shop.prices.extraDays.first().dnot, 3);
        QCOMPARE(shop.prices.extraDays.first().cena, 400.0);
        QCOMPARE(shop.deposit.document, true);
        QCOMPARE(shop.deposit.money, true);
        QCOMPARE(shop.deposit.amount, 1500.0);
        const rental::Item other = items.value(kod["other"]);
        QCOMPARE(other.prices.extraDays.size(), 1);
        QCOMPARE(other.deposit.document, false);
        QCOMPARE(other.deposit.money, false);
        QVERIFY(orderstock::readItems({}).isEmpty());
    }

private:
    // "shop": CENCH 100, CEND 500, CENP 9000, extra prices (7, 300) and (3, 400) stored in that order, deposit
    // document and 1500; "other": CEND 80, extra (2, 50), no deposit; "gone": a deleted item; "none": key 0.
    static QHash<QString, int> pricedItems(TDM &dm)
    {
        QHash<QString, int> kod;
        const auto item = [&](double cench, double cend, double cenp, int doc, int sum, double sumv) {
            const int k = dm.NewKod2("TOV_ID");
            dm.exec("insert into TOV (KOD, NAZV, DOST, COUNTTOVAR, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) "
                    "values (:KOD, 'Лодка', 0, 1, :CH, :CD, :CP, :RD, :RS, :RV)",
                    {{"KOD", k}, {"CH", cench}, {"CD", cend}, {"CP", cenp}, {"RD", doc}, {"RS", sum}, {"RV", sumv}});
            return k;
        };
        const auto extra = [&](int kodTov, int dnot, double cena) {
            dm.exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:KOD, :DNOT, :CENA, :KODTOV)",
                    {{"KOD", dm.NewKod2("DOPRAS_ID")}, {"DNOT", dnot}, {"CENA", cena}, {"KODTOV", kodTov}});
        };
        kod["shop"] = item(100, 500, 9000, 1, 1, 1500);
        kod["other"] = item(10, 80, 1000, 0, 0, 0);
        kod["gone"] = item(1, 1, 1, 0, 0, 0);
        extra(kod["shop"], 7, 300);
        extra(kod["other"], 2, 50);
        extra(kod["shop"], 3, 400);
        dm.exec("delete from TOV where KOD=:KOD", {{"KOD", kod["gone"]}});
        kod["none"] = 0;
        return kod;
    }

    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TstOrderStock)
#include "tst_orderstock.moc"
