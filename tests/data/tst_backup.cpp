// Backups through the engine's service manager: a restore gives back exactly the rows of the backup, a backup that
// does not restore never gets a final name, pruning keeps the newest, and a backup killed half-way leaves the earlier
// backups whole and no final-named file.
#include "childprocess.h"
#include "core/backupfolder.h"
#include "data/backup.h"
#include "data/schema.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// Every backup call reports failure by throwing DbError; the try blocks turn its text into the
// test's failure message so the engine's reason shows.
class TstBackup : public QObject {
    Q_OBJECT

    static config::AppSettings settings()
    {
        // Only the credentials are set; every other setting keeps its default, which
        // pruningKeepsTheNewest alone overrides.
        config::AppSettings s;
        s.dbUser = TestDb::user();
        s.dbPassword = TestDb::password();
        return s;
    }
    // Fixed times make backup names predictable: the day and hour chosen here appear in the file
    // names the tests compare.
    static QDateTime at(int day, int hour = 12) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0)); }
    // Only files, sorted by name, so a folder listing compares as a fixed list.
    static QStringList files(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Every row of the tables an operator changes, in key order.
    static QList<QVector<QVariantList>> rows(TDM &dm)
    {
        // Ordering by KOD lets two snapshots compare list by list; NASTR is among the tables, so a
        // settings change shows too.
        QList<QVector<QVariantList>> all;
        for (const char *table : {"KLIENT", "TOV", "ZAKAZ", "ZAKTOV", "KASSA", "USR", "NASTR"})
            all << dm.select(QStringLiteral("select * from %1 order by KOD").arg(QLatin1String(table)));
        return all;
    }
    static void changeRows(TDM &dm)
    {
        // Four kinds of change after the backup: a rename, a delete, an insert and the settings
        // value KARTA, set to a marker that is read back later from the database kept aside.
        dm.runUnit([&] {
            dm.exec("update KLIENT set NAME='Изменён после копии' where KOD=(select min(KOD) from KLIENT)");
            dm.exec("delete from KASSA where KOD=(select max(KOD) from KASSA)");
            dm.exec("insert into KLIENT (KOD, NAME) values (:K, 'Новый после копии')", {{"K", dm.NewKod2("KLIENT_ID")}});
            dm.exec("update NASTR set KARTA='999999' where KOD=1");
        });
    }

    // Records the share done: it never goes back and reaches the whole.
    struct ProgressLog {
        QList<double> shares;
        QStringList lines;
        backup::Progress progress()
        {
            // The callback captures this, so the log must outlive the backup call it is given to.
            return [this](double done, const QString &line) {
                shares << done;
                lines << line;
            };
        }
        void check(const QString &dataLine) const
        {
            // Requires at least one report, shares in ascending order, a last share of exactly
            // 1.0, a share strictly between 0 and 1 so progress is more than start and end, and a
            // line containing dataLine; on failure every line is shown.
            QVERIFY(!shares.isEmpty());
            QVERIFY(std::is_sorted(shares.begin(), shares.end()));
            QCOMPARE(shares.last(), 1.0);
            QVERIFY(std::any_of(shares.begin(), shares.end(), [](double d) { return d > 0 && d < 1; }));
            QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(dataLine); }),
                     qPrintable(lines.join('\n')));
        }
    };

