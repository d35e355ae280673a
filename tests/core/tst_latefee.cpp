// The late fee of a rule: grace, started hours (real time) and started days (wall clock), percent of the day price
// or a fixed amount per unit, the cap, early returns, and the explanation. The suite also runs under
// TZ=Europe/Berlin, where 29.03.2026 lasts 23 hours and 25.10.2026 lasts 25: a case whose hours differ there gives
// both answers.
#include "core/latefee.h"

#include <QLocale>
#include <QtTest>

using namespace latefee;

namespace {

// Builds a local-time moment, so the zone the suite runs under decides its UTC offset.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Whether the local zone changes its offset on 25.10.2026 (Europe/Berlin does, UTC does not).
bool summerTimeZone()
{
    // Compares 04:00 on the autumn change day with 04:00 the day before; the offsets differ only
    // where the clocks move back that night.
    return at(2026, 10, 25, 4, 0).offsetFromUtc() != at(2026, 10, 24, 4, 0).offsetFromUtc();
}

// By default the rule has no grace and no cap, and the cap is counted in day prices (capDays), not
// in money.
Rule rule(Step step, Kind kind, double amount, int grace = 0, std::optional<double> cap = std::nullopt)
{
    Rule r;
    r.name = QStringLiteral("Правило");
    r.step = step;
    r.kind = kind;
    r.amount = amount;
    r.graceMinutes = grace;
    r.capDays = cap;
    return r;
}

} // namespace

// Lets Rule travel through QTest data columns.
Q_DECLARE_METATYPE(latefee::Rule)

class TestLateFee : public QObject {
    Q_OBJECT
private slots:
    // The Russian locale prints numbers with a decimal comma, as in "12,5" in the expected texts.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void computeFee_data();
    void computeFee();
    void validateRule_data();
    void validateRule();
    void spanTexts();
    void describeRule();
};

