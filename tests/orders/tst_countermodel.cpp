// The counter's model: the money of a line split to the kopeck, an order of 20 lines handed out and returned in
// batches on different days (counters, totals, split lines), the condition notes and damaged units to repair and
// back (with the status of an item of one unit), what is handed on to fees and the deposit settlement, the same line
// moved from two workstations at once, and bad input that moves and writes nothing.
#include "core/clock.h"
#include "core/money.h"
#include "data/counterdata.h"
#include "data/ordersave.h"
#include "data/orderstock.h"
#include "data/repairs.h"
#include "orders/countermodel.h"
#include "testdb.h"

#include <QScopeGuard>
#include <QtTest>

using counter::CounterModel;
using counter::Mode;
using ordersave::EditedOrder;

namespace {

const QDateTime kDay1(QDate(2025, 6, 10), QTime(10, 0));

class Shop {
public:
    explicit Shop(TDM &dm) : m_dm(dm) {}

    int client()
    {
        const int kod = m_dm.NewKod2("KLIENT_ID");
        m_dm.exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:KOD, 'Клиент стойки', 0, 0, 0)",
                  {{"KOD", kod}});
        return kod;
    }
    // A goods item of `count` units whose barcode is "C" and its key.
    int item(int count)
    {
        const int kod = m_dm.NewKod2("TOV_ID");
        m_dm.exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
                  "SPISANCOUNT, PRODANCOUNT, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) values (:KOD, :NAZV, "
                  ":S, 0, :C, 0, 0, 0, 0, 0, 100, 500, 9000, 0, 0, 0)",
                  {{"KOD", kod}, {"NAZV", QStringLiteral("Байдарка %1").arg(kod)}, {"S", barcode(kod)}, {"C", count}});
        return kod;
    }
    static QString barcode(int kodTov) { return QStringLiteral("C%1").arg(kodTov); }

    // An order of reserved lines (item, units, money) from day 1 for three days, with a payment; its key.
    int order(const QVector<std::tuple<int, int, double>> &lines, double paid)
    {
        EditedOrder o = ordersave::newOrder();
        o.KLNT.Kod = client();
        o.header.PERDO = kDay1.addDays(3);
        for (const auto &[kodTov, units, sum] : lines) {
            rental::TTovar l;
            l.KODTOV = kodTov;
            l.TIP = 1;
            l.ZAKCOUNT = units;
            l.PEROT = kDay1;
            l.PERDO = kDay1.addDays(3);
            l.SUMPROK = sum;
            l.SKID = 10;
            l.SUMITOG = rental::lineTotal(sum, 10);
            o.order.goods << l;
        }
        rental::TKASSA k;
        k.TIP = 1;
        k.DAT = kDay1;
        k.SUMMA = paid;
        o.order.cash << k;
        return ordersave::save(o).KOD;
    }

    // (RESERVCOUNT, PROCATCOUNT, REMONTCOUNT) as stored and the reserved and on-hire units on all lines.
    struct Units {
        int reserv, procat, remont, linesReserved, linesOnHire;
    };
    Units units(int kodTov)
    {
        const auto r = m_dm.select(
            "select t.RESERVCOUNT, t.PROCATCOUNT, t.REMONTCOUNT, "
            "(select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV where KODTOV=t.KOD and TIP=1), "
            "(select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV where KODTOV=t.KOD and TIP=2) from TOV t where t.KOD=:K",
            {{"K", kodTov}})[0];
        return {r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt()};
    }
    // The stored SUMITOG and SUMOST, and the sum of the lines and the payments.
    QList<double> totals(int kodZak)
    {
        const auto r = m_dm.select(
            "select z.SUMITOG, z.SUMOST, (select sum(SUMITOG) from ZAKTOV where KODZAK=z.KOD), "
            "(select sum(SUMMA) from KASSA where KODZAK=z.KOD and TIP=1) from ZAKAZ z where z.KOD=:K",
            {{"K", kodZak}})[0];
        return {r[0].toDouble(), r[1].toDouble(), r[2].toDouble(), r[3].toDouble()};
    }
    // The order's lines as text "item:state:units:SUMITOG:SOST", in key order: what a bad input must not change.
    QStringList lines(int kodZak)
    {
        QStringList out;
        for (const auto &r : m_dm.select("select KODTOV, TIP, ZAKCOUNT, SUMITOG, SOST, PERDO from ZAKTOV "
                                         "where KODZAK=:K order by KOD",
                                         {{"K", kodZak}}))
            out << QStringLiteral("%1:%2:%3:%4:%5:%6")
                       .arg(r[0].toInt())
                       .arg(r[1].toInt())
                       .arg(r[2].toInt())
                       .arg(r[3].toDouble())
                       .arg(r[4].toString(), r[5].toDateTime().toString(Qt::ISODate));
        return out;
    }

