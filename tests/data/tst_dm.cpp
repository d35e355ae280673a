#include "testdb.h"
#include <QtTest>
#include <QSqlError>
class TstDm : public QObject {
    Q_OBJECT
private slots:
    void explore()
    {
        QElapsedTimer t; t.start();
        TestDb db;
        qDebug() << "open ms" << t.elapsed() << QFileInfo(db.path()).size();
        auto &dm = db.dm();
        qDebug() << dm.DB().connectOptions();
        try {
            dm.exec("insert into KAT (KOD, NAZV) values (:K, :N)", {{"K", 900}, {"N", QString::fromUtf8("漢字")}});
            qDebug() << "stored" << dm.scalar("select NAZV from KAT where KOD=900");
        } catch (const DbError &e) { qDebug() << "ERR" << e.text(); }
        try {
            dm.exec("insert into KAT (KOD, NAZV) values (:K, :N)", {{"K", 901}, {"N", QString(60, QChar(0x416))}});
            qDebug() << "stored long" << dm.scalar("select NAZV from KAT where KOD=901").toString().size();
        } catch (const DbError &e) { qDebug() << "ERR" << e.text(); }
        QTemporaryDir d;
        for (auto content : {QByteArray(), QByteArray("hello world\n"), QByteArray(70000, 'x')}) {
            QFile f(d.path() + "/x.fdb"); f.open(QIODevice::WriteOnly); f.write(content); f.close();
            TDM m;
            try { m.Connect(f.fileName(), "SYSDBA", "x"); qDebug() << "connected?!"; }
            catch (const DbError &e) { qDebug() << "ERR" << content.size() << e.text(); }
        }
        TDM m;
        try { m.Connect(d.path() + "/missing.fdb", "SYSDBA", "x"); qDebug() << "connected?!"; }
        catch (const DbError &e) { qDebug() << "ERR missing" << e.text() << QFile::exists(d.path() + "/missing.fdb"); }
        try { m.Connect(d.path(), "SYSDBA", "x"); qDebug() << "connected?!"; }
        catch (const DbError &e) { qDebug() << "ERR dir" << e.text(); }
        db.disconnect();
        try { m.Connect(db.path(), "NOBODY", "wrong"); qDebug() << "connected with wrong creds" << m.scalar("select current_user from rdb$database"); m.Disconnect(); }
        catch (const DbError &e) { qDebug() << "ERR creds" << e.text(); }
        try { m.Connect(db.path(), "SYSDBA", ""); qDebug() << "connected with empty pw"; m.Disconnect(); }
        catch (const DbError &e) { qDebug() << "ERR creds" << e.text(); }
        db.reconnect();
        t.restart();
        QString out; int rc = TestDb::runInitdb({"--upgrade", db.path()}, &out);
        qDebug() << rc << out << t.elapsed();
        db.disconnect();
        t.restart();
        rc = TestDb::runInitdb({"--upgrade", db.path()}, &out);
        qDebug() << rc << out << t.elapsed();
    }
};
QTEST_GUILESS_MAIN(TstDm)
#include "tst_dm.moc"
