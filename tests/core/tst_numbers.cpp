/*
 * Table-driven checks of the numbers helpers under a chosen default locale: DelPr strips digit
 * grouping from typed text, parseNumber turns text into an optional amount, and formatMoney writes
 * an amount back with at most two decimals. Each row sets QLocale's default before its call,
 * because the helpers take their separators from it. cleanup puts the C locale back after every
 * row, so no row inherits another row's locale.
 */
#include "core/numbers.h"

#include <QLocale>
#include <QtTest>

// Every case names the workstation locale it runs under.
class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void delPr_data();
    void delPr();
    void parseNumber_data();
    void parseNumber();
    void formatMoney_data();
    void formatMoney();
};

// QtTest runs this after each data row, not once per function, so a row that switches to ru_RU
// cannot leave that locale in force for the next row or test function.
void TestNumbers::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestNumbers::delPr_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // DelPr removes every kind of grouping the rows show: plain spaces, no-break U+00A0, narrow
    // no-break U+202F and the locale's own group separator. It leaves the decimal separator as it
    // is and does not convert it.
    QTest::newRow("ru: spaces") << "ru_RU" << "1 234 567,89" << "1234567,89";
    QTest::newRow("ru: no-break spaces") << QStringLiteral("ru_RU") << QStringLiteral("1\u00A0234\u00A0567,89")
                                         << "1234567,89";
    QTest::newRow("ru: narrow no-break space") << QStringLiteral("ru_RU") << QStringLiteral("1\u202F234,5")
                                               << "1234,5";
    QTest::newRow("ru: decimal comma kept") << "ru_RU" << "12,5" << "12,5";
    // Tabs, newlines and spaces around the number are trimmed too, so " \t12 \n" becomes "12".
    QTest::newRow("ru: blanks around") << "ru_RU" << " \t12 \n" << "12";
    QTest::newRow("en: commas") << "en_US" << "1,234,567.89" << "1234567.89";
    // Under en_US a space is taken as grouping as well, not only the comma.
    QTest::newRow("en: spaces too") << "en_US" << "1 234.5" << "1234.5";
    QTest::newRow("en: decimal point kept") << "en_US" << "12.5" << "12.5";
    // Empty text stays empty instead of failing.
    QTest::newRow("empty") << "ru_RU" << "" << "";
}

void TestNumbers::delPr()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    QCOMPARE(numbers::DelPr(text), expected);
}

void TestNumbers::parseNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("ru: grouped") << QStringLiteral("ru_RU") << QStringLiteral("1\u00A0234\u00A0567,89") << true
                                 << 1234567.89;
    QTest::newRow("en: grouped") << "en_US" << "1,234,567.89" << true << 1234567.89;
    QTest::newRow("ru: decimal comma") << "ru_RU" << "12,5" << true << 12.5;
    // Under ru_RU both the comma and the point are read as the decimal separator, so "12,5" and
    // "12.5" both give 12.5.
    QTest::newRow("ru: decimal point") << "ru_RU" << "12.5" << true << 12.5;
    QTest::newRow("ru: negative") << "ru_RU" << "-1 234,5" << true << -1234.5;
    QTest::newRow("en: decimal point") << "en_US" << "12.5" << true << 12.5;
    // Under en_US the comma is the thousands separator and goes before the decimal is read.
    QTest::newRow("en: comma is grouping") << "en_US" << "12,5" << true << 125.0;
    QTest::newRow("C: integer") << "C" << "42" << true << 42.0;
    QTest::newRow("zero") << "ru_RU" << "0" << true << 0.0;
    // Empty or blank text gives no value at all, not zero; only a literal "0" is a valid zero.
    QTest::newRow("empty") << "ru_RU" << "" << false << 0.0;
    QTest::newRow("blanks only") << "ru_RU" << "  " << false << 0.0;
    QTest::newRow("letters") << "ru_RU" << "abc" << false << 0.0;
    // The whole text must be a number. A valid prefix followed by letters is refused, and so is a
    // second decimal separator.
    QTest::newRow("trailing letters") << "en_US" << "12abc" << false << 0.0;
    QTest::newRow("two decimals") << "ru_RU" << "1,2,3" << false << 0.0;
    // Non-finite results are refused, whether they are spelt out as inf or nan or come from an
    // exponent beyond double range.
    QTest::newRow("infinity") << "en_US" << "inf" << false << 0.0;
    QTest::newRow("not a number") << "en_US" << "nan" << false << 0.0;
    QTest::newRow("overflow") << "en_US" << "1e400" << false << 0.0;
    // Money is counted to the kopeck below 10^13: a larger number would turn into a wrong amount.
    QTest::newRow("largest") << "ru_RU" << "9 999 999 999 999,99" << true << 9999999999999.99;
    // The bound is on magnitude and also holds for scientific notation: "1e13" is refused although
    // it is finite, and so is "-1e261".
    QTest::newRow("too large") << "en_US" << "1e13" << false << 0.0;
    QTest::newRow("too large negative") << "ru_RU" << "-1e261" << false << 0.0;
}

