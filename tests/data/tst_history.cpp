// The history of orders: each kind of change leaves exactly one record, with the user, the workstation and the
// moment, in the unit that made it; a unit that rolls back leaves none, a unit run again after a conflict leaves
// its records once; a deleted order's history stays readable by its number.
#include "core/clock.h"
#include "core/session.h"
#include "data/history.h"
#include "data/ordersave.h"
#include "testdb.h"

#include <QSysInfo>
#include <QtTest>
#include <functional>

using history::Kind;
using ordersave::EditedOrder;

namespace {

// A fixed moment for the clock, so each record's DAT can be compared exactly.
const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0, 5));

// Keys of one client, two goods items and one service made by makeShop; all stay 0 until then.
struct Shop {
    int client = 0, item = 0, otherItem = 0, service = 0;
};

Shop makeShop(TDM &dm)
{
    Shop s;
    // One unit makes the client, the two items and the service, each key taken from its generator;
    // each item starts with 100 in stock and a price of 500.
    dm.runUnit([&] {
        s.client = dm.NewKod2("KLIENT_ID");
        dm.exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Клиент истории', 0, 0, 0)",
                {{"K", s.client}});
        for (int *kod : {&s.item, &s.otherItem}) {
            *kod = dm.NewKod2("TOV_ID");
            dm.exec("insert into TOV (KOD, NAZV, COUNTTOVAR, CEND) values (:K, :N, 100, 500)",
                    {{"K", *kod}, {"N", QStringLiteral("Байдарка %1").arg(*kod)}});
        }
        s.service = dm.NewKod2("USL_ID");
        dm.exec("insert into USL (KOD, NAZV, CENA) values (:K, 'Доставка', 300)", {{"K", s.service}});
    });
    return s;
}

// A goods line for count units with TIP 1, a two-day period and 1000 as both its rental sum and
// its total.
rental::TTovar goodsLine(int kodTov, int count)
{
    rental::TTovar l;
    l.KODTOV = kodTov;
    l.TIP = 1;
    l.ZAKCOUNT = count;
    l.PEROT = QDateTime(QDate(2025, 6, 11), QTime(10, 0));
    l.PERDO = l.PEROT.addDays(2);
    l.SUMPROK = l.SUMITOG = 1000;
    return l;
}

// A service line dated at kNow, with 300 as its price, its sum and its total.
rental::TUslug serviceLine(int kodUsl)
{
    rental::TUslug u;
    u.KODUSL = kodUsl;
    u.DAT = kNow;
    u.CENA = u.SUMUSL = u.SUMITOG = 300;
    return u;
}

// A cash row with the given TIP and amount, dated at kNow.
rental::TKASSA cashRow(int tip, double summa)
{
    rental::TKASSA k;
    k.TIP = tip;
    k.DAT = kNow;
    k.SUMMA = summa;
    return k;
}

// An order with two goods lines, one service line, a payment and a deposit.
int storedOrder(const Shop &s)
{
    // newOrder is filled with the shop's client and lines and then saved; the saved order's KOD
    // becomes the test's order key.
    EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = s.client;
    o.order.goods << goodsLine(s.item, 1) << goodsLine(s.otherItem, 1);
    o.order.services << serviceLine(s.service);
    o.order.cash << cashRow(1, 500) << cashRow(2, 1500);
    return ordersave::save(o).KOD;
}

// Loads the order, lets the change act on it, saves it.
void editAndSave(int kod, const std::function<void(EditedOrder &)> &change)
{
    // Loads the stored order fresh, so each change acts on what is in the database, then saves it.
    EditedOrder o = ordersave::load(kod);
    change(o);
    ordersave::save(o);
}

// One kind of change: its name is the data row's tag, kind is the record it must leave, and run
// acts on a stored order.
struct Operation {
    const char *name;
    Kind kind;
    std::function<void(int kod, const Shop &s)> run;
};

