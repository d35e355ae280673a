// The data module's connection, keys, transactions and the guards on the texts it writes.
#include "core/rental.h"
#include "testdb.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a failed open reads the
// same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends the where text unchanged as SQL and reads the count through the data module, so it sees
// what the current connection and unit see; for example, count(dm, "KAT", "KOD > 9000") runs
// "select count(*) from KAT where KOD > 9000".
int count(TDM &dm, const QString &table, const QString &where = QString())
{
    const QString sql = QStringLiteral("select count(*) from %1").arg(table);
    return dm.scalar(where.isEmpty() ? sql : sql + " where " + where).toInt();
}

// Maps a data row's dataset name to the data module's member of that name; any other name stops
// the whole run through qFatal.
DataSet &dataset(TDM &dm, const QString &name)
{
    if (name == "Klient") return dm.Klient;
    if (name == "Tovar") return dm.Tovar;
    if (name == "Pis") return dm.Pis;
    if (name == "Usr") return dm.Usr;
    qFatal("no dataset %s", qPrintable(name));
}

// A complete row for insertRecord: the stock counters are NOT NULL and insertRecord writes every column.
QVariantMap newRow(const QString &datasetName, int kod)
{
    // Every dataset gets the key; only Tovar also gets its six stock counters, each set to 0.
    QVariantMap v{{"KOD", kod}};
    if (datasetName == "Tovar")
        for (const char *c : {"COUNTTOVAR", "RESERVCOUNT", "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT"})
            v.insert(c, 0);
    return v;
}

} // namespace

class TstDm : public QObject {
    Q_OBJECT
private slots:
    void newKod2Advances();
    void newKod2Refuses_data();
    void newKod2Refuses();

    void transactions_data();
    void transactions();

    void writesOnlyPassedColumns();
    void demoPeriodsAgree();
    void textTooLong_data();
    void textTooLong();
    void textOutsideWin1251_data();
    void textOutsideWin1251();
    void cyrillicRoundTrip_data();
    void cyrillicRoundTrip();

    void connectRefusesNonDatabase_data();
    void connectRefusesNonDatabase();
    void connectMissingFile();
    void secondProgramOnSameFile();
};

void TstDm::newKod2Advances()
{
    TestDb db;
    TDM &dm = db.dm();
    // Two calls in a row on one generator give consecutive keys, a and a + 1.
    const int a = dm.NewKod2("KLIENT_ID");
    const int b = dm.NewKod2("KLIENT_ID");
    QCOMPARE(b, a + 1);
    // Drawing from TOV_ID in between must not step KLIENT_ID, so the next client key is still b +
    // 1.
    dm.NewKod2("TOV_ID"); // generators are independent
    QCOMPARE(dm.NewKod2("KLIENT_ID"), b + 1);
    // Keys are not given back by a rollback, so two units never get the same key.
    {
        // The unit is left without a commit, yet the key drawn inside it stays used: the call
        // after the block gives b + 3, not b + 2 again.
        auto tr = dm.transaction();
        QCOMPARE(dm.NewKod2("KLIENT_ID"), b + 2);
    }
    QCOMPARE(dm.NewKod2("KLIENT_ID"), b + 3);
}

void TstDm::newKod2Refuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("second generator") << "KLIENT_ID, 1) + GEN_ID(TOV_ID";
    QTest::newRow("statement") << "KLIENT_ID; DELETE FROM KLIENT";
    QTest::newRow("comment") << "KLIENT_ID--";
    QTest::newRow("space") << "KLIENT ID";
    QTest::newRow("quoted") << "\"KLIENT_ID\"";
    QTest::newRow("leading digit") << "1KLIENT_ID";
    QTest::newRow("unknown generator") << "NO_SUCH_ID";
}

