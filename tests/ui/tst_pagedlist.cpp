// A list shown as a window over its query stands on a key without counting rows on the window's thread: a row beyond
// the first pages is placed when the background read of the anchors reaches it, the operator's move meanwhile wins,
// a key not listed leaves the row asked for; asked for at once, or with the anchors' read failed, the row's place is
// counted.
#include "data/dberror.h"
#include "data/listloader.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/backgroundlist.h"
#include "ui/pagedlist.h"

#include <QtTest>

class TstPagedList : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QWidget> m_window;
    PagedList *m_list = nullptr;
    QList<QVariant> m_bySum; // the listed orders' keys by sum (ascending, the key deciding between equal sums)
    // Several pages beyond the rows shown before the count.
    static constexpr int Orders = 8 * PagedListModel::PageRows + 30;

    KeysetQuery bySum() const
    {
        KeysetQuery q = TDM::ZakazKeyset(TDM::ZakazFilter{});
        TDM::SortZakazKeyset(q, "SUMITOG", false);
        return q;
    }
    int currentRow() const { return m_list->grid()->currentIndex().row(); }
    // The orders this connection (the window's own) has read so far, by the monitoring tables.
    qint64 recordsRead()
    {
        return DM->scalar("select sum(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS) from MON$ATTACHMENTS a "
                          "join MON$TABLE_STATS t on t.MON$STAT_ID=a.MON$STAT_ID "
                          "join MON$RECORD_STATS r on r.MON$STAT_ID=t.MON$RECORD_STAT_ID "
                          "where a.MON$ATTACHMENT_ID=CURRENT_CONNECTION and t.MON$TABLE_NAME='ZAKAZ'")
            .toLongLong();
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        DM->runUnit([&] {
            for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ"})
                DM->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
            const int client = DM->scalar("select min(KOD) from KLIENT").toInt();
            const QDateTime base(QDate(2026, 3, 1), QTime(9, 0));
            for (int i = 0; i < Orders; ++i) {
                const int k = DM->NewKod2("ZAKAZ_ID");
                DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST, ZALDENSOST, ZALDOCSOST) "
                         "values (:K, :N, 2, 0, :D, :KL, :S, 0, 0, 0)",
                         {{"K", k}, {"N", i + 1}, {"D", base.addSecs(600 * i)}, {"KL", client}, {"S", i % 50}});
                DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, ZAKCOUNT) values (:K, :Z, 0, 3, 1)",
                         {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}});
            }
        });
        const auto rows = DM->select("select KOD from ZAKAZ order by SUMITOG, KOD");
        for (const QVariantList &r : rows)
            m_bySum << r.value(0);
        QCOMPARE(m_bySum.size(), Orders);
    }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_list = new PagedList(DM->Zakaz, {{"№", "NUM"}, {"Дата", "DAT"}, {"Сумма", "SUMITOG"}}, "Заказы",
                               m_window.get());
        m_list->sorter = &TDM::SortZakazKeyset;
        m_list->grid()->resize(600, 300);
    }
    void cleanup()
    {
        ListLoader::setBeforeStatement({});
        BackgroundList::setWaitForEachRead(true);
        m_window.reset();
    }
    void cleanupTestCase() { m_db.reset(); }

    void placedWhenTheAnchorsReachIt_data()
    {
        QTest::addColumn<int>("position"); // of the key stood on; -1: a key that is not listed
        QTest::addColumn<bool>("operatorMoves");
        QTest::newRow("far in: placed") << Orders - 60 << false;
        QTest::newRow("the last: placed") << Orders - 1 << false;
        QTest::newRow("far in: the operator's move stays") << Orders - 60 << true;
        QTest::newRow("not listed: the row asked for") << -1 << false;
    }
    // A new query shows its first rows at once, with the count and the anchors started side by side, and no row
    // counted here: the row asked for (among the rows shown) is current until the anchors' read reaches the key.
    void placedWhenTheAnchorsReachIt()
    {
        QFETCH(int, position);
        QFETCH(bool, operatorMoves);
        const QVariant key = position >= 0 ? m_bySum[position] : QVariant(999999);
        BackgroundList::setWaitForEachRead(false);
        const qint64 before = recordsRead();
        QVERIFY(m_list->read(bySum(), key, 7));
        // No event has been handled: neither the count nor the anchors can have come.
        QVERIFY(m_list->countLoader()->running() != 0);
        QVERIFY(m_list->anchorsLoader()->running() != 0);
        QVERIFY(!m_list->model()->totalKnown());
        QVERIFY(m_list->model()->rowCount() < Orders);
        QCOMPARE(currentRow(), 7);
        QVERIFY(m_list->placing());
        // The first page and the one of row 7, not the rows before the key.
        QVERIFY2(recordsRead() - before <= 2 * PagedListModel::PageRows,
                 qPrintable(QString::number(recordsRead() - before)));
        if (operatorMoves) {
            m_list->grid()->setCurrentRow(3);
            QVERIFY(!m_list->placing());
        }
        const QVariant third = m_list->model()->value(3, "KOD");
        m_list->waitForPlacing();
        m_list->waitForCount();
        QCOMPARE(m_list->model()->rowCount(), Orders);
        QVERIFY(!m_list->placing());
        if (operatorMoves) {
            QCOMPARE(currentRow(), 3);
            QCOMPARE(m_list->currentKey(), third);
        } else if (position >= 0) {
            QCOMPARE(currentRow(), position);
            QCOMPARE(m_list->currentKey(), key);
        } else {
            QCOMPARE(currentRow(), 7);
        }
    }

    // Standing on a key found among the pages held, or by the anchors once they are all in, reads no count either;
    // a sort keeps the current row by key.
    void placedAtOnceWhenKnown()
    {
        QVERIFY(m_list->read(bySum(), QVariant(), 0)); // the count and the anchors are waited for
        QVERIFY(m_list->model()->anchorsComplete());
        const qint64 before = recordsRead();
        m_list->place(m_bySum[Orders - 200], 0);
        QCOMPARE(m_list->currentKey(), m_bySum[Orders - 200]);
        QVERIFY(!m_list->placing());
        QVERIFY2(recordsRead() - before <= 2 * PagedListModel::PageRows,
                 qPrintable(QString::number(recordsRead() - before)));
        QVERIFY(m_list->sortBy(2)); // "Сумма" ascending: the list's own order, by key among equal sums
        QCOMPARE(m_list->currentKey(), m_bySum[Orders - 200]);
        QCOMPARE(currentRow(), Orders - 200);
        QVERIFY(m_list->sortBy(2)); // descending
        QCOMPARE(m_list->currentKey(), m_bySum[Orders - 200]);
        QCOMPARE(currentRow(), 199);
    }

    void countedWhenAskedAtOnceOrTheAnchorsFailed_data()
    {
        QTest::addColumn<bool>("anchorsFail");
        QTest::newRow("asked for at once") << false;
        QTest::newRow("the anchors' read failed") << true;
    }
    // standOn places the row at once: before the anchors have reached it, its place is counted. With the anchors'
    // read failed, a placing counts too (and jumps step over the rows before them).
    void countedWhenAskedAtOnceOrTheAnchorsFailed()
    {
        QFETCH(bool, anchorsFail);
        MessageRecorder rec;
        BackgroundList::setWaitForEachRead(false);
        const QVariant key = m_bySum[Orders - 60];
        if (anchorsFail) {
            // Both background reads fail (the count's failure is shown); the list keeps its first rows.
            ListLoader::setBeforeStatement([](int) { throw DbError(QStringLiteral("нет связи")); });
            QVERIFY(m_list->read(bySum(), QVariant(), 0));
            m_list->waitForCount();
            QVERIFY(!m_list->model()->anchorsComplete());
            QCOMPARE(rec.entries.size(), 1);
            QVERIFY2(rec.last().contains("нет связи"), qPrintable(rec.last()));
            m_list->place(key, 0);
        } else {
            QVERIFY(m_list->read(bySum(), QVariant(), 0));
            QVERIFY(m_list->standOn(key, 0));
        }
        QCOMPARE(m_list->currentKey(), key);
        QCOMPARE(currentRow(), Orders - 60);
        QVERIFY(!m_list->placing());
        // A key not listed: the row number given.
        QVERIFY(!m_list->standOn(QVariant(999999), 5));
        QCOMPARE(currentRow(), 5);
    }
};

QTEST_MAIN(TstPagedList)
#include "tst_pagedlist.moc"
