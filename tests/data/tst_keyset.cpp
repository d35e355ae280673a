// The orders list read a page at a time: walking forwards and backwards, stepping to a position and counting the
// rows before one give the rows of the list in its sort order, ties on the sort value and NULLs included.
#include "data/keysetwalk.h"
#include "testdb.h"

#include <QtTest>
#include <algorithm>

namespace {

// The keys that the statements of a page give, in turn, up to n.
QList<int> readKeys(TDM &dm, const QList<ListLoader::Statement> &statements, int n)
{
    QList<int> keys;
    for (const ListLoader::Statement &st : statements)
        for (const QVariantList &row : dm.select(st.sql, st.params))
            if (keys.size() < n)
                keys << row[0].toInt();
    return keys;
}

// NULL is the smallest value; texts compare by character code (the database's WIN1251 order for the names used).
bool lessValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

} // namespace

class TstKeyset : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void walks_data();
    void walks();
    void clientCopiesFollow_data();
    void clientCopiesFollow();

private:
    std::unique_ptr<TestDb> m_db;
    QHash<int, QVariantList> m_rows; // KOD -> the row as the list reads it
};

void TstKeyset::initTestCase()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    TDM &dm = m_db->dm();
    dm.runUnit([&] {
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ", "KLIENT"})
            dm.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Names that repeat, one client without a name and one with an empty one.
        const QList<QVariant> names{QStringLiteral("Орлова"), QStringLiteral("Андреев"), QStringLiteral("Орлова"),
                                    QVariant(QMetaType::fromType<QString>()), QStringLiteral("Белов"), QString("")};
        QList<int> clients;
        for (const QVariant &name : names) {
            const int k = dm.NewKod2("KLIENT_ID");
            dm.exec("insert into KLIENT (KOD, NAME) values (:K, :N)", {{"K", k}, {"N", name}});
            clients << k;
        }
        const QDateTime base(QDate(2026, 3, 1), QTime(10, 0));
        for (int i = 0; i < 37; ++i) {
            const int k = dm.NewKod2("ZAKAZ_ID");
            // Five moments only (many ties), a return moment missing on every fourth order, sums that repeat;
            // orders 30.. are archived or have no goods line, so the filter leaves them out.
            const QVariant perdo = i % 4 == 0 ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(base.addDays(i % 7));
            dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PERDO, KLKOD, SUMITOG, SUMOST, ZALDENSOST, "
                    "ZALDOCSOST) values (:K, :N, 2, :A, :D, :P, :KL, :S, 0, 0, 0)",
                    {{"K", k}, {"N", 100 - i}, {"A", i >= 30 && i % 2 ? 1 : 0}, {"D", base.addSecs(3600 * (i % 5))},
                     {"P", perdo}, {"KL", clients[i % clients.size()]}, {"S", 100.0 * (i % 3)}});
            if (i < 30 || i % 2)
                dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, ZAKCOUNT) values (:K, :Z, 0, 3, 1)",
                        {{"K", dm.NewKod2("ZAKTOV_ID")}, {"Z", k}});
        }
    });
}

void TstKeyset::walks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("descending");
    for (const char *field : {"DAT", "PERDO", "KLNTNAME", "SUMITOG", "NUM"})
        for (bool descending : {true, false})
            QTest::addRow("%s %s", field, descending ? "desc" : "asc") << QString::fromLatin1(field) << descending;
}

