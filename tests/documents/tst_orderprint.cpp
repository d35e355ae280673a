// Order printing: an order's figures, lines and totals as the templates receive them, the order read from the
// database in a fixed set of queries, the shipped templates filled for an order and read back with python-docx (a
// reader independent of the engine), the goods receipt, and templates or outputs that cannot be used.
#include "core/amountwords.h"
#include "core/session.h"
#include "documents/orderprint.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace orderprint;

namespace {

// initTestCase checks that this interpreter can import docx before any test relies on it.
const QString kPython = QStringLiteral("/usr/bin/python3");

// One script with three modes. "read" returns the paragraph texts, with every table cell appended
// to them, plus the tables as rows of cell texts. "paragraph" writes a new document holding one
// paragraph. "badxml" copies a docx but cuts word/document.xml in half, so the zip stays readable
// while its XML is broken.
const char *const kHelper = R"PY(
import json, shutil, sys, zipfile
mode = sys.argv[1]
if mode == 'read':
    import docx
    d = docx.Document(sys.argv[2])
    texts = [p.text for p in d.paragraphs]
    tables = []
    for t in d.tables:
        rows = [[c.text for c in row.cells] for row in t.rows]
        tables.append(rows)
        texts += [c for row in rows for c in row]
    res = {'texts': texts, 'tables': tables}
elif mode == 'paragraph':
    import docx
    d = docx.Document()
    d.add_paragraph(sys.argv[3])
    d.save(sys.argv[2])
    res = None
elif mode == 'badxml':
    src, out = sys.argv[2], sys.argv[3]
    with zipfile.ZipFile(src) as zi, zipfile.ZipFile(out, 'w') as zo:
        for i in zi.infolist():
            data = zi.read(i)
            if i.filename == 'word/document.xml':
                data = data[: len(data) // 2]
            zo.writestr(i, data)
    res = None
print(json.dumps(res, ensure_ascii=False))
)PY";

// The helper may print null or an object, so its output is wrapped as {"r": ...} to always parse.
// A failure only logs a warning; the value then comes back undefined, and the callers' later
// checks fail.
QJsonValue runHelper(const QStringList &args)
{
    QProcess p;
    p.start(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(kHelper)} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("python helper failed: %s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(QByteArray("{\"r\":") + p.readAllStandardOutput() + "}").object().value("r");
}

QString sourceResources() { return QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/"); }

// Serves as the order date in sampleOrder and storeOrder, and as the service date.
const QDateTime kDat(QDate(2025, 3, 14), QTime(9, 30));

// An order in memory: two goods lines of 3 and 2 units, two services of 0.10 and 0.20.
OrderData sampleOrder()
{
    // The figures are picked so the totals are distinct: the lines' sums add to 2700 while SUMITOG
    // is 2700.3, and SUMITOG minus SUMOST gives 2000.2.
    OrderData d;
    d.KOD = 7;
    d.NUM = 1042;
    d.DAT = kDat;
    d.SUMITOG = 2700.3;
    d.SUMOST = 700.1;
    d.ZAL = QStringLiteral("Паспорт");
    d.ZALPRIM = QStringLiteral("серия 4510");
    d.ZALSUM = 3000.0;
    d.company = {"Москва", "ООО «Вельмора»", "лицензия № 77-001", "ул. Прокатная, 5", "ул. Юридическая, 1",
                 "7701000001", "40702810000000000001", "Банк «Тест»", "30101810000000000225", "044525225",
                 "+7 495 000-00-00", "+7 495 000-00-01", "shop@example.ru"};
    d.client.NAME = QStringLiteral("Иванов Иван Иванович");
    d.client.ADR = QStringLiteral("ул. Лесная, 3");
    d.client.DOCUMENT = QStringLiteral("Паспорт");
    d.client.SER = QStringLiteral("4510");
    d.client.NOM = QStringLiteral("123456");
    d.client.VYD = QStringLiteral("ОВД Тверского района");
    d.client.PROP = QStringLiteral("г. Москва, ул. Лесная, 3");
    d.client.MOBTEL = QStringLiteral("+7 916 000-00-00");
    d.client.DENROZD = QDateTime(QDate(1990, 5, 2), QTime(0, 0));
    d.client.DAT = QDateTime(QDate(2010, 6, 1), QTime(0, 0));
    GoodsLine a;
    a.KOD = 11;
    a.NAZV = QStringLiteral("Палатка «Шатёр»");
    a.STRIHKOD = QStringLiteral("2000001");
    a.ZAKCOUNT = 3;
    a.PEROT = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
    a.PERDO = QDateTime(QDate(2025, 3, 16), QTime(18, 0));
    a.SUMITOG = 1500;
    a.SKID = 5;
    a.CENZ = 12000;
    a.RECZ_SUMV = 500;
    a.CENCH = 100;
    a.CEND = 250.5;
    // b starts as a copy of a, so the start time, CENCH and CEND are shared; only the fields set
    // below differ.
    GoodsLine b = a;
    b.KOD = 12;
    b.NAZV = QStringLiteral("Спальник");
    b.STRIHKOD = QStringLiteral("2000002");
    b.ZAKCOUNT = 2;
    b.PERDO = QDateTime(QDate(2025, 3, 17), QTime(12, 15));
    b.SUMITOG = 1200;
    b.SKID = 0;
    b.CENZ = 3000.1;
    b.RECZ_SUMV = 250.2;
    d.goods = {a, b};
    // The two services' last values are 0.1 and 0.2, a pair whose binary sum is not exactly 0.3.
    d.services = {{21, QStringLiteral("Доставка"), 1, 0.1, 0.1, 0, 0.1},
                  {22, QStringLiteral("Чистка"), 2, 0.1, 0.2, 0, 0.2}};
    return d;
}

// The same order with nothing optional: no lines, no client details, no deposit.
OrderData bareOrder()
{
    // Only the fields that must not print blank are set. Everything else stays default, including
    // null dates and empty line lists.
    OrderData d;
    d.NUM = 5;
    d.DAT = kDat;
    d.client.NAME = QStringLiteral("Петров");
    d.client.VYD = QStringLiteral("ОВД");
    return d;
}

// What the database copy holds for the printed order.
struct Stored {
    int kodZak = 0;
    int kodUsl = 0;
};

Stored storeOrder(TDM &dm, bool withServices)
{
    dm.exec("update MDAT set NAIM='ООО «Вельмора»', GOR='Москва', VLICE='лицензия № 77-001', FAKADR='ул. Прокатная, 5', "
            "URADR='ул. Юридическая, 1', INN='7701000001', RASSCHET='40702810000000000001', BANK='Банк «Тест»', "
            "KORSCHET='30101810000000000225', BIK='044525225', TEL='+7 495 000-00-00', FAKS='+7 495 000-00-01', "
            "EMAIL='shop@example.ru' where KOD=1");
    const int kl = dm.NewKod2("KLIENT_ID");
    dm.exec("insert into KLIENT (KOD, NAME, MOBTEL, ADR, DOCUMENT, SER, NOM, VYD, DAT, PROP, DENROZD, SKID, SKIDVAL, "
            "BLACKLIST) values (:KOD, 'Иванов Иван Иванович', '+7 916 000-00-00', 'ул. Лесная, 3', 'Паспорт', '4510', "
            "'123456', 'ОВД Тверского района', null, 'г. Москва, ул. Лесная, 3', null, 0, 0, 0)",
            {{"KOD", kl}});
    const int zak = dm.NewKod2("ZAKAZ_ID");
    // SUMITOG, SUMOST and the deposit match sampleOrder, so the same expected values hold for a
    // gathered order.
    dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, ZAL, ZALPRIM, ZALSUM, ZALDENSOST, ZALDOCSOST, "
            "SUMITOG, SUMOST) values (:KOD, 1042, 2, 0, :DAT, :KL, 'Паспорт', 'серия 4510', 3000, 1, 1, 2700.3, 700.1)",
            {{"KOD", zak}, {"DAT", kDat}, {"KL", kl}});
    struct G {
        const char *name, *barcode;
        int count;
        double sum, cenz, recz;
        QDateTime perdo;
    };
    // Same names, barcodes, counts, sums and assessed values as sampleOrder's two lines.
    const G goods[] = {{"Палатка «Шатёр»", "2000001", 3, 1500, 12000, 500, QDateTime(QDate(2025, 3, 16), QTime(18, 0))},
                       {"Спальник", "2000002", 2, 1200, 3000.1, 250.2, QDateTime(QDate(2025, 3, 17), QTime(12, 15))}};
    for (const G &g : goods) {
        const int tov = dm.NewKod2("TOV_ID");
        dm.exec("insert into TOV (KOD, NAZV, STRIHKOD, CENCH, CEND, CENZ, CENP, RECZ_SUMV, DOST, COUNTTOVAR, "
                "RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:KOD, :NAZV, :S, 100, "
                "250.5, :CENZ, 9000, :RECZ, 0, 5, 0, 0, 0, 0, 0)",
                {{"KOD", tov}, {"NAZV", QString::fromUtf8(g.name)}, {"S", QString::fromLatin1(g.barcode)},
                 {"CENZ", g.cenz}, {"RECZ", g.recz}});
        // SKID is 0 and SUMPROK equals SUMITOG on every stored line.
        dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, SUMPROK, SKID, SUMITOG, ZAKCOUNT) "
                "values (:KOD, :Z, :T, 2, :P, :P2, :SUM, 0, :SUM, :C)",
                {{"KOD", dm.NewKod2("ZAKTOV_ID")}, {"Z", zak}, {"T", tov},
                 {"P", QDateTime(QDate(2025, 3, 14), QTime(10, 0))}, {"P2", g.perdo}, {"SUM", g.sum},
                 {"C", g.count}});
    }
    Stored s{zak, 0};
    if (withServices) {
        s.kodUsl = dm.NewKod2("USL_ID");
        // Catalogue price 0.1; gatherReadsTheOrder later changes it to 75.
        dm.exec("insert into USL (KOD, NAZV, CENA) values (:KOD, 'Доставка', 0.1)", {{"KOD", s.kodUsl}});
        for (double sum : {0.1, 0.2})
            dm.exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, DAT, SUMUSL, SKID, SUMITOG, PRIM, CENA, KOL) values "
                    "(:KOD, :Z, :U, :D, :S, 0, :S, '', 0.1, 1)",
                    {{"KOD", dm.NewKod2("ZAKUSL_ID")}, {"Z", zak}, {"U", s.kodUsl}, {"D", kDat}, {"S", sum}});
    }
    return s;
}

