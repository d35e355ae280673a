// The deposit settled at the return: the figures of an order (deposit, debt with fee lines, paid from the deposit,
// given back, still owed), the cash rows and deposit states they book, saved with the order in one unit and read
// back from KASSA and ZAKAZ.
#include "core/clock.h"
#include "core/money.h"
#include "data/settlement.h"
#include "shoprows.h"
#include "testdb.h"

#include <QtTest>

using ordersave::EditedOrder;

namespace {

// The test clock is fixed at kNow, and the helper's cash rows carry it; kBack, two days on, is the
// return date used for the hire end, the fee line and the settlement, so rows booked at settlement
// can be told apart by date.
const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));
const QDateTime kBack = kNow.addDays(2);

int addItem()
{
    // The generated key doubles as the barcode, so each call gets a distinct one.
    const int kod = DM->NewKod2("TOV_ID");
    DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
             "SPISANCOUNT, PRODANCOUNT, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) values (:K, 'Палатка', :S, "
             "0, 10, 0, 0, 0, 0, 0, 100, 500, 9000, 0, 1, 500)",
             {{"K", kod}, {"S", QString::number(kod)}});
    return kod;
}

int addService()
{
    const int kod = DM->NewKod2("USL_ID");
    // The catalogue price is 0; the fee amount lives only on the order's service line.
    DM->exec("insert into USL (KOD, NAZV, CENA) values (:K, 'Просрочка возврата', 0)", {{"K", kod}});
    return kod;
}

// In this test TIP 1 is an order payment and TIP 2 the deposit taken; PR is 1 for a non-negative
// amount and 0 for a negative one, and NAL is 1 unless the row is non-cash.
rental::TKASSA cash(int tip, double summa, bool nonCash = false)
{
    rental::TKASSA k;
    k.TIP = tip;
    k.PR = summa >= 0 ? 1 : 0;
    k.NAL = nonCash ? 0 : 1;
    k.DAT = kNow;
    k.SUMMA = summa;
    return k;
}

} // namespace

class TstSettlement : public QObject {
    Q_OBJECT

private slots:
    // Saving and computing read Clock, so every case sees the same now; cleanup clears it back to
    // an empty value.
    void init() { Clock::setNow(kNow); }
    void cleanup() { Clock::setNow({}); }

