// Reading a dataset on the data module's list loader: the calling thread keeps running its event loop while the rows are
// read (a timer fires while the read is held), errors arrive on the calling thread with the rows shown kept, and a
// read inside a unit stays on the unit's own connection.
#include "data/dm.h"
#include "data/listloader.h"
#include "reportwindows/otchdr.h"
#include "testdb.h"

#include <QSemaphore>
#include <QTimer>
#include <QtTest>
#include <atomic>

class TstReader : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
    }
    void cleanup()
    {
        ListLoader::setBeforeStatement({});
        db.reset();
    }

    void windowKeepsRunningWhileRowsAreRead()
    {
        DataSet ds(DM, QStringLiteral("Goods"));
        ds.SelectSQL = QStringLiteral("select KOD, NAZV from TOV order by KOD");
        ds.OpenOffThread = true;
        // The read waits until a timer of this thread has run: it can only finish if this thread keeps going.
        QSemaphore timerRan;
        std::atomic<bool> gaveUp{false};
        std::atomic<bool> onOtherThread{false};
        QThread *self = QThread::currentThread();
        ListLoader::setBeforeStatement([&](int) {
            onOtherThread = QThread::currentThread() != self;
            if (!timerRan.tryAcquire(1, 60000)) // a guard against a hang, not a timing
                gaveUp = true;
        });
        bool fired = false;
        QTimer::singleShot(0, [&] {
            fired = true;
            timerRan.release();
        });
        ds.open();
        QVERIFY(fired);
        QVERIFY(!gaveUp);
        QVERIFY(onOtherThread);
        const int stored = DM->scalar("select count(*) from TOV").toInt();
        QVERIFY(stored > 0);
        QCOMPARE(ds.rowCount(), stored);
        QVERIFY(!ds.field("NAZV").toString().isEmpty());

        // Again on the same attachment, and after a write of this data module it sees the new row.
        DM->exec("insert into TOV (KOD, NAZV, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                 "PRODANCOUNT) values (:K, 'Новый товар', 1, 0, 0, 0, 0, 0)",
                 {{"K", DM->NewKod2("TOV_ID")}});
        ListLoader::setBeforeStatement({});
        ds.open();
        QCOMPARE(ds.rowCount(), stored + 1);
    }

    // A report window reads its report the same way: its event loop runs while "Сформировать" reads.
    void reportWindowReadsInTheBackground()
    {
        TOtchDr w;
        QSemaphore timerRan;
        std::atomic<bool> gaveUp{false};
        ListLoader::setBeforeStatement([&](int) {
            if (!timerRan.tryAcquire(1, 60000)) // a guard against a hang, not a timing
                gaveUp = true;
        });
        bool fired = false;
        QTimer::singleShot(0, [&] {
            fired = true;
            timerRan.release();
        });
        w.resetFilters();
        QVERIFY(w.find());
        QVERIFY(fired);
        QVERIFY(!gaveUp);
    }

    void errorKeepsTheRowsShown()
    {
        DataSet ds(DM, QStringLiteral("Goods"));
        ds.SelectSQL = QStringLiteral("select KOD from TOV");
        ds.OpenOffThread = true;
        ds.open();
        const int rows = ds.rowCount();
        ds.SelectSQL = QStringLiteral("select KOD from NO_SUCH_TABLE");
        QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
        QVERIFY(ds.active());
        QCOMPARE(ds.rowCount(), rows);
    }

    void insideAUnitReadsOnItsConnection()
    {
        DataSet ds(DM, QStringLiteral("Goods"));
        ds.SelectSQL = QStringLiteral("select count(*) as N from TOV");
        ds.OpenOffThread = true;
        bool background = false;
        ListLoader::setBeforeStatement([&](int) { background = true; });
        int counted = 0, before = 0;
        DM->runUnit([&] {
            before = DM->scalar("select count(*) from TOV").toInt();
            DM->exec("delete from DOPRAS");
            DM->exec("delete from DRDOC");
            DM->exec("update TOV set NAZV = NAZV || '' where KOD = (select min(KOD) from TOV)");
            ds.open(); // the unit's own view
            counted = ds.field("N").toInt();
        });
        QVERIFY(!background);
        QCOMPARE(counted, before);
    }
};

QTEST_MAIN(TstReader)
#include "tst_reader.moc"
