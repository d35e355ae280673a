// Calendar days on the workstation's clock, in a zone whose clocks jump at midnight (Havana, 8 March 2026:
// 00:00 becomes 01:00), so that day has no midnight at all.
#include "core/clock.h"

#include <QtTest>

#include <ctime>

class TstClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Havana");
        tzset();
    }

    void dayBounds_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<qint64>("hours");
        QTest::newRow("an ordinary day") << QDate(2026, 3, 7) << QTime(0, 0) << qint64(24);
        QTest::newRow("the day without a midnight") << QDate(2026, 3, 8) << QTime(1, 0) << qint64(23);
        QTest::newRow("the day after it") << QDate(2026, 3, 9) << QTime(0, 0) << qint64(24);
    }
    void dayBounds()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, start);
        QFETCH(qint64, hours);
        const QDateTime from = Clock::dayStart(day);
        QVERIFY(from.isValid());
        QCOMPARE(from.date(), day);
        QCOMPARE(from.time(), start);
        // The next day's start is where this one ends: the day is as long as the clocks make it.
        QCOMPARE(from.secsTo(Clock::nextDayStart(day)), hours * 3600);
    }

    void fixedNow()
    {
        const QDateTime moment(QDate(2026, 3, 7), QTime(23, 30));
        Clock::setNow(moment);
        QCOMPARE(Clock::now(), moment);
        QCOMPARE(Clock::today(), QDate(2026, 3, 7));
        Clock::setNow({});
        QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 60);
    }
};

QTEST_GUILESS_MAIN(TstClock)
#include "tst_clock.moc"
