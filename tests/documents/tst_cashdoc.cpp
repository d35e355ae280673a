// Cash documents: the template chosen for an entry, the tag values of one operation (the amount in figures, in
// roubles and kopecks and in words from one value), and the shipped cash orders filled from a database row and
// read back with python-docx, a reader independent of the engine.
#include "core/amountwords.h"
#include "core/money.h"
#include "data/dm.h"
#include "documents/cashdoc.h"
#include "documents/wordreport.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every read-back runs under this absolute interpreter path; if it or its docx module is absent,
// readParagraphs returns an empty list and the callers' non-empty checks fail.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Every paragraph of the document, nested tables included, as one text each.
const char *const kReader = R"PY(
import json, sys
import docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
texts = [''.join(t.text or '' for t in p.iter(qn('w:t'))) for p in d.element.body.iter(qn('w:p'))]
print(json.dumps(texts, ensure_ascii=False))
)PY";

// The script prints one JSON array of strings, which is parsed into the list. The text runs of
// each paragraph are joined first, so a value the template splits over several runs still matches
// as one string.
QStringList readParagraphs(const QString &path)
{
    QProcess p;
    // The script is passed inline with -c, so the document path given after it is the script's
    // sys.argv[1].
    p.start(kPython, {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // On a one-minute timeout, a crash or a non-zero exit, the reader's stderr is logged and an
    // empty list is returned. The tests' isEmpty check then stops them, rather than searching text
    // that was never read.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("python-docx: %s", p.readAllStandardError().constData());
        return {};
    }
    QStringList out;
    // Output that is not a JSON array reads as an empty array, so it also yields an empty list.
    for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        out << v.toString();
    return out;
}

// Builds the expected words for KsummaP: SumNumToFull's text, trimmed, with its first character
// upper-cased. Below a rouble that character is a digit and stays as it is.
QString words(double amount)
{
    QString w = SumNumToFull(amount).trimmed();
    w[0] = w[0].toUpper();
    return w;
}

// The pairs from TagValues are turned into a map so tests can look tags up by name. A repeated key
// keeps its last value, and keys() comes out sorted, which the key-list comparison in tagValues
// relies on.
QMap<QString, QString> tagMap(const QList<QPair<QString, QString>> &values)
{
    QMap<QString, QString> m;
    for (const auto &[k, v] : values)
        m.insert(k, v);
    return m;
}

} // namespace

