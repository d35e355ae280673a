// An order as the editor loads and saves it, and the list's order operations, each one unit: saving new and edited
// orders, stock counters equal to the sums of the lines, rows another workstation added or deleted meanwhile, an
// order deleted elsewhere, a failure half-way, a retried save, deleting and archiving, and the open-order lock.
// A second data module on the same file plays the other workstation.
#include "core/clock.h"
#include "core/money.h"
#include "data/ordersave.h"
#include "data/orderstock.h"
#include "data/skidka.h"
#include "testdb.h"

#include <QtTest>
#include <algorithm>

using ordersave::EditedOrder;
using ordersave::OpenLock;

namespace {

const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));

class Fixture {
public:
    explicit Fixture(TDM &dm) : m_dm(dm) {}

    int client(const QString &name = QStringLiteral("Клиент заказа"))
    {
        const int kod = m_dm.NewKod2("KLIENT_ID");
        m_dm.exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:KOD, :NAME, 0, 5, 0)",
                  {{"KOD", kod}, {"NAME", name}});
        return kod;
    }
    int tov(int count, int dost = 0)
    {
        const int kod = m_dm.NewKod2("TOV_ID");
        m_dm.exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
                  "SPISANCOUNT, PRODANCOUNT, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) values (:KOD, :NAZV, "
                  ":S, :DOST, :C, 0, 0, 0, 0, 0, 100, 500, 9000, 0, 1, 500)",
                  {{"KOD", kod}, {"NAZV", QStringLiteral("Палатка %1").arg(kod)}, {"S", QString::number(kod)},
                   {"DOST", dost}, {"C", count}});
        return kod;
    }
    int usl()
    {
        const int kod = m_dm.NewKod2("USL_ID");
        m_dm.exec("insert into USL (KOD, NAZV, CENA) values (:KOD, 'Доставка', 500)", {{"KOD", kod}});
        return kod;
    }
    // A stored line of another order, written straight into the tables.
    int otherOrderLine(int kodTov, int tip, int count, const QDateTime &perot = kNow.addDays(-1))
    {
        const int zak = m_dm.NewKod2("ZAKAZ_ID");
        m_dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, SUMITOG, SUMOST) values (:K, :K, 1, 0, :D, 0, 0)",
                  {{"K", zak}, {"D", kNow}});
        m_dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values (:KOD, :Z, :T, :TIP, "
                  ":P, :P2, :C)",
                  {{"KOD", m_dm.NewKod2("ZAKTOV_ID")}, {"Z", zak}, {"T", kodTov}, {"TIP", tip}, {"P", perot},
                   {"P2", perot.addDays(2)}, {"C", count}});
        return zak;
    }
    // RESERVCOUNT, PROCATCOUNT, PRODANCOUNT.
    QList<int> counters(int kodTov)
    {
        QList<int> out;
        for (const QVariant &v : m_dm.select("select RESERVCOUNT, PROCATCOUNT, PRODANCOUNT from TOV where KOD=:K",
                                             {{"K", kodTov}})
                                     .value(0))
            out << v.toInt();
        return out;
    }
    // The same three as the sums of the lines of all orders.
    QList<int> lineSums(int kodTov)
    {
        QList<int> out;
        for (const QVariant &v :
             m_dm.select("select coalesce(sum(iif(TIP=1, ZAKCOUNT, 0)), 0), coalesce(sum(iif(TIP=2, ZAKCOUNT, 0)), 0), "
                         "coalesce(sum(iif(TIP=4, ZAKCOUNT, 0)), 0) from ZAKTOV where KODTOV=:K",
                         {{"K", kodTov}})
                 .value(0))
            out << v.toInt();
        return out;
    }
    int rows(const char *table, int kodZak)
    {
        return m_dm.scalar(QStringLiteral("select count(*) from %1 where %2=:K")
                               .arg(QLatin1String(table),
                                    QLatin1String(qstrcmp(table, "ZAKAZ") == 0 ? "KOD" : "KODZAK")),
                           {{"K", kodZak}})
            .toInt();
    }
    QList<double> cashSums(int kodZak)
    {
        QList<double> out;
        for (const auto &r : m_dm.select("select SUMMA from KASSA where KODZAK=:K order by SUMMA", {{"K", kodZak}}))
            out << r[0].toDouble();
        return out;
    }

private:
    TDM &m_dm;
};

rental::TTovar goodsLine(int kodTov, int tip, int count, double sum = 1000)
{
    rental::TTovar l;
    l.KODTOV = kodTov;
    l.TIP = tip;
    l.ZAKCOUNT = count;
    l.PEROT = kNow;
    l.PERDO = kNow.addDays(1).addSecs(3 * 3600 + 15 * 60);
    l.SUMPROK = sum;
    l.SKID = 0;
    l.SUMITOG = sum;
    return l;
}

