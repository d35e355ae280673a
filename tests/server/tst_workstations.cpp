// Two workstations on one database through the suite's Firebird server, each a process of its own, adding
// clients and goods items through the editors at the same time.
#include "catalogues/counter.h"
#include "core/config.h"
#include "reportwindows/reminders.h"
#include "childprocess.h"
#include "testdb.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QHash>
#include <QSet>
#include <QtTest>

class TstWorkstations : public QObject {
    Q_OBJECT

    static QString advanced(QString counter, int digits, int times)
    {
        for (int i = 0; i < times; ++i)
            counter = *catalogues::NextCounter(counter, digits);
        return counter;
    }

private slots:
    // 200 clients and 200 goods items from each workstation: every card and barcode number is given once, the
    // counters moved once per record, and no operator saw a message.
    void twoWorkstationsAddAtOnce()
    {
        QString why;
        const QString host = testserver::host(&why);
        QVERIFY2(!host.isEmpty(), qPrintable(why));
        TestDb db(TestDb::Source::Template, false);
        QVERIFY(db.ok());
        const QString database = host + ':' + db.path();
        const auto settings = config::AppSettings::load(db.dir());
        TDM dm;
        dm.Connect(database, settings.dbUser, settings.dbPassword);
        const auto nastr = dm.select("select KARTA, KARTAN, STRIH, STRIHN from NASTR where KOD=1").value(0);
        QVERIFY(nastr.size() == 4);

        const int each = 200;
        QProcess a, b;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (QProcess *p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(VELMORA_WORKSTATION, {"add", database, QString::number(each), p == &a ? "А" : "Б"});
        }
        for (QProcess *p : {&a, &b}) {
            QVERIFY2(p->waitForStarted(30000), qPrintable(p->errorString()));
            QVERIFY2(p->waitForFinished(600000), "a workstation did not finish");
            const QByteArray errors = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, errors.constData());
            qInfo("%s", p->readAllStandardOutput().trimmed().constData()); // units run again after a conflict
        }