// Unlike the cash documents, the text is used as SumNumToFull gives it: neither trimmed nor
// capitalised.
QString words(double v) { return SumNumToFull(v); }

// The table of a read-back document whose header row holds the given title.
QJsonArray tableWith(const QJsonValue &doc, const QString &title)
{
    for (const QJsonValue &t : doc[QStringLiteral("tables")].toArray()) {
        const QJsonArray rows = t.toArray();
        if (!rows.isEmpty() && rows[0].toArray().contains(QJsonValue(title)))
            return rows;
    }
    return {};
}

// Cells are joined with '|'. Substring checks may then span cells, while split('|') gives the
// separate cells back.
QString rowText(const QJsonValue &row)
{
    QStringList cells;
    for (const QJsonValue &c : row.toArray())
        cells << c.toString();
    return cells.join(QLatin1Char('|'));
}

} // namespace

class TestOrderPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void values_data();
    void values();
    void pawn_data();
    void pawn();
    void records();
    void gatherReadsTheOrder();
    void gatherOrderGone();
    void shippedTemplates_data();
    void shippedTemplates();
    void everyTagUsed();
    void receipt();
    void receiptFileName_data();
    void receiptFileName();
    void templatesListed();
    void badInput_data();
    void badInput();

private:
    // Holds the filled outputs of all tests for the whole run.
    QTemporaryDir m_dir;
};