// Each name in the data is something other than one plain existing generator name: extra SQL, a
// comment, a space, quotes, a leading digit, an unknown generator or an empty text.
void TstDm::newKod2Refuses()
{
    QFETCH(QString, name);
    TestDb db;
    TDM &dm = db.dm();
    // gen_id with a step of 0 reads a generator without moving it, so comparing this row before
    // and after shows that a refused name stepped neither generator and deleted no client.
    const auto state = [&] {
        return dm.select("select gen_id(KLIENT_ID, 0), gen_id(TOV_ID, 0), (select count(*) from KLIENT) "
                         "from RDB$DATABASE");
    };
    const auto before = state();
    QVERIFY_THROWS_EXCEPTION(DbError, dm.NewKod2(name));
    QCOMPARE(state(), before);
    // A refused name must not drop the connection.
    QVERIFY(dm.Connected());
}

void TstDm::transactions_data()
{
    QTest::addColumn<QString>("inner");     // "" no inner unit, "commit", "no commit"
    QTest::addColumn<bool>("failingStatement");
    QTest::addColumn<bool>("outerCommit");
    QTest::addColumn<bool>("commitRefused");
    QTest::addColumn<int>("stored");         // rows durable after reconnect

    QTest::newRow("not committed") << "" << false << false << false << 0;
    QTest::newRow("committed") << "" << false << true << false << 1;
    QTest::newRow("nested, both committed") << "commit" << false << true << false << 2;
    // The inner unit ends without a commit, and then the outer commit is refused, so neither row
    // stays.
    QTest::newRow("nested not committed") << "no commit" << false << true << true << 0;
    QTest::newRow("nested, outer not committed") << "commit" << false << false << false << 0;
    QTest::newRow("statement fails") << "" << true << true << false << 0;
}

// A unit of work: a row, optionally a nested unit with a second row, optionally a statement that fails (the error
// leaves the unit before its commit, as it does in a save).
void TstDm::transactions()
{
    QFETCH(QString, inner);
    QFETCH(bool, failingStatement);
    QFETCH(bool, outerCommit);
    QFETCH(bool, commitRefused);
    QFETCH(int, stored);
    TestDb db;
    TDM &dm = db.dm();
    const QString insert = "insert into KAT (KOD, NAZV) values (:KOD, :NAZV)";
    try {
        // tr and in are destroyed when the try block ends, whether normally or by the exception,
        // and that ends any unit left uncommitted; the check after the catch relies on this.
        auto tr = dm.transaction();
        QVERIFY(dm.inTransaction());
        dm.exec(insert, {{"KOD", 9001}, {"NAZV", "Первая"}});
        if (!inner.isEmpty()) {
            auto in = dm.transaction();
            dm.exec(insert, {{"KOD", 9002}, {"NAZV", "Вторая"}});
            if (inner == "commit")
                in.commit();
        }
        if (failingStatement)
            dm.exec(insert, {{"KOD", 9001}, {"NAZV", "Тот же ключ"}});
        if (outerCommit) {
            if (commitRefused)
                QVERIFY_THROWS_EXCEPTION(DbError, tr.commit());
            else
                tr.commit();
        }
    } catch (const DbError &e) {
        // A DbError is expected only in the failing-statement row; in any other row it fails the
        // test with the error's text.
        QVERIFY2(failingStatement, qPrintable(e.text()));
    }
    QVERIFY(!dm.inTransaction());
    QCOMPARE(count(dm, "KAT", "KOD > 9000"), stored);
    // Counting again after a reconnect shows that the rows were made durable, not just visible on
    // the connection that wrote them.
    db.disconnect();
    db.reconnect();
    QCOMPARE(count(dm, "KAT", "KOD > 9000"), stored);

    // Whatever happened, the next unit works normally.
    auto tr = dm.transaction();
    dm.exec(insert, {{"KOD", 9100}, {"NAZV", "Следующая"}});
    tr.commit();
    db.reconnect();
    QCOMPARE(count(dm, "KAT", "KOD = 9100"), 1);
}

void TstDm::textTooLong_data()
{
    QTest::addColumn<QString>("datasetName");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("width");
    QTest::newRow("KLIENT.NAME") << "Klient" << "NAME" << 100;
    QTest::newRow("KLIENT.EMAIL") << "Klient" << "EMAIL" << 25;
    QTest::newRow("TOV.GOD") << "Tovar" << "GOD" << 4;
    QTest::newRow("PIS.PISMO") << "Pis" << "PISMO" << 3000;
    QTest::newRow("USR.LG") << "Usr" << "LG" << 15;
}

