// Two workstations on one database through the suite's Firebird server, each a process of its own, adding
// clients and goods items through the editors at the same time.
#include "catalogues/counter.h"
#include "core/config.h"
#include "testdb.h"
#include "testserver.h"

#include <QProcess>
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
        for (QProcess *p : {&a, &b}) {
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
};

QTEST_GUILESS_MAIN(TstWorkstations)
#include "tst_workstations.moc"