// Each test gets a fresh TestDb from init, dropped again in cleanup. programDir lives for the
// whole run and is the program folder Fill is given; init clears its Export and Resources entries
// so no test sees another's output.
class TstCashDoc : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    QTemporaryDir programDir;
    // Keys of the client and order that init inserts; addCash links every cash row to them.
    int order = 0, client = 0;

    QString dir() const { return programDir.path() + QLatin1Char('/'); }
    // Inserts one KASSA row with a fixed timestamp and returns its new key. PR is 0 only for a
    // negative summa: -300 gives 0, but 0.0 gives 1, even though TemplateName picks the expense
    // order for zero. kodZak is a QVariant so a test can pass an order key with no ZAKAZ row.
    int addCash(double summa, const QVariant &kodZak)
    {
        const int k = DM->NewKod2("KASSA_ID");
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values (:K, :Z, :KL, 1, :PR, 1, "
                 ":D, :S, '')",
                 {{"K", k}, {"Z", kodZak}, {"KL", client}, {"PR", summa < 0 ? 0 : 1},
                  {"D", QDateTime(QDate(2024, 3, 5), QTime(14, 20))}, {"S", summa}});
        return k;
    }
    // The shipped templates beside a program folder of the test's own.
    void installShippedTemplates()
    {
        // The templates come from the source tree, so the files that ship are the ones filled.
        // Each target is removed first because QFile::copy will not overwrite an existing file.
        const QString from = QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/Касса/");
        QVERIFY(QDir().mkpath(dir() + "Resources/Касса"));
        for (const QString &name : {cashdoc::ReceiptTemplate, cashdoc::ExpenseTemplate}) {
            QFile::remove(dir() + "Resources/Касса/" + name + ".docx");
            QVERIFY2(QFile::copy(from + name + ".docx", dir() + "Resources/Касса/" + name + ".docx"),
                     qPrintable(from + name));
        }
    }
    // QDir::Hidden also lists dot-files, so a temporary or half-written file left in Export/ shows
    // up in the comparisons.
    QStringList exportFiles() { return QDir(dir() + "Export").entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase()
    {
        // A Russian workstation: decimal comma.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        // The database must exist before NewKod2 and the inserts below can run.
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        QVERIFY(programDir.isValid());
        // Export is removed both as a folder and as a file, because the "export" case of failures
        // leaves a plain file of that name behind.
        QDir(dir() + "Export").removeRecursively();
        QFile::remove(dir() + "Export");
        QDir(dir() + "Resources").removeRecursively();
        client = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Иванов Иван', 0, 0, 0)",
                 {{"K", client}});
        order = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, 12, 2, 0, :D, :KL, "
                 "5000, 5000)",
                 {{"K", order}, {"D", QDateTime(QDate(2024, 3, 1), QTime(10, 0))}, {"KL", client}});
        // Fill reads the company name and the two signers from this row. If TestDb has no MDAT row
        // with KOD 1, the update changes nothing and the name checks in shippedTemplates fail.
        DM->exec("update MDAT set NAIM='ООО «Вельмора»', GLBUH='Петрова А. А.', RUK='Сидоров С. С.' where KOD=1");
    }
    // Resetting db closes this test's database before the next init creates a new one.
    void cleanup() { db.reset(); }

    // "Кассовый ордер" takes the receipt order for money in, the expense order for 0 and money out; other entries
    // are their own template.
    void templateName_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<double>("summa");
        QTest::addColumn<QString>("name");
        QTest::newRow("income") << cashdoc::CashOrderEntry << 100.0 << cashdoc::ReceiptTemplate;
        // The smallest amount that still counts as money in.
        QTest::newRow("a kopeck in") << cashdoc::CashOrderEntry << 0.01 << cashdoc::ReceiptTemplate;
        QTest::newRow("zero") << cashdoc::CashOrderEntry << 0.0 << cashdoc::ExpenseTemplate;
        // 0.004 rounds to zero kopecks, so it is treated as zero and gets the expense order.
        QTest::newRow("below half a kopeck is zero") << cashdoc::CashOrderEntry << 0.004 << cashdoc::ExpenseTemplate;
        QTest::newRow("money out") << cashdoc::CashOrderEntry << -300.0 << cashdoc::ExpenseTemplate;
        // For an entry other than CashOrderEntry the sign plays no part and the entry name itself
        // is returned.
        QTest::newRow("another template") << QStringLiteral("Квитанция") << -300.0 << QStringLiteral("Квитанция");
    }
    void templateName()
    {
        QFETCH(QString, entry);
        QFETCH(double, summa);
        QFETCH(QString, name);
        QCOMPARE(cashdoc::TemplateName(entry, summa), name);
    }

    // The figures, the roubles and kopecks and the words always tell the same amount, rounded half away from zero
    // to kopecks and without its sign.
    void amounts_data()
    {
        QTest::addColumn<double>("summa");
        QTest::addColumn<QString>("figures");
        QTest::addColumn<QString>("inRoubles");
        QTest::addColumn<double>("wordsOf");
        QTest::newRow("the example") << 1234.5 << "1234,50" << "1234 руб. 50 коп." << 1234.5;
        // 2.675, 1.005 and 0.285 are each stored as a double slightly below the written value.
        // These rows therefore fail if the amount is rounded directly in binary.
        QTest::newRow("2.675") << 2.675 << "2,68" << "2 руб. 68 коп." << 2.68;
        QTest::newRow("1.005") << 1.005 << "1,01" << "1 руб. 01 коп." << 1.01;
        QTest::newRow("0.285") << 0.285 << "0,29" << "0 руб. 29 коп." << 0.29;
        QTest::newRow("money out") << -300.0 << "300,00" << "300 руб. 00 коп." << 300.0;
        // The sign is dropped after rounding, so -2.675 gives the same three texts as +2.675.
        QTest::newRow("a refund of 2.675") << -2.675 << "2,68" << "2 руб. 68 коп." << 2.68;
        // 9.999 rounds to 10.00, and the kopecks carry into the roubles.
        QTest::newRow("kopecks carry") << 9.999 << "10,00" << "10 руб. 00 коп." << 10.0;
        QTest::newRow("zero") << 0.0 << "0,00" << "0 руб. 00 коп." << 0.0;
    }
    void amounts()
    {
        QFETCH(double, summa);
        QFETCH(QString, figures);
        QFETCH(QString, inRoubles);
        QFETCH(double, wordsOf);
        cashdoc::Operation op;
        op.summa = summa;
        // Company empty and default currency words. The comma in the expected figures follows the
        // Russian default locale set in initTestCase.
        const auto tags = tagMap(cashdoc::TagValues(op, {}, config::CurrencyWords{}));
        QCOMPARE(tags.value("Osumma"), figures);
        QCOMPARE(tags.value("Ksumma"), inRoubles);
        // The words are compared against those of the rounded absolute amount, e.g. summa 2.675
        // against words of 2.68.
        QCOMPARE(tags.value("KsummaP"), words(wordsOf));
        // Below a rouble the words begin with the kopecks' digits.
        const QChar first = tags.value("KsummaP").at(0);
        // Otherwise the words must start with a capital letter.
        QVERIFY(first.isDigit() || first.isUpper());
    }

    // The example amount in words, as the shop reads it.
    void exampleWords()
    {
        cashdoc::Operation op;
        op.summa = 1234.5;
        // Unlike amounts, which compares against SumNumToFull itself, this pins the exact text:
        // roubles in words and kopecks as two digits.
        QCOMPARE(tagMap(cashdoc::TagValues(op, {}, config::CurrencyWords{})).value("KsummaP"),
                 QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 копеек"));
    }

    // Every tag; an empty value is one blank, a NULL date blank; the short currency words come from VSet.
    void tagValues_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("every value given") << true;
        QTest::newRow("every value empty") << false;
    }
    void tagValues()
    {
        QFETCH(bool, full);
        cashdoc::Operation op;
        cashdoc::Company company;
        // Only the short rouble and kopeck words are set; Ksumma must use exactly these.
        config::CurrencyWords w;
        w.rr2 = QStringLiteral("грн.");
        w.kk2 = QStringLiteral("к.");
        op.summa = 7;
        if (full) {
            op.dat = QDateTime(QDate(2024, 3, 5), QTime(14, 20));
            op.zakaz = QStringLiteral("Заказ №12 от 01.03.2024");
            company = {QStringLiteral("ООО «Вельмора»"), QStringLiteral("Петрова А. А."), QStringLiteral("Сидоров С. С.")};
        } else {
            // A typed null QDateTime, which must print as a blank rather than any default date.
            op.dat = QVariant(QMetaType::fromType<QDateTime>());
        }
        const auto tags = tagMap(cashdoc::TagValues(op, company, w));
        // keys() is sorted, so this is the full tag set in alphabetical order; adding or dropping
        // a tag in TagValues breaks this line.
        QCOMPARE(tags.keys(), (QStringList{"Kdata", "Knds", "Ksumma", "KsummaP", "MainName", "Obux", "Oosn", "Osumma",
                                           "Ruk"}));
        QCOMPARE(tags.value("MainName"), full ? company.naim : " ");
        QCOMPARE(tags.value("Obux"), full ? company.glbuh : " ");
        QCOMPARE(tags.value("Ruk"), full ? company.ruk : " ");
        QCOMPARE(tags.value("Kdata"), full ? "05.03.2024" : " ");
        QCOMPARE(tags.value("Oosn"), full ? op.zakaz : " ");
        // Knds is the same text whatever the operation.
        QCOMPARE(tags.value("Knds"), QStringLiteral("без налога (НДС)."));
        // With summa 7 the short words give "7 грн. 00 к.": rr2 follows the roubles and kk2 the
        // two kopeck digits.
        QCOMPARE(tags.value("Ksumma"), QStringLiteral("7 грн. 00 к."));
    }

    // The shipped cash orders filled for stored operations and read back: no tag left, the amounts, words, date,
    // basis and names in place; the document lies in Export/ under the entry's name.
    void shippedTemplates_data()
    {
        QTest::addColumn<double>("summa");
        QTest::addColumn<bool>("withOrder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("figures");
        QTest::addColumn<QString>("inRoubles");
        QTest::newRow("receipt") << 1234.5 << true << "ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР" << "1234,50" << "1234 руб. 50 коп.";
        QTest::newRow("expense") << -2.675 << true << "РАСХОДНЫЙ КАССОВЫЙ ОРДЕР" << "2,68" << "2 руб. 68 коп.";
        QTest::newRow("zero: expense") << 0.0 << true << "РАСХОДНЫЙ КАССОВЫЙ ОРДЕР" << "0,00" << "0 руб. 00 коп.";
        QTest::newRow("no order") << 0.285 << false << "ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР" << "0,29" << "0 руб. 29 коп.";
    }
    void shippedTemplates()
    {
        QFETCH(double, summa);
        QFETCH(bool, withOrder);
        QFETCH(QString, title);
        QFETCH(QString, figures);
        QFETCH(QString, inRoubles);
        installShippedTemplates();
        // An order key that no longer exists prints no basis.
        const int kod = addCash(summa, withOrder ? QVariant(order) : QVariant(order + 1000));
        // Fill reads the KASSA row by key, picks the template by the entry and the amount's sign,
        // and returns the path of the document it wrote.
        const QString path = cashdoc::Fill(*DM, dir(), cashdoc::CashOrderEntry, kod, config::CurrencyWords{});
        QCOMPARE(path, dir() + "Export/Кассовый ордер.docx");
        // Exactly one file, so no temporary copy is left beside the result.
        QCOMPARE(exportFiles(), QStringList{"Кассовый ордер.docx"});
        const QStringList paragraphs = readParagraphs(path);
        QVERIFY(!paragraphs.isEmpty());
        const QString all = paragraphs.join('\n');
        // "<#" starts a template tag; finding one means some tag was not replaced.
        QVERIFY2(!all.contains("<#"), qPrintable(all));
        // The title must be a whole paragraph, which is what tells the receipt form from the
        // expense form.
        QVERIFY(paragraphs.contains(title));
        QVERIFY(all.contains(figures));
        QVERIFY(all.contains(inRoubles));
        // Expected words come from the rounded absolute amount, e.g. -2.675 gives words of 2.68.
        QVERIFY(all.contains(words(money::round(std::abs(summa)))));
        QVERIFY(all.contains("05.03.2024"));
        QVERIFY(all.contains("ООО «Вельмора»"));
        QVERIFY(all.contains("Петрова А. А."));
        QVERIFY(all.contains("Сидоров С. С."));
        QVERIFY(all.contains("без налога (НДС)."));
        // The basis text appears exactly when the linked order row exists.
        QCOMPARE(all.contains("Заказ №12 от 01.03.2024"), withOrder);
    }

    // Filling the same entry again replaces the same file.
    void sameEntrySamePath()
    {
        installShippedTemplates();
        // The two amounts have opposite signs, so the two fills use different templates but must
        // write to the same file name.
        const QString first = cashdoc::Fill(*DM, dir(), cashdoc::CashOrderEntry, addCash(100, order), {});
        const QString second = cashdoc::Fill(*DM, dir(), cashdoc::CashOrderEntry, addCash(-250, order), {});
        QCOMPARE(second, first);
        QCOMPARE(exportFiles(), QStringList{"Кассовый ордер.docx"});
        // The expense title proves the file now holds the second fill, not the first.
        QVERIFY(readParagraphs(second).contains("РАСХОДНЫЙ КАССОВЫЙ ОРДЕР"));
    }

    // A template missing or damaged, or Export/ that cannot be written: a clear error and no file, not even half
    // of one.
    void failures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("template missing") << "missing" << "Шаблон не найден";
        QTest::newRow("template damaged") << "damaged" << "не является документом .docx";
        QTest::newRow("Export is a file") << "export" << "Export";
    }
    void failures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        installShippedTemplates();
        // Only the receipt template is broken. addCash(100) is money in, so Fill must use that
        // template.
        const QString receipt = dir() + "Resources/Касса/" + cashdoc::ReceiptTemplate + ".docx";
        if (situation == "missing")
            QVERIFY(QFile::remove(receipt));
        if (situation == "damaged") {
            QFile f(receipt);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A file under the template's name whose content is not a readable document.
            f.write("PK\x03\x04 not really a document");
        }
        if (situation == "export") {
            // A plain file stands where the Export/ folder must be created.
            QFile f(dir() + "Export");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        const int kod = addCash(100, order);
        try {
            cashdoc::Fill(*DM, dir(), cashdoc::CashOrderEntry, kod, {});
            // Reaching this line means Fill returned instead of throwing DocError.
            QFAIL("filled");
        } catch (const DocError &e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        // The blocking file must be left intact; in the other cases Export/ must hold no file at
        // all.
        if (situation == "export")
            QVERIFY(QFileInfo(dir() + "Export").isFile());
        else
            QCOMPARE(exportFiles(), QStringList{});
    }

    // An operation deleted on another workstation meanwhile.
    void goneOperation()
    {
        installShippedTemplates();
        const int kod = addCash(100, order);
        // The row vanishes between being added and being filled. Fill must raise DbError rather
        // than DocError, and write nothing.
        DM->exec("delete from KASSA where KOD=:K", {{"K", kod}});
        QVERIFY_THROWS_EXCEPTION(DbError, cashdoc::Fill(*DM, dir(), cashdoc::CashOrderEntry, kod, {}));
        QCOMPARE(exportFiles(), QStringList{});
    }
};

// GUI-less main: no display is needed for these tests.
QTEST_GUILESS_MAIN(TstCashDoc)
#include "tst_cashdoc.moc"
