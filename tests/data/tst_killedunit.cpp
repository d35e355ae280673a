// A unit of work whose process dies half-way (killed inside it, as a power cut or a crash would end it) leaves
// nothing behind: the rows it wrote and the counter it moved are gone when the database is opened again.
#include "catalogues/counter.h"
#include "childprocess.h"
#include "testdb.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

class TstKilledUnit : public QObject {
    Q_OBJECT

    // Three goods items every saved order shares.
    static void sharedItems(TDM &dm)
    {
        dm.runUnit([&] {
            for (int i = 1; i <= 3; ++i)
                dm.exec("insert into TOV (KOD, NAZV, COUNTTOVAR) values (:K, :N, 1000)",
                        {{"K", dm.NewKod2("TOV_ID")}, {"N", QStringLiteral("Общий товар %1").arg(i)}});
        });
    }

    // Every counter of the items equals the sums of its lines.
    static void countersAreSumsOfLines(TDM &dm)
    {
        const auto rows = dm.select(
            "select t.KOD, t.RESERVCOUNT, t.PROCATCOUNT, t.PRODANCOUNT, "
            "(select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD and z.TIP=1), "
            "(select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD and z.TIP=2), "
            "(select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD and z.TIP=4) "
            "from TOV t where t.NAZV starting with 'Общий'");
        QCOMPARE(rows.size(), 3);
        for (const auto &r : rows) {
            QCOMPARE(r[1].toInt(), r[4].toInt());
            QCOMPARE(r[2].toInt(), r[5].toInt());
            QCOMPARE(r[3].toInt(), r[6].toInt());
        }
    }

    // A workstation process; it runs offscreen whatever display the test has.
    static void startWorkstation(QProcess &child, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(VELMORA_WORKSTATION, args);
    }
    // Kills the child (if it still runs) and waits until it is gone.
    static bool killAndReap(QProcess &child)
    {
        if (child.state() == QProcess::NotRunning)
            return true;
        child.kill();
        return child.waitForFinished(30000);
    }

private slots:
    void killedWhileSavingOrders();
    void killedInsideAUnitStoresNothing()
    {
        TestDb db(TestDb::Source::Template, false);
        QVERIFY(db.ok());
        QVERIFY(db.reconnect());
        const QString card = db.dm().scalar("select KARTA from NASTR where KOD=1").toString();
        const int clients = db.dm().scalar("select count(*) from KLIENT").toInt();
        db.disconnect(); // the embedded engine: one process at a time on the file
        for (int i = 0; i < 10; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            startWorkstation(child, {"hold-unit", db.path()});
            QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
            const bool inUnit = waitForLine(child, "in unit", 120000);
            const QByteArray errors = child.readAllStandardError();
            QVERIFY(killAndReap(child));
            QVERIFY2(inUnit, errors.constData());
        }
        QVERIFY(db.reconnect());
        QCOMPARE(db.dm().scalar("select count(*) from KLIENT where NAME like 'Незавершённый%'").toInt(), 0);
        QCOMPARE(db.dm().scalar("select count(*) from KLIENT").toInt(), clients);
        QCOMPARE(db.dm().scalar("select KARTA from NASTR where KOD=1").toString(), card);
        // And the database takes a unit of its own as before.
        db.dm().runUnit([&] { db.dm().exec("update NASTR set KARTA='000777' where KOD=1"); });
        QCOMPARE(db.dm().scalar("select KARTA from NASTR where KOD=1").toString(), QString("000777"));
    }
};

// A workstation saving orders is killed at different moments, twenty times: every order in the database is whole
// (its header, its line and its payment, or nothing), every counter equals the sums of its lines, and the engine's
// full validation finds no error.
void TstKilledUnit::killedWhileSavingOrders()
{
    TestDb db(TestDb::Source::Template, false);
    QVERIFY(db.ok());
    QVERIFY(db.reconnect());
    sharedItems(db.dm());
    db.disconnect();
    for (int i = 0; i < 20; ++i) {
        QProcess child;
        startWorkstation(child, {"orders", db.path(), "1000", "прерванный"});
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        // Killed after the first few saves, a little later each time, so the moment falls anywhere in a save.
        const int after = 1 + QRandomGenerator::global()->bounded(3);
        const bool saving = waitForLine(child, QByteArray("saved ") + QByteArray::number(after), 120000);
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY(killAndReap(child));
        QVERIFY2(saving, errors.constData());
    }
    QVERIFY(db.reconnect());
    TDM &dm = db.dm();
    const auto orders = dm.select(
        "select z.KOD, z.SUMITOG, z.SUMOST, (select count(*) from ZAKTOV t where t.KODZAK=z.KOD), "
        "(select count(*) from KASSA k where k.KODZAK=z.KOD) from ZAKAZ z where z.ZALPRIM='прерванный'");
    QVERIFY(orders.size() >= 20);
    for (const auto &o : orders) {
        QCOMPARE(o[3].toInt(), 1);
        QCOMPARE(o[4].toInt(), 1);
        QCOMPARE(o[1].toDouble(), 100.0);
        QCOMPARE(o[2].toDouble(), 60.0);
    }
    QCOMPARE(dm.scalar("select count(*) from ZAKTOV t where not exists(select 1 from ZAKAZ z where z.KOD=t.KODZAK)")
                 .toInt(),
             0);
    QCOMPARE(dm.scalar("select count(*) from KASSA k where not exists(select 1 from ZAKAZ z where z.KOD=k.KODZAK)")
                 .toInt(),
             0);
    countersAreSumsOfLines(dm);
    db.disconnect();
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start("gfix", {"-v", "-full", "-user", TestDb::user(), "-password", TestDb::password(), db.path()});
    QVERIFY2(gfix.waitForFinished(120000), "gfix did not finish");
    const QByteArray report = gfix.readAll();
    QVERIFY2(gfix.exitStatus() == QProcess::NormalExit, report.constData());
    // A process killed while the engine writes may leave a pointer page's "full" mark behind, which the validation
    // reports as a warning (the space is found again); any error is a damaged database.
    for (const QByteArray &line : report.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l == "Summary of validation errors")
            continue;
        QVERIFY2(l.contains("warnings"), report.constData());
    }
}

QTEST_GUILESS_MAIN(TstKilledUnit)
#include "tst_killedunit.moc"