void TestOrderPrint::initTestCase()
{
    // Fails early with the package named, instead of later with unreadable helper output.
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import docx")});
    QVERIFY2(probe.waitForFinished(60000) && probe.exitCode() == 0,
             "/usr/bin/python3 with python-docx (Debian package python3-docx) reads the filled documents back");
    QVERIFY(m_dir.isValid());
    // C locale, so every expected number uses a decimal point.
    QLocale::setDefault(QLocale::c());
}

void TestOrderPrint::values_data()
{
    QTest::addColumn<bool>("bare");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    // The rent in words is the lines' total, 1500 + 1200 = 2700, not SUMITOG 2700.3.
    const QString rent = QStringLiteral("2700 (") + words(2700) + ')';
    // The deposit is the lines' recommended deposits, 500 + 250.2 = 750.2.
    const QString deposit = QStringLiteral("750.2 (") + words(750.2) + ')';
    struct Row {
        bool bare;
        const char *tag;
        QString expected;
    };
    // SumPlat 2000.2 is SUMITOG 2700.3 minus SUMOST 700.1. DataEnd, TimeEnd and DatEnd come from
    // line b's PERDO, the later end. Kvyd joins VYD and the client's DAT; Klgr is DENROZD with a
    // suffix.
    const Row rows[] = {
        {false, "City", "Москва"},
        {false, "Number", "1042"},
        {false, "Data", "14.03.2025"},
        {false, "FullName", "ООО «Вельмора»"},
        {false, "Lic", "лицензия № 77-001"},
        {false, "ClientName", "Иванов Иван Иванович"},
        {false, "MainAdres", "ул. Прокатная, 5"},
        {false, "INN", "7701000001"},
        {false, "RC", "40702810000000000001"},
        {false, "Bank", "Банк «Тест»"},
        {false, "KC", "30101810000000000225"},
        {false, "BIK", "044525225"},
        {false, "Tel", "+7 495 000-00-00"},
        {false, "Faks", "+7 495 000-00-01"},
        {false, "Email", "shop@example.ru"},
        {false, "Klgr", "02.05.1990 г.р."},
        {false, "Kadres", "ул. Лесная, 3"},
        {false, "Kdoc", "Паспорт"},
        {false, "Kser", "4510"},
        {false, "Knum", "123456"},
        {false, "Kvyd", "ОВД Тверского района 01.06.2010"},
        {false, "Kreg", "г. Москва, ул. Лесная, 3"},
        {false, "Ktel", "+7 916 000-00-00"},
        // Units summed; the assessed values and deposits once per line, not per unit.
        {false, "rentalsumcount", "5"},
        {false, "sumrentalprice", "2700"},
        {false, "sumestimation", "15000.1"},
        {false, "sumrecommended", "750.2"},
        {false, "Sum", rent},
        {false, "PropItogItog", rent},
        {false, "SumZalog", deposit},
        {false, "PropSummaPawnItog", deposit},
        {false, "PropSaleItog", QStringLiteral("15000.1 (") + words(15000.1) + ')'},
        // 0.1 + 0.2 summed in kopecks.
        {false, "sumitogo", "0.3"},
        {false, "ServiseItog", QStringLiteral("0.3 (") + words(0.3) + ')'},
        {false, "SumPlat", QStringLiteral("2000.2 (") + words(2000.2) + ')'},
        {false, "DataBegin", "14.03.2025 09:30"},
        {false, "SummDolg", "700.1 руб."},
        {false, "Pawn", "Паспорт (серия 4510) Деньги 3000 руб."},
        {false, "DataEnd", "17.03.2025"},
        {false, "TimeEnd", "12:15"},
        {false, "DatEnd", "17.03.2025 12:15"},
        // Nothing to print: one blank, never "30.12.1899" for a missing date.
        {true, "City", " "},
        {true, "Klgr", " "},
        {true, "Kvyd", "ОВД"},
        {true, "Kdoc", " "},
        {true, "rentalsumcount", "0"},
        {true, "sumitogo", "0"},
        {true, "Sum", QStringLiteral("0 (") + words(0) + ')'},
        {true, "SumPlat", QStringLiteral("0 (") + words(0) + ')'},
        {true, "SummDolg", "0 руб."},
        {true, "Pawn", " "},
        {true, "DataEnd", " "},
        {true, "TimeEnd", " "},
        {true, "DatEnd", " "},
    };
    // Each row is named like "sample City" or "bare Pawn"; every tag appears at most once per
    // kind, so the names are unique.
    for (const Row &r : rows)
        QTest::addRow("%s %s", r.bare ? "bare" : "sample", r.tag) << r.bare << QString::fromLatin1(r.tag) << r.expected;
}