// A text of the column's width is stored whole (Cyrillic: one character, one byte in WIN1251); one character
// more is refused with a message naming the column, and nothing is written.
void TstDm::textTooLong()
{
    QFETCH(QString, datasetName);
    QFETCH(QString, column);
    QFETCH(int, width);
    TestDb db;
    TDM &dm = db.dm();
    DataSet &ds = dataset(dm, datasetName);
    const QString table = ds.Table;
    // Each letter is one byte in WIN1251, so width letters fill the column exactly; tooLong is one
    // letter more, for example 5 letters for TOV.GOD, whose width is 4.
    const QString fits(width, QChar(0x0416)); // Ж
    const QString tooLong = fits + QChar(0x044F);

    const int rowsBefore = count(dm, table);
    QVariantMap row = newRow(datasetName, 7001);
    row.insert(column, tooLong);
    try {
        // The refused insert must raise DbError with a message holding both the column name and
        // the width, for example "GOD" and "4".
        dm.runUnit([&] { ds.insertRecord(row); });
        QFAIL("a text longer than its column was accepted");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(column) && e.text().contains(QString::number(width)), qPrintable(e.text()));
    }
    // Counting the table again shows that the refused insert wrote no row.
    QCOMPARE(count(dm, table), rowsBefore);

    row.insert(column, fits);
    dm.runUnit([&] { ds.insertRecord(row); });
    const QString read = QStringLiteral("select %1 from %2 where KOD = 7001").arg(column, table);
    // The text that fits must come back unchanged, with no letter cut or replaced.
    QCOMPARE(dm.scalar(read).toString(), fits);

    row.insert(column, tooLong);
    // The modify path has the same length guard: it throws, and the stored text stays the one that
    // fits.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] { ds.modifyRecord(row); }));
    QCOMPARE(dm.scalar(read).toString(), fits);
}

void TstDm::textOutsideWin1251_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("CJK") << QStringLiteral("Иванов 漢");
    QTest::newRow("Greek") << QStringLiteral("Ωмега");
    QTest::newRow("umlaut") << QStringLiteral("Müller");
    QTest::newRow("emoji") << QStringLiteral("Петров 😀");
}

// A character Windows-1251 has no code for is refused with a message; nothing (no "?" in its place) is stored.
void TstDm::textOutsideWin1251()
{
    QFETCH(QString, text);
    TestDb db;
    TDM &dm = db.dm();
    const int rowsBefore = count(dm, "KLIENT");
    try {
        dm.runUnit([&] { dm.Klient.insertRecord({{"KOD", 7001}, {"NAME", text}}); });
        // If the insert gets through, the failure message shows what was stored in its place.
        QFAIL(qPrintable("stored: " + dm.scalar("select NAME from KLIENT where KOD = 7001").toString()));
    } catch (const DbError &e) {
        // The refusal message must name Windows-1251.
        QVERIFY2(e.text().contains("Windows-1251"), qPrintable(e.text()));
    }
    // The refused insert leaves no row behind.
    QCOMPARE(count(dm, "KLIENT"), rowsBefore);

    // The same refusal must hold on modify: the row keeps its first name.
    dm.runUnit([&] { dm.Klient.insertRecord({{"KOD", 7001}, {"NAME", QStringLiteral("Исходное имя")}}); });
    QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] { dm.Klient.modifyRecord({{"KOD", 7001}, {"NAME", text}}); }));
    QCOMPARE(dm.scalar("select NAME from KLIENT where KOD = 7001").toString(), QStringLiteral("Исходное имя"));
}

void TstDm::cyrillicRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Ё and ё") << QStringLiteral("Ёлкин Пётр Семёнович");
    QTest::newRow("signs") << QStringLiteral("ООО «Горизонт» — №5, 10 € ± ‰ § ™");
    QTest::newRow("Ukrainian and Belarusian") << QStringLiteral("Ґаліна Їжакова, Єва, Ўладзімір");
    QTest::newRow("mixed with Latin") << QStringLiteral("Stels Navigator 500 — Навигатор");
    QTest::newRow("spaces kept") << QStringLiteral("  двойной  пробел  ");
    QTest::newRow("lines") << QStringLiteral("первая строка\r\nвторая строка");
}

