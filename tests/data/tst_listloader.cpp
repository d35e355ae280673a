// The list loader: values as the QIBASE driver gives them, parameters of each type, batches, several statements in
// one snapshot, superseded and cancelled loads that send nothing more (and are incomplete for wait()), errors of the
// engine and others, the calling thread's event loop running while a load is held, and a loader destroyed while it
// runs or connects.
#include "data/dberror.h"
#include "data/dm.h"
#include "data/listloader.h"
#include "testdb.h"

#include <QApplication>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a loader sent, in order.
struct Recorder {
    struct Event {
        enum Kind { Columns, Rows, Finished } kind;
        int load = 0, statement = 0;
        QStringList names;
        RowBatch batch;
        QString error;
    };
    QList<Event> events;
    explicit Recorder(ListLoader &l)
    {
        QObject::connect(&l, &ListLoader::columnsKnown, &l, [this](int load, int st, const QStringList &names) {
            events.append({Event::Columns, load, st, names, {}, {}});
        });
        QObject::connect(&l, &ListLoader::rowsArrived, &l, [this](int load, const RowBatch &b) {
            events.append({Event::Rows, load, b.statement, {}, b, {}});
        });
        QObject::connect(&l, &ListLoader::finished, &l, [this](int load, const QString &error) {
            events.append({Event::Finished, load, 0, {}, {}, error});
        });
    }
    QList<Event> of(int load) const
    {
        QList<Event> out;
        for (const Event &e : events)
            if (e.load == load)
                out << e;
        return out;
    }
    // All values of the rows of `load`, statement by statement.
    QList<QVariantList> rows(int load, int statement = 0) const
    {
        QList<QVariantList> out;
        for (const Event &e : events) {
            if (e.load != load || e.kind != Event::Rows || e.batch.statement != statement)
                continue;
            for (int r = 0; r < e.batch.rowCount(); ++r) {
                QVariantList row(e.batch.columnCount());
                e.batch.values(r, row.data());
                out << row;
            }
        }
        return out;
    }
};

QString countTo(int n, const QString &column = QStringLiteral("N"))
{
    return QStringLiteral("with recursive R(N) as (select 1 from RDB$DATABASE union all select N + 1 from R where N < %1) "
                          "select N as %2 from R")
        .arg(n)
        .arg(column);
}

} // namespace

