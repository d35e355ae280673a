#include "app/logpas.h"
#include "app/main.h"
#include "core/config.h"
#include "data/ordersave.h"
#include "reportwindows/reminders.h"
#include "recorder.h"
#include "testdb.h"
#include "loopback.h"
#include "testserver.h"
#include "ui/modalrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Server mode against a real Firebird server: a private instance on its own loopback port, started and stopped
// around this test by the ctest fixture (scripts/firebird-test-server). Database names are "127.0.0.1/PORT:path".
class TstServerMode : public QObject {
    Q_OBJECT

    QString m_host; // "127.0.0.1/PORT", line 5 of a Connection file in server mode

    QString remote(const QString &path) const { return m_host + QLatin1Char(':') + path; }
    // The credentials the program uses (environment or defaults); the test server was given the same ones.
    static config::AppSettings settings(const TestDb &db) { return config::AppSettings::load(db.dir()); }

    void attach(TDM &dm, const TestDb &db)
    {
        const auto s = settings(db);
        dm.Connect(remote(db.path()), s.dbUser, s.dbPassword);
    }

    // The orders list as "NUM client" lines, in the list's order.
    static QStringList ordersList(TDM &dm)
    {
        dm.SetZakazFilter(TDM::ZakazFilter{});
        dm.Zakaz.open();
        QStringList rows;
        for (int r = 0; r < dm.Zakaz.rowCount(); ++r)
            rows << dm.Zakaz.value(r, "NUM").toString() + ' ' + dm.Zakaz.value(r, "KLNTNAME").toString();
        return rows;
    }
    static QStringList clientNames(TDM &dm)
    {
        dm.Klient.setParam("NAME", "%");
        dm.Klient.setParam("KARTA", "%");
        dm.Klient.open();
        QStringList names;
        for (int r = 0; r < dm.Klient.rowCount(); ++r)
            names << dm.Klient.value(r, "NAME").toString();
        return names;
    }