void TestOrderPrint::values()
{
    QFETCH(bool, bare);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    // filling works only on the given OrderData and currency word, with no database involved.
    const Filling f = filling(bare ? bareOrder() : sampleOrder(), QStringLiteral("руб."));
    QCOMPARE(f.value(tag), expected);
}

void TestOrderPrint::pawn_data()
{
    QTest::addColumn<QString>("zal");
    QTest::addColumn<QString>("zalprim");
    QTest::addColumn<QVariant>("zalsum");
    QTest::addColumn<QString>("expected");
    // Nothing at all gives one blank. A null QVariant means no money was entered.
    QTest::newRow("nothing") << "" << "" << QVariant() << " ";
    // A zero deposit prints no money part.
    QTest::newRow("no money entered") << "Паспорт" << "" << QVariant(0.0) << "Паспорт";
    QTest::newRow("item and note") << "Паспорт" << "серия 4510" << QVariant() << "Паспорт (серия 4510)";
    // An empty item still leaves its blank plus the separating space, hence the two leading
    // spaces.
    QTest::newRow("note alone") << "" << "на хранении" << QVariant() << "  (на хранении)";
    QTest::newRow("money alone") << "" << "" << QVariant(1500.5) << "  Деньги 1500.5 у.е.";
    // 0.1 + 0.2 prints as 0.3, not as the raw binary sum.
    QTest::newRow("money in kopecks") << "Часы" << "" << QVariant(0.1 + 0.2) << "Часы Деньги 0.3 у.е.";
}