        const auto clients = dm.select("select KARTA from KLIENT where NAME like 'А клиент %' or NAME like 'Б клиент %'");
        const auto goods = dm.select("select STRIHKOD from TOV where NAZV like 'А товар %' or NAZV like 'Б товар %'");
        QCOMPARE(clients.size(), 2 * each);
        QCOMPARE(goods.size(), 2 * each);
        QSet<QString> cards, barcodes;
        for (const auto &r : clients)
            cards.insert(r[0].toString());
        for (const auto &r : goods)
            barcodes.insert(r[0].toString());
        QCOMPARE(cards.size(), 2 * each);
        QCOMPARE(barcodes.size(), 2 * each);
        const auto after = dm.select("select KARTA, STRIH from NASTR where KOD=1").value(0);
        QCOMPARE(after[0].toString(), advanced(nastr[0].toString(), nastr[1].toInt(), 2 * each));
        QCOMPARE(after[1].toString(), advanced(nastr[2].toString(), nastr[3].toInt(), 2 * each));
    }

    // Two workstations save 100 orders each on the same three goods items at the same time: every counter equals
    // the sums of its lines, every saved order has its line and its payment, and a save that could not get the
    // rows is reported as refused, never counted as saved.
    void twoWorkstationsSaveOrdersOnSharedGoods()
    {
        QString why;
        const QString host = testserver::host(&why);
        QVERIFY2(!host.isEmpty(), qPrintable(why));
        TestDb db(TestDb::Source::Template, false);
        QVERIFY(db.ok());
        const QString database = host + ':' + db.path();
        const auto settings = config::AppSettings::load(db.dir());
        TDM dm;
        dm.Connect(database, settings.dbUser, settings.dbPassword);
        dm.runUnit([&] {
            for (int i = 1; i <= 3; ++i)
                dm.exec("insert into TOV (KOD, NAZV, COUNTTOVAR) values (:K, :N, 1000)",
                        {{"K", dm.NewKod2("TOV_ID")}, {"N", QStringLiteral("Общий товар %1").arg(i)}});
        });

        const int each = 100;
        QProcess a, b;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (QProcess *p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(VELMORA_WORKSTATION, {"orders", database, QString::number(each), p == &a ? "А" : "Б"});
        }
        QHash<QString, int> saved;
        for (QProcess *p : {&a, &b}) {
            QVERIFY2(p->waitForStarted(30000), qPrintable(p->errorString()));
            QVERIFY2(p->waitForFinished(600000), "a workstation did not finish");
            const QByteArray errors = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, errors.constData());
            const QList<QByteArray> lines = p->readAllStandardOutput().trimmed().split('\n');
            const int refused = lines.last().mid(QByteArray("refused ").size()).toInt();
            saved.insert(p == &a ? "А" : "Б", each - refused);
        }
        for (const QString &prefix : {QString("А"), QString("Б")}) {
            const auto orders = dm.select(
                "select z.SUMOST, (select count(*) from ZAKTOV t where t.KODZAK=z.KOD), "
                "(select count(*) from KASSA k where k.KODZAK=z.KOD and k.PRIM=:P) from ZAKAZ z where z.ZALPRIM=:P",
                {{"P", prefix}});
            QCOMPARE(orders.size(), saved.value(prefix));
            for (const auto &o : orders) {
                QCOMPARE(o[0].toDouble(), 60.0);
                QCOMPARE(o[1].toInt(), 1);
                QCOMPARE(o[2].toInt(), 1);
            }
        }
        qInfo("orders saved: %d and %d of %d each", saved.value("А"), saved.value("Б"), each);
        QVERIFY(saved.value("А") + saved.value("Б") > each); // most saves go through
        const auto counters = dm.select(
            "select t.PROCATCOUNT, (select coalesce(sum(ZAKCOUNT), 0) from ZAKTOV z where z.KODTOV=t.KOD and z.TIP=2) "
            "from TOV t where t.NAZV starting with 'Общий'");
        QCOMPARE(counters.size(), 3);
        int hired = 0;
        for (const auto &c : counters) {
            QCOMPARE(c[0].toInt(), c[1].toInt());
            hired += c[0].toInt();
        }
        QCOMPARE(hired, saved.value("А") + saved.value("Б"));
    }

    // The reminders' run of a workstation that dies mid-run (killed) holds nobody up: while it lives another
    // workstation is refused, once its connection is gone the other one takes the lock.
    void reminderRunEndsWithItsWorkstation()
    {
        QString why;
        const QString host = testserver::host(&why);
        QVERIFY2(!host.isEmpty(), qPrintable(why));
        TestDb db(TestDb::Source::Template, false);
        QVERIFY(db.ok());
        const QString database = host + ':' + db.path();
        const auto settings = config::AppSettings::load(db.dir());
        TDM dm;
        dm.Connect(database, settings.dbUser, settings.dbPassword);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(VELMORA_WORKSTATION, {"hold-reminders", database});
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        const bool holding = waitForLine(child, "holding reminders", 60000);
        if (!holding) {
            child.kill();
            child.waitForFinished(10000);
            QFAIL(child.readAllStandardError().constData());
        }
        {
            reminders::RunLock mine(dm);
            QVERIFY(!mine.held());
        }
        child.kill();
        QVERIFY(child.waitForFinished(30000));

        // The server ends the killed process's connection when it sees the socket closed: asked again until then.
        bool held = false;
        QDeadlineTimer deadline(60000);
        while (!held && !deadline.hasExpired()) {
            reminders::RunLock mine(dm);
            held = mine.held();
            if (!held)
                QTest::qWait(100);
        }
        QVERIFY(held);
    }
};

QTEST_GUILESS_MAIN(TstWorkstations)
#include "tst_workstations.moc"
