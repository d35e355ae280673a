// The orders list read in the background: the window's thread keeps running while a read is held, the first rows
// come before the rest, a new search supersedes a read still running, a failed read leaves the last list whole,
// and the auto-refresh reads again only when something was written (also by a transaction that took its change
// number before the list was read and committed after it).
#include "app/logpas.h"
#include "app/main.h"
#include "core/clock.h"
#include "core/config.h"
#include "data/listloader.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/backgroundlist.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>

class TstOrdersBackground : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;
    MessageRecorder *rec = nullptr;
    int klient = 0, tov = 0;
    static constexpr int Orders = 130; // more than the first screen

    // Order `num`, its date num days ago, with one returned goods line (no colours) unless `perdo` is given.
    void addOrder(int num, const QDateTime &perdo = {})
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) "
                 "values (:K, :N, 1, 0, :D, :KL, 100, 0)",
                 {{"K", k}, {"N", num}, {"D", Clock::now().addDays(-num)}, {"KL", klient}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) "
                 "values (:K, :Z, :T, :TIP, :P1, :P2, 1)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", tov}, {"TIP", perdo.isValid() ? 2 : 3},
                  {"P1", Clock::now().addDays(-num - 1)}, {"P2", perdo.isValid() ? perdo : Clock::now().addDays(-num)}});
    }
    QList<int> listedNums()
    {
        QList<int> nums;
        for (int r = 0; r < m->ordersGrid->model()->rowCount(); ++r)
            nums << m->ordersGrid->model()->index(r, 0).data().toInt();
        return nums;
    }
    static QList<int> range(int from, int to)
    {
        QList<int> l;
        for (int i = from; i <= to; ++i)
            l << i;
        return l;
    }
    // The due-today and overdue flags of order `num` as the list holds them, -1 when it is not listed.
    static int overdueOf(int num)
    {
        const int row = DM->ZakazCDS.find("NUM", num);
        return row < 0 ? -1 : DM->ZakazCDS.value(row, "OVERDUE").toInt();
    }
    // Runs the export of the orders list: the file it would open, empty when none.
    QString exportedFile()
    {
        QString file;
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        m->exportOrders();
        Desktop::setHandler({});
        if (!file.isEmpty())
            QFile::remove(file);
        return file;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        Clock::setNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
        DM->runUnit([&] {
            for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ"})
                DM->exec(QString("delete from %1").arg(t));
            klient = DM->scalar("select min(KOD) from KLIENT").toInt();
            tov = DM->scalar("select min(KOD) from TOV").toInt();
            for (int n = 1; n <= Orders; ++n)
                addOrder(n);
        });
        db->disconnect();
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        rec = new MessageRecorder;
        ModalRunner::setHandler([](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            lp->loginButton->click();
            return lp->result();
        });
        m = std::make_unique<TMain>(db->dir());
        QVERIFY(m->FormShow()); // reads the list to the end (tests wait for each read by default)
        QCOMPARE(listedNums(), range(1, Orders));
        BackgroundList::setWaitForEachRead(false);
    }
    void cleanup()
    {
        Desktop::setHandler({});
        ListLoader::setBeforeStatement({});
        BackgroundList::setWaitForEachRead(true);
        Clock::setNow({});
        m.reset();
        delete rec;
        rec = nullptr;
        ModalRunner::setHandler({});
        db.reset();
    }

    // A read held on the loader's thread until a timer of the window's thread has fired three times: it can only
    // end if that thread keeps running. Meanwhile the rows shown stay usable.
    void windowThreadKeepsRunningDuringARead()
    {
        QSemaphore ticked;
        std::atomic<bool> gaveUp{false};
        ListLoader::setBeforeStatement([&](int statement) {
            if (statement == 0 && !ticked.tryAcquire(3, 60000)) // a guard against a hang, not a timing
                gaveUp = true;
        });
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            ticked.release();
        });
        timer.start(0);
        m->orderNumberEdit->setText("7");
        m->findOrders();
        QVERIFY(m->ordersLoad->reading()); // the search returned at once
        QCOMPARE(listedNums().size(), Orders); // the old rows are still there to work with
        m->waitForOrders();
        timer.stop();
        QVERIFY(!gaveUp);
        QVERIFY(ticks >= 3);
        QCOMPARE(listedNums(), QList<int>{7});
    }

    // The first rows are on screen before the rest arrive; the whole list follows in order.
    void firstRowsComeFirst()
    {
        QList<int> atFirst;
        connect(m->ordersLoad, &BackgroundList::firstRowsShown, this, [&] { atFirst = listedNums(); });
        m->refreshOrders(); // swap: all at once
        m->waitForOrders();
        QVERIFY(atFirst.isEmpty() || atFirst.size() == Orders);
        atFirst.clear();
        m->findOrders(); // stream
        m->waitForOrders();
        QCOMPARE(atFirst, range(1, BackgroundList::FirstRows));
        QCOMPARE(listedNums(), range(1, Orders));
    }

    // A column sort chosen while the rows stream in sorts those there; the later ones fall into place.
    void sortWhileStreaming()
    {
        connect(m->ordersLoad, &BackgroundList::firstRowsShown, this, [&] {
            QCOMPARE(listedNums().size(), BackgroundList::FirstRows);
            m->sortOrders(0); // "№" ascending
            m->sortOrders(0); // and descending
            QList<int> first = range(1, BackgroundList::FirstRows);
            std::reverse(first.begin(), first.end());
            QCOMPARE(listedNums(), first);
        });
        m->findOrders();
        m->waitForOrders();
        QList<int> descending = range(1, Orders);
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(listedNums(), descending);
    }

    // A search typed while a read runs supersedes it: only the last search's rows are ever shown.
    void aSearchSupersedesARunningRead()
    {
        QSemaphore release;
        ListLoader::setBeforeStatement([&](int statement) {
            if (statement == 0)
                release.tryAcquire(1, 60000); // a guard against a hang, not a timing
        });
        QSignalSpy shown(m->ordersLoad, &BackgroundList::firstRowsShown);
        QSignalSpy loaded(m->ordersLoad, &BackgroundList::loaded);
        m->orderNumberEdit->setText("5");
        m->findOrders();
        m->orderNumberEdit->setText("9");
        m->findOrders();
        release.release(2);
        m->waitForOrders();
        QCOMPARE(listedNums(), QList<int>{9});
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(shown.count(), 1);
    }

    // The current order and the top row of the view stay on their orders when a refresh brings new rows above them.
    void refreshKeepsCurrentOrderAndView()
    {
        m->ordersGrid->resize(800, 300);
        m->ordersGrid->scrollTo(m->ordersGrid->model()->index(60, 0), QAbstractItemView::PositionAtTop);
        m->ordersGrid->setCurrentIndex(m->ordersGrid->model()->index(62, 0));
        const QVariant top = m->ordersGrid->topKey();
        QVERIFY(top.isValid());
        QCOMPARE(DM->Zakaz.field("NUM").toInt(), 63);
        DM->runUnit([&] {
            for (int n = 0; n > -3; --n)
                addOrder(n); // newer than every order listed: they come first
        });
        m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(listedNums().size(), Orders + 3);
        QCOMPARE(DM->ZakazCDS.field("NUM").toInt(), 63);
        QCOMPARE(DM->Zakaz.field("NUM").toInt(), 63);
        QCOMPARE(m->ordersGrid->topKey(), top);
    }

    // A read that fails (here a statement that fails as it reads: of the open lines, or of the orders after the
    // first screenful came) leaves the list of the last read that succeeded, whole, on the same current order,
    // with the colours of that read (computed again for the clock), and the list is not exported until a read
    // succeeds.
    void aFailedReadLeavesTheLastList_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<int>("failing"); // the statement that fails: 1 the open lines, 2 the orders
        QTest::newRow("open lines, swap") << false << 1;
        QTest::newRow("open lines, stream") << true << 1;
        QTest::newRow("orders after the first rows, swap") << false << 2;
        QTest::newRow("orders after the first rows, stream") << true << 2;
    }
    void aFailedReadLeavesTheLastList()
    {
        QFETCH(bool, stream);
        QFETCH(int, failing);
        DM->runUnit([&] { addOrder(500, Clock::now().addSecs(-60 * 60)); }); // on hire, an hour overdue
        m->refreshOrders();
        m->waitForOrders();
        const QList<int> before = range(1, Orders) << 500;
        QCOMPARE(listedNums(), before);
        QCOMPARE(overdueOf(500), 1);
        QVERIFY(DM->ZakazCDS.locate("NUM", 20));
        m->ordersGrid->showCurrent(false);

        m->ordersLoad->statements = [failing] {
            QList<ListLoader::Statement> st = DM->ZakazLoadStatements();
            if (failing == 1) // fails at its first row
                st[1].sql = "select KODZAK, PERDO from ZAKTOV where 1 / (KODZAK - KODZAK) = 0";
            else // fails at order 60, after the first screenful of orders was handed over
                st[2].sql = "select Z.*, 1 / (Z.NUM - 60) as BROKEN from (" + st[2].sql + ") Z";
            return st;
        };
        QSignalSpy shown(m->ordersLoad, &BackgroundList::firstRowsShown);
        QSignalSpy failed(m->ordersLoad, &BackgroundList::failed);
        rec->clear();
        if (stream)
            m->findOrders();
        else
            m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(shown.count(), stream && failing == 2 ? 1 : 0); // a part of the new list was on screen
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QCOMPARE(listedNums(), before);
        QCOMPARE(DM->ZakazCDS.field("NUM").toInt(), 20);
        QCOMPARE(DM->Zakaz.field("NUM").toInt(), 20);
        // Nothing was written: the auto-refresh computes the colours again, from the lines of the last list.
        QVERIFY(!m->refreshIfChanged());
        QCOMPARE(overdueOf(500), 1);
        // The export refuses the list with its own message.
        rec->clear();
        QCOMPARE(exportedFile(), QString());
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QVERIFY2(rec->entries[0].text.contains("не прочитан"), qPrintable(rec->entries[0].text));

        // A read that succeeds again: exported.
        m->ordersLoad->statements = [] { return DM->ZakazLoadStatements(); };
        rec->clear();
        m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(listedNums(), before);
        QVERIFY(!exportedFile().isEmpty());
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    // The auto-refresh: nothing written, no read (the clock's colours are computed again); a write elsewhere, a read.
    void refreshOnlyWhenSomethingWasWritten()
    {
        DM->runUnit([&] { addOrder(500, Clock::now().addSecs(30 * 60)); }); // on hire, due in half an hour
        m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(DM->ZakazCDS.rowCount(), Orders + 1);
        QVERIFY(DM->ZakazCDS.locate("NUM", 500));
        QCOMPARE(DM->ZakazCDS.field("OVERDUE").toInt(), 0);

        QSignalSpy loaded(m->ordersLoad, &BackgroundList::loaded);
        Clock::setNow(Clock::now().addSecs(60 * 60)); // an hour later: overdue, with nothing written
        QVERIFY(!m->refreshIfChanged());
        QVERIFY(!m->ordersLoad->reading());
        QCOMPARE(loaded.count(), 0);
        QVERIFY(DM->ZakazCDS.locate("NUM", 500));
        QCOMPARE(DM->ZakazCDS.field("OVERDUE").toInt(), 1);

        // Another workstation writes a client's name: the list is read again.
        TDM other;
        other.Connect(DM->DatabaseName(), DM->DB().userName(), DM->DB().password());
        other.runUnit([&] { other.exec("update KLIENT set NAME='Сидоров' where KOD=:K", {{"K", klient}}); });
        QVERIFY(m->refreshIfChanged());
        m->waitForOrders();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(DM->ZakazCDS.field("KLNTNAME").toString(), QString("Сидоров"));
        QVERIFY(!m->refreshIfChanged());
    }
};