private slots:
    // Clears the hook that brokenBackupGetsNoFinalName installs, so no later test's backup gets
    // truncated.
    void cleanup() { backup::setBeforeVerify({}); }

    // Made while the program's connection and a list loader's attachment are open on the database.
    void restoreGivesBackTheRowsOfTheBackup()
    {
        TestDb db;
        QVERIFY(db.ok());
        // The loader's query leaves a second attachment open, so the backup is made while the
        // database is in use.
        const int load = db.dm().listLoader().start(db.dm().loaderTarget(), {{"select KOD from ZAKAZ", {}}});
        db.dm().listLoader().wait(load); // its attachment stays open
        const auto before = rows(db.dm());
        const QString folder = db.dir() + "Backup/";
        ProgressLog made;
        backup::Made backupMade;
        try {
            backupMade = backup::makeBackup(db.path(), folder, at(7), settings(), made.progress());
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
        // Making a backup reports restore lines too, since a backup is only given its name once it
        // restores.
        made.check("restoring data for table");
        QCOMPARE(backupMade.file, folder + "VELMORA-2026-03-07-120000.fbk");
        QCOMPARE(files(folder), QStringList{"VELMORA-2026-03-07-120000.fbk"});

        // The rows now differ from the snapshot, so only a real restore can bring them back.
        changeRows(db.dm());
        QVERIFY(rows(db.dm()) != before);

        ProgressLog restoring;
        QString restored;
        try {
            restored = backup::restoreBeside(backupMade.file, db.path(), settings(), restoring.progress());
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
        restoring.check("restoring data for table");
        // restoreBeside writes a new database next to the live one and returns its path; the live
        // file is untouched until replaceDatabase.
        QCOMPARE(QFileInfo(restored).absolutePath(), QFileInfo(db.path()).absolutePath());
        // The connection is closed before the live file is swapped.
        db.disconnect();
        const QString kept = backup::replaceDatabase(db.path(), restored, at(8, 9));
        // The old database is kept under a before-restore name stamped with the given time; the
        // restored file no longer exists under its own name, and the live path has the old file's
        // permissions.
        QCOMPARE(kept, QFileInfo(db.path()).absolutePath() + "/VELMORA-before-restore-2026-03-08-090000.fdb");
        QVERIFY(!QFile::exists(restored));
        QCOMPARE(QFile::permissions(db.path()), QFile::permissions(kept));
        QVERIFY(db.reconnect());
        QCOMPARE(rows(db.dm()), before);
        // The database as it was before the restore is kept whole.
        db.disconnect();
        TDM old;
        // A separate TDM opens the kept file; the marker from changeRows proves it is the database
        // as changed after the backup.
        old.Connect(kept, TestDb::user(), TestDb::password());
        QCOMPARE(old.scalar("select KARTA from NASTR where KOD=1").toString(), QString("999999"));
    }

    void brokenBackupGetsNoFinalName_data()
    {
        QTest::addColumn<int>("keptBytes"); // -1: half of the file
        QTest::newRow("cut in half") << -1;
        QTest::newRow("emptied") << 0;
    }
    void brokenBackupGetsNoFinalName()
    {
        QFETCH(int, keptBytes);
        TestDb db;
        QVERIFY(db.ok());
        const QString folder = db.dir() + "Backup/";
        QVERIFY(QFileInfo(backup::makeBackup(db.path(), folder, at(6), settings()).file).isFile());
        // The hook gets the written file before it is verified; shrinking it to half or to zero
        // bytes makes verification fail and makeBackup throw.
        backup::setBeforeVerify([keptBytes](const QString &written) {
            QFile f(written);
            if (f.open(QIODevice::ReadWrite))
                f.resize(keptBytes < 0 ? f.size() / 2 : keptBytes);
        });
        QVERIFY_THROWS_EXCEPTION(DbError, backup::makeBackup(db.path(), folder, at(7), settings()));
        // Neither the broken backup nor its check's database is left; the earlier backup is untouched.
        QCOMPARE(files(folder), QStringList{"VELMORA-2026-03-06-120000.fbk"});
        // No backup is listed for the failed run's day.
        QVERIFY(!backupfolder::hasBackupOn(folder, QDate(2026, 3, 7)));
    }

    void pruningKeepsTheNewest()
    {
        TestDb db;
        QVERIFY(db.ok());
        const QString folder = db.dir() + "Backup/";
        config::AppSettings keepTwo = settings();
        keepTwo.backupKeep = 2;
        QStringList pruned;
        // Four daily backups with two kept; each run returns in pruned the names it deleted, and
        // together these are the two oldest.
        for (int day = 1; day <= 4; ++day)
            pruned << backup::makeBackup(db.path(), folder, at(day), keepTwo).pruned;
        QCOMPARE(files(folder), (QStringList{"VELMORA-2026-03-03-120000.fbk", "VELMORA-2026-03-04-120000.fbk"}));
        QCOMPARE(pruned, (QStringList{"VELMORA-2026-03-01-120000.fbk", "VELMORA-2026-03-02-120000.fbk"}));
    }

    void notABackupRestoresNothing()
    {
        TestDb db;
        QVERIFY(db.ok());
        // A text file with a backup's extension; the restore must throw an error naming it and add
        // nothing to the folder.
        const QString notBackup = db.dir() + "notes.fbk";
        QFile f(notBackup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a backup");
        f.close();
        try {
            backup::restoreBeside(notBackup, db.path(), settings());
            QFAIL("a text file was restored");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(notBackup), qPrintable(e.text()));
        }
        QCOMPARE(files(db.dir()), (QStringList{"VELMORA.FDB", "notes.fbk"}));
    }

    // A database that opens but holds no tables of the program does not pass the check.
    void checkWantsTheProgramsTables()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/other.fdb";
        // A fresh empty database opens fine but has none of the program's tables, and the check's
        // error names the missing ones.
        schema::CreateDatabase(path, TestDb::user(), TestDb::password());
        try {
            backup::checkDatabase(path, settings());
            QFAIL("an empty database passed the check");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains("KLIENT") && e.text().contains("ZAKAZ"), qPrintable(e.text()));
        }
    }

    void killedHalfWay()
    {
        TestDb db;
        QVERIFY(db.ok());
        const QString folder = db.dir() + "Backup/";
        const QString earlier = backup::makeBackup(db.path(), folder, at(6), settings()).file;
        db.disconnect(); // the embedded engine: one process at a time on the file

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is the workstation program run with the backup command; the offscreen platform
        // lets it start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(VELMORA_WORKSTATION, {"backup", db.path(), folder});
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        // The kill comes only once the child reports writing data, so it lands half-way through;
        // stderr is read first to explain a child that never got there.
        const bool writing = waitForLine(child, "writing data", 120000);
        const QByteArray errors = child.readAllStandardError();
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(writing, errors.constData());

        // What the killed run left: the earlier backup and its own unfinished file, nothing with a final name.
        QCOMPARE(backupfolder::backups(folder), QStringList{QFileInfo(earlier).fileName()});
        const QStringList left = files(folder);
        // isTemporary spots the unfinished file the killed run left.
        QVERIFY2(std::any_of(left.begin(), left.end(), backupfolder::isTemporary), qPrintable(left.join(' ')));
        try {
            // The earlier backup still restores into a check database.
            backup::verifyBackup(earlier, db.dir() + "check.fdb", settings());
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.text()));
        }
        // The next run removes the unfinished file.
        QVERIFY(db.reconnect());
        // The next backup's run removes the leftover, leaving just the two final names.
        const QString next = backup::makeBackup(db.path(), folder, at(7), settings()).file;
        QCOMPARE(files(folder), (QStringList{QFileInfo(earlier).fileName(), QFileInfo(next).fileName()}));
    }

    void jobRunsOnAThreadOfItsOwn()
    {
        // The semaphore keeps the work blocked until the test has checked the running state and
        // the refused second start.
        QSemaphore release;
        Qt::HANDLE workThread = nullptr;
        BackupJob job;
        QSignalSpy progressed(&job, &BackupJob::progress);
        QSignalSpy finished(&job, &BackupJob::finished);
        QVERIFY(job.start([&](const backup::Progress &progress) {
            workThread = QThread::currentThreadId();
            progress(0.5, "half");
            release.acquire();
            // The thrown text reaches the finished signal as its argument.
            throw DbError("service failed");
        }));
        QVERIFY(job.running());
        QVERIFY(BackupJob::anyRunning());
        // One job at a time in the program.
        BackupJob other;
        // A second job cannot start while any job runs.
        QVERIFY(!other.start([](const backup::Progress &) {}));
        QVERIFY(progressed.wait(30000));
        QCOMPARE(progressed.first().at(0).toDouble(), 0.5);
        QCOMPARE(progressed.first().at(1).toString(), QString("half"));
        release.release();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(0).toString(), QString("service failed"));
        // The work ran on a thread other than the test's.
        QVERIFY(workThread != QThread::currentThreadId());
        QVERIFY(!BackupJob::anyRunning());
        QSignalSpy otherFinished(&other, &BackupJob::finished);
        // Once the first job has finished another may start; work that does not throw finishes
        // with an empty message.
        QVERIFY(other.start([](const backup::Progress &) {}));
        QVERIFY(otherFinished.wait(30000));
        QCOMPARE(otherFinished.first().at(0).toString(), QString());
    }
};

// QSignalSpy::wait needs the event loop this main provides; no GUI is created.
QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
