/*
 * Checks the data-folder module against real temporary folders. It covers how resolve picks the
 * shop's folder from the command line, a Connection file beside the program, a remembered choice
 * or the default, and how remember stores and forgets that choice in the per-user settings. It
 * also covers which folder contents count as a shop, where the shipped templates are found, and
 * how prepare builds the folder and copies templates into it. initTestCase must run first, because
 * it points the per-user settings at a private folder before any remember call writes there. Every
 * other case makes its own temporary folders, so no files are shared between cases.
 */
#include "core/datafolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Where the shop's data lives, and the shop's own copy of the shipped templates.
class TstDataFolder : public QObject {
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &content)
    {
        // Parent folders are made first so nested paths such as "Resources/a.docx" can be written
        // in one call; a failed QVERIFY inside this helper records the failure and returns from
        // the helper only, not from the calling test.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A missing file yields a marker text instead of an empty array, so it can never pass for
        // a file that was written with empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

private slots:
    void initTestCase()
    {
        // The remembered folder is a per-user setting: this run keeps it in a folder of its own.
        static QTemporaryDir config;
        QVERIFY(config.isValid());
        // Set before any remember call; the directory above is static so it lives until the
        // program ends, while a local one would be removed as soon as this slot returns.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }

    void resolveTakesTheFirstThatApplies_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("connectionBesideProgram");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("source");
        // The data columns carry plain ints, so each source is compared as the int value of its
        // enum.
        const int cmd = int(datafolder::Source::CommandLine), beside = int(datafolder::Source::BesideProgram),
                  rem = int(datafolder::Source::Remembered), def = int(datafolder::Source::Default);
        // The command line is taken even though a Connection file and a remembered folder also
        // apply, and a trailing slash is added to it.
        QTest::newRow("command line wins over a Connection beside the program")
            << "/srv/shop" << true << "/home/shared" << "/srv/shop/" << cmd;
        // The expected path is a placeholder because the program folder is a fresh temporary one,
        // known only when the row runs.
        QTest::newRow("Connection beside the program") << "" << true << "/home/shared" << "%PROGRAM%" << beside;
        // The remembered folder is used only when there is no command line and no Connection
        // beside the program.
        QTest::newRow("remembered folder") << "" << false << "/home/shared/" << "/home/shared/" << rem;
        // The default is passed without a trailing slash in the call below and expected with one,
        // so resolve adds it.
        QTest::newRow("default") << "" << false << "" << "/home/u/.local/share/velmora/" << def;
        // "shop/../shop2" is resolved against the current directory and its ".." is removed, which
        // gives <cwd>/shop2/.
        QTest::newRow("relative path made absolute and clean")
            << "shop/../shop2" << false << "" << QDir::currentPath() + "/shop2/" << cmd;
    }
    void resolveTakesTheFirstThatApplies()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, connectionBesideProgram);
        QFETCH(QString, remembered);
        QFETCH(QString, expected);
        QFETCH(int, source);
        QTemporaryDir program;
        // Rows differ only in whether a file named Connection exists in the program folder.
        if (connectionBesideProgram)
            writeFile(program.filePath("Connection"), "x");
        // The placeholder becomes the temporary program folder with a trailing slash, to match the
        // form resolve returns.
        expected.replace("%PROGRAM%", program.path() + '/');
        const datafolder::Location l =
            datafolder::resolve(commandLine, program.path(), remembered, "/home/u/.local/share/velmora");
        QCOMPARE(l.dir, expected);
        QCOMPARE(int(l.source), source);
    }

    void rememberedFolderIsKeptPerUser()
    {
        // The folder is given without a trailing slash and read back with one.
        datafolder::remember("/srv/shared-shop");
        QCOMPARE(datafolder::rememberedDir(), QString("/srv/shared-shop/"));
        // Choosing the default again forgets the choice, so a later change of the default applies.
        datafolder::remember(datafolder::defaultDir());
        QCOMPARE(datafolder::rememberedDir(), QString());
    }

    void holdsShop_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("holds");
        QTest::newRow("empty") << QStringList{} << false;
        QTest::newRow("Connection") << QStringList{"Connection"} << true;
        // A database file alone is enough for the folder to count as a shop.
        QTest::newRow("a database without Connection") << QStringList{"VELMORA.FDB"} << true;
        // Template and export folders alone do not make a shop.
        QTest::newRow("only templates and exports") << QStringList{"Resources/a.docx", "Export/x.xlsx"} << false;
    }
    void holdsShop()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, holds);
        QTemporaryDir dir;
        for (const QString &f : files)
            writeFile(dir.filePath(f), "x");
        QCOMPARE(datafolder::holdsShop(dir.path()), holds);
    }

    void shippedTemplatesBesideProgramOrInstalled()
    {
        QTemporaryDir root;
        // Two program folders share one root: a build tree with Resources beside the binary, and
        // an installed layout whose templates sit under share next to bin.
        const QString build = root.filePath("build/bin"), installed = root.filePath("usr/bin");
        writeFile(build + "/Resources/CheckPic.docx", "b");
        writeFile(root.filePath("usr/share/velmora/Resources/CheckPic.docx"), "i");
        QVERIFY(QDir().mkpath(installed));
        // A Resources folder beside the program is returned as it is.
        QCOMPARE(datafolder::shippedTemplates(build), build + "/Resources");
        // With nothing beside the program, the Resources folder under the sibling share tree is
        // used.
        QCOMPARE(datafolder::shippedTemplates(installed), root.filePath("usr/share/velmora/Resources"));
        // Neither layout applies to the root itself, so an empty string means no templates were
        // found.
        QCOMPARE(datafolder::shippedTemplates(root.path()), QString());
    }

    void templatesAreCopiedOnceAndNeverOverwritten()
    {
        QTemporaryDir shipped, data;
        // The Cyrillic folder and file names check that copying keeps non-ASCII paths intact.
        writeFile(shipped.filePath("Заказы/Договор проката.docx"), "v1");
        // The empty marker only gives the folder some content; the checks below expect the folder
        // to be copied but the marker itself to be left out.
        writeFile(shipped.filePath("Касса/.keep"), "");
        writeFile(shipped.filePath("CheckPic.docx"), "receipt");
        const QString dir = data.filePath("shop");
        QString error;
        QVERIFY2(datafolder::prepare(dir, shipped.path(), &error), qPrintable(error));
        // prepare also creates Export and Tmp, which the shipped set does not contain.
        QVERIFY(QFileInfo(dir + "/Export").isDir());
        QVERIFY(QFileInfo(dir + "/Tmp").isDir());
        QVERIFY(QFileInfo(dir + "/Resources/Касса").isDir());
        QVERIFY(!QFileInfo::exists(dir + "/Resources/Касса/.keep"));
        QCOMPARE(readFile(dir + "/Resources/Заказы/Договор проката.docx"), QByteArray("v1"));

        // The shop edits its contract; a newer program ships another. The shop's own stays.
        writeFile(dir + "/Resources/Заказы/Договор проката.docx", "the shop's own");
        writeFile(shipped.filePath("Заказы/Договор проката.docx"), "v2");
        QVERIFY2(datafolder::prepare(dir, shipped.path(), &error), qPrintable(error));
        QCOMPARE(readFile(dir + "/Resources/Заказы/Договор проката.docx"), QByteArray("the shop's own"));
        // A successful prepare leaves no Resources.copying-* working folder behind.
        QCOMPARE(QDir(dir).entryList({"Resources.copying-*"}, QDir::Dirs), QStringList{});
    }

    void copyLeftByAStoppedStartIsReplaced()
    {
        QTemporaryDir shipped, data;
        writeFile(shipped.filePath("CheckPic.docx"), "receipt");
        // A start killed while copying left only its temporary folder: the next start copies the whole set.
        writeFile(data.filePath("Resources.copying-1/CheckPic.docx"), "half");
        QString error;
        // Here the data folder already exists, unlike the previous case, where prepare also had to
        // create "shop".
        QVERIFY2(datafolder::prepare(data.path(), shipped.path(), &error), qPrintable(error));
        // The half-copied content is not kept: Resources holds the shipped receipt.
        QCOMPARE(readFile(data.filePath("Resources/CheckPic.docx")), QByteArray("receipt"));
    }

    void folderThatCannotBeMadeIsReported()
    {
        QTemporaryDir data;
        // A plain file stands where a folder is needed, so creating "file/shop" has to fail.
        writeFile(data.filePath("file"), "x");
        QString error;
        // An empty shipped path is passed because the call is expected to fail on the folder
        // itself.
        QVERIFY(!datafolder::prepare(data.filePath("file/shop"), QString(), &error));
        // The error is user-facing Russian text that must begin with the "could not create folder"
        // phrase.
        QVERIFY2(error.startsWith("Не удалось создать папку"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TstDataFolder)
#include "tst_datafolder.moc"