void TestOrderPrint::pawn()
{
    QFETCH(QString, zal);
    QFETCH(QString, zalprim);
    QFETCH(QVariant, zalsum);
    QFETCH(QString, expected);
    OrderData d;
    d.ZAL = zal;
    d.ZALPRIM = zalprim;
    d.ZALSUM = zalsum;
    QCOMPARE(pawnText(d, QStringLiteral("у.е.")), expected);
}

void TestOrderPrint::records()
{
    const Filling f = filling(sampleOrder(), QStringLiteral("руб."));
    QCOMPARE(f.rental.size(), 2);
    // Columns: number, name, count in units, period, CENZ, SUMITOG, RECZ_SUMV, barcode, SKID,
    // CENCH, CEND. The \v in the period is read back as a line break (see shippedTemplates).
    QCOMPARE(f.rental[0], (QStringList{"1", "Палатка «Шатёр»", "3 шт.", "с: 14.03.2025 10:00\vпо: 16.03.2025 18:00",
                                       "12000", "1500", "500", "2000001", "5", "100", "250.5"}));
    QCOMPARE(f.rental[1], (QStringList{"2", "Спальник", "2 шт.", "с: 14.03.2025 10:00\vпо: 17.03.2025 12:15",
                                       "3000.1", "1200", "250.2", "2000002", "0", "100", "250.5"}));
    QCOMPARE(f.uslugi, (QVector<QStringList>{{"Доставка", "1", "0.1", "0.1", "0", "0.1"},
                                             {"Чистка", "2", "0.1", "0.2", "0", "0.2"}}));
    // Each row has one value per field name, the columns templates address as rental.<field> and
    // uslugi.<field>.
    for (const QStringList &r : f.rental)
        QCOMPARE(r.size(), RentalFields.size());
    for (const QStringList &r : f.uslugi)
        QCOMPARE(r.size(), UslugiFields.size());
    QVERIFY(filling(bareOrder(), QStringLiteral("руб.")).rental.isEmpty());
}

void TestOrderPrint::gatherReadsTheOrder()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const Stored s = storeOrder(db.dm(), true);
    // The printed service price is the catalogue's current one, not the one stored on the line.
    db.dm().exec("update USL set CENA=75 where KOD=:K", {{"K", s.kodUsl}});
    // gather builds the whole OrderData from the order key alone.
    const OrderData d = gather(s.kodZak);
    QCOMPARE(d.NUM, 1042);
    QCOMPARE(d.DAT, kDat);
    QCOMPARE(d.SUMITOG, 2700.3);
    QCOMPARE(d.SUMOST, 700.1);
    QCOMPARE(d.ZAL, QStringLiteral("Паспорт"));
    QCOMPARE(d.ZALSUM.toDouble(), 3000.0);
    QCOMPARE(d.company.NAIM, QStringLiteral("ООО «Вельмора»"));
    QCOMPARE(d.company.EMAIL, QStringLiteral("shop@example.ru"));
    QCOMPARE(d.client.NAME, QStringLiteral("Иванов Иван Иванович"));
    QCOMPARE(d.client.VYD, QStringLiteral("ОВД Тверского района"));
    // NULL dates in the database become invalid QDateTime values, which filling prints as a blank.
    QVERIFY(!d.client.DENROZD.isValid());
    QVERIFY(!d.client.DAT.isValid());
    QCOMPARE(d.goods.size(), 2);
    QCOMPARE(d.goods[0].NAZV, QStringLiteral("Палатка «Шатёр»"));
    QCOMPARE(d.goods[0].STRIHKOD, QStringLiteral("2000001"));
    QCOMPARE(d.goods[0].ZAKCOUNT, 3);
    QCOMPARE(d.goods[1].CENZ, 3000.1);
    QCOMPARE(d.goods[1].RECZ_SUMV, 250.2);
    // Goods lines come back in ascending key order.
    QVERIFY(d.goods[0].KOD < d.goods[1].KOD);
    QCOMPARE(d.services.size(), 2);
    QCOMPARE(d.services[0].CENA, 75.0);
    // The line's own total is kept, while its price is taken from the catalogue.
    QCOMPARE(d.services[1].SUMITOG, 0.2);
    const Filling f = filling(d, QStringLiteral("руб."));
    QCOMPARE(f.value("Klgr"), QStringLiteral(" "));
    // Without an issue date, Kvyd is the issuing office alone.
    QCOMPARE(f.value("Kvyd"), QStringLiteral("ОВД Тверского района"));
    QCOMPARE(f.value("sumitogo"), QStringLiteral("0.3"));
    QCOMPARE(f.value("DatEnd"), QStringLiteral("17.03.2025 12:15"));
}

