// Two workstations opening one older database at the same moment through the suite's Firebird server: each runs
// the upgrade (velmora-initdb --upgrade, the same code as the program's start-up) in a process of its own.
#include "core/config.h"
#include "core/passwords.h"
#include "testdb.h"
#include "testserver.h"

#include <QProcess>
#include <QtTest>

class TstUpgrade : public QObject {
    Q_OBJECT

    // What an older shop database holds beside its first rows: goods items in each state, an order line, users
    // with plain-text passwords, so that the upgrade has rows to fill and passwords to hash.
    static void fillOld(TDM &dm)
    {
        dm.runUnit([&] {
            for (int i = 0; i < 60; ++i)
                dm.exec("insert into TOV (KOD, NAZV, DOST) values (:KOD, :NAZV, :DOST)",
                        {{"KOD", i + 1}, {"NAZV", QStringLiteral("Товар %1").arg(i)}, {"DOST", i % 6}});
            dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP) values (1, 1, 2, 1)");
            for (int i = 0; i < 3; ++i)
                dm.exec("insert into USR (KOD, FIO, LG, PS) values (:KOD, :FIO, :LG, :PS)",
                        {{"KOD", 50 + i}, {"FIO", QStringLiteral("Кассир %1").arg(i)}, {"LG", QString("kassir%1").arg(i)},
                         {"PS", QStringLiteral("секрет%1").arg(i)}});
        });
    }

    // "N upgrade step(s) run" of velmora-initdb: N, or -1.
    static int stepsOf(const QByteArray &output)
    {
        for (const QByteArray &line : output.split('\n'))
            if (line.endsWith(" upgrade step(s) run"))
                return line.left(line.indexOf(' ')).toInt();
        return -1;
    }

private slots:
    // Both processes finish without an error, one of them did the work and the other found it done, and the
    // database is then that of a new one: counters filled, passwords hashed, the reminders' tables there, nothing
    // left for a third upgrade. Several rounds, each on a database of its own.
    void twoUpgradesAtOnce_data()
    {
        QTest::addColumn<int>("round");
        for (int r = 1; r <= 3; ++r)
            QTest::newRow(qPrintable(QString("round %1").arg(r))) << r;
    }
    void twoUpgradesAtOnce()
    {
        QString why;
        const QString host = testserver::host(&why);
        QVERIFY2(!host.isEmpty(), qPrintable(why));
        TestDb old(TestDb::Source::Legacy, false);
        QVERIFY(old.ok());
        const QString database = host + ':' + old.path();
        const auto settings = config::AppSettings::load(old.dir());
        TDM dm;
        dm.Connect(database, settings.dbUser, settings.dbPassword);
        fillOld(dm);
        QVERIFY(!dm.TableField("TOV", "COUNTTOVAR"));

        QProcess a, b;
        for (QProcess *p : {&a, &b}) {
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(VELMORA_INITDB, {"--upgrade", database});
        }
        QList<int> steps;
        for (QProcess *p : {&a, &b}) {
            QVERIFY2(p->waitForStarted(30000), qPrintable(p->errorString()));
            if (!p->waitForFinished(120000)) {
                p->kill();
                p->waitForFinished(5000);
                QFAIL("an upgrade did not finish within 120 s");
            }
            const QByteArray output = p->readAll();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, output.constData());
            steps << stepsOf(output);
        }
        std::sort(steps.begin(), steps.end());
        QCOMPARE(steps.first(), 0);
        QVERIFY2(steps.last() > 0, qPrintable(QString::number(steps.last())));

        dm.Connect(database, settings.dbUser, settings.dbPassword); // fresh metadata
        const auto goods = dm.select("select DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                                     "PRODANCOUNT from TOV order by KOD");
        QCOMPARE(goods.size(), 60);
        for (const auto &g : goods) {
            QCOMPARE(g[1].toInt(), 1);
            for (int state = 1; state <= 5; ++state)
                QCOMPARE(g[1 + state].toInt(), g[0].toInt() == state ? 1 : 0);
        }
        QCOMPARE(dm.scalar("select ZAKCOUNT from ZAKTOV where KOD = 1").toInt(), 1);
        for (const auto &u : dm.select("select LG, PS from USR"))
            QVERIFY2(passwords::isHash(u[1].toString()), qPrintable(u[0].toString()));
        QVERIFY(!dm.UsrLogIn("kassir1", QStringLiteral("секрет1")).isEmpty());
        const auto lockRows = dm.select("select KOD, HOLDER from REMINDLOCK");
        QCOMPARE(lockRows.size(), 1);
        QCOMPARE(lockRows[0][0].toInt(), 1);
        QVERIFY(lockRows[0][1].isNull());
        QVERIFY(dm.scalar("select 1 from RDB$RELATIONS where RDB$RELATION_NAME='REMIND'").isValid());
        dm.Disconnect();

        QString out;
        QCOMPARE(TestDb::runInitdb({"--upgrade", database}, &out), 0);
        QCOMPARE(stepsOf(out.toUtf8()), 0);
    }
};

QTEST_GUILESS_MAIN(TstUpgrade)
#include "tst_upgrade.moc"