void TstKeyset::walks()
{
    QFETCH(QString, field);
    QFETCH(bool, descending);
    TDM &dm = m_db->dm();
    KeysetQuery q = TDM::ZakazKeyset(TDM::ZakazFilter{});
    QVERIFY(TDM::SortZakazKeyset(q, field, descending));

    // What the list must give: the filtered orders ordered here by (value, key) of the value the list shows, NULL
    // first ascending.
    QList<QPair<QVariant, int>> expected;
    const QString shown = QStringLiteral("select x.KOD, x.%1 from (select %2 from %3 where %4) x")
                              .arg(q.sortField, q.columns, q.from, q.where);
    for (const QVariantList &row : dm.select(shown, q.params))
        expected.append({row[1], row[0].toInt()});
    QCOMPARE(expected.size(), 30); // the archived orders and those without a goods line are left out
    std::sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
        const bool less = lessValue(a.first, b.first) || (!lessValue(b.first, a.first) && a.second < b.second);
        const bool greater = lessValue(b.first, a.first) || (!lessValue(a.first, b.first) && b.second < a.second);
        return descending ? greater : less;
    });
    QList<int> order;
    for (const auto &e : expected)
        order << e.second;

    const int n = 4;
    // Forwards from the start, each page from the last row of the one before.
    QList<int> forwards = readKeys(dm, q.page(QVariant(), QVariant(), n), n);
    for (int last = 0; forwards.size() > last && forwards.size() < order.size();) {
        last = forwards.size();
        const auto &at = expected[last - 1];
        forwards += readKeys(dm, q.page(at.first, at.second, n), n);
        QVERIFY(forwards.size() - last <= n);
    }
    QCOMPARE(forwards, order);

    // Backwards from the end, nearest first.
    QList<int> backwards = readKeys(dm, q.page(QVariant(), QVariant(), n, true), n);
    for (int last = 0; backwards.size() > last && backwards.size() < order.size();) {
        last = backwards.size();
        const auto &at = expected[order.size() - last];
        backwards += readKeys(dm, q.page(at.first, at.second, n, true), n);
    }
    std::reverse(backwards.begin(), backwards.end());
    QCOMPARE(backwards, order);

    // A step to a position, and the position of each row.
    for (int offset : {0, 7, 28})
        QCOMPARE(readKeys(dm, {q.atOffset(offset, 3)}, 3), order.mid(offset, 3));
    for (int i = 0; i < expected.size(); ++i) {
        const ListLoader::Statement st = q.position(expected[i].first, expected[i].second);
        QCOMPARE(dm.scalar(st.sql, st.params).toInt(), i);
    }

    // Row by row through the whole list, a page at a time (the exports' walk): with a last page part full, and with
    // every page full (the end is an empty page); nothing more after the end.
    for (const int pageRows : {n, 5}) {
        KeysetWalk walk(dm.Zakaz, q, pageRows);
        QList<int> walked;
        while (walk.next())
            walked << walk.value(QStringLiteral("KOD")).toInt();
        QCOMPARE(walked, order);
        QVERIFY(!walk.next());
    }

    // The anchors read in the background, in batches that end inside a stretch: the last row of each stretch of n,
    // and a page read on from each gives the stretch after it.
    ListLoader loader;
    KeysetAnchors anchors(n);
    connect(&loader, &ListLoader::rowsArrived, this, [&](int, const RowBatch &batch) { anchors.add(batch); });
    loader.wait(loader.start(dm.loaderTarget(), {q.anchors()}, 3, 5));
    QCOMPARE(anchors.rows(), order.size());
    QCOMPARE(anchors.count(), order.size() / n);
    QVERIFY(!anchors.at(anchors.count()));
    for (int i = 0; i < anchors.count(); ++i) {
        const KeysetAnchors::Anchor *a = anchors.at(i);
        QCOMPARE(a->key.toInt(), order[(i + 1) * n - 1]);
        QCOMPARE(readKeys(dm, q.page(a->value, a->key, n), n), order.mid((i + 1) * n, n));
    }
}

// The client's name and phone on an order, which the sorts by them read, follow a new order, a change of the order's
// client and a change of the client on another connection.
void TstKeyset::clientCopiesFollow_data()
{
    QTest::addColumn<QString>("column"); // on ZAKAZ
    QTest::addColumn<QString>("source"); // on KLIENT
    QTest::newRow("name") << "KLNAME" << "NAME";
    QTest::newRow("phone") << "KLTEL" << "MOBTEL";
}

void TstKeyset::clientCopiesFollow()
{
    QFETCH(QString, column);
    QFETCH(QString, source);
    TDM &dm = m_db->dm();
    const auto copyOn = [&](int order) {
        return dm.scalar(QStringLiteral("select %1 from ZAKAZ where KOD=:K").arg(column), {{"K", order}});
    };
    int a = 0, b = 0, order = 0, second = 0;
    dm.runUnit([&] {
        a = dm.NewKod2("KLIENT_ID");
        b = dm.NewKod2("KLIENT_ID");
        const QString insert = QStringLiteral("insert into KLIENT (KOD, %1) values (:K, :V)").arg(source);
        dm.exec(insert, {{"K", a}, {"V", QStringLiteral("Зайцев")}});
        dm.exec(insert, {{"K", b}, {"V", QStringLiteral("Ёжиков")}});
        order = dm.NewKod2("ZAKAZ_ID");
        second = dm.NewKod2("ZAKAZ_ID");
        for (int k : {order, second})
            dm.exec("insert into ZAKAZ (KOD, NUM, ARCH, KLKOD) values (:K, :K, 1, :KL)", {{"K", k}, {"KL", a}});
    });
    QCOMPARE(copyOn(order).toString(), QStringLiteral("Зайцев"));

    dm.runUnit([&] { dm.exec("update ZAKAZ set KLKOD=:KL where KOD=:K", {{"KL", b}, {"K", order}}); });
    QCOMPARE(copyOn(order).toString(), QStringLiteral("Ёжиков"));
    QCOMPARE(copyOn(second).toString(), QStringLiteral("Зайцев"));
    // A write of the copy itself does not stick.
    dm.runUnit([&] { dm.exec(QStringLiteral("update ZAKAZ set %1='x' where KOD=:K").arg(column), {{"K", order}}); });
    QCOMPARE(copyOn(order).toString(), QStringLiteral("Ёжиков"));

    TDM other;
    other.Connect(m_db->path(), TestDb::user(), TestDb::password());
    other.runUnit([&] {
        other.exec(QStringLiteral("update KLIENT set %1=:V where KOD=:K").arg(source),
                   {{"V", QStringLiteral("Зайцева")}, {"K", a}});
        other.exec(QStringLiteral("update KLIENT set %1=null where KOD=:K").arg(source), {{"K", b}});
    });
    QCOMPARE(copyOn(second).toString(), QStringLiteral("Зайцева"));
    QVERIFY(copyOn(order).isNull());
}

QTEST_GUILESS_MAIN(TstKeyset)
#include "tst_keyset.moc"