void TestOrderPrint::gatherOrderGone()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const Stored s = storeOrder(db.dm(), false);
    // The lines are deleted, then the order itself.
    db.dm().exec("delete from ZAKTOV where KODZAK=:K", {{"K", s.kodZak}});
    db.dm().exec("delete from ZAKAZ where KOD=:K", {{"K", s.kodZak}});
    try {
        // gather must throw rather than return empty data, with a message that names the missing
        // order.
        gather(s.kodZak);
        QFAIL("an order that is gone was gathered");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("Заказ не найден")), qPrintable(e.text()));
    }
}

void TestOrderPrint::shippedTemplates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withServices");
    // Both shipped order templates, each with and without service lines.
    for (const char *name : {"Договор проката", "Бланк заказа"}) {
        QTest::addRow("%s, with services", name) << QString::fromUtf8(name) << true;
        QTest::addRow("%s, without services", name) << QString::fromUtf8(name) << false;
    }
}

void TestOrderPrint::shippedTemplates()
{
    QFETCH(QString, name);
    QFETCH(bool, withServices);
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const Stored s = storeOrder(db.dm(), withServices);
    const QString output = m_dir.filePath(name + QStringLiteral(" filled.docx"));
    const OrderData d = gather(s.kodZak);
    const Filling f = filling(d, QStringLiteral("руб."));
    WordReport report;
    // fill hands the report the tag values and table rows. report.fill then writes the document,
    // and unresolvedTags lists template tags that got no value.
    fill(report, f);
    report.fill(sourceResources() + QStringLiteral("Заказы/") + name + QStringLiteral(".docx"), output);
    QVERIFY2(report.unresolvedTags().isEmpty(), qPrintable(report.unresolvedTags().join(", ")));

    const QJsonValue doc = runHelper({QStringLiteral("read"), output});
    QStringList texts;
    for (const QJsonValue &t : doc[QStringLiteral("texts")].toArray())
        texts << t.toString();
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("<#")), qPrintable(all));

    // The goods table: the header, one row per line in order, the totals.
    const QJsonArray goods = tableWith(doc, QStringLiteral("Наименование"));
    // Header row, one row per goods line, totals row.
    QCOMPARE(goods.size(), 1 + 2 + 1);
    QVERIFY2(rowText(goods[1]).contains(QStringLiteral("Палатка «Шатёр»")), qPrintable(rowText(goods[1])));
    QVERIFY2(rowText(goods[1]).contains(QStringLiteral("с: 14.03.2025 10:00\nпо: 16.03.2025 18:00")),
             qPrintable(rowText(goods[1])));
    QVERIFY2(rowText(goods[2]).contains(QStringLiteral("Спальник")), qPrintable(rowText(goods[2])));
    const QString goodsTotal = rowText(goods[3]);
    // Each total must be a whole cell, not merely part of the row text.
    for (const QString &v : {QStringLiteral("5 шт."), QStringLiteral("2700"), QStringLiteral("15000.1"),
                             QStringLiteral("750.2")})
        QVERIFY2(goodsTotal.split('|').contains(v), qPrintable(goodsTotal + " lacks " + v));

    // The services table: one row per service line (none: the row is gone), the total.
    const QJsonArray services = tableWith(doc, QStringLiteral("Услуга"));
    // With no service lines, the template's repeated row disappears entirely, leaving header and
    // total.
    QCOMPARE(services.size(), 1 + (withServices ? 2 : 0) + 1);
    // The last cell of the totals row is the services total.
    QCOMPARE(services.last().toArray().last().toString(), withServices ? QStringLiteral("0.3") : QStringLiteral("0"));

    // The totals in figures and words.
    QVERIFY2(all.contains(QStringLiteral("2700 (") + words(2700) + ')'), qPrintable(all));
    // These values are taken from f itself: this checks that they reach the document, while values
    // checks their figures.
    QVERIFY2(all.contains(f.value("ServiseItog")), qPrintable(all));
    QVERIFY2(all.contains(f.value("SumPlat")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("700.1 руб.")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Иванов Иван Иванович")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("ООО «Вельмора»")), qPrintable(all));
}

void TestOrderPrint::everyTagUsed()
{
    // Together the two shipped order templates use every tag of an order print; the receipt every receipt tag.
    QStringList wanted;
    // Compared in lower case, so a tag matches whatever its case in the template.
    for (const auto &[tag, value] : filling(sampleOrder(), QStringLiteral("руб.")).values)
        wanted << tag.toLower();
    // Table fields are reported under the rental. and uslugi. prefixes.
    for (const QString &field : RentalFields)
        wanted << QStringLiteral("rental.") + field;
    for (const QString &field : UslugiFields)
        wanted << QStringLiteral("uslugi.") + field;
    QSet<QString> found;
    for (const char *name : {"Договор проката", "Бланк заказа"}) {
        WordReport report;
        // This overload builds the filling from OrderData and the currency word directly.
        fill(report, sampleOrder(), QStringLiteral("руб."));
        report.fill(sourceResources() + QStringLiteral("Заказы/") + QString::fromUtf8(name) + QStringLiteral(".docx"),
                    m_dir.filePath(QStringLiteral("tags.docx")));
        for (const QString &t : report.tags())
            found.insert(t.toLower());
    }
    QStringList missing;
    for (const QString &t : wanted)
        if (!found.contains(t))
            missing << t;
    // Lists every tag that neither template uses.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

    WordReport receipt;
    const Filling rf = receiptFilling({QDate(2025, 3, 14), "Иванов", "Палатка", "1", 1, 10}, sampleOrder().company);
    fill(receipt, rf);
    receipt.fill(sourceResources() + QStringLiteral("CheckPic.docx"), m_dir.filePath(QStringLiteral("tags.docx")));
    QSet<QString> receiptTags;
    for (const QString &t : receipt.tags())
        receiptTags.insert(t.toLower());
    // The check runs the other way here: every value of the receipt filling must have its tag in
    // CheckPic.
    for (const auto &[tag, value] : rf.values)
        QVERIFY2(receiptTags.contains(tag.toLower()), qPrintable(tag));
}

void TestOrderPrint::receipt()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    // The receipt needs only the company name and legal address.
    db.dm().exec("update MDAT set NAIM='ООО «Вельмора»', URADR='ул. Юридическая, 1' where KOD=1");
    const Receipt r{QDate(2025, 3, 14), QStringLiteral("Иванов Иван"), QStringLiteral("Палатка «Шатёр»"),
                    QStringLiteral("2000001"), 2, 123.45};
    // The output name comes from receiptFileName, so that name must be a valid file name inside
    // m_dir.
    const QString output = m_dir.filePath(orderprint::receiptFileName(r));
    printReceipt(sourceResources() + QStringLiteral("CheckPic.docx"), r, output);
    const QJsonValue doc = runHelper({QStringLiteral("read"), output});
    QStringList texts;
    for (const QJsonValue &t : doc[QStringLiteral("texts")].toArray())
        texts << t.toString();
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("<#")), qPrintable(all));
    for (const QString &v : {QStringLiteral("ООО «Вельмора»"), QStringLiteral("ул. Юридическая, 1"),
                             QStringLiteral("14.03.2025"), QStringLiteral("Иванов Иван"),
                             QStringLiteral("Сто двадцать три рубля 45 копеек")})
        QVERIFY2(all.contains(v), qPrintable(all + " lacks " + v));
    const QJsonArray goods = tableWith(doc, QStringLiteral("Наименование товара"));
    // The goods table has three rows: header, the one goods line, and one more.
    QCOMPARE(goods.size(), 3);
    // Goods name, 123.45, count 2, 123.45.
    QCOMPARE(rowText(goods[1]), QStringLiteral("Палатка «Шатёр»|123.45|2|123.45"));
}

