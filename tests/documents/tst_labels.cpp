// Barcode labels: the PDF turned into a picture (pdftoppm) and read back by a barcode reader (zbarimg) gives the
// same codes; a code Code 128 cannot hold writes nothing; the sheet's grid is remembered for the user.
#include "documents/labels.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a program with an argument list; its standard output, or a failure of the test.
QByteArray run(const QString &program, const QStringList &args, bool *ok)
{
    // Waits up to two minutes. ok is false on a timeout or a crash, in which case the process is
    // killed. The exit code is not checked, so callers judge the run by its output.
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (!*ok)
        p.kill();
    return p.readAllStandardOutput();
}

// The codes zbarimg reads on every page of the PDF, sorted.
QStringList decode(const QString &pdf, const QString &dir)
{
    bool ok = false;
    // Renders every page at 300 dpi as PNG files named with the "page" prefix inside dir.
    run(QStringLiteral("pdftoppm"), {"-r", "300", "-png", pdf, dir + "/page"}, &ok);
    if (!ok)
        return {QStringLiteral("pdftoppm failed")};
    QStringList pages;
    for (const QString &f : QDir(dir).entryList({"page*.png"}, QDir::Files, QDir::Name))
        pages << dir + '/' + f;
    // Not one page file was produced.
    if (pages.isEmpty())
        return {QStringLiteral("no page")};
    // All symbologies are disabled and then Code 128 alone is enabled, so no other symbology can
    // be misread. --raw prints only the data, one code per line.
    const QByteArray out = run(QStringLiteral("zbarimg"), QStringList{"-q", "--raw", "-Sdisable", "-Scode128.enable"} + pages, &ok);
    QStringList codes = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // The order in which codes are found on a page is not fixed, so both sides are compared
    // sorted.
    codes.sort();
    return codes;
}

} // namespace

// Lets Grid serve as a data column in gridFault_data.
Q_DECLARE_METATYPE(labels::Grid)

class TstLabels : public QObject {
    Q_OBJECT
    QTemporaryDir config;

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        // The user's settings of this run only.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty() || QStandardPaths::findExecutable("zbarimg").isEmpty())
            QFAIL("pdftoppm (poppler-utils) and zbarimg (zbar-tools) are needed: scripts/install-deps");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("margin");
        QTest::newRow("digits, letters, punctuation") << QStringList{"4006381333931", "TENT-01", "ski/42.b", "A"} << 3
                                                      << 8 << 10.0;
        // Five codes on a 2 x 2 grid need a second sheet; decode reads every page.
        QTest::newRow("two sheets of a 2 x 2 grid") << QStringList{"100001", "100002", "100003", "100004", "100005"}
                                                    << 2 << 2 << 20.0;
        QTest::newRow("one large label") << QStringList{"VELMORA-2026"} << 1 << 1 << 0.0;
    }
    void roundTrip()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, margin);
        QTemporaryDir dir;
        QVector<labels::Label> items;
        for (const QString &c : codes)
            items.append({c, QStringLiteral("Палатка туристическая четырёхместная ") + c, QStringLiteral("Прокат: 150 руб./сут.")});
        // All four margins take the same value.
        const labels::Grid grid{columns, rows, margin, margin, margin, margin};
        const QString pdf = dir.path() + QStringLiteral("/Этикетки.pdf");
        // An empty string means the PDF was written.
        QCOMPARE(labels::writePdf(pdf, items, grid), QString());
        QStringList expected = codes;
        expected.sort();
        QCOMPARE(decode(pdf, dir.path()), expected);
    }

    void refusedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        // For Cyrillic text only this prefix is fixed; the check at 432 requires some reason after
        // it.
        QTest::newRow("Cyrillic letters") << "ШК-1" << "Штрих-код товара «Бракованный» не годится для этикетки: ";
        QTest::newRow("empty") << "" << "Штрих-код товара «Бракованный» не годится для этикетки: штрих-код не задан";
    }
    void refusedCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString pdf = dir.path() + "/labels.pdf";
        // One good label comes before the bad one: a single unusable code refuses the whole sheet
        // and writes no PDF.
        const QString fault = labels::writePdf(pdf, {{"12345", "Годный", "1"}, {code, "Бракованный", "1"}}, {});
        QVERIFY2(fault.startsWith(reason), qPrintable(fault));
        QVERIFY(fault.size() > reason.size() || reason.endsWith(QStringLiteral("не задан")));
        QVERIFY(!QFile::exists(pdf));
    }

    void gridFault_data()
    {
        QTest::addColumn<labels::Grid>("grid");
        QTest::addColumn<bool>("usable");
        QTest::newRow("defaults") << labels::Grid{} << true;
        QTest::newRow("no columns") << labels::Grid{0, 8} << false;
        // Margins larger than the sheet leave no room for the cells.
        QTest::newRow("margins eat the sheet") << labels::Grid{3, 8, 10, 10, 100, 100} << false;
        QTest::newRow("negative margin") << labels::Grid{3, 8, -1, 10, 8, 8} << false;
        QTest::newRow("small cells still readable") << labels::Grid{10, 30, 0, 0, 0, 0} << true;
    }
    void gridFault()
    {
        QFETCH(labels::Grid, grid);
        QFETCH(bool, usable);
        // gridFault and writePdf must agree: writePdf refuses exactly the grids for which
        // gridFault reports a fault.
        QCOMPARE(labels::gridFault(grid).isEmpty(), usable);
        QTemporaryDir dir;
        const QString fault = labels::writePdf(dir.path() + "/g.pdf", {{"12345", "Годный", "1"}}, grid);
        QCOMPARE(fault.isEmpty(), usable);
    }

    void gridRemembered()
    {
        // Nothing has been saved in this run's settings yet, so the defaults come back; this holds
        // only while this is the run's first save.
        QCOMPARE(labels::savedGrid(), labels::Grid{});
        const labels::Grid chosen{4, 10, 12.5, 7, 5, 6};
        labels::saveGrid(chosen);
        QCOMPARE(labels::savedGrid(), chosen);
        // The settings file lands under the redirected configuration folder.
        QVERIFY(QFile::exists(config.path() + "/velmora/velmora.ini"));
    }
};

QTEST_MAIN(TstLabels)
#include "tst_labels.moc"