void TestNumbers::parseNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    QLocale::setDefault(QLocale(locale));
    const std::optional<double> got = numbers::parseNumber(text);
    QCOMPARE(got.has_value(), valid);
    // The value is checked only when one is expected; the 0.0 in the refused rows is never looked
    // at.
    if (valid)
        QCOMPARE(*got, value);
}

void TestNumbers::formatMoney_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    const QString c = QStringLiteral("C");
    // formatMoney rounds to the kopeck, drops trailing zeros (12.5 rather than 12.50, 100 rather
    // than 100.00) and never groups digits.
    QTest::newRow("C: zero") << c << 0.0 << "0";
    QTest::newRow("C: one decimal") << c << 12.5 << "12.5";
    QTest::newRow("C: two decimals") << c << 0.07 << "0.07";
    QTest::newRow("C: rounds up") << c << 12.3461 << "12.35";
    QTest::newRow("C: rounds down") << c << 12.344 << "12.34";
    // Halves round away from zero for both signs: 0.125 gives 0.13 and -0.125 gives -0.13.
    QTest::newRow("C: exact half away from zero") << c << 0.125 << "0.13";
    // As a double, 0.1 + 0.2 is slightly above 0.3, yet it must print as 0.3.
    QTest::newRow("C: sum of binary fractions") << c << 0.1 + 0.2 << "0.3";
    QTest::newRow("C: whole") << c << 100.0 << "100";
    QTest::newRow("C: rounds to whole") << c << 99.999 << "100";
    QTest::newRow("C: no grouping") << c << 1234567.8 << "1234567.8";
    // Anything that rounds to zero prints as a bare 0 with no minus sign, including -0.001 and
    // -0.0.
    QTest::newRow("C: tiny negative is zero") << c << -0.001 << "0";
    QTest::newRow("C: negative zero") << c << -0.0 << "0";
    QTest::newRow("C: negative") << c << -12.5 << "-12.5";
    QTest::newRow("C: negative half away from zero") << c << -0.125 << "-0.13";
    // 0.145 is 0.14499999... in binary: shown as the 15 kopecks it counts as.
    QTest::newRow("C: half of a binary fraction") << c << 0.145 << "0.15";
    // Amounts past the largest one are clamped: 1e300 prints as 10000000000000. NaN prints as 0.
    QTest::newRow("C: beyond the largest amount") << c << 1e300 << "10000000000000";
    QTest::newRow("C: not a number") << c << std::numeric_limits<double>::quiet_NaN() << "0";
    QTest::newRow("en: negative") << "en_US" << -1234.567 << "-1234.57";
    QTest::newRow("ru: zero") << "ru_RU" << 0.0 << "0";
    // Under ru_RU only the decimal separator changes; the digits are still not grouped.
    QTest::newRow("ru: decimal comma") << "ru_RU" << 12.5 << "12,5";
    QTest::newRow("ru: whole") << "ru_RU" << 100.0 << "100";
    QTest::newRow("ru: no grouping") << "ru_RU" << 1234567.8 << "1234567,8";
    QTest::newRow("ru: tiny negative is zero") << "ru_RU" << -0.001 << "0";
    QTest::newRow("ru: negative") << "ru_RU" << -1234.567 << "-1234,57";
}

void TestNumbers::formatMoney()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    QCOMPARE(numbers::formatMoney(value), expected);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
