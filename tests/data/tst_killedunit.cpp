// A unit of work whose process dies half-way (killed inside it, as a power cut or a crash would end it) leaves
// nothing behind: the rows it wrote and the counter it moved are gone when the database is opened again.
#include "catalogues/counter.h"
#include "testdb.h"

#include <QProcess>
#include <QtTest>

class TstKilledUnit : public QObject {
    Q_OBJECT

    // Waits for a line of the child's output; false when it ends or the time is up first.
    static bool waitForLine(QProcess &p, const QByteArray &line, int ms)
    {
        QByteArray out;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (!p.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)))
                && p.state() == QProcess::NotRunning)
                return false;
            out += p.readAllStandardOutput();
            if (out.contains(line))
                return true;
        }
        return false;
    }

private slots:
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
            child.start(VELMORA_WORKSTATION, {"hold-unit", db.path()});
            QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
            const bool inUnit = waitForLine(child, "in unit", 120000);
            const QByteArray errors = child.readAllStandardError();
            child.kill();
            QVERIFY(child.waitForFinished(30000));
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

QTEST_GUILESS_MAIN(TstKilledUnit)
#include "tst_killedunit.moc"