void TstDm::cyrillicRoundTrip()
{
    QFETCH(QString, text);
    TestDb db;
    TDM &dm = db.dm();
    dm.runUnit([&] { dm.Klient.insertRecord({{"KOD", 7001}, {"NAME", text}, {"PRIM", text}}); });
    // After a reconnect the values come from the database file and not from anything held on the
    // connection.
    db.reconnect();
    const auto rows = dm.select("select NAME, PRIM, char_length(NAME) from KLIENT where KOD = 7001");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), text);
    QCOMPARE(rows[0][1].toString(), text);
    // char_length counts characters on the database side, so it equals the QString's length only
    // if no character was split, dropped or replaced.
    QCOMPARE(rows[0][2].toInt(), text.size()); // one character each in the database
    // Found again through a bound filter.
    QCOMPARE(dm.scalar("select KOD from KLIENT where NAME = :NAME", {{"NAME", text}}).toInt(), 7001);
}

void TstDm::connectRefusesNonDatabase_data()
{
    QTest::addColumn<QByteArray>("content");
    // 64 KiB of bytes from a fixed seed, so every run writes the same content.
    QByteArray random(65536, '\0');
    QRandomGenerator gen(20240501);
    for (char &c : random)
        c = char(gen.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("text file") << QByteArray("Connection\r\nlocal\r\n");
    QTest::newRow("empty file") << QByteArray("");
}

void TstDm::connectRefusesNonDatabase()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // The file sits in a temporary directory that is removed with dir when the test ends.
    const QString path = dir.filePath("VELMORA.FDB");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TDM dm;
    try {
        dm.Connect(path, TestDb::user(), TestDb::password());
        QFAIL("connected to a file that is not a database");
    } catch (const DbError &e) {
        // The message must be the Russian "not a Firebird database" text, and it must include the
        // path.
        QVERIFY2(e.text().contains(QStringLiteral("не является базой данных Firebird")) && e.text().contains(path),
                 qPrintable(e.text()));
    }
    QVERIFY(!dm.Connected());
    // A refused Connect must leave the file byte for byte as it was written.
    QCOMPARE(readFile(path), content);
    // After the refusal the data module must throw on a query rather than run it.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.select("select 1 from RDB$DATABASE"));
}

void TstDm::connectMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VELMORA.FDB");
    TDM dm;
    try {
        dm.Connect(path, TestDb::user(), TestDb::password());
        QFAIL("connected to a missing file");
    } catch (const DbError &e) {
        // The message must include the missing path.
        QVERIFY2(e.text().contains(path), qPrintable(e.text()));
    }
    QVERIFY(!dm.Connected());
    QVERIFY(!QFile::exists(path)); // no empty database is made in its place
}

