// "Файл → Резервная копия", "Файл → Восстановить из копии" and the daily backup, from the main window: the backup
// folder, the progress window, the switch to the restored database and the refusals.
#include "admin/backups.h"
#include "app/logpas.h"
#include "app/main.h"
#include "core/backupfolder.h"
#include "core/clock.h"
#include "core/config.h"
#include "data/backup.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

// TstBackups drives backup and restore the way a user would, through the main window's menu items.
// init gives each test a fresh database, message recorder, dialog handler and restart hook.
// cleanup tears them down starting with the main window, while the hooks it may call still exist.
class TstBackups : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // rec records each message shown and supplies the answers to questions from its answers list.
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TMain> m;
    // These counters are filled by the ModalRunner handler. progressAtEnd stays -1 until a
    // progress window has run to its end.
    int progressShown = 0;
    int progressAtEnd = -1;
    // This counts calls of the restart hook, which stands in place of the real restart after a
    // restore.
    int restarts = 0;

    // The backup folder is derived from the database folder by backupfolder::folderOf. Expected
    // file names and messages are built from it.
    QString folder() const { return backupfolder::folderOf(db->dir()); }
    void writeConnection(const QString &mode)
    {
        // A QVERIFY failure inside this void helper returns only from the helper, so the calling
        // test goes on.
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{mode, "", "LocalPath"}.toLines()));
    }
    // Starts the main window as the program does: the login of the default administrator.
    void startMain()
    {
        // FormShow runs the login, which the init handler answers by clicking the login button.
        m = std::make_unique<TMain>(db->dir());
        QVERIFY(m->FormShow());
        rec->clear();
    }
    // Waits for the daily backup the main window started once its orders list was counted; false when it started none.
    bool waitForDailyBackup()
    {
        // The daily backup starts only after the orders list is counted, so the test waits for
        // that and for the jump anchors before it looks for the job.
        m->waitForOrders();
        m->waitForJumpAnchors();
        // The job is looked up as a child of the main window; when none exists, no daily backup
        // was started.
        auto *job = m->findChild<BackupJob *>();
        if (!job)
            return false;
        QSignalSpy finished(job, &BackupJob::finished);
        // After two minutes with no finished signal, the result is false.
        if (!finished.wait(120000))
            return false;
        // The first argument of finished is an error text; an empty text means the backup
        // succeeded.
        return finished.first().at(0).toString().isEmpty();
    }
    // This is the client with the smallest KOD, whose name the restore test changes and later
    // expects back.
    QString klientName() { return DM->scalar("select NAME from KLIENT where KOD=(select min(KOD) from KLIENT)").toString(); }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        // The test database is detached before the main window starts. Tests then read
        // DM->Connected() to see whether the program has attached it.
        db->disconnect();
        writeConnection("local");
        rec = std::make_unique<MessageRecorder>();
        progressShown = 0;
        progressAtEnd = -1;
        // The progress window is really executed, so the job runs to its end inside exec. Login is
        // clicked through, and every other dialog is rejected.
        ModalRunner::setHandler([this](QDialog *d) {
            if (auto *lp = qobject_cast<TLogPas *>(d)) {
                lp->loginButton->click(); // the default administrator
                return lp->result();
            }
            if (auto *p = qobject_cast<TBackupProgress *>(d)) {
                ++progressShown;
                const int result = p->exec(); // closes itself when the job ends
                // The bar is read after exec returns; a finished backup leaves it at 100.
                progressAtEnd = p->bar->value();
                return result;
            }
            return int(QDialog::Rejected);
        });
        restarts = 0;
        backups::setRestartHook([this] { ++restarts; });
    }
    void cleanup()
    {
        // The main window goes first, because it may still use the hooks. The daily backup, the
        // hooks, the file handler and the fixed clock are then reset so the next test starts from
        // the defaults.
        m.reset();
        backups::setDailyBackupEnabled(false);
        backups::setRestartHook({});
        ModalRunner::setHandler({});
        ModalRunner::setFileHandler({});
        Clock::setNow({});
        rec.reset();
        db.reset();
    }

    void backupFromTheMenu()
    {
        // The fixed clock names the file down to the second: 10:15:30 becomes 101530.
        Clock::setNow(QDateTime(QDate(2026, 3, 7), QTime(10, 15, 30)));
        startMain();
        m->MenuItems.value("Резервная копия")->trigger();
        QCOMPARE(progressShown, 1);
        QCOMPARE(progressAtEnd, 100);
        QCOMPARE(backupfolder::backups(folder()), QStringList{"VELMORA-2026-03-07-101530.fbk"});
        QCOMPARE(rec->texts(), QStringList{"Резервная копия создана и проверена:\n" + folder()
                                           + "VELMORA-2026-03-07-101530.fbk"});
        // A backup leaves the program attached to its database.
        QVERIFY(DM->Connected());
    }

    void restoreFromTheMenu()
    {
        Clock::setNow(QDateTime(QDate(2026, 3, 7), QTime(10, 15, 30)));
        startMain();
        const QString name = klientName();
        m->MenuItems.value("Резервная копия")->trigger();
        // The name is changed after the backup, so a successful restore shows in the data.
        DM->runUnit([] { DM->exec("update KLIENT set NAME='После копии' where KOD=(select min(KOD) from KLIENT)"); });
        rec->clear();

        // Cancelled at the file dialog, then at the question: nothing happens.
        QString dialogDir;
        // The first handler cancels by returning an empty path, and it captures the folder the
        // dialog opens in.
        ModalRunner::setFileHandler([&](const QString &, const QString &dir, const QString &, bool) {
            dialogDir = dir;
            return QString();
        });
        m->MenuItems.value("Восстановить из копии")->trigger();
        QCOMPARE(dialogDir, folder());
        QVERIFY(rec->entries.isEmpty());
        const QString backupFile = folder() + "VELMORA-2026-03-07-101530.fbk";
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return backupFile; });
        // This time a file is chosen, but the confirmation question is answered no.
        rec->answers = {false};
        m->MenuItems.value("Восстановить из копии")->trigger();
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries.first().kind, Messages::Kind::Question);
        QCOMPARE(progressShown, 1); // the backup's only
        QCOMPARE(klientName(), QString("После копии"));

        rec->clear();
        rec->answers = {true};
        // The clock moves on so that the name of the kept database differs from the backup's and
        // can be checked exactly.
        Clock::setNow(QDateTime(QDate(2026, 3, 8), QTime(9, 0)));
        m->MenuItems.value("Восстановить из копии")->trigger();
        QCOMPARE(progressShown, 2);
        // A confirmed restore shows a second progress window and asks once for the restart.
        QCOMPARE(restarts, 1);
        const QString kept = db->dir() + "VELMORA-before-restore-2026-03-08-090000.fdb";
        // There are two messages: the question and the final report.
        QCOMPARE(rec->texts().size(), 2);
        QCOMPARE(rec->texts().last(), "База данных восстановлена из копии VELMORA-2026-03-07-101530.fbk.\nПрежняя база "
                                      "сохранена в файле " + kept + ".\n\nПрограмма будет запущена заново.");
        // The program's attachment is gone: it starts again on the restored file.
        QVERIFY(!DM->Connected());
        // The main window is destroyed before the test reconnects to check the restored data.
        m.reset();
        QVERIFY(db->reconnect());
        QCOMPARE(klientName(), name);
        QVERIFY(QFileInfo(kept).isFile());
        // No file named unfinished-* may be left in the database folder after the restore.
        QCOMPARE(QDir(db->dir()).entryList({"unfinished-*"}, QDir::Files), QStringList());
    }

    // A file that is no backup: the message says why, the database stays connected and unchanged.
    void restoreOfABrokenFile()
    {
        startMain();
        const QString notBackup = db->dir() + "broken.fbk";
        QFile f(notBackup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds 4096 bytes of 'x', which is not a backup.
        f.write(QByteArray(4096, 'x'));
        f.close();
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return notBackup; });
        rec->answers = {true};
        m->MenuItems.value("Восстановить из копии")->trigger();
        QCOMPARE(restarts, 0);
        // The question comes first and the error second; no restart is asked for.
        QCOMPARE(rec->entries.size(), 2);
        QCOMPARE(rec->entries.last().kind, Messages::Kind::Error);
        QVERIFY2(rec->last().startsWith("Не удалось восстановить базу из копии " + notBackup), qPrintable(rec->last()));
        QVERIFY(DM->Connected());
        // Neither a kept copy nor a restored file is left beside the database.
        QCOMPARE(QDir(db->dir()).entryList({"*.fdb", "*.FDB"}, QDir::Files), QStringList{"VELMORA.FDB"});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("settingsRight");
        QTest::addColumn<QString>("text");
        const QString server = "База данных находится на сервере Firebird: резервные копии делает и восстанавливает "
                               "администратор сервера, на сервере. Программа делает их только в локальном режиме.";
        const QString rights = "Недостаточно прав для совершения данной операции!";
        // Server rows keep the right at 2, so only the mode refuses; local rows lower the right to
        // 1, so only the right refuses.
        QTest::newRow("backup on a server") << "Резервная копия" << "server" << 2 << server;
        QTest::newRow("restore on a server") << "Восстановить из копии" << "server" << 2 << server;
        QTest::newRow("backup with the settings right to view") << "Резервная копия" << "local" << 1 << rights;
        QTest::newRow("restore with the settings right to view") << "Восстановить из копии" << "local" << 1 << rights;
    }
    void refusals()
    {
        QFETCH(QString, item);
        QFETCH(QString, mode);
        QFETCH(int, settingsRight);
        QFETCH(QString, text);
        startMain();
        // The mode and the right are changed after login, so the refusal must be decided when the
        // item is triggered, not at start.
        writeConnection(mode);
        Session::setRight("NN", settingsRight);
        bool fileDialog = false;
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) {
            fileDialog = true;
            return QString();
        });
        m->MenuItems.value(item)->trigger();
        QCOMPARE(rec->texts(), QStringList{text});
        QVERIFY(!fileDialog);
        QCOMPARE(progressShown, 0);
        // A refused item does not even create the backup folder.
        QVERIFY(!QFileInfo::exists(folder()));
    }

    // One backup at a time: while one runs (the daily one), both menu items say so and wait for nothing.
    void refusedWhileABackupRuns()
    {
        startMain();
        QSemaphore release;
        BackupJob running;
        QSignalSpy ended(&running, &BackupJob::finished);
        // The job's progress callback blocks on the semaphore, which keeps the job running while
        // both items are triggered.
        QVERIFY(running.start([&](const backup::Progress &) { release.acquire(); }));
        for (const char *item : {"Резервная копия", "Восстановить из копии"}) {
            rec->clear();
            m->MenuItems.value(item)->trigger();
            QCOMPARE(rec->texts(), QStringList{"Сейчас создаётся резервная копия. Дождитесь её окончания."});
        }
        QCOMPARE(progressShown, 0);
        // Releasing lets the job finish; waiting for it keeps the job from being destroyed while
        // it still runs.
        release.release();
        QVERIFY(ended.wait(30000));
    }

    void menuItemsFollowTheSettingsRight()
    {
        startMain();
        for (const char *item : {"Резервная копия", "Восстановить из копии"})
            QVERIFY(m->MenuItems.value(item)->isEnabled());
        Session::setRight("NN", 0);
        // The items do not follow setRight alone; ApplyRights must run before they are disabled.
        m->ApplyRights();
        for (const char *item : {"Резервная копия", "Восстановить из копии"})
            QVERIFY(!m->MenuItems.value(item)->isEnabled());
    }

    // Once on a day, in the background after the login, and again on the next day.
    void dailyBackup()
    {
        // The daily backup is switched on only here and switched off again in cleanup.
        backups::setDailyBackupEnabled(true);
        Clock::setNow(QDateTime(QDate(2026, 3, 7), QTime(8, 0)));
        startMain();
        QVERIFY(waitForDailyBackup());
        QCOMPARE(backupfolder::backups(folder()), QStringList{"VELMORA-2026-03-07-080000.fbk"});
        // The daily backup reports in the status bar, not in a message box.
        QCOMPARE(m->statusBar()->currentMessage(), "Резервная копия создана: " + folder() + "VELMORA-2026-03-07-080000.fbk");
        QVERIFY(rec->entries.isEmpty());

        // A second login later on the same day starts no job.
        Clock::setNow(QDateTime(QDate(2026, 3, 7), QTime(23, 59)));
        startMain();
        QVERIFY(!waitForDailyBackup());

        Clock::setNow(QDateTime(QDate(2026, 3, 8), QTime(0, 1)));
        startMain();
        QVERIFY(waitForDailyBackup());
        // The list is compared newest first.
        QCOMPARE(backupfolder::backups(folder()),
                 (QStringList{"VELMORA-2026-03-08-000100.fbk", "VELMORA-2026-03-07-080000.fbk"}));
        QVERIFY(rec->entries.isEmpty());
    }

    void noDailyBackupOnAServer()
    {
        startMain();
        // It is enabled only after startMain, so the login itself starts no daily backup; then the
        // mode becomes server.
        backups::setDailyBackupEnabled(true);
        writeConnection("server");
        QMainWindow window;
        // With the server mode, startDailyBackup returns nullptr and creates no folder.
        QCOMPARE(backups::startDailyBackup(&window), nullptr);
        QVERIFY(!QFileInfo::exists(folder()));
    }
};

QTEST_MAIN(TstBackups)
#include "tst_backups.moc"