// The operations eachOperationOneRecord runs one at a time, each on a fresh stored order,
// expecting exactly one new record of the listed kind.
const Operation kOperations[] = {
    {"header field", Kind::Header, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.header.ZALPRIM = QStringLiteral("паспорт"); });
     }},
    {"period", Kind::Header, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.header.PERDO = o.header.PERDO.addDays(3); });
     }},
    {"general operation", Kind::State, [](int kod, const Shop &) {
         // A change of the header's TIP is expected as a State record, not a Header one.
         editAndSave(kod, [](EditedOrder &o) { o.header.TIP = 1; });
     }},
    {"goods line added", Kind::GoodsAdded, [](int kod, const Shop &s) {
         editAndSave(kod, [&](EditedOrder &o) { o.order.goods << goodsLine(s.otherItem, 2); });
     }},
    {"goods line removed", Kind::GoodsRemoved, [](int kod, const Shop &) {
         // removeLast drops the order's second goods line, the one for otherItem.
         editAndSave(kod, [&](EditedOrder &o) { o.order.goods.removeLast(); });
     }},
    {"goods line count", Kind::GoodsChanged, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) {
             o.order.goods[0].ZAKCOUNT = 3;
             o.order.goods[0].SUMITOG = 3000;
         });
     }},
    {"goods line state", Kind::State, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.order.goods[0].TIP = 2; });
     }},
    {"service line added", Kind::ServiceAdded, [](int kod, const Shop &s) {
         editAndSave(kod, [&](EditedOrder &o) { o.order.services << serviceLine(s.service); });
     }},
    {"service line removed", Kind::ServiceRemoved, [](int kod, const Shop &) {
         // The stored order has one service line, so clear removes exactly that one.
         editAndSave(kod, [](EditedOrder &o) { o.order.services.clear(); });
     }},
    {"service line changed", Kind::ServiceChanged, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.order.services[0].PRIM = QStringLiteral("к подъезду"); });
     }},
    {"payment added", Kind::PaymentAdded, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.order.cash << cashRow(1, 200); });
     }},
    {"payment removed", Kind::PaymentRemoved, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) {
             // Drops the payment row, TIP 1, that storedOrder added.
             o.order.cash.removeIf([](const rental::TKASSA &k) { return k.TIP == 1; });
         });
     }},
    {"deposit added", Kind::DepositAdded, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) { o.order.cash << cashRow(0, -1500); });
     }},
    {"deposit removed", Kind::DepositRemoved, [](int kod, const Shop &) {
         editAndSave(kod, [](EditedOrder &o) {
             // Drops the deposit row, TIP 2, that storedOrder added.
             o.order.cash.removeIf([](const rental::TKASSA &k) { return k.TIP == 2; });
         });
     }},
    {"archived", Kind::Archived, [](int kod, const Shop &) { ordersave::setArchived(kod, true); }},
    {"printed", Kind::Printed, [](int kod, const Shop &) {
         // Printed and Sent are written directly with a text and not by a save; the text becomes
         // the record's WHAT.
         history::recordOrderEvent(*DM, kod, Kind::Printed, QStringLiteral("Договор проката"));
     }},
    {"sent", Kind::Sent, [](int kod, const Shop &) {
         history::recordOrderEvent(*DM, kod, Kind::Sent, QStringLiteral("client@example.org"));
     }},
    {"deleted", Kind::Deleted, [](int kod, const Shop &) { ordersave::deleteOrder(kod, false); }},
};

// Counts the ISTOR rows kept under the order's key.
int records(TDM &dm, int kodZak)
{
    return dm.scalar("select count(*) from ISTOR where KODZAK=:K", {{"K", kodZak}}).toInt();
}

} // namespace

