// The rules of the backup folder: names, newest first, today's backup, pruning and the files of unfinished runs.
#include "core/backupfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Every test works in one temporary folder kept for the whole run. init empties it before each
// test, so files touched by one test never reach the next.
class TstBackupFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The path ends in a slash, as the backupfolder functions receive it, so file names can be
    // appended to it directly.
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    // Creates an empty file; only its name matters to the rules under test.
    void touch(const QString &name)
    {
        QFile f(folder() + name);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
    }
    // Plain file names sorted by name, for checking what is left in the folder.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &name : files())
            QVERIFY(QFile::remove(folder() + name));
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("day"); // invalid: not a backup's name
        // Only the exact form prefix-YYYY-MM-DD-HHMMSS.fbk with a real date and time names a
        // backup. A temporary prefix, the check database, another suffix, extra text, 30 February
        // and hour 25 all fail.
        QTest::newRow("a backup") << "VELMORA-2026-03-07-101502.fbk" << QDate(2026, 3, 7);
        QTest::newRow("just before midnight") << "VELMORA-2025-12-31-235959.fbk" << QDate(2025, 12, 31);
        QTest::newRow("its temporary name") << "unfinished-VELMORA-2026-03-07-101502.fbk" << QDate();
        QTest::newRow("its check database") << "unfinished-VELMORA-2026-03-07-101502-check.fdb" << QDate();
        QTest::newRow("no such day") << "VELMORA-2026-02-30-101502.fbk" << QDate();
        QTest::newRow("no such time") << "VELMORA-2026-03-07-256000.fbk" << QDate();
        QTest::newRow("another suffix") << "VELMORA-2026-03-07-101502.fdb" << QDate();
        QTest::newRow("the operator's own copy") << "VELMORA-2026-03-07-101502 (copy).fbk" << QDate();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QDate, day);
        const auto parsed = backupfolder::dayOf(name);
        // dayOf has no value exactly where the row's day is invalid, and otherwise gives the date
        // read from the name.
        QCOMPARE(parsed.has_value(), day.isValid());
        if (parsed)
            QCOMPARE(*parsed, day);
    }

    void nameOfAMoment()
    {
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 2));
        const QString name = backupfolder::fileName(at);
        // Each time field is padded to two digits, so 09:05:02 becomes 090502, and the name parses
        // back to its day.
        QCOMPARE(name, QStringLiteral("VELMORA-2026-03-07-090502.fbk"));
        QCOMPARE(backupfolder::dayOf(name), std::optional<QDate>(QDate(2026, 3, 7)));
        // Both names made for an unfinished run count as temporary, while the backup's own name
        // does not.
        QVERIFY(backupfolder::isTemporary(backupfolder::temporaryName(name)));
        QVERIFY(backupfolder::isTemporary(backupfolder::verifyDatabaseName(name)));
        QVERIFY(!backupfolder::isTemporary(name));
    }

    void newestFirstAndOnlyBackups()
    {
        for (const char *n : {"VELMORA-2026-03-05-120000.fbk", "VELMORA-2026-03-07-080000.fbk",
                              "VELMORA-2025-12-31-235959.fbk", "VELMORA-2026-03-07-170000.fbk",
                              "unfinished-VELMORA-2026-03-08-010000.fbk", "notes.txt"})
            touch(QString::fromLatin1(n));
        // Backups are ordered newest first by their full timestamp: the two of 07.03 go by time,
        // and the one from the year before comes last. The unfinished run and notes.txt are left
        // out.
        QCOMPARE(backupfolder::backups(folder()),
                 QStringList({"VELMORA-2026-03-07-170000.fbk", "VELMORA-2026-03-07-080000.fbk",
                              "VELMORA-2026-03-05-120000.fbk", "VELMORA-2025-12-31-235959.fbk"}));
        QVERIFY(backupfolder::hasBackupOn(folder(), QDate(2026, 3, 7)));
        QVERIFY(backupfolder::hasBackupOn(folder(), QDate(2025, 12, 31)));
        // An unfinished run is no backup of its day.
        QVERIFY(!backupfolder::hasBackupOn(folder(), QDate(2026, 3, 8)));
        QVERIFY(!backupfolder::hasBackupOn(folder(), QDate(2026, 3, 6)));
        // A folder that does not exist yields no backups and no backup on any day.
        QVERIFY(backupfolder::backups(folder() + "missing/").isEmpty());
        QVERIFY(!backupfolder::hasBackupOn(folder() + "missing/", QDate(2026, 3, 7)));
    }

    void pruneKeepsTheNewest_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("left");
        QTest::newRow("keep 3 of 5") << 3 << 3;
        QTest::newRow("keep 1") << 1 << 1;
        QTest::newRow("keep more than there are") << 14 << 5;
        // Even keep 0 leaves the newest backup in place.
        QTest::newRow("keep 0 keeps the newest") << 0 << 1;
    }
    void pruneKeepsTheNewest()
    {
        QFETCH(int, keep);
        QFETCH(int, left);
        QStringList made;
        // Prepending each later day leaves made newest first, with 05.03 at its head, which is the
        // order backups and prune report.
        for (int day = 1; day <= 5; ++day)
            made.prepend(backupfolder::fileName(QDateTime(QDate(2026, 3, day), QTime(23, 0))));
        for (const QString &n : made)
            touch(n);
        touch("notes.txt");
        // A temporary copy named after the newest backup, which prune must neither count nor
        // remove.
        touch("unfinished-" + made.first());
        // prune returns the removed names newest first. With keep 3 these are the backups of 02.03
        // and 01.03, which equals made.mid(3).
        const QStringList removed = backupfolder::prune(folder(), keep);
        QCOMPARE(backupfolder::backups(folder()), made.mid(0, left));
        QCOMPARE(removed, made.mid(left));
        // Files that are no backups are not the pruning's business.
        QVERIFY(QFile::exists(folder() + "notes.txt"));
        QVERIFY(QFile::exists(folder() + "unfinished-" + made.first()));
    }

    void staleFilesGo()
    {
        for (const char *n : {"VELMORA-2026-03-05-120000.fbk", "unfinished-VELMORA-2026-03-07-080000.fbk",
                              "unfinished-VELMORA-2026-03-07-080000-check.fdb", "notes.txt"})
            touch(QString::fromLatin1(n));
        // removeStale deletes only temporary files and returns their names sorted by name, so the
        // check database comes before the temporary backup.
        QCOMPARE(backupfolder::removeStale(folder()),
                 QStringList({"unfinished-VELMORA-2026-03-07-080000-check.fdb",
                              "unfinished-VELMORA-2026-03-07-080000.fbk"}));
        QCOMPARE(files(), QStringList({"VELMORA-2026-03-05-120000.fbk", "notes.txt"}));
    }

    void freshNameTakesTheNextFreeSecond()
    {
        const QDateTime at(QDate(2026, 3, 7), QTime(10, 0, 0));
        QCOMPARE(backupfolder::freshName(folder(), at), QStringLiteral("VELMORA-2026-03-07-100000.fbk"));
        touch("VELMORA-2026-03-07-100000.fbk");
        touch("unfinished-VELMORA-2026-03-07-100001.fbk");
        // A second is taken by a finished backup or by a temporary name alike. With 100000 and
        // 100001 both taken, the name moves on to 100002.
        QCOMPARE(backupfolder::freshName(folder(), at), QStringLiteral("VELMORA-2026-03-07-100002.fbk"));
    }

    void beforeRestoreName_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("kept");
        // The kept copy takes the database's base name, the moment to the second, and an fdb
        // suffix in lower case whatever the original suffix. A name with no suffix gets .fdb too.
        QTest::newRow("the program's database") << "VELMORA.FDB" << "VELMORA-before-restore-2026-03-07-101500.fdb";
        QTest::newRow("a name of its own") << "shop.fdb" << "shop-before-restore-2026-03-07-101500.fdb";
        QTest::newRow("no suffix") << "shop" << "shop-before-restore-2026-03-07-101500.fdb";
    }
    void beforeRestoreName()
    {
        QFETCH(QString, database);
        QFETCH(QString, kept);
        QCOMPARE(backupfolder::beforeRestoreName(database, QDateTime(QDate(2026, 3, 7), QTime(10, 15))), kept);
    }
};

// Needs only a core application, with no GUI.
QTEST_GUILESS_MAIN(TstBackupFolder)
#include "tst_backupfolder.moc"