rental::TUslug serviceLine(int kodUsl, double sum, const QString &prim = QString())
{
    rental::TUslug u;
    u.KODUSL = kodUsl;
    u.DAT = kNow;
    u.CENA = sum;
    u.KOL = 1;
    u.SUMUSL = sum;
    u.SUMITOG = sum;
    u.PRIM = prim;
    return u;
}

rental::TKASSA cashEntry(double summa, int tip = 1, const QDateTime &dat = kNow)
{
    rental::TKASSA k;
    k.TIP = tip;
    k.PR = summa >= 0 ? 1 : 0;
    k.NAL = 1;
    k.DAT = dat;
    k.SUMMA = summa;
    k.PRIM = QStringLiteral("оплата");
    return k;
}

EditedOrder draft(int client)
{
    EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = client;
    o.header.PERDO = kNow.addDays(1).addSecs(3 * 3600 + 15 * 60);
    o.header.ZAL = QStringLiteral("Паспорт \"РФ\"");
    o.header.ZALPRIM = QStringLiteral("серия 'АБ'");
    o.header.ZALSUM = 1500.0;
    o.header.ZALDENSOST = 1;
    return o;
}

// The first difference between the stored and the expected order, empty when they agree.
QString difference(const EditedOrder &got, const EditedOrder &want)
{
    const auto &g = got.header;
    const auto &w = want.header;
    if (g.KOD != w.KOD || g.NUM != w.NUM || g.TIP != w.TIP || g.ARCH != w.ARCH || g.DAT != w.DAT
        || g.PEROT != w.PEROT || g.PERDO != w.PERDO || g.ZAL != w.ZAL || g.ZALPRIM != w.ZALPRIM
        || g.ZALSUM != w.ZALSUM || g.ZALDENSOST != w.ZALDENSOST || g.ZALDOCSOST != w.ZALDOCSOST)
        return QStringLiteral("header");
    if (got.KLNT.Kod != want.KLNT.Kod)
        return QStringLiteral("client");
    if (got.order.goods.size() != want.order.goods.size())
        return QStringLiteral("goods count %1 / %2").arg(got.order.goods.size()).arg(want.order.goods.size());
    for (int i = 0; i < got.order.goods.size(); ++i) {
        const auto &a = got.order.goods[i];
        const auto &b = want.order.goods[i];
        if (a.KOD != b.KOD || a.KODTOV != b.KODTOV || a.TIP != b.TIP || a.PEROT != b.PEROT || a.PERDO != b.PERDO
            || a.SUMPROK != b.SUMPROK || a.SKID != b.SKID || a.SUMITOG != b.SUMITOG || a.ZAKCOUNT != b.ZAKCOUNT)
            return QStringLiteral("goods line %1").arg(i);
    }
    if (got.order.services.size() != want.order.services.size())
        return QStringLiteral("services count");
    for (int i = 0; i < got.order.services.size(); ++i) {
        const auto &a = got.order.services[i];
        const auto &b = want.order.services[i];
        if (a.KOD != b.KOD || a.KODUSL != b.KODUSL || a.DAT != b.DAT || a.SUMUSL != b.SUMUSL || a.SKID != b.SKID
            || a.SUMITOG != b.SUMITOG || a.PRIM != b.PRIM || a.CENA != b.CENA || a.KOL != b.KOL)
            return QStringLiteral("service line %1").arg(i);
    }
    // Cash rows load newest first: compare them by key.
    auto byKey = [](QVector<rental::TKASSA> v) {
        std::sort(v.begin(), v.end(), [](const auto &x, const auto &y) { return x.KOD < y.KOD; });
        return v;
    };
    const auto gc = byKey(got.order.cash), wc = byKey(want.order.cash);
    if (gc.size() != wc.size())
        return QStringLiteral("cash count %1 / %2").arg(gc.size()).arg(wc.size());
    for (int i = 0; i < gc.size(); ++i)
        if (gc[i].KOD != wc[i].KOD || gc[i].KODKL != want.KLNT.Kod || gc[i].TIP != wc[i].TIP || gc[i].PR != wc[i].PR
            || gc[i].NAL != wc[i].NAL || gc[i].DAT != wc[i].DAT || gc[i].SUMMA != wc[i].SUMMA
            || gc[i].PRIM != wc[i].PRIM)
            return QStringLiteral("cash row %1").arg(i);
    return QString();
}

int liveLocks(TDM &dm, int kodZak)
{
    return dm.scalar("select count(*) from LOCKTAB where ZAKID=:Z", {{"Z", kodZak}}).toInt();
}

} // namespace

