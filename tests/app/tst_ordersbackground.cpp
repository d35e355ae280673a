// The orders list as a window over its query: the rows on screen are read a page at a time and only a few pages are
// held; the count (the scroll range) comes in the background while the list is usable; the current order is kept
// by key across a refresh, a sort and a search; an action far down the list acts on that order; the colours of a
// page read late; the export writes every row; the auto-refresh reads nothing when nothing was written (also a
// transaction that took its change number before the list was read and committed after it counts as written).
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
#include "xlsx.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QtTest>

class TstOrdersBackground : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;
    MessageRecorder *rec = nullptr;
    int klient = 0, tov = 0;
    // More rows than the pages the list holds at most.
    static constexpr int Orders = PagedListModel::PageRows * PagedListModel::MaxPages + 150;

    // Order `num`, its date num hours ago, with one returned goods line (no colours) unless `perdo` is given (then
    // on hire until perdo).
    void addOrder(int num, const QDateTime &perdo = {})
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) "
                 "values (:K, :N, 1, 0, :D, :KL, :S, 0)",
                 {{"K", k}, {"N", num}, {"D", Clock::now().addSecs(-3600 * num)}, {"KL", klient}, {"S", num % 7}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) "
                 "values (:K, :Z, :T, :TIP, :P1, :P2, 1)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", tov}, {"TIP", perdo.isValid() ? 2 : 3},
                  {"P1", Clock::now().addDays(-num - 1)}, {"P2", perdo.isValid() ? perdo : Clock::now().addDays(-num)}});
    }
    PagedListModel *model() const { return m->ZakazModel; }
    int rowOfNum(int num) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->value(r, "NUM").toInt() == num)
                return r;
        return -1;
    }
    int currentNum() const { return m->ordersGrid->currentValue("NUM").toInt(); }
    // A search for every order with its count held on the loader's thread until `release` is released.
    void findWithTheCountHeld(QSemaphore &release)
    {
        BackgroundList::setWaitForEachRead(false);
        ListLoader::setBeforeStatement([&release](int statement) {
            if (statement == 1)
                release.acquire();
        });
        m->clientEdit->setText("%");
        m->findOrders();
    }
    QVariant cell(int row, int column, int role) const { return model()->index(row, column).data(role); }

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
        QVERIFY(m->FormShow()); // the count is waited for (tests wait for each read by default)
        m->ordersGrid->resize(800, 300);
        QCOMPARE(model()->rowCount(), Orders);
        QCOMPARE(currentNum(), 1); // newest first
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

    // While the count is held on the loader's thread, the first rows are there to work with; the scroll range
    // follows the count when it comes.
    void usableBeforeTheCount()
    {
        QSemaphore release;
        findWithTheCountHeld(release);
        QVERIFY(!model()->totalKnown());
        QVERIFY(model()->rowCount() >= PagedListModel::PageRows);
        QVERIFY(model()->rowCount() < Orders);
        QCOMPARE(currentNum(), 1);
        QCOMPARE(model()->value(5, "NUM").toInt(), 6);
        release.release();
        m->waitForOrders();
        QVERIFY(model()->totalKnown());
        QCOMPARE(model()->rowCount(), Orders);
        QCOMPARE(currentNum(), 1);
    }

    // Work that waits for the list's background reads (the daily backup) runs once the count and the anchors have
    // ended, not while they run, and at once when nothing runs.
    void workWaitsForTheListsReads()
    {
        QSemaphore release;
        findWithTheCountHeld(release);
        int runs = 0;
        m->whenOrdersSettled([&] { ++runs; });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        release.release();
        m->waitForOrders();
        m->waitForJumpAnchors();
        QCOMPARE(runs, 1);
        m->whenOrdersSettled([&] { ++runs; });
        QCOMPARE(runs, 2);
    }

    // The current order far down the list (its page one of the last) stays current by key.
    void currentOrderKeptByKey()
    {
        const int far = Orders - 20; // the row of order Orders - 19
        m->ordersGrid->setCurrentRow(far);
        QCOMPARE(currentNum(), Orders - 19);
        QVERIFY(model()->pagesHeld() <= PagedListModel::MaxPages);

        // A refresh with newer orders above it.
        DM->runUnit([&] {
            for (int n = 0; n > -3; --n)
                addOrder(n);
        });
        m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(model()->rowCount(), Orders + 3);
        QCOMPARE(currentNum(), Orders - 19);
        QCOMPARE(m->ordersGrid->currentIndex().row(), far + 3);

        // A sort by a column, then the other way.
        for (int click = 0; click < 2; ++click) {
            m->sortOrders(0); // "№": ascending, then descending
            m->waitForOrders();
            QCOMPARE(currentNum(), Orders - 19);
            const int row = m->ordersGrid->currentIndex().row();
            QCOMPARE(row, click == 0 ? Orders - 19 + 2 : 19);
        }
        m->sortOrders(6); // "Сумма": equal sums, ordered by key
        m->waitForOrders();
        QCOMPARE(currentNum(), Orders - 19);
        QCOMPARE(model()->value(m->ordersGrid->currentIndex().row(), "KOD"), m->ordersGrid->currentKey());

        // A search that still lists it.
        m->clientEdit->setText(DM->scalar("select NAME from KLIENT where KOD=:K", {{"K", klient}}).toString());
        m->findOrders();
        m->waitForOrders();
        QCOMPARE(currentNum(), Orders - 19);
        QVERIFY(model()->pagesHeld() <= PagedListModel::MaxPages);

        // A column the list cannot sort on: the order and the sort stay, the operator reads why.
        const QList<int> before{model()->value(0, "NUM").toInt(), model()->value(1, "NUM").toInt()};
        m->sortOrders(11);
        QCOMPARE(currentNum(), Orders - 19);
        QCOMPARE((QList<int>{model()->value(0, "NUM").toInt(), model()->value(1, "NUM").toInt()}), before);
        QCOMPARE(m->statusBar()->currentMessage(), TMain::UnsortableHint);
    }

    // The anchors of jumps come after the count, for the list shown: every page's last row, in the list's order;
    // a new sort forgets them and reads the new order's.
    void jumpAnchorsFollowTheListShown()
    {
        const auto checkAnchors = [&] {
            m->waitForJumpAnchors();
            const KeysetAnchors &a = model()->anchors();
            QCOMPARE(a.rows(), Orders);
            QCOMPARE(a.count(), Orders / PagedListModel::PageRows);
            for (int i : {0, a.count() / 2, a.count() - 1})
                QCOMPARE(a.at(i)->key, model()->value((i + 1) * PagedListModel::PageRows - 1, "KOD"));
        };
        checkAnchors();
        for (int click = 0; click < 2; ++click) { // "№" ascending, then descending: the oldest first
            m->sortOrders(0);
            m->waitForOrders();
        }
        checkAnchors();
        QCOMPARE(model()->value(0, "NUM").toInt(), Orders);
        // A page none of the above read: one read, from its anchor.
        const int reads = model()->pageReads();
        QCOMPARE(model()->value(1000, "NUM").toInt(), Orders - 1000);
        QCOMPARE(model()->pageReads(), reads + 1);
    }

    void resortPlacesTheOrderWhenTheAnchorsReachIt_data()
    {
        QTest::addColumn<bool>("operatorMoves");
        QTest::newRow("placed") << false;
        QTest::newRow("the operator's move stays") << true;
    }
    // A re-sort with the current order far from the first rows shows the first rows at once (nothing counted on
    // the window's thread) and stands on the order when the anchors' read in the background reaches it, unless the
    // operator has moved meanwhile.
    void resortPlacesTheOrderWhenTheAnchorsReachIt()
    {
        QFETCH(bool, operatorMoves);
        m->ordersGrid->setCurrentRow(Orders - 20);
        const QVariant key = m->ordersGrid->currentKey();
        QCOMPARE(currentNum(), Orders - 19);
        BackgroundList::setWaitForEachRead(false);
        m->sortOrders(6); // "Сумма"
        // No event has been handled: the anchors' rows cannot have come yet.
        QCOMPARE(m->ordersGrid->currentIndex().row(), 0);
        QVERIFY(m->ordersGrid->currentKey() != key);
        if (operatorMoves)
            m->ordersGrid->setCurrentRow(5);
        const QVariant fifth = model()->value(5, "KOD");
        m->waitForOrders();
        m->waitForJumpAnchors();
        QCOMPARE(model()->rowCount(), Orders);
        if (operatorMoves) {
            QCOMPARE(m->ordersGrid->currentIndex().row(), 5);
            QCOMPARE(m->ordersGrid->currentKey(), fifth);
        } else {
            QCOMPARE(m->ordersGrid->currentKey(), key);
            const int row = m->ordersGrid->currentIndex().row();
            QCOMPARE(model()->value(row, "KOD"), key);
            QVERIFY(row >= PagedListModel::PageRows);
        }
    }

    // An action on an order far down the list acts on that order: archived, it leaves the list, and the row that
    // took its place is current.
    void actionOnAnOrderFarDown()
    {
        const int row = Orders - 7;
        m->ordersGrid->scrollToBottom();
        m->ordersGrid->setCurrentRow(row);
        const QVariant kod = m->ordersGrid->currentKey();
        QCOMPARE(currentNum(), Orders - 6);
        rec->answers = {true};
        m->toggleOrderArchived();
        m->waitForOrders();
        QCOMPARE(DM->scalar("select ARCH from ZAKAZ where KOD=:K", {{"K", kod}}).toInt(), 1);
        QCOMPARE(DM->scalar("select count(*) from ZAKAZ where ARCH=1").toInt(), 1);
        QCOMPARE(model()->rowCount(), Orders - 1);
        QCOMPARE(m->ordersGrid->currentIndex().row(), row);
        QCOMPARE(currentNum(), Orders - 5);
    }

    // An order overdue and one due today among the oldest: their period cells are coloured when their page is read,
    // after the pages before it were let go.
    void coloursOfAPageReadLate()
    {
        DM->runUnit([&] {
            addOrder(Orders + 1, Clock::now().addDays(-1)); // a day overdue
            addOrder(Orders + 2, Clock::now().addSecs(3600));  // due back in an hour, today
        });
        m->refreshOrders();
        m->waitForOrders();
        for (int r = 0; r < Orders; r += PagedListModel::PageRows / 2)
            model()->value(r, "NUM"); // walks the list: the first pages are let go
        QVERIFY(model()->pagesHeld() <= PagedListModel::MaxPages);
        const int overdue = rowOfNum(Orders + 1), due = rowOfNum(Orders + 2);
        QCOMPARE(overdue, Orders);
        QCOMPARE(cell(overdue, 4, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(cell(overdue, 5, Qt::FontRole).isNull());
        QVERIFY(cell(due, 4, Qt::BackgroundRole).isNull());
        QVERIFY(cell(due, 5, Qt::FontRole).value<QFont>().underline());
        QVERIFY(cell(due - 2, 4, Qt::BackgroundRole).isNull());
    }

    // The export writes every row of the list, more rows than the list holds, newest first whatever the sort on
    // screen.
    void exportWritesEveryRow()
    {
        m->sortOrders(0);
        m->sortOrders(0); // "№" descending: the oldest first on screen
        QCOMPARE(model()->value(0, "NUM").toInt(), Orders);
        QString file;
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        m->exportOrders();
        QVERIFY(!file.isEmpty());
        const QJsonArray rows = readXlsx(file);
        QFile::remove(file);
        QList<int> nums;
        for (const QJsonValue &row : rows) {
            const QJsonArray cells = row.toArray();
            if (!cells.isEmpty() && cells[0].isDouble())
                nums << cells[0].toInt();
        }
        QCOMPARE(nums.size(), Orders);
        for (int i = 0; i < Orders; ++i)
            QCOMPARE(nums[i], i + 1);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    // The auto-refresh: nothing written, nothing read (the clock's colours are computed again); a write elsewhere,
    // a read.
    void refreshOnlyWhenSomethingWasWritten()
    {
        DM->runUnit([&] { addOrder(0, Clock::now().addSecs(30 * 60)); }); // on hire, due in half an hour
        m->refreshOrders();
        m->waitForOrders();
        QCOMPARE(model()->rowCount(), Orders + 1);
        QCOMPARE(rowOfNum(0), 0);
        QVERIFY(cell(0, 4, Qt::BackgroundRole).isNull());
        const int reads = model()->pageReads();

        Clock::setNow(Clock::now().addSecs(60 * 60)); // an hour later: overdue, with nothing written
        QVERIFY(!m->refreshIfChanged());
        QCOMPARE(model()->pageReads(), reads);
        QCOMPARE(cell(0, 4, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(model()->pageReads(), reads);

        // Another workstation writes a client's name: the list is read again.
        TDM other;
        other.Connect(DM->DatabaseName(), DM->DB().userName(), DM->DB().password());
        other.runUnit([&] { other.exec("update KLIENT set NAME='Сидоров' where KOD=:K", {{"K", klient}}); });
        QVERIFY(m->refreshIfChanged());
        m->waitForOrders();
        QCOMPARE(model()->value(0, "KLNTNAME").toString(), QString("Сидоров"));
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