// The change stamp sees a transaction that took its change number before the list was read and committed after it.
class TstListStamp : public QObject {
    Q_OBJECT
private slots:
    void lateCommitChangesTheStamp()
    {
        TestDb db;
        QSqlDatabase slow = QSqlDatabase::addDatabase("QIBASE", "slow");
        {
            slow.setDatabaseName(DM->DatabaseName());
            slow.setUserName(DM->DB().userName());
            slow.setPassword(DM->DB().password());
            QVERIFY2(slow.open(), qPrintable(slow.lastError().text()));
            QVERIFY(slow.transaction());
            QSqlQuery q(slow);
            QVERIFY2(q.exec("update ZAKAZ set SUMOST = SUMOST where KOD = (select min(KOD) from ZAKAZ)"),
                     qPrintable(q.lastError().text())); // takes its change number now
            DM->runUnit([&] { DM->exec("update KLIENT set NAME = NAME where KOD = (select min(KOD) from KLIENT)"); });
            const TDM::ListStamp read = DM->ReadListStamp(); // the list read here sees the second change only
            QVERIFY(read.valid());
            QCOMPARE(DM->ReadListStamp(), read);
            QVERIFY(slow.commit());
            QVERIFY(!(DM->ReadListStamp() == read));
            slow.close();
        }
        slow = QSqlDatabase();
        QSqlDatabase::removeDatabase("slow");
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstOrdersBackground a;
    TstListStamp b;
    return QTest::qExec(&a, argc, argv) | QTest::qExec(&b, argc, argv);
}

#include "tst_ordersbackground.moc"
