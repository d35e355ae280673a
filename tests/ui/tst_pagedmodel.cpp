// The orders list as a window over its query: the rows the views ask for are read a page at a time, at most a few
// pages are held, and a jump, a walk down or up, and the position of an order give the list's own order.
#include "testdb.h"
#include "data/listloader.h"
#include "ui/pagedmodel.h"

#include <QtTest>

class TstPagedModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void readsOnlyWhatIsAskedFor();
    void walks_data();
    void walks();
    void jumpsReadOnFromAnAnchor();
    void positionOfAnOrder_data();
    void positionOfAnOrder();
    void stylesSeeTheirRow();
    void aQueryThatCannotBeReadKeepsTheList();
    void watchedRowFoundAsTheAnchorsCome_data();
    void watchedRowFoundAsTheAnchorsCome();

private:
    QList<int> keysOf(PagedListModel &model, const QList<int> &rows);
    qint64 recordsRead();
    void readAnchors(PagedListModel &model);
    std::unique_ptr<PagedListModel> newModel(const QString &field, bool descending);
    std::unique_ptr<TestDb> m_db;
    QList<int> m_newestFirst; // the listed orders' keys, newest first
    static constexpr int Orders = 430;
};

void TstPagedModel::initTestCase()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    TDM &dm = m_db->dm();
    dm.runUnit([&] {
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ"})
            dm.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        const int client = dm.scalar("select min(KOD) from KLIENT").toInt();
        const QDateTime base(QDate(2026, 3, 1), QTime(9, 0));
        for (int i = 0; i < Orders; ++i) {
            const int k = dm.NewKod2("ZAKAZ_ID");
            // Three orders a moment: the key decides between them.
            dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST, ZALDENSOST, ZALDOCSOST) "
                    "values (:K, :N, 2, 0, :D, :KL, :S, 0, 0, 0)",
                    {{"K", k}, {"N", i + 1}, {"D", base.addSecs(600 * (i / 3))}, {"KL", client}, {"S", i % 50}});
            dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, ZAKCOUNT) values (:K, :Z, 0, 3, 1)",
                    {{"K", dm.NewKod2("ZAKTOV_ID")}, {"Z", k}});
            m_newestFirst.prepend(k);
        }
    });
    // Within one moment the larger key comes first.
    for (int i = 0; i + 2 < Orders; i += 3)
        std::sort(m_newestFirst.begin() + i, m_newestFirst.begin() + i + 3, std::greater<int>());
}

void TstPagedModel::cleanup()
{
    QCoreApplication::processEvents(); // the rows shown grow by a queued call
}

std::unique_ptr<PagedListModel> TstPagedModel::newModel(const QString &field, bool descending)
{
    auto model = std::make_unique<PagedListModel>(
        m_db->dm().Zakaz, QList<DataSetModel::Column>{{"№", "NUM"}, {"Дата", "DAT"}, {"Сумма", "SUMITOG"}});
    KeysetQuery q = TDM::ZakazKeyset(TDM::ZakazFilter{});
    TDM::SortZakazKeyset(q, field, descending);
    model->setQuery(q);
    return model;
}

QList<int> TstPagedModel::keysOf(PagedListModel &model, const QList<int> &rows)
{
    QList<int> keys;
    for (int row : rows) {
        keys << model.value(row, "KOD").toInt();
        if (model.pagesHeld() > PagedListModel::MaxPages)
            return {}; // more held than allowed
    }
    return keys;
}

void TstPagedModel::readsOnlyWhatIsAskedFor()
{
    auto model = newModel("DAT", true);
    QCOMPARE(model->pageReads(), 1);
    // Until the count comes: the first page and one more.
    QCOMPARE(model->rowCount(), 2 * PagedListModel::PageRows);
    QCOMPARE(model->value(0, "KOD").toInt(), m_newestFirst.first());
    model->setTotal(Orders);
    QCOMPARE(model->rowCount(), Orders);
    // A jump to the middle reads that page alone; the rows around it come from pages read on from it.
    const int middle = Orders / 2;
    QCOMPARE(model->value(middle, "KOD").toInt(), m_newestFirst[middle]);
    QCOMPARE(model->pageReads(), 2);
    QCOMPARE(model->value(middle + 1, "KOD").toInt(), m_newestFirst[middle + 1]);
    QCOMPARE(model->pageReads(), 2);
    QCOMPARE(model->data(model->index(Orders - 1, 0), Qt::DisplayRole).toString(),
             QString::number(m_db->dm().scalar("select NUM from ZAKAZ where KOD=:K", {{"K", m_newestFirst.last()}}).toInt()));
    QCOMPARE(model->pageReads(), 3);
    QVERIFY(!model->value(Orders, "KOD").isValid());
    QVERIFY(model->readError().isEmpty());
}

