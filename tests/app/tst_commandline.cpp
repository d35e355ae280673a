/*
 * Tests the command-line parser and the built program itself. The data-driven parse test feeds
 * each row's arguments to commandline::parse and compares the data folder, the shop kind (-1 for
 * none), the check flag and the error text; it also checks that mayAsk is always the opposite of
 * check. The other tests start the real binary through runProgram, with a temporary HOME and no
 * display, and check its exit code, its output and the files it leaves. Exit code 0 is success, 2
 * is an unknown argument, and 1 is --check without a shop.
 */
#include "app/commandline.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The program's command line: the options read, and the program itself started as a shop's administrator would.
class TstCommandLine : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the program timed out or did not exit normally, so the callers'
        // comparisons fail.
        int exitCode = -1;
        QString out, err;
    };
    // Runs the program with HOME in a folder of its own and no display.
    static Run runProgram(const QStringList &arguments, const QString &home)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // Without the XDG variables, the default data folder falls under the temporary HOME, at
        // HOME/.local/share/velmora/ as checked below.
        env.remove("XDG_DATA_HOME");
        env.remove("XDG_CONFIG_HOME");
        env.remove("DISPLAY");
        // The offscreen platform lets a GUI build start with no DISPLAY.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), arguments);
        Run r;
        // Waits up to 300000 ms, which is five minutes. A hung program is killed, and the Run is
        // returned with exitCode -1 and empty output.
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash counts as -1, not as whatever exitCode() reports for it.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<int>("shop"); // -1: none, else the kind
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << QStringList{} << "" << -1 << false << "";
        QTest::newRow("all") << QStringList{"--data", "/srv/shop", "--create-shop", "demo", "--check"} << "/srv/shop"
                             << int(newshop::Choice::Kind::Demo) << true << "";
        QTest::newRow("empty shop") << QStringList{"--create-shop", "empty"} << "" << int(newshop::Choice::Kind::Empty)
                                    << false << "";
        // An unknown kind sets no shop and leaves the folder empty; only the error names the bad
        // value.
        QTest::newRow("unknown shop") << QStringList{"--create-shop", "full"} << "" << -1 << false
                                      << "--create-shop takes empty or demo, not full";
        // The error for the dangling --data does not undo the --check read before it.
        QTest::newRow("missing value") << QStringList{"--check", "--data"} << "" << -1 << true << "--data needs a value";
        QTest::newRow("unknown") << QStringList{"--force"} << "" << -1 << false << "unknown argument --force";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, dataDir);
        QFETCH(int, shop);
        QFETCH(bool, check);
        QFETCH(QString, error);
        const commandline::Options o = commandline::parse(arguments);
        QCOMPARE(o.start.commandLineDir, dataDir);
        // An empty optional maps to -1 so that it compares with the column.
        QCOMPARE(o.start.shopWithoutAsking ? int(*o.start.shopWithoutAsking) : -1, shop);
        QCOMPARE(o.check, check);
        QCOMPARE(o.start.mayAsk, !check);
        QCOMPARE(o.error, error);
    }

    void versionAndHelpNeedNoDisplay()
    {
        QTemporaryDir home;
        const Run version = runProgram({"--version"}, home.path());
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(QRegularExpression("^velmora \\d+\\.\\d+\\.\\d+\\n$").match(version.out).hasMatch(),
                 qPrintable(version.out));
        // --help still wins and exits 0 after another option with its value.
        const Run help = runProgram({"--data", "/x", "--help"}, home.path());
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.contains("--create-shop empty|demo"), qPrintable(help.out));
        const Run wrong = runProgram({"--frobnicate"}, home.path());
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY2(wrong.err.contains("velmora: unknown argument --frobnicate\n"), qPrintable(wrong.err));
        // None of the three runs may create anything in HOME, not even config or data folders.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void checkStartsOnANewShopInTheUsersFolder()
    {
        if (QFileInfo::exists(VELMORA_BIN_DIR "/Connection"))
            QSKIP("a Connection beside the program (scripts/run) makes its folder the data folder");
        QTemporaryDir home;
        // The trailing slash matches the path the program prints after "ready".
        const QString dataDir = home.path() + "/.local/share/velmora/";
        const Run first = runProgram({"--create-shop", "empty", "--check"}, home.path());
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(first.out, "velmora: ready " + dataDir + "\n");
        for (const char *f : {"Connection", "VELMORA.FDB", "Resources/CheckPic.docx", "Export", "Tmp"})
            QVERIFY2(QFileInfo::exists(dataDir + f), f);
        // The new data folder must not be readable by group or others.
        QCOMPARE(QFileInfo(dataDir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
        // Started again, the shop is there: no option needed.
        const Run again = runProgram({"--check"}, home.path());
        // Only the exit code is checked here; the shop made by the first run is found without
        // --create-shop.
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    }

    void checkWithoutAShopFails()
    {
        QTemporaryDir home;
        const Run r = runProgram({"--data", home.path() + "/shop", "--check"}, home.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("В папке данных нет магазина"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
