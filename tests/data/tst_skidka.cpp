// Accumulative discounts: the tier rule on its own, and SkidRefresh on a database copy, also as the client refresh
// that SumRefresh runs after a cash row was written outside the order editor.
#include "data/skidka.h"
#include "orders/oplata.h"
#include "testdb.h"

#include <QtTest>

using skidka::Tier;

Q_DECLARE_METATYPE(QVector<Tier>)

namespace {

// The tiers of the shop's own example.
const QVector<Tier> kTiers{{0, 10000, 0}, {10000, 50000, 5}, {50000, 1000000, 10}};

// (TIP, SUMMA) of one cash row of the client.
using Payments = QList<QPair<int, double>>;

} // namespace

class TstSkidka : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    int client(int skid, const QVariant &skidVal)
    {
        const int kod = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Клиент скидки', :S, :V, 0)",
                 {{"K", kod}, {"S", skid}, {"V", skidVal}});
        return kod;
    }
    void pay(int klKod, int tip, double summa, const QVariant &kodZak = QVariant())
    {
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values (:K, :Z, :KL, :T, "
                 ":PR, 1, current_timestamp, :S, '')",
                 {{"K", DM->NewKod2("KASSA_ID")}, {"Z", kodZak}, {"KL", klKod}, {"T", tip}, {"PR", summa >= 0 ? 1 : 0},
                  {"S", summa}});
    }
    void setTiers(const QVector<Tier> &tiers)
    {
        DM->exec("delete from SKID");
        for (const Tier &t : tiers)
            DM->exec("insert into SKID (KOD, OTS, DOS, PROC) values (:K, :O, :D, :P)",
                     {{"K", DM->NewKod2("SKID_ID")}, {"O", t.OTS}, {"D", t.DOS}, {"P", t.PROC}});
    }
    QVariant skidVal(int klKod) { return DM->scalar("select SKIDVAL from KLIENT where KOD=:K", {{"K", klKod}}); }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
    }
    void cleanup()
    {
        payments::setSkidRefresh({});
        db.reset();
    }

    // The first tier holding the paid total, bounds compared in kopecks: from inclusive, up to exclusive.
    void tierPercent_data()
    {
        QTest::addColumn<QVector<Tier>>("tiers");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("percent");
        QTest::newRow("nothing paid, first tier") << kTiers << 0.0 << 0.0;
        QTest::newRow("a kopeck below a bound") << kTiers << 9999.99 << 0.0;
        QTest::newRow("exactly the lower bound") << kTiers << 10000.0 << 5.0;
        QTest::newRow("sums in doubles at a bound") << kTiers << (0.1 + 0.2 + 9999.7) << 5.0;
        QTest::newRow("residue below a bound") << kTiers << 49999.999999 << 10.0;
        QTest::newRow("exactly the next bound") << kTiers << 50000.0 << 10.0;
        QTest::newRow("upper bound excluded") << kTiers << 1000000.0 << 0.0;
        QTest::newRow("refunds below every tier") << kTiers << -500.0 << 0.0;
        QTest::newRow("no tiers") << QVector<Tier>{} << 20000.0 << 0.0;
        QTest::newRow("a gap between tiers") << QVector<Tier>{{0, 100, 1}, {200, 300, 2}} << 150.0 << 0.0;
        QTest::newRow("overlap: the first wins") << QVector<Tier>{{0, 500, 3}, {100, 200, 7}} << 150.0 << 3.0;
        QTest::newRow("fractional percent") << QVector<Tier>{{0, 100, 2.5}} << 99.99 << 2.5;
    }
    void tierPercent()
    {
        QFETCH(QVector<Tier>, tiers);
        QFETCH(double, paid);
        QFETCH(double, percent);
        QCOMPARE(skidka::tierPercent(paid, tiers), percent);
    }

    // SkidRefresh on stored payments: only order payments (kind 1, refunds negative) of this client count; a client
    // with a fixed discount keeps the typed percent.
    void skidRefresh_data()
    {
        QTest::addColumn<QVector<Tier>>("tiers");
        QTest::addColumn<int>("skid");
        QTest::addColumn<Payments>("payments");
        QTest::addColumn<QVariant>("expected"); // SKIDVAL afterwards; the answer is the same, none for fixed ones

        QTest::newRow("9999.99 paid") << kTiers << 1 << Payments{{1, 9999.99}} << QVariant(0.0);
        QTest::newRow("10000 in kopeck parts") << kTiers << 1 << Payments{{1, 0.1}, {1, 0.2}, {1, 9999.7}}
                                               << QVariant(5.0);
        QTest::newRow("thirds of 10000 reach the tier") << kTiers << 1
                                                        << Payments{{1, 3333.33}, {1, 3333.33}, {1, 3333.34}}
                                                        << QVariant(5.0);
        QTest::newRow("50000") << kTiers << 1 << Payments{{1, 30000}, {1, 20000}} << QVariant(10.0);
        QTest::newRow("a refund back below the tier") << kTiers << 1 << Payments{{1, 10200}, {1, -500}}
                                                      << QVariant(0.0);
        QTest::newRow("deposits do not count") << kTiers << 1 << Payments{{2, 60000}, {0, -60000}, {1, 100}}
                                               << QVariant(0.0);
        QTest::newRow("no payments, tier from 0") << QVector<Tier>{{0, 1000, 3}} << 1 << Payments{} << QVariant(3.0);
        QTest::newRow("no payments, no tier from 0") << QVector<Tier>{{1000, 2000, 3}} << 1 << Payments{}
                                                     << QVariant(0.0);
        QTest::newRow("no tiers at all") << QVector<Tier>{} << 1 << Payments{{1, 20000}} << QVariant(0.0);
        QTest::newRow("fixed discount untouched") << kTiers << 0 << Payments{{1, 60000}} << QVariant();
    }
    void skidRefresh()
    {
        QFETCH(QVector<Tier>, tiers);
        QFETCH(int, skid);
        QFETCH(Payments, payments);
        QFETCH(QVariant, expected);
        setTiers(tiers);
        const int kl = client(skid, 7.0);
        for (const auto &[tip, summa] : payments)
            pay(kl, tip, summa);
        // Another client's payments are not this client's.
        const int other = client(1, 0.0);
        pay(other, 1, 70000);

        const std::optional<double> answer = skidka::SkidRefresh(kl);
        if (expected.isValid()) {
            QVERIFY(answer.has_value());
            QCOMPARE(*answer, expected.toDouble());
            QCOMPARE(skidVal(kl).toDouble(), expected.toDouble());
        } else {
            QVERIFY(!answer.has_value());
            QCOMPARE(skidVal(kl).toDouble(), 7.0);
        }
        // The other client is not touched by this client's refresh.
        QCOMPARE(skidVal(other).toDouble(), 0.0);
    }

    // A client that no longer exists gives no answer and writes nothing; inside a caller's unit the refresh is part
    // of that unit and goes back with it.
    void goneClientAndCallersUnit()
    {
        setTiers(kTiers);
        QVERIFY(!skidka::SkidRefresh(DM->scalar("select coalesce(max(KOD), 0) + 1000 from KLIENT").toInt()));

        const int kl = client(1, 0.0);
        pay(kl, 1, 12000);
        QVERIFY_THROWS_EXCEPTION(DbError, DM->runUnit([&] {
            QCOMPARE(skidka::SkidRefresh(kl), std::optional<double>(5.0));
            throw DbError(QStringLiteral("the rest of the unit failed"));
        }));
        QCOMPARE(skidVal(kl).toDouble(), 0.0);
        QCOMPARE(skidka::SkidRefresh(kl), std::optional<double>(5.0));
        QCOMPARE(skidVal(kl).toDouble(), 5.0);
    }

    // Installed as the payments hook, the discount follows a payment written outside the order editor: SumRefresh
    // refreshes the order's client in its unit.
    void followsSumRefresh()
    {
        payments::setSkidRefresh([](int klKod) { skidka::SkidRefresh(klKod); });
        setTiers(kTiers);
        const int kl = client(1, 0.0);
        const int fixed = client(0, 4.0);
        int orders[2] = {};
        for (int i = 0; i < 2; ++i) {
            orders[i] = DM->NewKod2("ZAKAZ_ID");
            DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, :K, 2, 0, "
                     "current_timestamp, :KL, 60000, 60000)",
                     {{"K", orders[i]}, {"KL", i == 0 ? kl : fixed}});
        }
        pay(kl, 1, 50000, orders[0]);
        pay(fixed, 1, 50000, orders[1]);
        QCOMPARE(payments::SumRefresh(orders[0]), std::optional<double>(10000.0));
        QCOMPARE(skidVal(kl).toDouble(), 10.0);
        QCOMPARE(payments::SumRefresh(orders[1]), std::optional<double>(10000.0));
        QCOMPARE(skidVal(fixed).toDouble(), 4.0);
        // A refund brings the client back a tier.
        pay(kl, 1, -1000, orders[0]);
        QCOMPARE(payments::SumRefresh(orders[0]), std::optional<double>(11000.0));
        QCOMPARE(skidVal(kl).toDouble(), 5.0);
    }
};

QTEST_MAIN(TstSkidka)
#include "tst_skidka.moc"