void TstPagedModel::walks_data()
{
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<bool>("countFirst");
    QTest::newRow("down") << false << true;
    QTest::newRow("down, rows shown grow as pages come") << false << false;
    QTest::newRow("up from the end") << true << true;
}

void TstPagedModel::walks()
{
    QFETCH(bool, upwards);
    QFETCH(bool, countFirst);
    auto model = newModel("DAT", true);
    if (countFirst)
        model->setTotal(Orders);
    QList<int> rows;
    for (int r = 0; r < Orders; ++r)
        rows << (upwards ? Orders - 1 - r : r);
    QList<int> keys;
    for (int row : rows) {
        if (!countFirst)
            QCoreApplication::processEvents(); // the grid learns of the rows as their pages come
        QVERIFY2(row < model->rowCount(), "the row is not shown yet");
        const QList<int> one = keysOf(*model, {row});
        QCOMPARE(one.size(), 1);
        keys << one.first();
    }
    if (upwards)
        std::reverse(keys.begin(), keys.end());
    QCOMPARE(keys, m_newestFirst);
    // Walking from a page to the next never steps over rows: one read a page.
    QCOMPARE(model->pageReads(), (Orders + PagedListModel::PageRows - 1) / PagedListModel::PageRows);
}

qint64 TstPagedModel::recordsRead()
{
    // The orders this connection has read so far, by the monitoring tables.
    return m_db->dm()
        .scalar("select sum(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS) from MON$ATTACHMENTS a "
                "join MON$TABLE_STATS t on t.MON$STAT_ID=a.MON$STAT_ID "
                "join MON$RECORD_STATS r on r.MON$STAT_ID=t.MON$RECORD_STAT_ID "
                "where a.MON$ATTACHMENT_ID=CURRENT_CONNECTION and t.MON$TABLE_NAME='ZAKAZ'")
        .toLongLong();
}

void TstPagedModel::readAnchors(PagedListModel &model)
{
    ListLoader loader;
    connect(&loader, &ListLoader::rowsArrived, this, [&](int, const RowBatch &batch) { model.addAnchorRows(batch); });
    loader.wait(loader.start(m_db->dm().loaderTarget(), {model.anchorStatement()}));
}

void TstPagedModel::jumpsReadOnFromAnAnchor()
{
    constexpr int Page = PagedListModel::PageRows;
    // Without anchors a jump to the last page steps over every order before it.
    auto stepping = newModel("DAT", true);
    stepping->setTotal(Orders);
    qint64 before = recordsRead();
    QCOMPARE(stepping->value(Orders - 1, "KOD").toInt(), m_newestFirst.last());
    QVERIFY(recordsRead() - before >= Orders);

    // The anchors read in the background, as the owner hands them over.
    auto model = newModel("DAT", true);
    readAnchors(*model);
    QCOMPARE(model->rowCount(), Orders); // the rows counted so far are shown before the read has ended
    QVERIFY(!model->totalKnown());
    model->anchorsDone();
    QVERIFY(model->totalKnown());
    QCOMPARE(model->rowCount(), Orders);
    QCOMPARE(model->anchors().count(), Orders / Page);

    // Jumps in no order, each to a page with no neighbour held: one page read, and only the orders of that page
    // (and the few the engine meets at the edges of its ranges).
    for (int row : {Orders - 1, 2 * Page + 17, Page, 3 * Page + 50}) {
        const int reads = model->pageReads();
        before = recordsRead();
        QCOMPARE(model->value(row, "KOD").toInt(), m_newestFirst[row]);
        QCOMPARE(model->pageReads(), reads + 1);
        QVERIFY2(recordsRead() - before <= Page + 5, qPrintable(QString::number(recordsRead() - before)));
    }
    QCOMPARE(keysOf(*model, {Page - 1, Page, 4 * Page - 1, 4 * Page}),
             (QList<int>{m_newestFirst[Page - 1], m_newestFirst[Page], m_newestFirst[4 * Page - 1], m_newestFirst[4 * Page]}));

    // A new query forgets the anchors of the old one.
    model->setQuery(TDM::ZakazKeyset(TDM::ZakazFilter{}));
    QCOMPARE(model->anchors().count(), 0);
}