void TestOrderPrint::receiptFileName_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Палатка" << "2000001" << "Товарный чек_Палатка_2000001.docx";
    // '/' and ':' are each replaced by '_'.
    QTest::newRow("slash and colon") << "Чехол 1/2: синий" << "20/01" << "Товарный чек_Чехол 1_2_ синий_20_01.docx";
    // Whatever the input, the name must hold no '/', ':' or "..", so it cannot point outside the
    // output folder.
    QTest::newRow("dots") << "../../etc" << ".." << "Товарный чек_._._etc_.docx";
}

void TestOrderPrint::receiptFileName()
{
    QFETCH(QString, goods);
    QFETCH(QString, barcode);
    QFETCH(QString, expected);
    const QString name = orderprint::receiptFileName({QDate(), QString(), goods, barcode, 1, 1});
    QVERIFY2(!name.contains('/') && !name.contains(QStringLiteral("..")) && !name.contains(':'), qPrintable(name));
    QVERIFY(name.startsWith(QStringLiteral("Товарный чек_")));
    QVERIFY(name.endsWith(QStringLiteral(".docx")));
    QCOMPARE(name, expected);
}

void TestOrderPrint::templatesListed()
{
    QTemporaryDir dir;
    // Empty files are enough, since only the names are listed.
    for (const char *file : {"Бланк заказа.docx", "~$Договор.docx", "Акт.docx", "заметки.txt", "Договор проката.docx"}) {
        QFile f(dir.filePath(QString::fromUtf8(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Only .docx files count, names starting with "~$" are left out, and the names come back
    // sorted and without the extension.
    QCOMPARE(orderTemplates(dir.path()), (QStringList{"Акт", "Бланк заказа", "Договор проката"}));
    // A folder that does not exist gives an empty list, not an error.
    QVERIFY(orderTemplates(dir.filePath(QStringLiteral("нет такой папки"))).isEmpty());
}

void TestOrderPrint::badInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a docx") << "text";
    QTest::newRow("damaged XML") << "badxml";
    QTest::newRow("tag without its end") << "opentag";
    QTest::newRow("template deleted") << "missing";
    QTest::newRow("output folder not writable") << "output";
}

void TestOrderPrint::badInput()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString templ = dir.filePath(QStringLiteral("Шаблон.docx"));
    QString output = dir.filePath(QStringLiteral("Результат.docx"));
    QString named = QStringLiteral("Шаблон");
    if (kind == "text") {
        QFile f(templ);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("это не документ");
    } else if (kind == "badxml") {
        // CheckPic with its document.xml cut in half.
        runHelper({QStringLiteral("badxml"), sourceResources() + QStringLiteral("CheckPic.docx"), templ});
    } else if (kind == "opentag") {
        // "<#Number" lacks its closing '>' before the next tag starts.
        runHelper({QStringLiteral("paragraph"), templ, QStringLiteral("Договор № <#Number от <#Data>")});
    } else if (kind == "missing") {
        // Listed, then deleted before printing.
        QFile::copy(sourceResources() + QStringLiteral("CheckPic.docx"), templ);
        // Listed by name without extension while the file still exists.
        QCOMPARE(orderTemplates(dir.path()), QStringList{named});
        QVERIFY(QFile::remove(templ));
    } else if (kind == "output") {
        QFile::copy(sourceResources() + QStringLiteral("CheckPic.docx"), templ);
        QFile blocker(dir.filePath(QStringLiteral("Export")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        output = dir.filePath(QStringLiteral("Export/Результат.docx"));
        // Here the failure lies in the output, so the error must name the output instead of the
        // template.
        named = QStringLiteral("Результат");
    }
    WordReport report;
    fill(report, sampleOrder(), QStringLiteral("руб."));
    try {
        // This must throw DocError for every kind.
        report.fill(templ, output);
        QFAIL("a bad template or output was filled");
    } catch (const DocError &e) {
        // The error names the template, or for "output" the result, involved.
        QVERIFY2(e.text().contains(named), qPrintable(e.text()));
    }
    // No output is left, and 1091 lists hidden files too, so no partial or temporary file named
    // after the result may remain.
    QVERIFY(!QFile::exists(output));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : left)
        QVERIFY2(!f.startsWith(QStringLiteral("Результат")), qPrintable(f));
}

QTEST_MAIN(TestOrderPrint)
#include "tst_orderprint.moc"
