/*
 * Checks SumNumToFull, which turns an amount in roubles into Russian words for the roubles
 * followed by the kopecks as two digits. words_data lists amount and expected text pairs, and
 * words compares each result exactly. The rows cover word forms, rounding to the nearest kopeck,
 * carrying into roubles, large groups, negatives and values with no text.
 */
#include "core/amountwords.h"

#include <QtTest>
#include <cmath>
#include <limits>

class TestAmountWords : public QObject {
    Q_OBJECT

private slots:
    void words_data();
    void words();
};

void TestAmountWords::words_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    // The documented table.
    QTest::newRow("0") << 0.0 << "00 копеек";
    QTest::newRow("0.5") << 0.5 << "50 копеек";
    // The kopeck word follows the last digits: 1 or 21 take "копейка", 2 to 4 or 22 take
    // "копейки", and 0, 5 to 20 take "копеек".
    QTest::newRow("0.01") << 0.01 << "01 копейка";
    QTest::newRow("1") << 1.0 << "один рубль 00 копеек";
    QTest::newRow("2") << 2.0 << "два рубля 00 копеек";
    QTest::newRow("3.02") << 3.02 << "три рубля 02 копейки";
    QTest::newRow("11") << 11.0 << "одиннадцать рублей 00 копеек";
    QTest::newRow("12.21") << 12.21 << "двенадцать рублей 21 копейка";
    QTest::newRow("14.14") << 14.14 << "четырнадцать рублей 14 копеек";
    QTest::newRow("21") << 21.0 << "двадцать один рубль 00 копеек";
    QTest::newRow("112") << 112.0 << "сто двенадцать рублей 00 копеек";
    // The thousands group uses feminine numerals ("одна", "две"), while roubles use masculine
    // ones.
    QTest::newRow("1000") << 1000.0 << "одна тысяча рублей 00 копеек";
    QTest::newRow("1001") << 1001.0 << "одна тысяча один рубль 00 копеек";
    QTest::newRow("2500.75") << 2500.75 << "две тысячи пятьсот рублей 75 копеек";
    QTest::newRow("11000") << 11000.0 << "одиннадцать тысяч рублей 00 копеек";
    QTest::newRow("21001.01") << 21001.01 << "двадцать одна тысяча один рубль 01 копейка";
    // An empty thousands group is left out, so 1000005 reads as a million and five roubles.
    QTest::newRow("1000005") << 1000005.0 << "один миллион пять рублей 00 копеек";
    QTest::newRow("2000000") << 2000000.0 << "два миллиона рублей 00 копеек";
    QTest::newRow("123456789.12")
        << 123456789.12
        << "сто двадцать три миллиона четыреста пятьдесят шесть тысяч семьсот восемьдесят девять рублей 12 копеек";

    // Word forms of the groups and of the kopecks.
    QTest::newRow("22") << 22.0 << "двадцать два рубля 00 копеек";
    QTest::newRow("104") << 104.0 << "сто четыре рубля 00 копеек";
    QTest::newRow("2000") << 2000.0 << "две тысячи рублей 00 копеек";
    QTest::newRow("5000") << 5000.0 << "пять тысяч рублей 00 копеек";
    QTest::newRow("12000") << 12000.0 << "двенадцать тысяч рублей 00 копеек";
    QTest::newRow("15000000") << 15000000.0 << "пятнадцать миллионов рублей 00 копеек";
    QTest::newRow("1000000") << 1000000.0 << "один миллион рублей 00 копеек";
    QTest::newRow("0.02") << 0.02 << "02 копейки";
    QTest::newRow("0.11") << 0.11 << "11 копеек";
    QTest::newRow("0.12") << 0.12 << "12 копеек";
    QTest::newRow("0.21") << 0.21 << "21 копейка";
    QTest::newRow("0.22") << 0.22 << "22 копейки";
    QTest::newRow("0.05") << 0.05 << "05 копеек";

    // Kopecks as typed, although the double is a little below or above.
    QTest::newRow("0.29") << 0.29 << "29 копеек";
    QTest::newRow("4.35") << 4.35 << "четыре рубля 35 копеек";
    QTest::newRow("19.99") << 19.99 << "девятнадцать рублей 99 копеек";
    // 0.1 + 0.2 gives 0.30000000000000004, which must still read as 30 kopecks.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "30 копеек";
    QTest::newRow("1.1 * 3") << 1.1 * 3 << "три рубля 30 копеек";
    QTest::newRow("below a half") << 1.0049 << "один рубль 00 копеек";
    QTest::newRow("above a half") << 1.0051 << "один рубль 01 копейка";
    // An exact half of a kopeck goes to the even kopeck.
    QTest::newRow("1.005 half to 00") << 1.005 << "один рубль 00 копеек";
    QTest::newRow("1.015 half to 02") << 1.015 << "один рубль 02 копейки";
    QTest::newRow("2.675 half to 68") << 2.675 << "два рубля 68 копеек";
    QTest::newRow("0.125 half to 12") << 0.125 << "12 копеек";

    // 100 kopecks carry into the roubles.
    QTest::newRow("2.999 carries") << 2.999 << "три рубля 00 копеек";
    QTest::newRow("0.995 half carries") << 0.995 << "один рубль 00 копеек";
    QTest::newRow("999.999 carries into thousands") << 999.999 << "одна тысяча рублей 00 копеек";

    // Beyond a billion.
    QTest::newRow("1e9") << 1e9 << "один миллиард рублей 00 копеек";
    QTest::newRow("2e9") << 2e9 << "два миллиарда рублей 00 копеек";
    QTest::newRow("5e9") << 5e9 << "пять миллиардов рублей 00 копеек";
    QTest::newRow("1000001000.5") << 1000001000.5 << "один миллиард одна тысяча рублей 50 копеек";
    QTest::newRow("1e12") << 1e12 << "один триллион рублей 00 копеек";
    QTest::newRow("999 999 999 999 999")
        << 999999999999999.0
        << "девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто "
           "девять миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять рублей 00 копеек";
    QTest::newRow("1e15") << 1e15 << "один квадриллион рублей 00 копеек";
    // 1e18 is past the largest named group, so the expected text is empty.
    QTest::newRow("1e18 has no text") << 1e18 << "";

    // Negative amounts and amounts without a value.
    QTest::newRow("-5.5") << -5.5 << "минус пять рублей 50 копеек";
    QTest::newRow("-0.01") << -0.01 << "минус 01 копейка";
    QTest::newRow("-0.001 rounds to zero") << -0.001 << "00 копеек";
    QTest::newRow("-0") << -0.0 << "00 копеек";
    QTest::newRow("smallest double") << std::numeric_limits<double>::denorm_min() << "00 копеек";
    // NaN and both infinities give an empty string.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "";
}

void TestAmountWords::words()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(SumNumToFull(amount), text);
}

QTEST_GUILESS_MAIN(TestAmountWords)
#include "tst_amountwords.moc"
