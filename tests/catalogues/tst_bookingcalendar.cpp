// The booking calendar of a goods item: the bars of a range from one read, the units free per day, the bars as a
// list, moving through ranges without the database, a double click opening the order.
#include "core/clock.h"
#include "catalogues/bookingcalendar.h"
#include "orders/zakaz.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0));

QDateTime at(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 0));
}

} // namespace

class TstBookingCalendar : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    int dress = 0;
    QList<int> orders; // by start: overdue hire, reservation this month, reservation in August

    int order(int num, int tip, const QDateTime &from, const QDateTime &to, int count)
    {
        const int c = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, :N, 0, 0, 0)",
                 {{"K", c}, {"N", QStringLiteral("Клиент %1").arg(num)}});
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, :N, 1, 0, :D, :C, 0, 0)",
                 {{"K", k}, {"N", num}, {"D", kNow}, {"C", c}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values (:K, :Z, :T, :TIP, :A, "
                 ":B, :C)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", dress}, {"TIP", tip}, {"A", from}, {"B", to},
                  {"C", count}});
        return k;
    }

private slots:
    void init()
    {
        Clock::setNow(kNow);
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        dress = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                 "PRODANCOUNT) values (:K, 'Платье свадебное', 3, 0, 0, 0, 0, 0)",
                 {{"K", dress}});
        orders = {order(51, 2, at(6, 1, 10), at(6, 5, 10), 1), order(52, 1, at(6, 12, 10), at(6, 14, 10), 2),
                  order(53, 1, at(8, 20, 10), at(8, 22, 10), 1)};
        order(54, 3, at(6, 11, 10), at(6, 12, 10), 1); // returned: never shown
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
        Clock::setNow({});
    }

    void showsTheRangeAndMovesWithoutTheDatabase()
    {
        TBookingCalendar w(dress);
        w.load();
        QVERIFY(w.titleLabel->text().startsWith(QStringLiteral("Платье свадебное")));
        // The title shows the item and its units; a screen reader finds and reads it by that text.
        QCOMPARE(w.titleLabel->accessibleName(), w.titleLabel->text());
        QCOMPARE(w.firstDay(), QDate(2026, 6, 7));
        QCOMPARE(w.lastDay(), QDate(2026, 7, 7));
        // The month from 07.06: the overdue hire and the reservation of the 12th, each a bar and a list row.
        QCOMPARE(w.bookingsList->count(), 2);
        QVERIFY(w.bookingsList->item(0)->text().startsWith(QStringLiteral("№ 51, Клиент 51, Просрочен")));
        QVERIFY(w.bookingsList->item(1)->text().startsWith(QStringLiteral("№ 52, Клиент 52, Резерв")));
        w.chart->resize(930, 200);
        for (int i = 0; i < 2; ++i) {
            const QRect r = w.chart->barRect(i);
            QVERIFY(!r.isEmpty());
            QCOMPARE(w.chart->barAt(r.center()), i);
        }
        QVERIFY(w.chart->barText(1).contains(QStringLiteral("Заказ № 52")));
        QVERIFY(w.chart->barText(1).contains(QStringLiteral("12.06.2026 10:00 – 14.06.2026 10:00")));
        // The overdue bar reaches the right edge; the reservation's starts after the overdue one's.
        QVERIFY(w.chart->barRect(0).right() >= w.chart->width() - 10);
        QVERIFY(w.chart->barRect(1).left() > w.chart->barRect(0).left());

        // Without a connection the window still changes its range: it reads nothing while moving.
        db->disconnect();
        w.rangeCombo->setCurrentIndex(0); // a week
        QCOMPARE(w.lastDay(), QDate(2026, 6, 13));
        w.nextButton->click(); // 14.06 - 20.06: the reservation ends on the morning of the 14th
        QCOMPARE(w.firstDay(), QDate(2026, 6, 14));
        QCOMPARE(w.bookingsList->count(), 2);
        w.nextButton->click(); // 21.06 - 27.06: the overdue hire only
        QCOMPARE(w.bookingsList->count(), 1);
        w.previousButton->click();
        w.rangeCombo->setCurrentIndex(2); // three months from 14.06: all three
        QCOMPARE(w.bookingsList->count(), 3);
        w.todayButton->click();
        QCOMPARE(w.firstDay(), QDate(2026, 6, 7));
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    void freeUnitsPerDay()
    {
        const auto item = bookings::read(dress);
        QVERIFY(item);
        const QVector<int> free =
            availability::freePerDay(item->stock, item->lines, QDate(2026, 6, 11), QDate(2026, 6, 15), kNow);
        // 3 units: the overdue hire takes one every day, the reservation two on the 12th to the 14th.
        QCOMPARE(free, (QVector<int>{2, 0, 0, 0, 2}));
    }

    // A double click on a bar, or Enter on its list row, opens its order in the order editor and reads the bookings
    // again.
    void opensTheOrder()
    {
        QList<int> opened;
        ModalRunner::setHandler([&](QDialog *dlg) {
            if (auto *z = qobject_cast<TZakaz *>(dlg))
                opened << z->order.header.KOD;
            return int(QDialog::Rejected);
        });
        TBookingCalendar w(dress);
        w.load();
        w.chart->resize(930, 200);
        QTest::mouseDClick(w.chart, Qt::LeftButton, {}, w.chart->barRect(1).center());
        emit w.bookingsList->itemActivated(w.bookingsList->item(0));
        QCOMPARE(opened, (QList<int>{orders[1], orders[0]}));
        QCOMPARE(w.bookingsList->count(), 2);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    void accessible()
    {
        TBookingCalendar w(dress);
        QCOMPARE(w.bookingsList->accessibleName(), QStringLiteral("Заказы на период"));
        QCOMPARE(w.rangeCombo->accessibleName(), QStringLiteral("Период"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Календарь занятости"));
    }
};

QTEST_MAIN(TstBookingCalendar)
#include "tst_bookingcalendar.moc"