private:
    TDM &m_dm;
};

// The row of the model showing the item, -1 when none.
int rowOf(const CounterModel &m, int kodTov)
{
    for (int i = 0; i < m.rows().size(); ++i)
        if (m.rows()[i].KODTOV == kodTov)
            return i;
    return -1;
}

} // namespace

class TstCounterModel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Clock::setNow(kDay1);
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        if (m_db && m_db->ok())
            QCOMPARE(m_db->dm().lockOrderViolation(), QString());
        m_db.reset();
        Clock::setNow({});
    }

    // The moved share rounded to the kopeck, the rest what remains: the two always sum to the amount.
    void splitMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("moved");
        QTest::addColumn<double>("share");
        QTest::newRow("even") << 1000.0 << 5 << 3 << 600.0;
        QTest::newRow("thirds") << 100.0 << 3 << 1 << 33.33;
        QTest::newRow("two thirds rounds up") << 100.0 << 3 << 2 << 66.67;
        QTest::newRow("half a kopeck") << 0.05 << 2 << 1 << 0.03;
        QTest::newRow("all units") << 123.45 << 4 << 4 << 123.45;
        QTest::newRow("odd kopecks") << 1234.57 << 7 << 3 << 529.1;
        QTest::newRow("nothing") << 0.0 << 3 << 1 << 0.0;
    }
    void splitMoney()
    {
        QFETCH(double, amount);
        QFETCH(int, units);
        QFETCH(int, moved);
        QFETCH(double, share);
        const counter::Split s = counter::splitMoney(amount, units, moved);
        QCOMPARE(money::toKopecks(s.moved), money::toKopecks(share));
        QCOMPARE(money::toKopecks(s.moved) + money::toKopecks(s.kept), money::toKopecks(amount));
    }

    // 20 lines handed out in two batches and returned in two batches on later days: after each save the items'
    // counters are the sums of the lines, the lines' money still sums to the order's, SUMOST = SUMITOG - paid, and a
    // line moved in part is two lines whose units and money sum to the original's.
    void twentyLinesInTwoBatchesEachWay()
    {
        Shop shop(m_db->dm());
        QVector<int> items;
        QVector<std::tuple<int, int, double>> lines;
        for (int i = 0; i < 20; ++i) {
            items << shop.item(5);
            lines << std::make_tuple(items.last(), 1 + i % 3, 333.33 * (1 + i % 3) + i * 0.07);
        }
        const int kodZak = shop.order(lines, 2000);
        const QList<double> before = shop.totals(kodZak);
        const auto check = [&](const char *step) {
            for (int kodTov : std::as_const(items)) {
                const Shop::Units u = shop.units(kodTov);
                QVERIFY2(u.reserv == u.linesReserved && u.procat == u.linesOnHire, step);
            }
            const QList<double> t = shop.totals(kodZak);
            QVERIFY2(money::compare(t[0], before[0]) == 0 && money::compare(t[2], before[0]) == 0, step);
            QVERIFY2(money::compare(t[1], money::sum({t[0], -t[3]})) == 0, step);
        };
        check("as reserved");

        // Day 1: lines 0..9 whole by their counts, line 10 (two units) one unit by its barcode.
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            QCOMPARE(m.rows().size(), 20);
            for (int i = 0; i < 10; ++i)
                QCOMPARE(m.setMoving(rowOf(m, items[i]), m.rows()[rowOf(m, items[i])].out), QString());
            const CounterModel::Scan s = m.scan(Shop::barcode(items[10]));
            QCOMPARE(s.row, rowOf(m, items[10]));
            m.save(QStringLiteral("Кассир"));
            QCOMPARE(m.rows().size(), 10); // reserved lines left: 10..19, line 10 with one unit
            QCOMPARE(m.rows()[rowOf(m, items[10])].out, 1);
        }
        check("day 1 handed out");
        QCOMPARE(shop.units(items[10]).procat, 1);
        QCOMPARE(shop.units(items[10]).reserv, 1);

        // Day 2: the rest, all at once.
        Clock::setNow(kDay1.addDays(1));
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
            QCOMPARE(m.rows().size(), 0);
        }
        check("day 2 handed out");

        // Day 4: half of the units back; line 2 (3 units) 2 of them, one damaged.
        const QDateTime day4 = kDay1.addDays(3).addSecs(3600);
        Clock::setNow(day4);
        {
            CounterModel m(ordersave::load(kodZak), Mode::Return);
            QCOMPARE(m.rows().size(), 21); // line 10 is two lines on hire now
            for (int i = 0; i < 10; ++i) {
                const int row = rowOf(m, items[i]);
                QCOMPARE(m.setMoving(row, i == 2 ? 2 : m.rows()[row].out), QString());
            }
            const int damagedRow = rowOf(m, items[2]);
            QCOMPARE(m.setDamaged(damagedRow, 1), QString());
            QCOMPARE(m.setCondition(damagedRow, QStringLiteral("порван борт")), QString());
            m.prepare();
            const auto returned = m.returnedLines();
            QCOMPARE(returned.size(), 10);
            for (const counter::ReturnedLine &r : returned) {
                QCOMPARE(r.returned, day4);
                QCOMPARE(r.due, kDay1.addDays(3));
                QCOMPARE(r.dayPrice, 500.0);
            }
            m.save(QStringLiteral("Кассир"));
        }
        check("day 4 returned");
        QCOMPARE(shop.units(items[2]).procat, 1);
        QCOMPARE(shop.units(items[2]).remont, 1);
        QCOMPARE(m_db->dm().scalar("select SOST from ZAKTOV where KODZAK=:Z and KODTOV=:T and TIP=3",
                                   {{"Z", kodZak}, {"T", items[2]}}).toString(),
                 QStringLiteral("порван борт"));
        const auto returnedEnd = m_db->dm().select("select distinct PERDO from ZAKTOV where KODZAK=:Z and TIP=3",
                                                   {{"Z", kodZak}});
        QCOMPARE(returnedEnd.size(), 1);
        QCOMPARE(returnedEnd[0][0].toDateTime(), day4);

        // Day 6: everything else back by scanning each unit.
        Clock::setNow(kDay1.addDays(5));
        {
            CounterModel m(ordersave::load(kodZak), Mode::Return);
            for (const counter::Row &r : m.rows())
                for (int u = 0; u < r.out; ++u)
                    QVERIFY(m.scan(r.STRIHKOD).row >= 0);
            QCOMPARE(m.movingUnits(), [&] {
                int n = 0;
                for (const counter::Row &r : m.rows())
                    n += r.out;
                return n;
            }());
            m.save(QStringLiteral("Кассир"));
            QCOMPARE(m.rows().size(), 0);
        }
        check("day 6 returned");
        QCOMPARE(m_db->dm().scalar("select count(*) from ZAKTOV where KODZAK=:Z and TIP<>3", {{"Z", kodZak}}).toInt(),
                 0);
        // Each item's lines hold its units and money as booked.
        for (int i = 0; i < 20; ++i) {
            const auto r = m_db->dm().select("select sum(ZAKCOUNT), sum(SUMITOG) from ZAKTOV where KODTOV=:T",
                                             {{"T", items[i]}})[0];
            QCOMPARE(r[0].toInt(), std::get<1>(lines[i]));
            QCOMPARE(money::toKopecks(r[1].toDouble()),
                     money::toKopecks(rental::lineTotal(std::get<2>(lines[i]), 10)));
        }
    }

    // A damaged unit is in repair until released: not free for another order, then free again.
    void damagedUnitsToRepairAndBack()
    {
        Shop shop(m_db->dm());
        const int kodTov = shop.item(3);
        const int kodZak = shop.order({{kodTov, 3, 1500}}, 0);
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        Clock::setNow(kDay1.addDays(2));
        {
            CounterModel m(ordersave::load(kodZak), Mode::Return);
            QCOMPARE(m.setMoving(0, 3), QString());
            QCOMPARE(m.setDamaged(0, 2), QString());
            QCOMPARE(m.setCondition(0, QStringLiteral("сломано весло")), QString());
            m.save(QStringLiteral("Кассир"));
        }
        QCOMPARE(shop.units(kodTov).remont, 2);
        const auto units = orderstock::itemUnits(kodTov, 0);
        QVERIFY(units.has_value());
        QCOMPARE(rental::countBound(*units, 0).maximum, 1);

        QVector<repairs::Record> records = repairs::recordsOf(kodTov);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].KOL, 2);
        QCOMPARE(records[0].KODZAK, kodZak);
        QCOMPARE(records[0].PRIM, QStringLiteral("сломано весло"));
        QCOMPARE(records[0].USR, QStringLiteral("Кассир"));
        QCOMPARE(records[0].DAT, kDay1.addDays(2));
        QVERIFY(!records[0].released);

        repairs::release(records[0].KOD, kDay1.addDays(4), QStringLiteral("Мастер"));
        QCOMPARE(shop.units(kodTov).remont, 0);
        QCOMPARE(rental::countBound(*orderstock::itemUnits(kodTov, 0), 0).maximum, 3);
        records = repairs::recordsOf(kodTov);
        QVERIFY(records[0].released);
        QCOMPARE(records[0].RELUSR, QStringLiteral("Мастер"));
        // Released twice: refused, the counter stays.
        bool refused = false;
        try {
            repairs::release(records[0].KOD, kDay1.addDays(4), QStringLiteral("Мастер"));
        } catch (const DbError &e) {
            refused = e.elsewhere();
        }
        QVERIFY(refused);
        QCOMPARE(shop.units(kodTov).remont, 0);
    }

    // DOST of an item of one unit follows its counters as the goods editor keeps it: "В ремонте" (3) when the unit
    // comes back damaged, "В наличии" (0) when it is released; an item of more units keeps its DOST.
    void singleUnitStatusInRepair_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("inRepair");
        QTest::addColumn<int>("released");
        QTest::newRow("one unit") << 1 << 3 << 0;
        QTest::newRow("three units") << 3 << 0 << 0;
    }
    void singleUnitStatusInRepair()
    {
        QFETCH(int, count);
        QFETCH(int, inRepair);
        QFETCH(int, released);
        Shop shop(m_db->dm());
        const int kodTov = shop.item(count);
        const int kodZak = shop.order({{kodTov, 1, 500}}, 0);
        const auto dost = [&] {
            return m_db->dm().scalar("select DOST from TOV where KOD=:K", {{"K", kodTov}}).toInt();
        };
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        {
            CounterModel m(ordersave::load(kodZak), Mode::Return);
            m.moveAll();
            QCOMPARE(m.setDamaged(0, 1), QString());
            m.save(QStringLiteral("Кассир"));
        }
        QCOMPARE(shop.units(kodTov).remont, 1);
        QCOMPARE(dost(), inRepair);
        repairs::release(repairs::recordsOf(kodTov).first().KOD, kDay1.addDays(1), QStringLiteral("Мастер"));
        QCOMPARE(shop.units(kodTov).remont, 0);
        QCOMPARE(dost(), released);
    }

    // Two workstations move units of the same line from screens loaded before either saved; the second saves after
    // the first has committed, or its unit began before that commit (it meets the first's lock and runs again on
    // fresh data). The first save stands; the second writes nothing and names the line; the lines still hold the
    // order's units and the counters are their sums.
    void sameLineFromTwoWorkstations_data()
    {
        QTest::addColumn<bool>("handOut");
        QTest::addColumn<int>("units"); // of the line's 4, moved on each workstation
        QTest::addColumn<bool>("interleaved");
        QTest::newRow("hand-out, whole line, one after the other") << true << 4 << false;
        QTest::newRow("hand-out, part, unit begun before the other's commit") << true << 3 << true;
        QTest::newRow("return, part, one after the other") << false << 3 << false;
        QTest::newRow("return, whole line, unit begun before the other's commit") << false << 4 << true;
        QTest::newRow("return, part, unit begun before the other's commit") << false << 1 << true;
    }
    void sameLineFromTwoWorkstations()
    {
        QFETCH(bool, handOut);
        QFETCH(int, units);
        QFETCH(bool, interleaved);
        TDM &dm = m_db->dm();
        Shop shop(dm);
        const int kodTov = shop.item(5);
        const int kodZak = shop.order({{kodTov, 4, 2000}}, 0);
        if (!handOut) {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        const Mode mode = handOut ? Mode::HandOut : Mode::Return;
        TDM other;
        other.Connect(m_db->path(), TestDb::user(), TestDb::password());
        const auto backHome = qScopeGuard([&] { DM = &dm; });
        CounterModel first(ordersave::load(kodZak), mode);
        DM = &other;
        CounterModel second(ordersave::load(kodZak), mode);
        QCOMPARE(first.setMoving(0, units), QString());
        QCOMPARE(second.setMoving(0, units), QString());
        if (!handOut)
            QCOMPARE(second.setDamaged(0, 1), QString());
        const auto saveFirst = [&] {
            DM = &dm;
            first.save(QStringLiteral("Первое место"));
            DM = &other;
        };

        QString refusal;
        int attempts = 0;
        try {
            if (interleaved)
                other.runUnit([&] {
                    if (++attempts == 1)
                        saveFirst();
                    second.save(QStringLiteral("Второе место"));
                });
            else {
                saveFirst();
                second.save(QStringLiteral("Второе место"));
            }
        } catch (const DbError &e) {
            QVERIFY(e.elsewhere());
            refusal = e.text();
        }
        DM = &dm;
        QVERIFY2(refusal.contains(first.loaded().goods.value(kodTov).NAZV), qPrintable(refusal));
        if (interleaved)
            QCOMPARE(attempts, 2);

        const int moved = handOut ? 2 : 3;
        const auto r = dm.select("select sum(ZAKCOUNT), sum(iif(TIP=:T, ZAKCOUNT, 0)) from ZAKTOV where KODZAK=:Z",
                                 {{"T", moved}, {"Z", kodZak}})[0];
        QCOMPARE(r[0].toInt(), 4);
        QCOMPARE(r[1].toInt(), units);
        const Shop::Units u = shop.units(kodTov);
        QCOMPARE(u.reserv, u.linesReserved);
        QCOMPARE(u.procat, u.linesOnHire);
        QCOMPARE(u.remont, 0);
        QCOMPARE(dm.scalar("select count(*) from REMONT").toInt(), 0);
    }

    // The editor on another workstation changes a line's price or end while the return screen holds it: the return
    // (of part or all of the line) writes nothing and names the line; the editor's change stands, the units stay out.
    void lineEditedElsewhereRefusesReturn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("units"); // of the line's 4
        QTest::newRow("price, part returned") << "price" << 3;
        QTest::newRow("price, whole line returned") << "price" << 4;
        QTest::newRow("end, part returned") << "end" << 1;
        QTest::newRow("discount, whole line returned") << "discount" << 4;
    }
    void lineEditedElsewhereRefusesReturn()
    {
        QFETCH(QString, field);
        QFETCH(int, units);
        TDM &dm = m_db->dm();
        Shop shop(dm);
        const int kodTov = shop.item(5);
        const int kodZak = shop.order({{kodTov, 4, 2000}}, 0);
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        CounterModel counter(ordersave::load(kodZak), Mode::Return);
        QCOMPARE(counter.setMoving(0, units), QString());

        TDM other;
        other.Connect(m_db->path(), TestDb::user(), TestDb::password());
        rental::TTovar line;
        {
            Workstation elsewhere(other);
            ordersave::EditedOrder edited = ordersave::load(kodZak);
            rental::TTovar &l = edited.order.goods[0];
            if (field == "price")
                l.SUMPROK = 2500;
            else if (field == "end")
                l.PERDO = l.PERDO.addDays(2);
            else
                l.SKID = 25;
            l.SUMITOG = rental::lineTotal(l.SUMPROK, l.SKID);
            ordersave::save(edited);
            line = l;
        }

        try {
            counter.save(QStringLiteral("Кассир"));
            QFAIL("the return was saved over the line changed elsewhere");
        } catch (const DbError &e) {
            QVERIFY(e.elsewhere());
            QVERIFY2(e.text().contains(counter.loaded().goods.value(kodTov).NAZV), qPrintable(e.text()));
        }
        const auto r = dm.select("select count(*), sum(ZAKCOUNT), max(TIP), max(SUMPROK), max(SKID), max(PERDO) "
                                 "from ZAKTOV where KODZAK=:Z",
                                 {{"Z", kodZak}})[0];
        QCOMPARE(r[0].toInt(), 1);
        QCOMPARE(r[1].toInt(), 4);
        QCOMPARE(r[2].toInt(), 2);
        QCOMPARE(r[3].toDouble(), line.SUMPROK);
        QCOMPARE(r[4].toDouble(), line.SKID);
        QCOMPARE(r[5].toDateTime(), line.PERDO);
        const Shop::Units u = shop.units(kodTov);
        QCOMPARE(u.procat, 4);
        QCOMPARE(u.procat, u.linesOnHire);
    }

    // Bad input: a barcode that no item has, one of an item not on this order, a unit already returned, more
    // units than are out; each gives a status text, marks nothing, and the database stays as it was.
    void badInputMovesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown barcode") << "unknown" << "не найден";
        QTest::newRow("item not on the order") << "other" << "нет в этом заказе";
        QTest::newRow("unit already returned") << "returned" << "уже возвращён";
        QTest::newRow("more units scanned than out") << "extra scan" << "уже отмечены";
        QTest::newRow("more units typed than out") << "too many" << "от 0 до 2";
        QTest::newRow("more damaged than returned") << "damaged" << "не больше возвращаемых";
    }
    void badInputMovesNothing()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        Shop shop(m_db->dm());
        const int onHire = shop.item(5), returnedItem = shop.item(5), other = shop.item(5);
        const int kodZak = shop.order({{onHire, 2, 1000}, {returnedItem, 1, 700}}, 100);
        {
            CounterModel m(ordersave::load(kodZak), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        {
            CounterModel m(ordersave::load(kodZak), Mode::Return);
            m.setMoving(rowOf(m, returnedItem), 1);
            m.save(QStringLiteral("Кассир"));
        }
        const QStringList stored = shop.lines(kodZak);

        CounterModel m(ordersave::load(kodZak), Mode::Return);
        const int row = rowOf(m, onHire);
        QString got;
        if (what == "unknown")
            got = m.scan(QStringLiteral("NO-SUCH-CODE")).text;
        else if (what == "other")
            got = m.scan(Shop::barcode(other)).text;
        else if (what == "returned")
            got = m.scan(Shop::barcode(returnedItem)).text;
        else if (what == "extra scan") {
            QCOMPARE(m.setMoving(row, 2), QString());
            QCOMPARE(m.scan(Shop::barcode(onHire)).row, -1);
            got = m.scan(Shop::barcode(onHire)).text;
        } else if (what == "too many")
            got = m.setMoving(row, 3);
        else
            got = m.setDamaged(row, 1);
        QVERIFY2(got.contains(text), qPrintable(got));
        QCOMPARE(m.movingUnits(), what == "extra scan" ? 2 : 0);
        if (what != "extra scan")
            m.save(QStringLiteral("Кассир"));
        QCOMPARE(shop.lines(kodZak), stored);
        QCOMPARE(m_db->dm().scalar("select count(*) from REMONT").toInt(), 0);
    }

    // The orders tab's scan: a unit on hire finds its order's line on hire, a reserved one its reservation.
    void openLinesByBarcode()
    {
        Shop shop(m_db->dm());
        const int kodTov = shop.item(5);
        const int reserved = shop.order({{kodTov, 1, 500}}, 0);
        const int hired = shop.order({{kodTov, 1, 500}}, 0);
        {
            CounterModel m(ordersave::load(hired), Mode::HandOut);
            m.moveAll();
            m.save(QStringLiteral("Кассир"));
        }
        const auto found = counterdata::openLines(Shop::barcode(kodTov));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].kodZak, hired);
        QCOMPARE(found[0].tip, 2);
        QCOMPARE(found[1].kodZak, reserved);
        QCOMPARE(found[1].tip, 1);
        QVERIFY(counterdata::openLines(QStringLiteral("NO-SUCH-CODE")).isEmpty());
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TstCounterModel)
#include "tst_countermodel.moc"