    // Each case stores an order whose goods came back, settles it, saves it and reads back the new cash rows, the
    // remainder and the deposit states; then the saved order settles to nothing more.
    void settleAndSave_data()
    {
        QTest::addColumn<int>("goodsTip");       // the one goods line's state
        QTest::addColumn<double>("goods");       // its total
        QTest::addColumn<double>("fee");         // a fee service line, 0 = none
        QTest::addColumn<double>("paid");        // order payments so far
        QTest::addColumn<QVariant>("zalsum");    // ZALSUM, null = none entered
        QTest::addColumn<int>("depositState");   // ZALDENSOST
        QTest::addColumn<int>("itemState");      // ZALDOCSOST
        QTest::addColumn<bool>("nonCash");       // the deposit was received non-cash
        QTest::addColumn<double>("fromDeposit");
        QTest::addColumn<double>("givenBack");
        QTest::addColumn<double>("stillOwed");
        QTest::addColumn<QStringList>("rows");   // the cash rows booked in order: "TIP SUMMA"
        QTest::addColumn<QString>("says");       // a line of the screen's text

        // Debt 1000 + 250.5 − 500 = 750.5 is taken from the 1500 deposit and 1500 − 750.5 = 749.5
        // goes back. The rows are TIP 0 −750.5 out of the deposit, TIP 1 +750.5 as payment, and
        // TIP 0 −749.5 handed back, summing to −749.5.
        QTest::newRow("deposit larger than the debt with a fee")
            << 3 << 1000.0 << 250.5 << 500.0 << QVariant(1500.0) << 1 << 0 << false << 750.5 << 749.5 << 0.0
            << QStringList{"0 -750.5", "1 750.5", "0 -749.5"} << "Вернуть клиенту из залога: 749.5.";
        QTest::newRow("deposit equal to the debt")
            << 3 << 1000.0 << 0.0 << 0.0 << QVariant(1000.0) << 1 << 1 << false << 1000.0 << 0.0 << 0.0
            << QStringList{"0 -1000", "1 1000"} << "В оплату долга из залога: 1000.";
        // Paid is the double sum 0.1 + 0.2. The debt is 2000 + 300.33 − 0.3 = 2300.03, and after
        // the 1000 deposit, 1300.03 is still owed.
        QTest::newRow("deposit smaller than the debt")
            << 3 << 2000.0 << 300.33 << 0.1 + 0.2 << QVariant(1000.0) << 1 << 0 << false << 1000.0 << 0.0 << 1300.03
            << QStringList{"0 -1000", "1 1000"} << "Залога не хватает: клиент должен доплатить 1300.03.";
        QTest::newRow("no deposit") << 3 << 800.0 << 0.0 << 0.0 << QVariant() << 0 << 0 << false << 0.0 << 0.0
                                    << 800.0 << QStringList{} << "Клиент должен оплатить 800.";
        // Payments already cover the goods, so the whole 700 goes back; being non-cash, every
        // booked row must have NAL 0.
        QTest::newRow("no debt") << 3 << 1000.0 << 0.0 << 1000.0 << QVariant(700.0) << 1 << 0 << true << 0.0 << 700.0
                                 << 0.0 << QStringList{"0 -700"} << "Долга по заказу нет.";
        QTest::newRow("item deposit only") << 3 << 1000.0 << 0.0 << 1000.0 << QVariant() << 0 << 1 << false << 0.0
                                           << 0.0 << 0.0 << QStringList{} << "Вернуть вещевой залог: Паспорт (4510).";
        // State 1 with ZALSUM 0 counts as no money deposit, so nothing is booked.
        QTest::newRow("taken with no amount entered") << 3 << 1000.0 << 0.0 << 1000.0 << QVariant(0.0) << 1 << 0 << false
                                                      << 0.0 << 0.0 << 0.0 << QStringList{} << "Денежного залога нет.";
        // A deposit already in state 2 is ignored: the full 1000 stays owed and the state is kept
        // as 2.
        QTest::newRow("money deposit given back before")
            << 3 << 1000.0 << 0.0 << 0.0 << QVariant(1500.0) << 2 << 0 << false << 0.0 << 0.0 << 1000.0
            << QStringList{} << "Денежного залога нет.";
        // The 200 overpaid is not taken from the till here; only the 500 deposit goes back, and
        // SUMOST is expected to be stillOwed minus overpaid.
        QTest::newRow("paid beyond the total") << 3 << 1000.0 << 0.0 << 1200.0 << QVariant(500.0) << 1 << 0 << false
                                               << 0.0 << 500.0 << 0.0 << QStringList{"0 -500"}
                                               << "Клиент переплатил 200: переплату верните отдельной операцией.";
        // A line in state 2 makes allReturned false, yet the 333.33 debt is still paid from the
        // 1000.1 deposit and 666.77 is returned.
        QTest::newRow("a line still on hire, kopecks split")
            << 2 << 333.33 << 0.0 << 0.0 << QVariant(1000.1) << 1 << 0 << false << 333.33 << 666.77 << 0.0
            << QStringList{"0 -333.33", "1 333.33", "0 -666.77"} << "Долг по заказу: 333.33.";
    }
    void settleAndSave()
    {
        QFETCH(int, goodsTip);
        QFETCH(double, goods);
        QFETCH(double, fee);
        QFETCH(double, paid);
        QFETCH(QVariant, zalsum);
        QFETCH(int, depositState);
        QFETCH(int, itemState);
        QFETCH(bool, nonCash);
        QFETCH(double, fromDeposit);
        QFETCH(double, givenBack);
        QFETCH(double, stillOwed);
        QFETCH(QStringList, rows);
        QFETCH(QString, says);

        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        EditedOrder o = ordersave::newOrder();
        o.KLNT.Kod = shoprows::addClient(QStringLiteral("Клиент"), QStringLiteral("K"));
        rental::TTovar line;
        line.KODTOV = addItem();
        line.TIP = goodsTip;
        line.PEROT = kNow;
        line.PERDO = kBack;
        line.SUMPROK = line.SUMITOG = goods;
        o.order.goods << line;
        if (fee > 0) {
            rental::TUslug u;
            u.KODUSL = addService();
            u.DAT = kBack;
            u.CENA = u.SUMUSL = u.SUMITOG = fee;
            o.order.services << u;
        }
        if (paid > 0)
            o.order.cash << cash(1, paid);
        // No deposit row is written when ZALSUM is null, so the "no deposit" case has no TIP 2
        // row.
        if (!zalsum.isNull())
            o.order.cash << cash(2, zalsum.toDouble(), nonCash);
        // ZALSUM keeps null apart from 0, which the two cases with no money deposit rely on.
        o.header.ZALSUM = zalsum;
        o.header.ZALDENSOST = depositState;
        o.header.ZALDOCSOST = itemState;
        o.header.ZAL = QStringLiteral("Паспорт");
        o.header.ZALPRIM = QStringLiteral("4510");
        ordersave::save(o);

        // Computing on the reloaded order checks the figures against what was stored, not the
        // in-memory copy.
        EditedOrder back = ordersave::load(o.header.KOD);
        const settlement::Figures f = settlement::compute(back);
        QCOMPARE(f.fromDeposit, fromDeposit);
        QCOMPARE(f.givenBack, givenBack);
        QCOMPARE(f.stillOwed, stillOwed);
        QCOMPARE(f.itemDeposit, itemState == 1);
        QCOMPARE(f.allReturned, goodsTip == 3);
        const QString shown = settlement::text(f);
        QVERIFY2(shown.split('\n').contains(says), qPrintable(shown));

        // Every case expects apply to succeed once; the settled order is then saved in its own
        // call.
        QVERIFY(settlement::apply(back, f, kBack));
        ordersave::save(back);

        QStringList booked;
        double bookedSum = 0;
        // Filtering on DAT = kBack leaves out the payment and deposit rows dated kNow, and
        // ordering by KOD gives the booking order.
        for (const auto &r : DM->select("select TIP, PR, NAL, SUMMA, PRIM, KODKL from KASSA where KODZAK=:Z and "
                                        "DAT=:D order by KOD",
                                        {{"Z", o.header.KOD}, {"D", kBack}})) {
            booked << r[0].toString() + ' ' + QString::number(r[3].toDouble());
            bookedSum += r[3].toDouble();
            // Each booked row gets PR from its sign, NAL from how the deposit was received, a
            // non-empty PRIM and the order's client.
            QCOMPARE(r[1].toInt(), r[3].toDouble() >= 0 ? 1 : 0);
            QCOMPARE(r[2].toInt(), nonCash ? 0 : 1);
            QVERIFY(!r[4].toString().isEmpty());
            QCOMPARE(r[5].toInt(), o.KLNT.Kod);
        }
        QCOMPARE(booked, rows);
        // Paying from the deposit moves no money: the till gives out only what goes back.
        QCOMPARE(money::round(bookedSum), -givenBack);
        const QVariantList z =
            DM->select("select SUMOST, ZALDENSOST, ZALDOCSOST from ZAKAZ where KOD=:K", {{"K", o.header.KOD}}).value(0);
        // A held deposit or item (state 1) is expected to turn into 2; other states are saved
        // unchanged.
        QCOMPARE(z.value(0).toDouble(), stillOwed - f.overpaid);
        QCOMPARE(z.value(1).toInt(), depositState == 1 ? 2 : depositState);
        QCOMPARE(z.value(2).toInt(), itemState == 1 ? 2 : itemState);

        // Settled: nothing is held any more, and the old figures book nothing twice.
        const settlement::Figures after = settlement::compute(ordersave::load(o.header.KOD));
        // Loading and computing again shows nothing is left to settle, while the debt still owed
        // stays the same.
        QVERIFY(!after.settles());
        QCOMPARE(after.stillOwed, stillOwed);
        // Applying the old figures again must return false whenever they settled something, so
        // nothing is booked twice.
        QCOMPARE(settlement::apply(back, f, kBack), !f.settles());
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstSettlement)
#include "tst_settlement.moc"