class TstHistory : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test starts at kNow with a logged-in user whose login, petrova, the records must
        // carry in USR.
        Clock::setNow(kNow);
        Session::logIn({7, QStringLiteral("Кассир Петрова"), QStringLiteral("petrova")}, TPRAVA());
        // A fresh database per test function, so the history counts start from the shop alone.
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        // The shop is made after the database opens, in a unit of its own.
        m_shop = makeShop(m_db->dm());
    }
    void cleanup()
    {
        // The database is dropped before the session and the clock are cleared.
        m_db.reset();
        Session::clear();
        Clock::setNow({});
    }

    // A new order leaves one record "created"; each operation after it one more, of its kind, with the user, the
    // workstation and the moment.
    void eachOperationOneRecord_data()
    {
        QTest::addColumn<int>("operation");
        // One data row per entry of kOperations, tagged with its name.
        for (int i = 0; i < int(std::size(kOperations)); ++i)
            QTest::newRow(kOperations[i].name) << i;
    }
    void eachOperationOneRecord()
    {
        QFETCH(int, operation);
        const Operation &op = kOperations[operation];
        TDM &dm = m_db->dm();
        // A new order starts with exactly one record, Created.
        const int kod = storedOrder(m_shop);
        const auto created = history::orderHistory(dm, kod);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].VID, int(Kind::Created));

        // The clock moves one hour on, so the new record's DAT must be kNow + 3600 s, which sets
        // it apart from the Created record.
        Clock::setNow(kNow.addSecs(3600));
        op.run(kod, m_shop);
        // A deleted order can no longer be read by its key, so its history is read by the number
        // taken from the Created record.
        const auto after = op.kind == Kind::Deleted
                               ? history::deletedOrderHistory(dm, created[0].NUMZAK)
                               : history::orderHistory(dm, kod);
        QCOMPARE(after.size(), 2);
        // Records come newest first, so the operation's record leads and Created is last.
        const history::Record &r = after.first(); // newest first
        QCOMPARE(r.VID, int(op.kind));
        QCOMPARE(r.USR, QStringLiteral("petrova"));
        QCOMPARE(r.HOST, QSysInfo::machineHostName());
        QCOMPARE(r.DAT, kNow.addSecs(3600));
        QCOMPARE(r.KODZAK, kod);
        QVERIFY(!history::kindText(r.VID).isEmpty());
        QCOMPARE(after.last().VID, int(Kind::Created));
    }

    // What the records say: old and new values of the fields changed, the line named.
    void recordsSayWhatChanged()
    {
        const int kod = storedOrder(m_shop);
        // Two header fields and two goods-line fields change in one save.
        editAndSave(kod, [](EditedOrder &o) {
            o.header.ZALPRIM = QStringLiteral("паспорт");
            o.header.ZAL = QStringLiteral("права");
            o.order.goods[0].ZAKCOUNT = 2;
            o.order.goods[0].TIP = 2;
        });
        const auto h = history::orderHistory(*DM, kod);
        QStringList texts;
        for (const auto &r : h)
            texts << history::kindText(r.VID) + ": " + r.WHAT;
        // Created plus two records from the save; the joined texts must hold all four changes as
        // old -> new, with — for an empty old value.
        QCOMPARE(h.size(), 3);
        QVERIFY2(texts.join('\n').contains("Примечание к залогу: — -> паспорт"), qPrintable(texts.join('\n')));
        QVERIFY2(texts.join('\n').contains("Вещевой залог, документ: — -> права"), qPrintable(texts.join('\n')));
        // A goods-line change names the line by its item's name, "Байдарка" followed by the item
        // key that makeShop gave it.
        QVERIFY2(texts.join('\n').contains(QStringLiteral("«Байдарка %1»: Состояние: Резерв -> ").arg(m_shop.item)),
                 qPrintable(texts.join('\n')));
        QVERIFY2(texts.join('\n').contains("Количество: 1 -> 2"), qPrintable(texts.join('\n')));
    }

    // Saving an order unchanged records nothing; restoring an order not archived neither.
    void noChangeNoRecord()
    {
        const int kod = storedOrder(m_shop);
        // Neither a save without changes nor restoring an order that is not archived may add a
        // record: still only Created.
        editAndSave(kod, [](EditedOrder &) {});
        ordersave::setArchived(kod, false);
        QCOMPARE(records(m_db->dm(), kod), 1);
        // Archiving and then restoring adds two records, newest first: Restored, then Archived.
        ordersave::setArchived(kod, true);
        ordersave::setArchived(kod, false);
        const auto h = history::orderHistory(m_db->dm(), kod);
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[0].VID, int(Kind::Restored));
        QCOMPARE(h[1].VID, int(Kind::Archived));
    }

    // A unit that fails after recording leaves no record; a save refused half-way neither.
    void rolledBackUnitLeavesNone()
    {
        TDM &dm = m_db->dm();
        const int kod = storedOrder(m_shop);
        // The record is written inside a unit that then throws, so it rolls back with the unit.
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] {
            history::recordOrder(dm, kod, 1, Kind::Printed, QStringLiteral("не будет"));
            throw DbError(QStringLiteral("отказ"));
        }));
        QCOMPARE(records(dm, kod), 1);

        // Not enough units: the save stops after its writes, inside the unit.
        EditedOrder o = ordersave::load(kod);
        // 1000 units is more than the 100 that makeShop put in stock, so the save throws, and its
        // writes, history included, roll back.
        o.order.goods[0].ZAKCOUNT = 1000;
        QVERIFY_THROWS_EXCEPTION(DbError, ordersave::save(o));
        QCOMPARE(records(dm, kod), 1);

        // The next unit on the same data module records only its own change.
        history::recordOrderEvent(dm, kod, Kind::Printed, QStringLiteral("Бланк"));
        const auto h = history::orderHistory(dm, kod);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].WHAT, QStringLiteral("Бланк"));
    }

    // A unit run again after a conflict writes the records of its last run once.
    void retriedUnitRecordsOnce()
    {
        TDM &dm = m_db->dm();
        const int kod = storedOrder(m_shop);
        int runs = 0;
        // The first run throws a Conflict error after writing its record; runUnit runs the body
        // again, so runs reaches 2 and only the second run's record stays.
        dm.runUnit([&] {
            history::recordOrder(dm, kod, 1, Kind::Printed, QStringLiteral("попытка %1").arg(++runs));
            if (runs == 1)
                throw DbError(QStringLiteral("конфликт"), DbError::Kind::Conflict);
        });
        QCOMPARE(runs, 2);
        const auto h = history::orderHistory(dm, kod);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].WHAT, QStringLiteral("попытка 2"));
    }

    // More records than one statement takes, and a text longer than the column: all written, the text cut.
    void manyRecordsAndLongText()
    {
        TDM &dm = m_db->dm();
        const int kod = storedOrder(m_shop);
        // Twice BatchRows plus three, more than one statement holds; with Created the order then
        // has n + 1 records.
        const int n = history::BatchRows * 2 + 3;
        QVector<history::Record> batch;
        for (int i = 0; i < n; ++i)
            batch << history::orderRecord(kod, 1, Kind::Printed, QString(i == 0 ? 3000 : 10, QChar(u'ж')));
        dm.runUnit([&] { history::write(dm, batch); });
        // history::write outside a unit must throw; the count after it shows that this call added
        // nothing.
        QVERIFY_THROWS_EXCEPTION(DbError, history::write(dm, batch)); // outside a unit
        const auto h = history::orderHistory(dm, kod);
        QCOMPARE(h.size(), n + 1);
        int longest = 0;
        for (const auto &r : h)
            longest = std::max(longest, int(r.WHAT.size()));
        QCOMPARE(longest, history::WhatWidth);
    }

    // Records of an order and of a goods item written together keep their keys, kinds, texts and order, whatever
    // the texts hold and however many statements they take.
    void recordsKeepWhatTheySay_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("commas and figures") << QStringList{"12,5,3,", ",", "Байдарка 7: 2 шт. -> 3 шт., 1 500,50"};
        QTest::newRow("empty and blank") << QStringList{"", " ", ""};
        // Line breaks, quotes and SQL comment marks must be stored as plain text.
        QTest::newRow("line breaks and quotes") << QStringList{"а\nб\r\nв", "'\"';--", "…"};
        QStringList wide;
        // WhatWidth - 2 letters, a comma and one digit, so each text is exactly WhatWidth long;
        // the twelve of them take several statements.
        for (int i = 0; i < 12; ++i)
            wide << QString(history::WhatWidth - 2, QChar(u'ё')) + QStringLiteral(",%1").arg(i % 10);
        QTest::newRow("full width, several statements") << wide;
    }
    void recordsKeepWhatTheySay()
    {
        QFETCH(QStringList, texts);
        TDM &dm = m_db->dm();
        const int kod = storedOrder(m_shop);
        // Records written from here on get keys above this one, so reading by key shows the order
        // they were written in.
        const int last = dm.scalar("select max(KOD) from ISTOR").toInt();
        QVector<history::Record> batch;
        for (int i = 0; i < texts.size(); ++i) {
            history::Record r = history::orderRecord(kod, 41, Kind::Printed, texts[i]);
            // Odd entries become item records: KODZAK 0 must be stored as NULL, with NUMZAK, while
            // KODTOV holds the item and the kind is ItemCounters.
            if (i % 2 == 1) {
                r.KODZAK = 0;
                r.KODTOV = m_shop.item;
                r.VID = int(Kind::ItemCounters);
            }
            batch << r;
        }
        dm.runUnit([&] { history::write(dm, batch); });
        const auto rows = dm.select("select KODZAK, NUMZAK, KODTOV, VID, WHAT, USR, DAT from ISTOR where KOD > :K "
                                    "order by KOD",
                                    {{"K", last}});
        QCOMPARE(rows.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            const auto &r = rows[i];
            const bool item = i % 2 == 1;
            // Order fields are NULL exactly for item records, and the item key is NULL exactly for
            // order records.
            QCOMPARE(r[0].isNull(), item);
            QCOMPARE(r[1].isNull(), item);
            QCOMPARE(r[2].isNull(), !item);
            if (!item) {
                QCOMPARE(r[0].toInt(), kod);
                QCOMPARE(r[1].toInt(), 41);
            } else {
                QCOMPARE(r[2].toInt(), m_shop.item);
            }
            QCOMPARE(r[3].toInt(), int(item ? Kind::ItemCounters : Kind::Printed));
            QCOMPARE(r[4].toString(), texts[i]);
            QCOMPARE(r[5].toString(), QStringLiteral("petrova"));
            // Every record carries the logged-in user and the clock's time.
            QCOMPARE(r[6].toDateTime(), kNow);
        }
    }

    // A deleted order's history is found by its number; an order that exists is not among the deleted.
    void deletedOrderByNumber()
    {
        TDM &dm = m_db->dm();
        const int kod = storedOrder(m_shop);
        // The order's number, taken from its Created record, is what finds its history after
        // deletion.
        const int num = history::orderHistory(dm, kod).first().NUMZAK;
        // While the order exists, its number must not appear among deleted orders.
        QVERIFY(history::deletedOrderHistory(dm, num).isEmpty());
        // The order is archived before deletion, so the deleted history has three records:
        // Deleted, Archived and Created.
        ordersave::setArchived(kod, true);
        ordersave::deleteOrder(kod, false);
        const auto h = history::deletedOrderHistory(dm, num);
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[0].VID, int(Kind::Deleted));
        QCOMPARE(h[2].VID, int(Kind::Created));
    }

private:
    // Made in init and dropped in cleanup, so no test sees another's data.
    std::unique_ptr<TestDb> m_db;
    // Keys of the shop made in init for the current test.
    Shop m_shop;
};

QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