void TestLateFee::computeFee_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("returned");
    QTest::addColumn<double>("dayPrice");
    QTest::addColumn<int>("units");
    // steps and kopecks in a zone without summer time, then in a zone with it (Europe/Berlin)
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("stepsSummer");
    QTest::addColumn<qint64>("kopecks");
    QTest::addColumn<qint64>("kopecksSummer");
    QTest::addColumn<bool>("capped");
    QTest::addColumn<QString>("explanation"); // checked when given

    const QDateTime due = at(2026, 6, 10, 12, 0);
    const Rule hourly = rule(Step::Hour, Kind::Percent, 10, 15);
    const Rule daily = rule(Step::Day, Kind::Percent, 50);
    const Rule capped = rule(Step::Day, Kind::Percent, 50, 0, 2.0);

    QTest::newRow("returned early") << hourly << due << due.addSecs(-3600) << 500.0 << 1 << 0 << 0 << qint64(0)
                                    << qint64(0) << false << "Возвращено в срок";
    // 59 seconds late is still within the due minute and counts as on time.
    QTest::newRow("returned on the due minute") << daily << due << due.addSecs(59) << 500.0 << 1 << 0 << 0
                                                << qint64(0) << qint64(0) << false << "Возвращено в срок";
    // Returning exactly at the end of the 15-minute grace costs nothing, and the text names the
    // grace.
    QTest::newRow("within the grace") << hourly << due << due.addSecs(15 * 60) << 500.0 << 1 << 0 << 0 << qint64(0)
                                      << qint64(0) << false << "Возвращено в пределах льготы 15 мин";
    // 16 minutes late is 1 minute past the grace, which is one started hour: 10 % of 500 = 50, or
    // 5000 kopecks.
    QTest::newRow("a minute past the grace") << hourly << due << due.addSecs(16 * 60) << 500.0 << 1 << 1 << 1
                                             << qint64(5000) << qint64(5000) << false << "";
    // 3 h 15 min late less the 15 min grace leaves 3 whole hours: 3 x 50 = 150.
    QTest::newRow("whole hours past the grace")
        << hourly << due << due.addSecs(3 * 3600 + 15 * 60) << 500.0 << 1 << 3 << 3 << qint64(15000) << qint64(15000)
        << false << "3 ч сверх 15 мин льготы x 10 % от 500 = 150";
    // One more minute starts a fourth hour: 4 x 50 = 200.
    QTest::newRow("a started hour counts") << hourly << due << due.addSecs(3 * 3600 + 16 * 60) << 500.0 << 1 << 4
                                           << 4 << qint64(20000) << qint64(20000) << false << "";
    // Fixed amounts are multiplied by units: 2 hours x 12.5 x 3 units = 75.
    QTest::newRow("fixed per hour and unit")
        << rule(Step::Hour, Kind::Fixed, 12.5) << due << due.addSecs(2 * 3600) << 500.0 << 3 << 2 << 2
        << qint64(7500) << qint64(7500) << false << "2 ч x 12,5 x 3 шт. = 75";
    // 3.333 % of 99.99 is 3.3327, which rounds to 3.33, or 333 kopecks.
    QTest::newRow("percent rounded to kopecks") << rule(Step::Hour, Kind::Percent, 3.333) << due << due.addSecs(60)
                                                << 99.99 << 1 << 1 << 1 << qint64(333) << qint64(333) << false << "";
    // Two days and one minute start a third day: 3 x 250 = 750.
    QTest::newRow("started days") << daily << due << at(2026, 6, 12, 12, 1) << 500.0 << 1 << 3 << 3 << qint64(75000)
                                  << qint64(75000) << false << "3 дн. x 50 % от 500 = 750";
    // 25 hours late less 1 hour of grace leaves exactly one day: 1 x 100 x 2 units = 200.
    QTest::newRow("a day past the grace of a day rule")
        << rule(Step::Day, Kind::Fixed, 100, 60) << due << at(2026, 6, 11, 13, 0) << 500.0 << 2 << 1 << 1
        << qint64(20000) << qint64(20000) << false << "1 дн. сверх 1 ч льготы x 100 x 2 шт. = 200";
    // One day costs 250 x 2 = 500, below the cap of 2 day prices x 500 x 2 units = 2000.
    QTest::newRow("below the cap") << capped << due << at(2026, 6, 11, 12, 0) << 500.0 << 2 << 1 << 1
                                   << qint64(50000) << qint64(50000) << false << "";
    // Five days would cost 2500, so the 2000 cap applies and capped is set.
    QTest::newRow("capped") << capped << due << at(2026, 6, 15, 12, 0) << 500.0 << 2 << 5 << 5 << qint64(200000)
                            << qint64(200000) << true
                            << "5 дн. x 50 % от 500 x 2 шт. = 2500, не более 2 x 500 x 2 шт. = 2000";
    // A cap of zero still sets capped and brings the fee down to 0.
    QTest::newRow("a cap of nothing") << rule(Step::Hour, Kind::Fixed, 10, 0, 0.0) << due << due.addSecs(7200)
                                      << 500.0 << 1 << 2 << 2 << qint64(0) << qint64(0) << true << "";

    // 29.03.2026 lasts 23 hours in Berlin: a day is still from 10:00 to 10:00, and half an hour more starts another.
    QTest::newRow("spring change: a day of 23 hours")
        << rule(Step::Day, Kind::Percent, 100) << at(2026, 3, 28, 10, 0) << at(2026, 3, 29, 10, 0) << 500.0 << 1 << 1
        << 1 << qint64(50000) << qint64(50000) << false << "";
    QTest::newRow("spring change: past the day")
        << rule(Step::Day, Kind::Percent, 100) << at(2026, 3, 28, 10, 0) << at(2026, 3, 29, 10, 30) << 500.0 << 1
        << 2 << 2 << qint64(100000) << qint64(100000) << false << "";
    // 25.10.2026 lasts 25 hours: 24.5 real hours are less than a day on the clock.
    QTest::newRow("autumn change: a day of 25 hours")
        << rule(Step::Day, Kind::Percent, 100) << at(2026, 10, 24, 10, 0) << at(2026, 10, 25, 9, 30) << 500.0 << 1
        << 1 << 1 << qint64(50000) << qint64(50000) << false << "";
    // Hours are real time: 01:00 to 04:00 is 4 hours in Berlin that night, 2 hours on the spring night.
    QTest::newRow("autumn change: real hours")
        << rule(Step::Hour, Kind::Fixed, 10) << at(2026, 10, 25, 1, 0) << at(2026, 10, 25, 4, 0) << 500.0 << 1 << 3
        << 4 << qint64(3000) << qint64(4000) << false << "";
    // Kopecks follow the steps at 10 per hour: 30 without summer time, 20 with it.
    QTest::newRow("spring change: real hours")
        << rule(Step::Hour, Kind::Fixed, 10) << at(2026, 3, 29, 1, 0) << at(2026, 3, 29, 4, 0) << 500.0 << 1 << 3
        << 2 << qint64(3000) << qint64(2000) << false << "";
}

