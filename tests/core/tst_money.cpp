// Kopeck arithmetic: rounding, zero, comparison and sums of amounts kept as doubles.
#include "core/money.h"

#include <QtTest>

class TstMoney : public QObject {
    Q_OBJECT
private slots:
    void round_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("kopecks");
        QTest::newRow("whole") << 12.0 << qint64(1200);
        // The double nearest 0.285 lies just below it, yet the result is 29, so toKopecks allows
        // for binary error before it rounds.
        QTest::newRow("binary noise below half") << 0.285 << qint64(29); // 0.28499999... in binary
        QTest::newRow("binary noise of a sum") << (0.1 + 0.2) << qint64(30);
        // Halves round away from zero for both signs: 1.005 gives 101 and -1.005 gives -101.
        QTest::newRow("half away from zero") << 1.005 << qint64(101);
        QTest::newRow("negative half") << -1.005 << qint64(-101);
        QTest::newRow("below half a kopeck") << 0.0049 << qint64(0);
        // Tiny residues of either sign round to zero, so isZero holds for them.
        QTest::newRow("residue") << 1e-12 << qint64(0);
        QTest::newRow("negative residue") << -1e-12 << qint64(0);
        QTest::newRow("large") << 12345678.91 << qint64(1234567891);
        // NaN maps to 0 kopecks and counts as zero.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        // Beyond the largest amount: that amount with the sign, never a wrapped kopeck count.
        QTest::newRow("huge") << 1e261 << qint64(1'000'000'000'000'000);
        QTest::newRow("huge negative") << -1e261 << qint64(-1'000'000'000'000'000);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(1'000'000'000'000'000);
        // The largest amount with kopecks, 999999999999999 kopecks, is one below the clamp value
        // used for huge inputs.
        QTest::newRow("largest with kopecks") << 9999999999999.99 << qint64(999'999'999'999'999);
    }
    void round()
    {
        QFETCH(double, amount);
        QFETCH(qint64, kopecks);
        QCOMPARE(money::toKopecks(amount), kopecks);
        // round must equal the kopeck count turned back into a double, and isZero must agree with
        // a zero kopeck count.
        QCOMPARE(money::round(amount), money::fromKopecks(kopecks));
        QCOMPARE(money::isZero(amount), kopecks == 0);
    }

    void compareAndSum()
    {
        QCOMPARE(money::compare(0.1 + 0.2, 0.3), 0);
        // 100 - 99.99 is slightly off 0.01 in binary, but compare works in whole kopecks, so the
        // two are equal.
        QCOMPARE(money::compare(100.0 - 99.99, 0.01), 0);
        QCOMPARE(money::compare(0.01, 0.0), 1);
        QCOMPARE(money::compare(-0.01, 0.0), -1);
        QCOMPARE(money::sum({0.1, 0.2, -0.3}), 0.0);
        QVERIFY(money::isZero(money::sum({1000.10, -999.90, -0.20})));
        money::Sum s;
        for (int i = 0; i < 10; ++i)
            s.add(0.1);
        // Adding 0.1 ten times as plain doubles gives 0.9999999999999999, whereas Sum returns
        // exactly 1.0, or 100 kopecks.
        QCOMPARE(s.value(), 1.0);
        QCOMPARE(s.kopecks(), qint64(100));
    }
};

QTEST_GUILESS_MAIN(TstMoney)
#include "tst_money.moc"