void TstPagedModel::positionOfAnOrder_data()
{
    QTest::addColumn<bool>("anchored");
    QTest::newRow("rows before counted") << false;
    QTest::newRow("near an anchor") << true;
}

void TstPagedModel::positionOfAnOrder()
{
    QFETCH(bool, anchored);
    auto model = newModel("SUMITOG", false);
    model->setTotal(Orders);
    QList<QPair<QVariant, QVariant>> rows; // sum and key of each row
    for (int row = 0; row < Orders; ++row)
        rows.append({model->value(row, "SUMITOG"), model->value(row, "KOD")});
    auto fresh = newModel("SUMITOG", false);
    if (anchored) {
        readAnchors(*fresh);
        fresh->anchorsDone();
    }
    for (int row : {0, 99, 100, 321, Orders - 1}) {
        const qint64 before = recordsRead();
        QCOMPARE(fresh->positionOf(rows[row].first, rows[row].second), row);
        // Near an anchor: a lookup by key for each halving and one page (with the orders of the sum it starts
        // after, which the engine steps past: 9 at most here), not the orders before it counted.
        if (anchored)
            QVERIFY2(recordsRead() - before <= PagedListModel::PageRows + 20,
                     qPrintable(QString::number(recordsRead() - before)));
    }
    QCOMPARE(fresh->positionOf(rows[5].first, 999999), -1);
}

void TstPagedModel::stylesSeeTheirRow()
{
    auto model = newModel("DAT", true);
    model->setTotal(Orders);
    model->setCellStyle([](const DataSet &ds, int row, int, int role) {
        return role == Qt::ForegroundRole ? ds.value(row, "KOD") : QVariant();
    });
    for (int row : {0, 150, Orders - 1})
        QCOMPARE(model->data(model->index(row, 1), Qt::ForegroundRole).toInt(), m_newestFirst[row]);
    // The calculated fields of the list come with each page.
    QCOMPARE(model->value(5, "DUETODAY").toInt(), 0);
}

// A new query whose first page cannot be read leaves the list shown as it was: its query, rows and anchors.
void TstPagedModel::aQueryThatCannotBeReadKeepsTheList()
{
    auto model = newModel("DAT", true);
    readAnchors(*model);
    model->anchorsDone();
    const QList<int> rows{0, 150, Orders - 1};
    const QList<int> before = keysOf(*model, rows);
    KeysetQuery broken = model->query();
    broken.where += QStringLiteral(" and z.NO_SUCH_COLUMN = 1");
    QVERIFY(!model->setQuery(broken));
    QVERIFY(!model->readError().isEmpty());
    QCOMPARE(model->query().where, TDM::ZakazKeyset(TDM::ZakazFilter{}).where);
    QCOMPARE(model->rowCount(), Orders);
    QVERIFY(model->anchorsComplete());
    QCOMPARE(keysOf(*model, rows), before);
    // The next query that can be read replaces it.
    QVERIFY(model->setQuery(TDM::ZakazKeyset(TDM::ZakazFilter{})));
    QVERIFY(model->readError().isEmpty());
    QVERIFY(!model->anchorsComplete());
}

void TstPagedModel::watchedRowFoundAsTheAnchorsCome_data()
{
    QTest::addColumn<int>("row"); // -1: a key that is not listed
    QTest::newRow("first") << 0;
    QTest::newRow("ends a page") << PagedListModel::PageRows - 1;
    QTest::newRow("far in") << 321;
    QTest::newRow("last") << Orders - 1;
    QTest::newRow("not listed") << -1;
}

// Sorted by a value many orders share (the sum), the anchors' read finds the row with the watched key at its
// place; a key that is not listed is never found.
void TstPagedModel::watchedRowFoundAsTheAnchorsCome()
{
    QFETCH(int, row);
    auto model = newModel("SUMITOG", true);
    model->setTotal(Orders);
    const QVariant key = row >= 0 ? model->value(row, "KOD") : QVariant(999999);
    auto fresh = newModel("SUMITOG", true);
    fresh->watchKey(key);
    QCOMPARE(fresh->watchedPosition(), -1);
    readAnchors(*fresh);
    QCOMPARE(fresh->watchedPosition(), row);
    // Once found, the row is the one with that key.
    if (row >= 0) {
        fresh->anchorsDone();
        QCOMPARE(fresh->value(row, "KOD"), key);
        QCOMPARE(fresh->positionByAnchors(key), row);
    }
}

QTEST_MAIN(TstPagedModel)
#include "tst_pagedmodel.moc"