void TestLateFee::computeFee()
{
    QFETCH(Rule, rule);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, returned);
    QFETCH(double, dayPrice);
    QFETCH(int, units);
    QFETCH(int, steps);
    QFETCH(int, stepsSummer);
    QFETCH(qint64, kopecks);
    QFETCH(qint64, kopecksSummer);
    QFETCH(bool, capped);
    QFETCH(QString, explanation);

    // The zone is detected at run time, so one table serves both runs.
    const bool summer = summerTimeZone();
    const Fee fee = compute(rule, due, returned, dayPrice, units);
    QCOMPARE(fee.steps, summer ? stepsSummer : steps);
    QCOMPARE(fee.kopecks, summer ? kopecksSummer : kopecks);
    QCOMPARE(fee.capped, capped);
    // Every result has an explanation, even on-time ones; only rows that give a text compare it
    // exactly.
    QVERIFY(!fee.explanation.isEmpty());
    if (!explanation.isEmpty())
        QCOMPARE(fee.explanation, explanation);
}

void TestLateFee::validateRule_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("refusal");

    // A zero cap is valid; only a negative cap is refused.
    Rule good = rule(Step::Day, Kind::Percent, 10, 30, 0.0);
    QTest::newRow("a good rule, a cap of 0") << good << "";
    Rule r = good;
    // A name made only of spaces counts as no name.
    r.name = QStringLiteral("  ");
    QTest::newRow("no name") << r << "Укажите название правила.";
    r = good;
    r.graceMinutes = -1;
    QTest::newRow("negative grace") << r << "Льготное время не может быть отрицательным.";
    r = good;
    r.amount = -0.01;
    QTest::newRow("negative percent") << r << "Процент от цены суток не может быть отрицательным.";
    // The same negative amount, now read as a fixed fee, gets the fixed-fee wording, so the
    // message depends on the kind.
    r.kind = Kind::Fixed;
    QTest::newRow("negative amount") << r << "Плата за шаг не может быть отрицательной.";
    r = good;
    r.capDays = -1;
    QTest::newRow("cap below zero") << r << "Предел платы (в ценах суток) не может быть меньше нуля.";
}

void TestLateFee::validateRule()
{
    QFETCH(Rule, rule);
    QFETCH(QString, refusal);
    QCOMPARE(validate(rule), refusal);
}

void TestLateFee::spanTexts()
{
    QCOMPARE(spanText(0), QStringLiteral("0 мин"));
    QCOMPARE(spanText(15), QStringLiteral("15 мин"));
    QCOMPARE(spanText(60), QStringLiteral("1 ч"));
    // 1530 minutes are one day, one hour and 30 minutes; the 60-minute case shows that a zero part
    // is left out.
    QCOMPARE(spanText(1440 + 90), QStringLiteral("1 дн. 1 ч 30 мин"));
}

void TestLateFee::describeRule()
{
    // Grace, amount per started hour and the cap in day prices all appear, and 2.5 prints with a
    // comma.
    QCOMPARE(describe(rule(Step::Hour, Kind::Percent, 10, 15, 2.5)),
             QStringLiteral("после 15 мин: 10 % цены суток за начатый час, не более 2,5 цен суток"));
    // With no grace and no cap, those parts are left out of the text.
    QCOMPARE(describe(rule(Step::Day, Kind::Fixed, 150)), QStringLiteral("150 за начатые сутки"));
}

QTEST_APPLESS_MAIN(TestLateFee)
#include "tst_latefee.moc"