    // velmora-initdb with a bounded wait: its exit code, or -1 when it crashed or did not finish in time.
    static int initdb(const QStringList &args, QString *output)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(VELMORA_INITDB, args);
        const bool finished = p.waitForFinished(60000);
        *output = QString::fromLocal8Bit(p.readAll());
        if (!finished) {
            p.kill();
            p.waitForFinished(5000);
            *output += "\n(velmora-initdb did not finish within 60 s)";
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // A DbError (the server gone, a statement refused) fails the one test with its text; uncaught, it would end
    // the whole run.
    template <typename Body>
    static void guarded(Body body)
    {
        try {
            body();
        } catch (const DbError &e) {
            QFAIL(qPrintable("DbError: " + e.text()));
        }
    }

    // A loopback port nobody listens on.
    static int closedPort()
    {
        const int port = closedLoopbackPort();
        if (port == 1)
            qFatal("cannot find a free loopback port");
        return port;
    }

    // Replaces one environment variable for the lifetime of the object.
    struct EnvOverride {
        QByteArray name, old;
        bool had;
        EnvOverride(const char *n, const QByteArray &value)
            : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
        {
            if (!value.isNull())
                qputenv(n, value);
        }
        ~EnvOverride()
        {
            if (had)
                qputenv(name.constData(), old);
            else
                qunsetenv(name.constData());
        }
    };

private slots:
    void initTestCase()
    {
        QString why;
        m_host = testserver::host(&why);
        QVERIFY2(!m_host.isEmpty(), qPrintable(why));
    }

    void cleanup() { ModalRunner::setHandler({}); }

    // velmora-initdb creates a database through the server, with the same demo data as the local template, and
    // does not replace an existing one (a remote file cannot be removed first).
    void initdbCreatesDatabaseThroughServer()
    {
        guarded([&] {
            TestDb db(false);
            const QString created = remote(db.dir() + "created.fdb");
            QString out;
            QCOMPARE(initdb({"--demo", created}, &out), 0);
            QVERIFY2(QFile::exists(db.dir() + "created.fdb"), qPrintable(out));

            const auto s = settings(db);
            TDM fromServer;
            fromServer.Connect(created, s.dbUser, s.dbPassword);
            // Sorted: the demo's order dates follow the clock, so the two lists' order may differ.
            QStringList orders = ordersList(fromServer);
            QVERIFY(!orders.isEmpty());
            TDM fromTemplate;
            attach(fromTemplate, db);
            QStringList templateOrders = ordersList(fromTemplate);
            orders.sort();
            templateOrders.sort();
            QCOMPARE(orders, templateOrders);
            const int clients = fromServer.scalar("select count(*) from KLIENT").toInt();
            fromServer.Disconnect();

            QVERIFY(initdb({"--demo", "--force", created}, &out) != 0);
            QVERIFY2(out.contains("created.fdb"), qPrintable(out));
            fromServer.Connect(created, s.dbUser, s.dbPassword);
            QCOMPARE(fromServer.scalar("select count(*) from KLIENT").toInt(), clients);
        });
    }

    // The orders list reads through the server like through the embedded engine: the default filter lists the
    // current orders, client names come through the server's WIN1251 conversion intact.
    void readsOrdersThroughServer()
    {
        guarded([&] {
            TestDb db(false);
            TDM dm;
            attach(dm, db);
            QVERIFY(dm.Connected());
            QCOMPARE(dm.DatabaseName(), remote(db.path()));
            const QStringList orders = ordersList(dm);
            QCOMPARE(orders.size(), dm.scalar("select count(*) from ZAKAZ where ARCH = 0").toInt());
            QVERIFY(orders.size() > 0);
            const QString firstClient =
                dm.scalar("select k.NAME from ZAKAZ z join KLIENT k on k.KOD = z.KLKOD where z.KOD = :KOD",
                          {{"KOD", dm.Zakaz.value(0, "KOD")}})
                    .toString();
            QVERIFY(firstClient.contains(QRegularExpression("[А-Яа-яЁё]")));
            QVERIFY(orders.first().endsWith(' ' + firstClient));
        });
    }

    // Two workstations on one database: a write is seen by the other once committed and never before; keys
    // from the generators are distinct across connections; a list read earlier is not a stale snapshot.
    void workstationsSeeOnlyCommittedWrites()
    {
        guarded([&] {
            TestDb db(false);
            TDM a, b;
            attach(a, db);
            attach(b, db);
            const QString uncommitted = QStringLiteral("Ёжикова «Несохранённая» Анна");
            const QString committed = QStringLiteral("Воронцов Пётр №1");

            {
                auto t = a.transaction();
                a.Klient.insertRecord({{"KOD", a.NewKod2("KLIENT_ID")}, {"NAME", uncommitted}});
                QVERIFY(clientNames(a).contains(uncommitted)); // its own transaction sees it
                QVERIFY(!clientNames(b).contains(uncommitted));
            } // left without commit: rolled back
            QVERIFY(!clientNames(a).contains(uncommitted));
            QVERIFY(!clientNames(b).contains(uncommitted));

            const QStringList before = clientNames(b);
            const int kodA = a.NewKod2("KLIENT_ID");
            {
                auto t = a.transaction();
                a.Klient.insertRecord({{"KOD", kodA}, {"NAME", committed}});
                t.commit();
            }
            b.Klient.refresh();
            QCOMPARE(b.Klient.rowCount(), before.size() + 1);
            QVERIFY(b.Klient.locate("KOD", kodA));
            QCOMPARE(b.Klient.field("NAME").toString(), committed);

            // The other way round, with the list of the first workstation already open.
            const int kodB = b.NewKod2("KLIENT_ID");
            QVERIFY(kodB > kodA);
            {
                auto t = b.transaction();
                b.exec("update KLIENT set NAME = :NAME where KOD = :KOD",
                       {{"NAME", committed + " (изм.)"}, {"KOD", kodA}});
                t.commit();
            }
            a.Klient.refresh();
            QVERIFY(a.Klient.locate("KOD", kodA));
            QCOMPARE(a.Klient.field("NAME").toString(), committed + " (изм.)");
        });
    }

    // The open-order lock with a database user who sees only its own connections in the monitoring tables: the
    // other workstation's lock cannot be checked, so it counts as live (it was taken for stale and removed, and
    // both editors got the order without a word); it goes only when cleared by hand. The same holds for the run of reminders.
    void openLockForUserWhoCannotSeeOthers()
    {
        guarded([&] {
            TestDb db(false);
            TDM admin;
            attach(admin, db);
            const QString clerk = QStringLiteral("VELMORA_TEST_CLERK");
            const QString clerkPassword = QStringLiteral("clerk-7431");
            admin.exec(QStringLiteral("create or alter user %1 password '%2' using plugin Srp").arg(clerk, clerkPassword));
            for (const char *grant : {"grant select, update on ZAKAZ to user %1", "grant all on LOCKTAB to user %1",
                                      "grant usage on sequence LOCKTAB_ID to user %1", "grant all on REMINDLOCK to user %1",
                                      "grant usage on sequence REMIND_ID to user %1"})
                admin.exec(QString::fromLatin1(grant).arg(clerk));
            TDM clerkDm;
            clerkDm.Connect(remote(db.path()), clerk, clerkPassword);
            QVERIFY(admin.SeesAllAttachments());
            QVERIFY(!clerkDm.SeesAllAttachments());
            const int kod = admin.scalar("select min(KOD) from ZAKAZ").toInt();
            const auto locks = [&] {
                return admin.scalar("select count(*) from LOCKTAB where ZAKID=:Z", {{"Z", kod}}).toInt();
            };

            const ordersave::OpenLock first = ordersave::takeLock(kod, false, admin);
            QCOMPARE(first.state, ordersave::OpenLock::State::Taken);
            const ordersave::OpenLock asked = ordersave::takeLock(kod, false, clerkDm);
            QCOMPARE(asked.state, ordersave::OpenLock::State::HeldElsewhere);
            QVERIFY(asked.unverifiable);
            QCOMPARE(asked.staleRemoved, 0);
            QCOMPARE(locks(), 1);
            // The administrator's connection still tells live from stale: the clerk's question did not touch it.
            QCOMPARE(ordersave::takeLock(kod, false, admin).state, ordersave::OpenLock::State::HeldElsewhere);

            QCOMPARE(ordersave::clearLocks(kod, 0, clerkDm), 1);
            const ordersave::OpenLock mine = ordersave::takeLock(kod, false, clerkDm);
            QCOMPARE(mine.state, ordersave::OpenLock::State::Taken);
            ordersave::releaseLock(mine.kod, clerkDm);
            QCOMPARE(locks(), 0);

            // The same for a run of reminders: the administrator's run holds the lock for the clerk too.
            {
                reminders::RunLock adminRun(admin);
                QVERIFY(adminRun.held());
                reminders::RunLock clerkRun(clerkDm);
                QVERIFY(!clerkRun.held());
                QVERIFY(clerkRun.unverifiable());
            }
            {
                reminders::RunLock left(admin); // a run whose workstation is gone: its row stays
                QVERIFY(left.held());
                reminders::RunLock::clearHolder(clerkDm);
                reminders::RunLock clerkRun(clerkDm);
                QVERIFY(clerkRun.held());
            }
            clerkDm.Disconnect();
            admin.exec(QStringLiteral("drop user %1 using plugin Srp").arg(clerk));
        });
    }

    // The server converts to WIN1251: a character it cannot hold is refused with the program's message and
    // nothing is stored.
    void textOutsideWin1251RefusedThroughServer()
    {
        guarded([&] {
            TestDb db(false);
            TDM dm;
            attach(dm, db);
            const int rows = dm.scalar("select count(*) from KLIENT").toInt();
            try {
                dm.runUnit([&] { dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("Петров 😀")}}); });
                QFAIL("a name with an emoji was stored");
            } catch (const DbError &e) {
                QVERIFY2(e.text().contains("Windows-1251"), qPrintable(e.text()));
            }
            QCOMPARE(dm.scalar("select count(*) from KLIENT").toInt(), rows);
        });
    }

    // A failed connection throws DbError with a text for the operator, in bounded time, shows no password, and
    // leaves the data module able to connect again.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("target"); // "database", "missing" file on the server or "closed" port
        QTest::addColumn<QString>("user");   // empty: the configured one
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<QString>("textContains");
        const QString refused = QStringLiteral("Сервер базы данных отклонил имя пользователя или пароль.");
        QTest::newRow("wrong password") << "database" << "" << "wrong-Pa55" << refused << "";
        QTest::newRow("unknown user") << "database" << "NOBODY" << "wrong-Pa55" << refused << "";
        QTest::newRow("missing database") << "missing" << "" << "" << "Файл базы данных не найден: " << "missing.fdb";
        QTest::newRow("nobody listening") << "closed" << "" << "" << "Нет связи с сервером базы данных" << "127.0.0.1";
    }
    void connectFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, textStart);
        QFETCH(QString, textContains);
        guarded([&] {
            TestDb db(false);
            const auto s = settings(db);
            QString name = remote(db.path());
            if (target == "missing")
                name = remote(db.dir() + "missing.fdb");
            else if (target == "closed")
                name = QString("127.0.0.1/%1:%2").arg(closedPort()).arg(db.path());
            TDM dm;
            QElapsedTimer timer;
            timer.start();
            try {
                dm.Connect(name, user.isEmpty() ? s.dbUser : user, password.isEmpty() ? s.dbPassword : password);
                QFAIL("connected");
            } catch (const DbError &e) {
                QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed()) + " ms"));
                QVERIFY2(e.text().startsWith(textStart), qPrintable(e.text()));
                QVERIFY2(e.text().contains(textContains), qPrintable(e.text()));
                QVERIFY(!e.text().contains(s.dbPassword));
                if (!password.isEmpty())
                    QVERIFY(!e.text().contains(password));
            }
            QVERIFY(!dm.Connected());
            attach(dm, db);
            QVERIFY(dm.Connected());
            QVERIFY(dm.scalar("select count(*) from ZAKAZ").toInt() > 0);
        });
    }

    // The main window starts in server mode from the Connection file: "LocalPath" means the program's folder
    // on the server's machine (here the same one). Failures end with one message and no login.
    void startupInServerMode_data()
    {
        QTest::addColumn<QString>("path");     // line 6
        QTest::addColumn<QByteArray>("dbPassword"); // null: the configured one
        QTest::addColumn<QString>("textStart"); // empty: start-up succeeds
        QTest::newRow("LocalPath") << "LocalPath" << QByteArray() << "";
        QTest::newRow("refused credentials") << "LocalPath" << QByteArray("wrong-Pa55")
                                             << "Сервер базы данных отклонил имя пользователя или пароль.";
        QTest::newRow("missing database") << "/nonexistent-velmora/VELMORA.FDB" << QByteArray() << "Файл базы данных не найден: ";
    }
    void startupInServerMode()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, dbPassword);
        QFETCH(QString, textStart);
        TestDb db(false);
        QVERIFY(config::writeLines(db.dir() + "Connection", config::Connection{"server", m_host, path}.toLines()));
        const EnvOverride env("VELMORA_DB_PASSWORD", dbPassword);
        const auto s = settings(db);
        bool loginShown = false;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            if (!lp)
                return 0;
            loginShown = true;
            lp->loginEdit->setText(s.adminLogin);
            lp->passwordEdit->setText(s.adminPassword);
            lp->loginButton->click();
            if (lp->result() != QDialog::Accepted)
                lp->cancelButton->click();
            return lp->result();
        });
        MessageRecorder rec;
        TMain m(db.dir());
        const bool started = m.FormShow();
        if (textStart.isEmpty()) {
            QVERIFY2(started, qPrintable(rec.texts().join('\n')));
            QVERIFY(rec.entries.isEmpty());
            QVERIFY(loginShown);
            QVERIFY(m.GOOD);
            QCOMPARE(DM->DatabaseName(), remote(db.dir() + "VELMORA.FDB"));
            QVERIFY(m.ordersGrid->model()->rowCount() > 0);
            QCOMPARE(m.ordersGrid->model()->rowCount(), DM->scalar("select count(*) from ZAKAZ where ARCH = 0").toInt());
        } else {
            QVERIFY(!started);
            QVERIFY(!loginShown);
            QCOMPARE(rec.entries.size(), 1);
            QVERIFY2(rec.last().startsWith(textStart), qPrintable(rec.last()));
            if (!dbPassword.isNull())
                QVERIFY(!rec.last().contains(QString::fromUtf8(dbPassword)));
        }
    }
};

QTEST_MAIN(TstServerMode)
#include "tst_servermode.moc"