// Embedded Firebird 3 opens a file for one process: a second program gets the clear message, ours keeps working
// and the file stays sound.
void TstDm::secondProgramOnSameFile()
{
    TestDb db;
    TDM &dm = db.dm();
    const QString insert = "insert into KAT (KOD, NAZV) values (:KOD, :NAZV)";
    // Row 9001 is written outside any unit, before the second program starts.
    dm.exec(insert, {{"KOD", 9001}, {"NAZV", "до"}});
    // The unit stays open with row 9002 uncommitted while the other program tries the same file.
    auto tr = dm.transaction();
    dm.exec(insert, {{"KOD", 9002}, {"NAZV", "во время"}});

    QString out;
    // runInitdb returns the program's exit code and fills out with its output; a nonzero code plus
    // the message are expected.
    QVERIFY(TestDb::runInitdb({"--upgrade", db.path()}, &out) != 0);
    QVERIFY2(out.contains(QStringLiteral("уже открыта другой программой")), qPrintable(out));

    // The refusal elsewhere must not disturb this connection: the open unit still commits and the
    // next statement runs.
    tr.commit();
    dm.exec(insert, {{"KOD", 9003}, {"NAZV", "после"}});
    QCOMPARE(count(dm, "KAT", "KOD > 9000"), 3);
    // Disconnecting frees the file, so the same upgrade must now succeed with exit code 0.
    db.disconnect();

    QCOMPARE(TestDb::runInitdb({"--upgrade", db.path()}, &out), 0);
    db.reconnect();
    const auto rows = dm.select("select KOD, NAZV from KAT where KOD > 9000 order by KOD");
    QCOMPARE(rows.size(), 3);
    // rows[1] is key 9002, the row that was still uncommitted while the other program was refused.
    QCOMPARE(rows[1][1].toString(), QStringLiteral("во время"));
    db.disconnect();

    const QString gfix = QStandardPaths::findExecutable("gfix");
    // Without gfix the data checks above still count, and only the file check is skipped.
    if (gfix.isEmpty())
        QSKIP("gfix (firebird3.0-utils) is not installed: the file is not validated");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gfix, {"-v", "-full", db.path()});
    // gfix gets up to 60 s to finish.
    QVERIFY(p.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(p.readAll());
    // gfix -v -full validates the whole file; a normal exit with code 0 and an empty report mean
    // it found no errors.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && report.trimmed().isEmpty(),
             qPrintable(report));
}

// Columns a caller leaves out keep their default on insert and their stored value on modify.
void TstDm::writesOnlyPassedColumns()
{
    TestDb db;
    TDM &dm = db.dm();
    const int kod = dm.Tovar.NewKey();
    // Only KOD, NAZV and CEND are passed; the stock counters must take their column defaults,
    // which read back as 0.
    dm.runUnit([&] { dm.Tovar.insertRecord({{"KOD", kod}, {"NAZV", QString("Лодка")}, {"CEND", 250.0}}); });
    QCOMPARE(dm.select("select COUNTTOVAR, RESERVCOUNT, PRODANCOUNT, CEND from TOV where KOD=:K", {{"K", kod}}).first(),
             (QVariantList{0, 0, 0, 250.0}));
    // The modify passes NAZV alone, so CEND must keep the 250 stored by the insert.
    dm.runUnit([&] { dm.Tovar.modifyRecord({{"KOD", kod}, {"NAZV", QString("Лодка надувная")}}); });
    QCOMPARE(dm.select("select NAZV, CEND from TOV where KOD=:K", {{"K", kod}}).first(),
             (QVariantList{QString("Лодка надувная"), 250.0}));
    // A null QVariant is a passed column, unlike a left-out one, so here CEND becomes NULL.
    dm.runUnit([&] { dm.Tovar.modifyRecord({{"KOD", kod}, {"CEND", QVariant()}}); });
    QVERIFY(dm.scalar("select CEND from TOV where KOD=:K", {{"K", kod}}).isNull()); // an explicit NULL is written
}

// The demo shop's stored days and hours of every order and line agree with its period, as the editor shows them.
void TstDm::demoPeriodsAgree()
{
    TestDb db;
    int checked = 0;
    // Both tables are checked; rows without PEROT have no period and are skipped.
    for (const char *table : {"ZAKAZ", "ZAKTOV"}) {
        const auto rows = db.dm().select(
            QStringLiteral("select PEROT, PERDO, PERDN, PERCH from %1 where PEROT is not null").arg(table));
        for (const auto &r : rows) {
            // PeriodParts splits the span from PEROT to PERDO into days and hours, and the stored
            // PERDN and PERCH must equal those parts.
            const rental::Period p = rental::PeriodParts(r[0].toDateTime(), r[1].toDateTime());
            QCOMPARE(r[2].toInt(), p.days);
            QCOMPARE(r[3].toInt(), p.hours);
            ++checked;
        }
    }
    // At least one row must have been checked, or the loops would pass without checking anything.
    QVERIFY(checked > 0);
}

QTEST_GUILESS_MAIN(TstDm)
#include "tst_dm.moc"