class TstListLoader : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    ListLoader::Target target() const { return {db->path(), TestDb::user(), TestDb::password()}; }

    bool run(const QString &sql)
    {
        QSqlQuery q(DM->DB());
        if (!q.exec(sql)) {
            qWarning() << sql << q.lastError().text();
            return false;
        }
        return true;
    }

    // A table of every column type: row 1 all set (non-ASCII text, a scaled number, milliseconds), row 2 all NULL,
    // row 3 negative and boundary values.
    bool makeTypesTable()
    {
        return run("create table LL_TYPES (ID integer not null primary key, VC varchar(20), CH char(5), "
                   "SM smallint, IT integer, BI bigint, NUM numeric(15,2), NUM4 numeric(9,4), SNUM numeric(4,1), "
                   "DBL double precision, FLT float, TS timestamp, D date, TM time, B boolean, "
                   "TB blob sub_type 1 character set UTF8, BB blob sub_type 0, U varchar(10) character set UTF8)")
            && run("insert into LL_TYPES values (1, 'Вельмора ёж', 'Ок', 7, 123456, 9876543210123, 1234.56, "
                   "12.3456, 123.4, 3.14159265358979, 2.5, '2024-03-31 23:59:58.123', '2024-02-29', '13:45:07.890', "
                   "true, 'Длинный текст 🙂', x'00FF10', 'ёж 🙂')")
            && run("insert into LL_TYPES (ID) values (2)")
            && run("insert into LL_TYPES values (3, '', 'abcde', -32768, -2147483648, -9223372036854775807, -0.01, "
                   "-0.0001, -0.1, -1e300, -1.5e-10, '1900-01-01 00:00:00.000', '0001-01-01', '00:00:00.000', "
                   "false, '', x'', 'z')");
    }

    // The rows the loader gives for `sql`, checked against those of QSqlQuery on the data module's connection.
    QList<QVariantList> compareWithDriver(const QString &sql, int expectedRows)
    {
        ListLoader loader;
        Recorder rec(loader);
        const int load = loader.start(target(), {{sql, {}}});
        loader.wait(load);
        const QList<QVariantList> rows = rec.rows(load);

        QSqlQuery q(DM->DB());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            QTest::qFail(qPrintable(q.lastError().text()), __FILE__, __LINE__);
            return {};
        }
        const QSqlRecord record = q.record();
        QStringList names;
        for (int c = 0; c < record.count(); ++c)
            names << record.fieldName(c);
        [&] { QCOMPARE(rec.of(load).first().names, names); }();

        int r = 0;
        while (q.next()) {
            [&] {
                QVERIFY(r < rows.size());
                const QVariantList &mine = rows[r];
                QCOMPARE(mine.size(), record.count());
                for (int c = 0; c < record.count(); ++c) {
                    const QString where = QStringLiteral("row %1 column %2").arg(r).arg(names[c]);
                    QVariant theirs = q.value(c);
                    const bool textBlob = names[c] == QLatin1String("TB");
                    if (textBlob && !theirs.isNull()) // the driver leaves text blobs as bytes
                        theirs = QString::fromUtf8(theirs.toByteArray());
                    if (textBlob && theirs.isNull()) {
                        QCOMPARE(mine[c].metaType(), QMetaType::fromType<QString>());
                        QVERIFY2(mine[c].isNull(), qPrintable(where));
                        continue;
                    }
                    QVERIFY2(mine[c].metaType() == theirs.metaType(),
                             qPrintable(where + ": " + mine[c].metaType().name() + " / " + theirs.metaType().name()));
                    QVERIFY2(mine[c].isNull() == theirs.isNull(), qPrintable(where));
                    if (theirs.metaType() == QMetaType::fromType<double>())
                        QVERIFY2(mine[c].toDouble() == theirs.toDouble(), qPrintable(where));
                    else if (theirs.metaType() == QMetaType::fromType<QDateTime>() && !theirs.isNull())
                        QVERIFY2(mine[c].toDateTime() == theirs.toDateTime()
                                     && mine[c].toDateTime().timeSpec() == theirs.toDateTime().timeSpec()
                                     && mine[c].toDateTime().time() == theirs.toDateTime().time(),
                                 qPrintable(where + ": " + mine[c].toString() + " / " + theirs.toString()));
                    else
                        QVERIFY2(mine[c] == theirs,
                                 qPrintable(where + ": " + mine[c].toString() + " / " + theirs.toString()));
                }
            }();
            ++r;
        }
        [&] {
            QCOMPARE(r, expectedRows);
            QCOMPARE(rows.size(), expectedRows);
        }();
        return rows;
    }

    // Until a statement of another attachment runs in the engine (seen in the monitoring tables); false if it
    // never does (a guard against a hang, not a timing).
    static bool busyInEngine()
    {
        for (int i = 0; i < 1000000; ++i) {
            if (DM->scalar("select count(*) from MON$STATEMENTS where MON$STATE = 1 "
                           "and MON$ATTACHMENT_ID <> current_connection").toInt() > 0)
                return true;
            QThread::yieldCurrentThread();
        }
        return false;
    }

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

    void valuesAreThoseOfTheDriver()
    {
        QVERIFY(makeTypesTable());
        const QList<QVariantList> rows = compareWithDriver(QStringLiteral("select * from LL_TYPES order by ID"), 3);
        if (QTest::currentTestFailed())
            return;
        // A few values spelled out, so that a fault shared with the driver would show too.
        QCOMPARE(rows[0][1].toString(), QStringLiteral("Вельмора ёж"));
        QCOMPARE(rows[0][6].toDouble(), 1234.56);
        QCOMPARE(rows[0][11].toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 58, 123)));
        QCOMPARE(rows[0][12].toDate(), QDate(2024, 2, 29));
        QCOMPARE(rows[0][13].toTime(), QTime(13, 45, 7, 890));
        QCOMPARE(rows[0][15].toString(), QStringLiteral("Длинный текст 🙂"));
        QCOMPARE(rows[0][16].toByteArray(), QByteArray("\x00\xff\x10", 3));
        QCOMPARE(rows[2][12].toDate(), QDate(1, 1, 1));
    }

    // Local timestamps on and around the days the clocks change (the suite runs under a zone with summer time),
    // including an hour that does not exist and one that comes twice.
    void timestampsAroundClockChanges()
    {
        QStringList parts;
        for (const char *ts : {"2024-03-30 23:59:59.999", "2024-03-31 01:59:59.999", "2024-03-31 02:30:00.250",
                               "2024-03-31 03:00:00.000", "2024-10-27 01:30:00.500", "2024-10-27 02:30:00.750",
                               "2024-10-27 03:00:00.001", "1970-01-01 00:00:00.000", "2100-12-31 23:59:59.999"})
            parts << QStringLiteral("select cast('%1' as timestamp) as TS, cast(cast('%1' as timestamp) as time) as TM from RDB$DATABASE")
                         .arg(QLatin1String(ts));
        compareWithDriver(parts.join(QStringLiteral(" union all ")), int(parts.size()));
    }

    void parameters_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("id"); // the row found, 0: none

        QTest::newRow("varchar") << "VC" << QVariant(QStringLiteral("Вельмора ёж")) << 1;
        QTest::newRow("varchar empty") << "VC" << QVariant(QString(QLatin1String(""))) << 3;
        QTest::newRow("varchar utf8") << "U" << QVariant(QStringLiteral("ёж 🙂")) << 1;
        QTest::newRow("char padded") << "CH" << QVariant(QStringLiteral("Ок")) << 1;
        QTest::newRow("smallint") << "SM" << QVariant(-32768) << 3;
        QTest::newRow("integer") << "IT" << QVariant(123456) << 1;
        QTest::newRow("integer from text") << "IT" << QVariant(QStringLiteral("123456")) << 1;
        QTest::newRow("bigint") << "BI" << QVariant(Q_INT64_C(9876543210123)) << 1;
        QTest::newRow("numeric") << "NUM" << QVariant(1234.56) << 1;
        QTest::newRow("numeric from int") << "NUM" << QVariant(1234) << 0;
        QTest::newRow("numeric 4") << "NUM4" << QVariant(-0.0001) << 3;
        QTest::newRow("numeric short") << "SNUM" << QVariant(123.4) << 1;
        QTest::newRow("double") << "DBL" << QVariant(3.14159265358979) << 1;
        QTest::newRow("float") << "FLT" << QVariant(2.5) << 1;
        QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 58, 123))) << 1;
        QTest::newRow("timestamp other ms") << "TS" << QVariant(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 58, 124)))
                                            << 0;
        QTest::newRow("timestamp from date") << "TS" << QVariant(QDate(1900, 1, 1)) << 3;
        QTest::newRow("date") << "D" << QVariant(QDate(2024, 2, 29)) << 1;
        QTest::newRow("time") << "TM" << QVariant(QTime(13, 45, 7, 890)) << 1;
        QTest::newRow("boolean") << "B" << QVariant(false) << 3;
        QTest::newRow("null") << "VC" << QVariant() << 2;
        QTest::newRow("typed null") << "IT" << QVariant(QMetaType::fromType<int>()) << 2;
    }
    void parameters()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, id);
        QVERIFY(makeTypesTable());
        ListLoader loader;
        Recorder rec(loader);
        // The same name twice, and a quoted ':X' and "..." that are no parameters.
        const QString sql = QStringLiteral("select ID, ':X' as Q from LL_TYPES where %1 is not distinct from :P "
                                           "and (:P is not distinct from %1) and \"ID\" > :FROM order by ID")
                                .arg(column);
        const int load = loader.start(target(), {{sql, {{"P", value}, {"FROM", 0}}}});
        loader.wait(load);
        const QList<QVariantList> rows = rec.rows(load);
        if (id == 0) {
            QCOMPARE(rows.size(), 0);
        } else {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0][0].toInt(), id);
            // A CHAR literal keeps the padding of its UTF8 bytes, as the driver gives it.
            QCOMPARE(rows[0][1].toString().trimmed(), QStringLiteral(":X"));
        }
    }

    void badParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("named"); // a part of the error text

        QTest::newRow("missing") << "select ID from LL_TYPES where ID = :ID and VC = :NAME" << QVariantMap{{"ID", 1}}
                                 << "NAME";
        QTest::newRow("text too long") << "select ID from LL_TYPES where VC = :V"
                                       << QVariantMap{{"V", QString(21, QLatin1Char('x'))}} << "V";
        QTest::newRow("not a number") << "select ID from LL_TYPES where IT = :N"
                                      << QVariantMap{{"N", QStringLiteral("двенадцать")}} << "N";
        QTest::newRow("out of range") << "select ID from LL_TYPES where SM = :N" << QVariantMap{{"N", 40000}} << "N";
        // NUM is a 64-bit integer scaled by 100: this value scaled and rounded is 2^63, one past the largest.
        QTest::newRow("scaled to 2^63") << "select ID from LL_TYPES where NUM = :N"
                                        << QVariantMap{{"N", 92233720368547758.07}} << "N";
        QTest::newRow("scaled below range") << "select ID from LL_TYPES where NUM = :N"
                                            << QVariantMap{{"N", -1e17}} << "N";
        QTest::newRow("not a finite number") << "select ID from LL_TYPES where NUM = :N"
                                             << QVariantMap{{"N", std::numeric_limits<double>::infinity()}} << "N";
        // The engine holds the years 1 to 9999; a day outside them would be bound as another day.
        QTest::newRow("date after 9999") << "select ID from LL_TYPES where D = :D"
                                         << QVariantMap{{"D", QDate(10000, 1, 1)}} << "D";
        QTest::newRow("timestamp before year 1") << "select ID from LL_TYPES where TS = :T"
                                                 << QVariantMap{{"T", QDateTime(QDate(-1, 12, 31), QTime(12, 0))}}
                                                 << "T";
    }
    void badParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantMap, params);
        QFETCH(QString, named);
        QVERIFY(makeTypesTable());
        ListLoader loader;
        Recorder rec(loader);
        const int load = loader.start(target(), {{sql, params}});
        QString error;
        try {
            loader.wait(load);
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.contains(named), qPrintable(error));
        const QList<Recorder::Event> sent = rec.of(load);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().kind, Recorder::Event::Finished);
        QCOMPARE(sent.last().error, error);
    }

    // Two statements in one load: each has its column names first, then its rows, the first batch a screenful and
    // later ones up to `batch`; a statement without rows still tells its columns.
    void batches()
    {
        ListLoader loader;
        Recorder rec(loader);
        const int load = loader.start(target(),
                                      {{countTo(450), {}},
                                       {QStringLiteral("select N as M from (%1) where N > :A").arg(countTo(10)), {{"A", 10}}},
                                       {countTo(173, QStringLiteral("K")), {}}},
                                      7, 100);
        QCOMPARE(loader.running(), load);
        loader.wait(load);
        QCOMPARE(loader.running(), 0);
        const QList<Recorder::Event> sent = rec.of(load);
        QCOMPARE(sent.last().kind, Recorder::Event::Finished);
        QCOMPARE(sent.last().error, QString());

        const int expected[] = {450, 0, 173};
        const QString names[] = {"N", "M", "K"};
        int statement = -1, rowsOfStatement = 0, batchesOfStatement = 0;
        for (int i = 0; i < sent.size() - 1; ++i) {
            const Recorder::Event &e = sent[i];
            if (e.kind == Recorder::Event::Columns) {
                if (statement >= 0)
                    QCOMPARE(rowsOfStatement, expected[statement]);
                QCOMPARE(e.statement, statement + 1);
                statement = e.statement;
                QCOMPARE(e.names, QStringList{names[statement]});
                rowsOfStatement = batchesOfStatement = 0;
                continue;
            }
            QCOMPARE(e.kind, Recorder::Event::Rows);
            QCOMPARE(e.batch.statement, statement);
            QCOMPARE(e.batch.columnNames(), QStringList{names[statement]});
            const int left = expected[statement] - rowsOfStatement;
            // Every batch is full unless it is the statement's last.
            QCOMPARE(e.batch.rowCount(), std::min(left, batchesOfStatement == 0 ? 7 : 100));
            rowsOfStatement += e.batch.rowCount();
            ++batchesOfStatement;
        }
        QCOMPARE(statement, 2);
        QCOMPARE(rowsOfStatement, expected[2]);

        for (int s : {0, 2}) {
            const QList<QVariantList> rows = rec.rows(load, s);
            QCOMPARE(rows.size(), expected[s]);
            for (int r = 0; r < rows.size(); ++r)
                QCOMPARE(rows[r][0], QVariant(r + 1));
        }
    }

    // The statements of one load see one moment: a row written meanwhile by another attachment is not in the
    // second statement.
    void oneSnapshot()
    {
        QVERIFY(makeTypesTable());
        ListLoader loader;
        Recorder rec(loader);
        // Before statement 1 this thread inserts a row (and commits it).
        bool inserted = false;
        ListLoader::setBeforeStatement([&](int statement) {
            if (statement == 1)
                QMetaObject::invokeMethod(
                    qApp, [&] { inserted = run("insert into LL_TYPES (ID) values (4)"); },
                    Qt::BlockingQueuedConnection);
        });
        const int load = loader.start(target(), {{"select count(*) as N from LL_TYPES", {}},
                                                 {"select count(*) as N from LL_TYPES", {}}});
        loader.wait(load);
        QVERIFY(inserted);
        QCOMPARE(rec.rows(load, 0).value(0).value(0).toInt(), 3);
        QCOMPARE(rec.rows(load, 1).value(0).value(0).toInt(), 3);
        // The next load sees it.
        ListLoader::setBeforeStatement({});
        const int next = loader.start(target(), {{"select count(*) as N from LL_TYPES", {}}});
        loader.wait(next);
        QCOMPARE(rec.rows(next, 0).value(0).value(0).toInt(), 4);
        // A load that ran to the end stays complete for wait() when a later one has ended too.
        loader.wait(load);
    }

    // A load held before its second statement has already sent batches that wait in the queue; a new load
    // supersedes it: none of them, and nothing else of it, arrives; wait() for it returns at once.
    void supersededLoadSendsNothingMore()
    {
        ListLoader loader;
        Recorder rec(loader);
        QSemaphore held, release;
        std::atomic<int> calls{0};
        ListLoader::setBeforeStatement([&](int statement) {
            if (statement == 1 && calls++ == 0) {
                held.release();
                release.acquire();
            }
        });
        const int first = loader.start(target(), {{countTo(300), {}}, {countTo(5), {}}}, 10, 50);
        held.acquire(); // the first statement's batches are queued to this thread, not delivered
        const int second = loader.start(target(), {{countTo(20), {}}});
        QCOMPARE(loader.running(), second);
        // Superseded: wait() returns at once, with an error (its rows are not all there).
        QString error;
        try {
            loader.wait(first);
        } catch (const DbError &e) {
            error = e.text();
        }
        QCOMPARE(error, ListLoader::supersededText());
        release.release();
        loader.wait(second);
        QVERIFY(rec.of(first).isEmpty());
        QCOMPARE(rec.rows(second).size(), 20);
        QCOMPARE(rec.of(second).last().kind, Recorder::Event::Finished);
    }

    // cancel(): the running load stops and sends nothing, not even finished(); a statement busy in the engine (a
    // sort that would take hours) stops too, so the next load runs.
    void cancel_data()
    {
        QTest::addColumn<bool>("cancel"); // cancel(), or supersede with a new load
        QTest::newRow("cancel") << true;
        QTest::newRow("supersede") << false;
    }
    void cancel()
    {
        QFETCH(bool, cancel);
        ListLoader loader;
        Recorder rec(loader);
        QSemaphore inStatement;
        ListLoader::setBeforeStatement([&](int) { inStatement.release(); });
        const QString endless = QStringLiteral("select count(*) as N from (%1) A, (%1) B, (%1) C, (%1) D")
                                    .arg(countTo(1000));
        // The same shape, small, is a valid statement: the endless one fails for no other reason than the cancel.
        const int small = loader.start(target(), {{QStringLiteral("select count(*) as N from (%1) A, (%1) B, (%1) C, "
                                                                  "(%1) D").arg(countTo(6)), {}}});
        inStatement.acquire();
        loader.wait(small);
        QCOMPARE(rec.rows(small).value(0).value(0), QVariant(6 * 6 * 6 * 6));

        const int first = loader.start(target(), {{endless, {}}});
        inStatement.acquire();
        QVERIFY(busyInEngine());
        int second = 0;
        if (cancel) {
            loader.cancel();
            QCOMPARE(loader.running(), 0);
        }
        second = loader.start(target(), {{countTo(3), {}}});
        // wait() of the stopped load says why it is incomplete.
        QString error;
        try {
            loader.wait(first);
        } catch (const DbError &e) {
            error = e.text();
        }
        QCOMPARE(error, cancel ? ListLoader::cancelledText() : ListLoader::supersededText());
        loader.wait(second);
        QVERIFY(rec.of(first).isEmpty());
        QCOMPARE(rec.rows(second).size(), 3);
        QCOMPARE(rec.of(second).last().error, QString());
        // The attachment is fine afterwards, and no cancel is left over for the load after.
        const int third = loader.start(target(), {{countTo(4), {}}});
        loader.wait(third);
        QCOMPARE(rec.rows(third).size(), 4);
    }

    void errors_data()
    {
        QTest::addColumn<bool>("badDatabase");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown column") << false << "select NO_SUCH_COLUMN from RDB$DATABASE" << "NO_SUCH_COLUMN";
        QTest::newRow("unknown table") << false << "select 1 from NO_SUCH_TABLE" << "NO_SUCH_TABLE";
        QTest::newRow("no database") << true << "select 1 from RDB$DATABASE" << "no_such.fdb";
    }
    void errors()
    {
        QFETCH(bool, badDatabase);
        QFETCH(QString, sql);
        QFETCH(QString, named);
        ListLoader loader;
        Recorder rec(loader);
        ListLoader::Target t = target();
        if (badDatabase)
            t.database = db->dir() + QStringLiteral("no_such.fdb");
        const int load = loader.start(t, {{countTo(2), {}}, {sql, {}}});
        QString error;
        try {
            loader.wait(load);
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.contains(named, Qt::CaseInsensitive), qPrintable(error));
        const QList<Recorder::Event> sent = rec.of(load);
        QCOMPARE(sent.last().kind, Recorder::Event::Finished);
        QCOMPARE(sent.last().error, error);
        // A finish seen before wait() is entered counts: waiting again throws the same.
        QVERIFY_THROWS_EXCEPTION(DbError, loader.wait(load));
        // The loader goes on with the right database afterwards.
        const int next = loader.start(target(), {{countTo(2), {}}});
        loader.wait(next);
        QCOMPARE(rec.rows(next).size(), 2);
    }

    // What the loader's thread meets besides the engine's errors (memory running out, any other exception) ends
    // the load with an error, before its first statement or after rows were sent; the loader goes on afterwards.
    void otherExceptionsAreTheLoadsError_data()
    {
        QTest::addColumn<int>("statement"); // before which statement the exception comes
        QTest::addColumn<int>("kind");      // 0 std::bad_alloc, 1 std::runtime_error, 2 not a std::exception
        QTest::addColumn<QString>("named"); // a part of the error text
        QTest::newRow("out of memory at once") << 0 << 0 << "Недостаточно памяти";
        QTest::newRow("out of memory after rows") << 1 << 0 << "Недостаточно памяти";
        QTest::newRow("runtime error") << 1 << 1 << "сбой разбора";
        QTest::newRow("not a std::exception") << 0 << 2 << "непредвиденная ошибка";
    }
    void otherExceptionsAreTheLoadsError()
    {
        QFETCH(int, statement);
        QFETCH(int, kind);
        QFETCH(QString, named);
        ListLoader loader;
        Recorder rec(loader);
        ListLoader::setBeforeStatement([&](int s) {
            if (s != statement)
                return;
            if (kind == 0)
                throw std::bad_alloc();
            if (kind == 1)
                throw std::runtime_error("сбой разбора");
            throw 42;
        });
        const int load = loader.start(target(), {{countTo(3), {}}, {countTo(4), {}}});
        QString error;
        try {
            loader.wait(load);
        } catch (const DbError &e) {
            error = e.text();
        }
        QVERIFY2(error.contains(named), qPrintable(error));
        const QList<Recorder::Event> sent = rec.of(load);
        QCOMPARE(sent.last().kind, Recorder::Event::Finished);
        QCOMPARE(sent.last().error, error);
        QCOMPARE(rec.rows(load, 0).size(), statement == 0 ? 0 : 3);
        ListLoader::setBeforeStatement({});
        const int next = loader.start(target(), {{countTo(2), {}}});
        loader.wait(next);
        QCOMPARE(rec.rows(next).size(), 2);
    }

    // A loader connecting to a server that accepted the connection but never answers is destroyed within a few
    // seconds; it can not be aborted (no attachment yet), so its thread is left to end when the connection does.
    void destroyWhileConnectingToASilentServer()
    {
        // A loopback port of the system's choosing that accepts connections and never says a word.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        const auto closeListener = qScopeGuard([&] { ::close(listener); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        QVERIFY(::listen(listener, 4) == 0);

        auto loader = std::make_unique<ListLoader>();
        ListLoader::Target t = target();
        t.database = QStringLiteral("127.0.0.1/%1:%2").arg(ntohs(address.sin_port)).arg(db->path());
        loader->start(t, {{countTo(2), {}}});
        pollfd incoming{listener, POLLIN, 0};
        QVERIFY(::poll(&incoming, 1, 60000) == 1); // the loader is connecting (a guard against a hang)
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(peer >= 0);
        // Should the destructor wait for the connection, this ends it after a minute, so that the test fails
        // instead of hanging.
        std::mutex m;
        std::condition_variable done;
        bool destroyed = false;
        std::thread guard([&] {
            std::unique_lock lock(m);
            if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return destroyed; })) {
                ::shutdown(peer, SHUT_RDWR);
                ::shutdown(listener, SHUT_RDWR);
            }
        });
        QElapsedTimer clock;
        clock.start();
        loader.reset();
        const qint64 took = clock.elapsed();
        {
            std::lock_guard lock(m);
            destroyed = true;
        }
        done.notify_all();
        guard.join();
        ::close(peer); // the connection attempt left behind fails and its thread ends
        QVERIFY2(took < 15000, qPrintable(QString("destroyed after %1 ms").arg(took)));
    }

    // While a load is held, the calling thread's timers fire: the load finishes only after one has.
    void callingThreadKeepsRunning()
    {
        ListLoader loader;
        Recorder rec(loader);
        QSemaphore timerRan;
        std::atomic<bool> gaveUp{false}, onOtherThread{false};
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
        const int load = loader.start(target(), {{countTo(5), {}}});
        loader.wait(load);
        QVERIFY(fired);
        QVERIFY(!gaveUp);
        QVERIFY(onOtherThread);
        QCOMPARE(rec.rows(load).size(), 5);
    }

    // A loader destroyed while its statement is busy in the engine stops it and ends its thread; another loader
    // works on afterwards.
    void destroyWhileRunning()
    {
        QSemaphore inStatement;
        ListLoader::setBeforeStatement([&](int) { inStatement.release(); });
        {
            ListLoader loader;
            const QString endless = QStringLiteral("select count(*) as N from (%1) A, (%1) B, (%1) C, (%1) D")
                                        .arg(countTo(1000));
            loader.start(target(), {{endless, {}}});
            inStatement.acquire();
            QVERIFY(busyInEngine());
        }
        ListLoader::setBeforeStatement({});
        ListLoader other;
        Recorder rec(other);
        const int load = other.start(target(), {{countTo(2), {}}});
        other.wait(load);
        QCOMPARE(rec.rows(load).size(), 2);
    }
};

int main(int argc, char *argv[])
{
    // Local timestamps are compared under a zone with summer time unless the run chose one.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    TstListLoader test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_listloader.moc"