class TstOrderSave : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Clock::setNow(kNow);
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        m_other = std::make_unique<TDM>();
        m_other->Connect(m_db->path(), TestDb::user(), TestDb::password());
    }
    void cleanup()
    {
        m_other.reset();
        m_db.reset();
        Clock::setNow({});
    }

    // A new order is stored with its header, lines, services and payments and reads back the same; its number is
    // the one shown when it was opened and its key a later value of the generator; SUMITOG and SUMOST come from the
    // stored rows.
    void saveNewAndReadBack_data()
    {
        QTest::addColumn<QList<int>>("goods");      // (TIP, ZAKCOUNT) pairs, 1000 each
        QTest::addColumn<QList<double>>("services"); // totals
        QTest::addColumn<QList<double>>("cash");     // SUMMA of order payments
        QTest::addColumn<double>("sumitog");
        QTest::addColumn<double>("sumost");
        QTest::addColumn<QVariant>("zalsum"); // the money deposit, null when none was entered

        QTest::newRow("one line, no money deposit")
            << QList<int>{2, 1} << QList<double>{} << QList<double>{} << 1000.0 << 1000.0 << QVariant();
        QTest::newRow("lines, services and payments") << QList<int>{1, 2, 2, 1, 4, 1} << QList<double>{500, 0.1}
                                                      << QList<double>{300, 0.2} << 3500.1 << 3199.9
                                                      << QVariant(1500.0);
        QTest::newRow("more paid than owed") << QList<int>{2, 1} << QList<double>{} << QList<double>{1200}
                                             << 1000.0 << -200.0 << QVariant(0.0);
        QTest::newRow("a refund") << QList<int>{3, 1} << QList<double>{} << QList<double>{500, -200} << 1000.0
                                  << 700.0 << QVariant(0.1 + 0.2);
    }
    void saveNewAndReadBack()
    {
        QFETCH(QList<int>, goods);
        QFETCH(QList<double>, services);
        QFETCH(QList<double>, cash);
        QFETCH(double, sumitog);
        QFETCH(double, sumost);
        QFETCH(QVariant, zalsum);

        Fixture f(m_db->dm());
        const int item = f.tov(10), usl = f.usl();
        EditedOrder o = draft(f.client());
        o.header.ZALSUM = zalsum;
        const int num = o.header.NUM;
        for (int i = 0; i + 1 < goods.size(); i += 2)
            o.order.goods << goodsLine(item, goods[i], goods[i + 1]);
        for (double s : services)
            o.order.services << serviceLine(usl, s, QStringLiteral("Примечание «кавычки» 'и' \"ещё\""));
        for (int i = 0; i < cash.size(); ++i)
            o.order.cash << cashEntry(cash[i], 1, kNow.addSecs(60 * i));
        o.order.cash << cashEntry(1500, 2); // the deposit taken, not a payment

        const ordersave::SaveResult r = ordersave::save(o);
        QVERIFY(r.KOD > num);
        QCOMPARE(o.header.NUM, num);
        QCOMPARE(r.SUMITOG, sumitog);
        QCOMPARE(r.SUMOST, sumost);
        QVERIFY(r.notice().isEmpty());
        QVERIFY(!o.isNew());

        const EditedOrder back = ordersave::load(r.KOD);
        QCOMPARE(difference(back, o), QString());
        QCOMPARE(back.header.SUMITOG, sumitog);
        QCOMPARE(back.header.SUMOST, sumost);
        QCOMPARE(back.header.ZALSUM.isNull(), zalsum.isNull());
        QCOMPARE(m_db->dm().scalar("select ZALSUM from ZAKAZ where KOD=:K", {{"K", r.KOD}}).isNull(), zalsum.isNull());
        if (!zalsum.isNull())
            QCOMPARE(back.header.ZALSUM.toDouble(), money::round(zalsum.toDouble()));
        QCOMPARE(back.header.PERDN, 1);
        QCOMPARE(back.header.PERCH, 3);
        QCOMPARE(back.goods.value(item).STRIHKOD, QString::number(item));
        if (!services.isEmpty())
            QCOMPARE(back.services.value(usl), QStringLiteral("Доставка"));
        QVERIFY(back.items.contains(item));
        QCOMPARE(back.order.cash.first().NAZN,
                 QStringLiteral("Заказ №%1 от %2").arg(num).arg(kNow.toString("dd.MM.yyyy")));
        QCOMPARE(f.counters(item), f.lineSums(item));
    }

    // An opened order edited and saved: unchanged rows keep their keys, removed ones are gone, new ones are added,
    // changed ones hold the new values; saving the same order again writes nothing twice.
    void editAndReadBack()
    {
        Fixture f(m_db->dm());
        const int a = f.tov(10), b = f.tov(10), usl = f.usl();
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(a, 1, 2) << goodsLine(b, 2, 1) << goodsLine(a, 2, 1);
        o.order.services << serviceLine(usl, 500);
        o.order.cash << cashEntry(300) << cashEntry(200);
        const int kod = ordersave::save(o).KOD;

        EditedOrder e = ordersave::load(kod);
        const int keptLine = e.order.goods[0].KOD;
        e.order.goods[1].ZAKCOUNT = 3;
        e.order.goods[1].SUMITOG = 3000;
        e.order.goods.remove(2);
        e.order.goods << goodsLine(b, 4, 1, 9000);
        e.order.services[0].PRIM = QStringLiteral("к подъезду");
        e.order.cash.removeIf([](const rental::TKASSA &k) { return k.SUMMA == 200; });
        e.order.cash << cashEntry(50);
        e.header.TIP = 1;
        e.header.ZAL.clear();
        const ordersave::SaveResult r = ordersave::save(e);
        QCOMPARE(r.SUMITOG, 1000 + 3000 + 9000 + 500.0);
        QCOMPARE(r.SUMOST, 13500 - 350.0);

        const EditedOrder back = ordersave::load(kod);
        QCOMPARE(difference(back, e), QString());
        QCOMPARE(back.order.goods[0].KOD, keptLine);
        QCOMPARE(f.cashSums(kod), (QList<double>{50, 300}));

        // Again, unchanged: nothing is added or lost.
        ordersave::save(e);
        QCOMPARE(difference(ordersave::load(kod), e), QString());
        QCOMPARE(f.rows("ZAKTOV", kod), 3);
        QCOMPARE(f.rows("KASSA", kod), 2);
        QCOMPARE(f.counters(a), f.lineSums(a));
        QCOMPARE(f.counters(b), f.lineSums(b));
    }

    // The counters of every item on the old and the new lines equal the sums of the lines of all orders after the
    // save. Lines are (item, TIP, ZAKCOUNT) triples, item 0 or 1; the edit changes the stored lines in place, adds
    // the extra ones and removes the missing ones. Another order holds one reserved unit of item 0 throughout.
    void counters_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QList<int>>("itemA");
        QTest::addColumn<QList<int>>("itemB");

        QTest::newRow("lines added") << QList<int>{} << QList<int>{0, 1, 2, 0, 2, 1, 1, 4, 1}
                                     << QList<int>{3, 1, 0} << QList<int>{0, 0, 1};
        QTest::newRow("state changed to returned") << QList<int>{0, 2, 2} << QList<int>{0, 3, 2}
                                                   << QList<int>{1, 0, 0} << QList<int>{0, 0, 0};
        QTest::newRow("reserved to hired") << QList<int>{0, 1, 2} << QList<int>{0, 2, 2} << QList<int>{1, 2, 0}
                                           << QList<int>{0, 0, 0};
        QTest::newRow("a line removed") << QList<int>{0, 1, 2, 0, 2, 1} << QList<int>{0, 1, 2}
                                        << QList<int>{3, 0, 0} << QList<int>{0, 0, 0};
        QTest::newRow("the item changed") << QList<int>{0, 2, 1} << QList<int>{1, 2, 1} << QList<int>{1, 0, 0}
                                          << QList<int>{0, 1, 0};
        QTest::newRow("count changed, sold") << QList<int>{1, 4, 1} << QList<int>{1, 4, 3} << QList<int>{1, 0, 0}
                                             << QList<int>{0, 0, 3};
    }
    void counters()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(QList<int>, itemA);
        QFETCH(QList<int>, itemB);

        Fixture f(m_db->dm());
        const int items[] = {f.tov(10), f.tov(10)};
        f.otherOrderLine(items[0], 1, 1);
        m_db->dm().runUnit([&] { orderstock::recountStock({items[0]}); });
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(items[1], 3, 1); // a returned line that stays
        for (int i = 0; i + 2 < before.size(); i += 3)
            o.order.goods << goodsLine(items[before[i]], before[i + 1], before[i + 2]);
        const int kod = ordersave::save(o).KOD;

        EditedOrder e = ordersave::load(kod);
        e.order.goods.resize(1 + after.size() / 3);
        for (int i = 0; i + 2 < after.size(); i += 3) {
            rental::TTovar &l = e.order.goods[1 + i / 3];
            if (l.KODTOV == 0)
                l = goodsLine(0, 1, 1);
            l.KODTOV = items[after[i]];
            l.TIP = after[i + 1];
            l.ZAKCOUNT = after[i + 2];
        }
        ordersave::save(e);
        QCOMPARE(f.counters(items[0]), itemA);
        QCOMPARE(f.counters(items[1]), itemB);
        QCOMPARE(f.counters(items[0]), f.lineSums(items[0]));
        QCOMPARE(f.counters(items[1]), f.lineSums(items[1]));
    }

    // Cash rows that another workstation added while the editor had the order open are kept and counted in SUMOST;
    // a loaded row it deleted is not brought back; the operator is told both.
    void rowsOfOtherWorkstation()
    {
        Fixture f(m_db->dm());
        const int item = f.tov(5);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(item, 2, 1);
        o.order.cash << cashEntry(100) << cashEntry(10);
        const int kod = ordersave::save(o).KOD;

        EditedOrder e = ordersave::load(kod);
        TDM &other = *m_other;
        const int hundred = e.order.cash[0].SUMMA == 100 ? e.order.cash[0].KOD : e.order.cash[1].KOD;
        other.runUnit([&] {
            other.lockRow("ZAKAZ", kod);
            other.exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) "
                       "values (:KOD, :Z, :KL, 1, 1, 0, :D, 300, 'касса')",
                       {{"KOD", other.NewKod2("KASSA_ID")}, {"Z", kod}, {"KL", e.KLNT.Kod}, {"D", kNow}});
            other.exec("delete from KASSA where KOD=:K", {{"K", hundred}});
        });
        for (rental::TKASSA &k : e.order.cash)
            if (k.KOD == hundred)
                k.PRIM = QStringLiteral("исправлено");
        e.order.cash << cashEntry(50);

        const ordersave::SaveResult r = ordersave::save(e);
        QCOMPARE(r.keptCash, 1);
        QCOMPARE(r.vanishedCash, 1);
        QVERIFY(r.notice().contains(QStringLiteral("платежей: 1")));
        QCOMPARE(f.cashSums(kod), (QList<double>{10, 50, 300}));
        QCOMPARE(r.SUMOST, 1000 - 360.0);
        QCOMPARE(m_db->dm().scalar("select SUMOST from ZAKAZ where KOD=:K", {{"K", kod}}).toDouble(), 640.0);
    }

    // An order deleted on another workstation while open: the save is refused as a change made elsewhere and
    // writes nothing, neither lines nor cash rows nor counters.
    void orderDeletedElsewhere()
    {
        Fixture f(m_db->dm());
        const int item = f.tov(5);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(item, 2, 1);
        const int kod = ordersave::save(o).KOD;

        EditedOrder e = ordersave::load(kod);
        m_other->runUnit([&] {
            for (const char *t : {"ZAKTOV", "ZAKUSL", "KASSA"})
                m_other->exec(QStringLiteral("delete from %1 where KODZAK=:K").arg(QLatin1String(t)), {{"K", kod}});
            m_other->exec("delete from ZAKAZ where KOD=:K", {{"K", kod}});
        });
        const QList<int> countersBefore = f.counters(item);
        e.order.goods << goodsLine(item, 1, 2);
        e.order.cash << cashEntry(500);
        try {
            ordersave::save(e);
            QFAIL("the save of a deleted order went through");
        } catch (const DbError &err) {
            QVERIFY(err.elsewhere());
            QVERIFY(!err.conflict());
            QVERIFY(err.text().contains(QStringLiteral("удалён")));
        }
        for (const char *t : {"ZAKAZ", "ZAKTOV", "ZAKUSL", "KASSA"})
            QCOMPARE(f.rows(t, kod), 0);
        QCOMPARE(f.counters(item), countersBefore);
        QVERIFY_THROWS_EXCEPTION(DbError, ordersave::load(kod));
    }

    // A save that makes the order hold more units of an item than are free (another workstation took them after the
    // goods line dialog counted) is refused whole; holding no more units than before is saved even on an item that
    // is already over-booked.
    void freeUnitsRecheckedAtSave_data()
    {
        QTest::addColumn<int>("count");  // COUNTTOVAR
        QTest::addColumn<int>("loaded"); // units this order held when loaded (0: a new order)
        QTest::addColumn<int>("other");  // units another order took afterwards
        QTest::addColumn<int>("now");    // units this order holds at the save
        QTest::addColumn<bool>("saved");
        QTest::newRow("new order, last unit taken") << 1 << 0 << 1 << 1 << false;
        QTest::newRow("new order, a unit left") << 2 << 0 << 1 << 1 << true;
        QTest::newRow("more units than left") << 3 << 1 << 1 << 3 << false;
        QTest::newRow("more units, still free") << 3 << 1 << 1 << 2 << true;
        QTest::newRow("over-booked, same units") << 1 << 1 << 1 << 1 << true;
        QTest::newRow("over-booked, fewer units") << 2 << 2 << 1 << 1 << true;
    }
    void freeUnitsRecheckedAtSave()
    {
        QFETCH(int, count);
        QFETCH(int, loaded);
        QFETCH(int, other);
        QFETCH(int, now);
        QFETCH(bool, saved);

        Fixture f(m_db->dm());
        const int item = f.tov(count);
        EditedOrder o = draft(f.client());
        o.order.services << serviceLine(f.usl(), 300);
        if (loaded > 0) {
            o.order.goods << goodsLine(item, 1, loaded);
            o = ordersave::load(ordersave::save(o).KOD);
        }
        f.otherOrderLine(item, 1, other);
        m_db->dm().runUnit([&] { orderstock::recountStock({item}); });
        const QList<int> countersBefore = f.counters(item);

        if (o.order.goods.isEmpty())
            o.order.goods << goodsLine(item, 1, now);
        else
            o.order.goods[0].ZAKCOUNT = now;
        o.order.cash << cashEntry(100);
        try {
            const int kod = ordersave::save(o).KOD;
            QVERIFY2(saved, "the save went through");
            QCOMPARE(f.cashSums(kod), QList<double>{100});
            QCOMPARE(f.counters(item), f.lineSums(item));
        } catch (const DbError &err) {
            QVERIFY2(!saved, qPrintable(err.text()));
            QVERIFY(err.elsewhere());
            QVERIFY(err.text().contains(QStringLiteral("Палатка")));
            QCOMPARE(f.counters(item), countersBefore);
            if (o.header.KOD > 0)
                QCOMPARE(f.cashSums(o.header.KOD), QList<double>{});
        }
    }

    // More cash rows than the editor lets the operator add load and save intact.
    void manyCashRows()
    {
        Fixture f(m_db->dm());
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(1), 2, 1, 100000);
        const int n = rental::MaxEntries + 11;
        for (int i = 0; i < n; ++i)
            o.order.cash << cashEntry(10 + i, 1, kNow.addSecs(60 * i));
        const int kod = ordersave::save(o).KOD;
        const double paid = n * 10 + n * (n - 1) / 2.0;

        EditedOrder e = ordersave::load(kod);
        QCOMPARE(e.order.cash.size(), n);
        QCOMPARE(e.header.SUMOST, 100000 - paid);
        e.order.cash[0].PRIM = QStringLiteral("последний");
        ordersave::save(e);
        const EditedOrder back = ordersave::load(kod);
        QCOMPARE(back.order.cash.size(), n);
        QCOMPARE(difference(back, e), QString());
        QCOMPARE(back.header.SUMOST, 100000 - paid);
    }

    // A failure half-way (a text longer than its column on the last row) stores nothing of the save; the same save
    // corrected afterwards stores each entry once.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("where");
        QTest::newRow("new order, last service line") << false << "service";
        QTest::newRow("new order, last cash row") << false << "cash";
        QTest::newRow("stored order, last service line") << true << "service";
        QTest::newRow("stored order, last cash row") << true << "cash";
    }
    void failureLeavesNothing()
    {
        QFETCH(bool, stored);
        QFETCH(QString, where);

        Fixture f(m_db->dm());
        const int item = f.tov(5), usl = f.usl();
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(item, 1, 2);
        o.order.cash << cashEntry(100);
        EditedOrder before;
        if (stored) {
            ordersave::save(o);
            before = ordersave::load(o.header.KOD);
            o = before;
        }
        const QList<int> countersBefore = f.counters(item);
        o.order.goods << goodsLine(item, 2, 1);
        o.order.cash << cashEntry(400);
        o.order.services << serviceLine(usl, 500);
        const QString tooLong(201, QChar(u'ж'));
        if (where == "service")
            o.order.services.last().PRIM = tooLong;
        else
            o.order.cash.last().PRIM = tooLong;

        QVERIFY_THROWS_EXCEPTION(DbError, ordersave::save(o));
        const int kod = o.header.KOD;
        QVERIFY(kod > 0);
        if (stored) {
            QCOMPARE(difference(ordersave::load(kod), before), QString());
        } else {
            for (const char *t : {"ZAKAZ", "ZAKTOV", "ZAKUSL", "KASSA"})
                QCOMPARE(f.rows(t, kod), 0);
        }
        QCOMPARE(f.counters(item), countersBefore);

        // Corrected and saved again: every entry once.
        if (where == "service")
            o.order.services.last().PRIM = QStringLiteral("к подъезду");
        else
            o.order.cash.last().PRIM = QStringLiteral("доплата");
        ordersave::save(o);
        QCOMPARE(f.cashSums(kod), (QList<double>{100, 400}));
        QCOMPARE(f.rows("ZAKTOV", kod), 2);
        QCOMPARE(f.rows("ZAKUSL", kod), 1);
        QCOMPARE(f.counters(item), (QList<int>{2, 1, 0}));
    }

    // A save that meets another workstation's change of the order runs again on fresh data and books its cash
    // entries once; a caller that never learnt that the save was stored and saves the same entries again books
    // nothing twice either.
    void retriedSaveBooksOnce()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(5), 2, 1);
        o.order.cash << cashEntry(100);
        const int kod = ordersave::save(o).KOD;

        EditedOrder e = ordersave::load(kod);
        e.order.cash << cashEntry(250) << cashEntry(1500, 2);
        EditedOrder answerLost;
        int attempts = 0;
        dm.runUnit([&] {
            ++attempts;
            dm.scalar("select count(*) from ZAKAZ where KOD=:K", {{"K", kod}}); // this unit's view begins
            if (attempts == 1)
                m_other->runUnit([&] {
                    m_other->lockRow("ZAKAZ", kod);
                    m_other->exec("update ZAKAZ set ZALPRIM='другое место' where KOD=:K", {{"K", kod}});
                });
            ordersave::save(e);
            answerLost = e; // the state before the commit's answer
        });
        QCOMPARE(attempts, 2);
        QCOMPARE(f.cashSums(kod), (QList<double>{100, 250, 1500}));
        QVERIFY(answerLost.loaded.order.cash.size() == 1);

        ordersave::save(answerLost);
        QCOMPARE(f.cashSums(kod), (QList<double>{100, 250, 1500}));
        QCOMPARE(dm.scalar("select SUMOST from ZAKAZ where KOD=:K", {{"K", kod}}).toDouble(), 1000 - 350.0);
        // The header column the editor did not change keeps the other workstation's value.
        QCOMPARE(dm.scalar("select ZALPRIM from ZAKAZ where KOD=:K", {{"K", kod}}).toString(),
                 QStringLiteral("другое место"));
    }

    // Deleting an order removes it with its lines, services and cash rows in one unit and recomputes its items'
    // counters; with the status question confirmed an item another order reserves from next week becomes
    // "В резерве" and one held by nobody "В наличии"; declined, DOST stays.
    void deleteOrder_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("dostReserved");
        QTest::addColumn<int>("dostFree");
        QTest::newRow("status reset") << true << 1 << 0;
        QTest::newRow("status kept") << false << 2 << 2;
    }
    void deleteOrder()
    {
        QFETCH(bool, reset);
        QFETCH(int, dostReserved);
        QFETCH(int, dostFree);

        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int reserved = f.tov(5, 2), free = f.tov(5, 2), usl = f.usl();
        f.otherOrderLine(reserved, 1, 1, kNow.addDays(7));
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(reserved, 2, 2) << goodsLine(free, 4, 1);
        o.order.services << serviceLine(usl, 500);
        o.order.cash << cashEntry(100);
        const int kod = ordersave::save(o).KOD;
        QCOMPARE(f.counters(reserved), (QList<int>{1, 2, 0}));

        ordersave::deleteOrder(kod, reset);
        for (const char *t : {"ZAKAZ", "ZAKTOV", "ZAKUSL", "KASSA"})
            QCOMPARE(f.rows(t, kod), 0);
        QCOMPARE(f.counters(reserved), (QList<int>{1, 0, 0}));
        QCOMPARE(f.counters(free), (QList<int>{0, 0, 0}));
        QCOMPARE(dm.scalar("select DOST from TOV where KOD=:K", {{"K", reserved}}).toInt(), dostReserved);
        QCOMPARE(dm.scalar("select DOST from TOV where KOD=:K", {{"K", free}}).toInt(), dostFree);

        try {
            ordersave::deleteOrder(kod, reset);
            QFAIL("a deleted order was deleted again");
        } catch (const DbError &e) {
            QVERIFY(e.elsewhere());
        }
    }

    // Deleting an order as the orders list does (with the client's discount after it) locks the order, its client
    // and its goods in the order a save locks them, so a delete and a save of the same client's orders sharing an
    // item cannot deadlock.
    void deleteLocksInSaveOrder()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        const int item = f.tov(5, 2);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(item, 2, 1);
        o.order.cash << cashEntry(100);
        const int kod = ordersave::save(o).KOD;
        QCOMPARE(dm.lockOrderViolation(), QString());
        dm.runUnit([&] {
            ordersave::deleteOrder(kod, false);
            skidka::SkidRefresh(o.KLNT.Kod);
        });
        QCOMPARE(f.rows("ZAKAZ", kod), 0);
        QCOMPARE(dm.lockOrderViolation(), QString());
    }

    // Archiving and restoring change ARCH and nothing else.
    void archive()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(5), 2, 1);
        o.order.cash << cashEntry(100);
        const int kod = ordersave::save(o).KOD;
        const auto row = [&] { return dm.select("select * from ZAKAZ where KOD=:K", {{"K", kod}}).value(0); };
        const QVariantList stored = row();

        ordersave::setArchived(kod, true);
        QCOMPARE(ordersave::load(kod).header.ARCH, 1);
        ordersave::setArchived(kod, false);
        QCOMPARE(row(), stored);

        dm.runUnit([&] { dm.exec("delete from ZAKAZ where KOD=:K", {{"K", kod}}); });
        QVERIFY_THROWS_EXCEPTION(DbError, ordersave::setArchived(kod, true));
    }

    // The lock: the first editor takes it; a second is told and adds no row unless the operator goes on; closing
    // an editor removes only its own row; an order gone gives no lock.
    void lockTakenHeldReleased()
    {
        TDM &dm = m_db->dm();
        TDM &other = *m_other;
        Fixture f(dm);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(5), 2, 1);
        const int kod = ordersave::save(o).KOD;

        const OpenLock mine = ordersave::takeLock(kod);
        QCOMPARE(mine.state, OpenLock::State::Taken);
        QVERIFY(mine.kod > 0);
        QVERIFY(!ordersave::heldElsewhere(kod, mine.kod));

        const OpenLock asked = ordersave::takeLock(kod, false, other);
        QCOMPARE(asked.state, OpenLock::State::HeldElsewhere);
        QCOMPARE(asked.others, 1);
        QCOMPARE(liveLocks(dm, kod), 1);

        const OpenLock theirs = ordersave::takeLock(kod, true, other);
        QCOMPARE(theirs.state, OpenLock::State::Taken);
        QCOMPARE(liveLocks(dm, kod), 2);
        QVERIFY(ordersave::heldElsewhere(kod, mine.kod));

        ordersave::releaseLock(mine.kod);
        QCOMPARE(liveLocks(dm, kod), 1);
        QVERIFY(ordersave::heldElsewhere(kod));
        ordersave::releaseLock(theirs.kod, other);
        QCOMPARE(liveLocks(dm, kod), 0);
        QVERIFY(!ordersave::heldElsewhere(kod));

        QCOMPARE(ordersave::takeLock(kod + 100000).state, OpenLock::State::OrderGone);
        QCOMPARE(dm.scalar("select count(*) from LOCKTAB").toInt(), 0);
    }

    // A lock row whose workstation's connection no longer exists is stale: it is removed and the order opens
    // without the question.
    void staleLocksRemoved()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(5), 2, 1);
        const int kod = ordersave::save(o).KOD;

        // Left behind by a workstation whose connection has just closed, and by one that stopped long ago.
        QCOMPARE(ordersave::takeLock(kod, false, *m_other).state, OpenLock::State::Taken);
        QVERIFY(ordersave::heldElsewhere(kod));
        dm.runUnit([&] {
            dm.exec("insert into LOCKTAB (KOD, ZAKID) values (:K, :Z)", {{"K", dm.NewKod2("LOCKTAB_ID")}, {"Z", kod}});
        });
        m_other->Disconnect();
        QVERIFY(!ordersave::heldElsewhere(kod));

        const OpenLock mine = ordersave::takeLock(kod);
        QCOMPARE(mine.state, OpenLock::State::Taken);
        QCOMPARE(mine.staleRemoved, 2);
        QCOMPARE(mine.others, 0);
        QCOMPARE(liveLocks(dm, kod), 1);
    }

    // Check and insert are one step: another editor that takes the lock after this unit's view began is seen (the
    // unit meets its lock of the order row and runs again), so the two never both get the order without the
    // question.
    void lockIsAtomic()
    {
        TDM &dm = m_db->dm();
        Fixture f(dm);
        EditedOrder o = draft(f.client());
        o.order.goods << goodsLine(f.tov(5), 2, 1);
        const int kod = ordersave::save(o).KOD;

        int attempts = 0;
        OpenLock mine;
        dm.runUnit([&] {
            ++attempts;
            dm.scalar("select count(*) from LOCKTAB where ZAKID=:Z", {{"Z", kod}}); // this unit's view begins
            if (attempts == 1)
                QCOMPARE(ordersave::takeLock(kod, false, *m_other).state, OpenLock::State::Taken);
            mine = ordersave::takeLock(kod, false, dm);
        });
        QCOMPARE(attempts, 2);
        QCOMPARE(mine.state, OpenLock::State::HeldElsewhere);
        QCOMPARE(liveLocks(dm, kod), 1);
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDM> m_other;
};

QTEST_GUILESS_MAIN(TstOrderSave)
#include "tst_ordersave.moc"
