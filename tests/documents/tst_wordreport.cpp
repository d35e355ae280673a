/*
 * Tests the WordReport engine, which fills .docx templates. Tags written as <#Name> or
 * <#SET.field> in the body, header and footer are replaced with plain values and data-set records,
 * and table rows that hold set fields are repeated once per record. An embedded Python 3 helper,
 * run as a child process, builds the template zips and reads the results back: python-docx gives
 * the text, expat gives the nesting depth and zipfile gives each entry's hash. initTestCase fills
 * one shared template once and keeps the output's text, found tags and unresolved tags in members,
 * which the plain slots then compare. The other slots build their own templates in temporary
 * folders to check error messages, untouched outputs, record rules, deep nesting on a small stack
 * and SafeFileName.
 */
#include "core/amountwords.h"
#include "documents/wordreport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

// Templates are built here as WordprocessingML parts zipped by Python's zipfile; results are read back with
// python-docx, a reader independent of the engine.
namespace {

// The interpreter path is fixed; initTestCase skips the whole class when it or python-docx cannot
// be run.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The first argument picks a mode. zip writes the named files from a source folder in the given
// order with a fixed timestamp, storing .png and deflating the rest. read returns each paragraph's
// text and runs with bold flags, table cell texts, and the first section's header and footer
// paragraphs. deep streams word/document.xml. entries returns testzip's result (None when every
// CRC matches) and each entry's name, SHA-256 and compression method. Every mode prints JSON; zip
// prints null.
const char *const kHelper = R"PY(
import hashlib, json, os, sys, zipfile
mode = sys.argv[1]
if mode == 'zip':
    out, src, names = sys.argv[2], sys.argv[3], sys.argv[4:]
    with zipfile.ZipFile(out, 'w') as z:
        for n in names:
            with open(os.path.join(src, n), 'rb') as f:
                data = f.read()
            info = zipfile.ZipInfo(n, date_time=(2024, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_STORED if n.endswith('.png') else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    res = None
elif mode == 'read':
    import docx
    d = docx.Document(sys.argv[2])
    def para(p):
        return {'text': p.text, 'runs': [[r.text, bool(r.bold)] for r in p.runs]}
    res = {'paragraphs': [para(p) for p in d.paragraphs],
           'tables': [[[c.text for c in row.cells] for row in t.rows] for t in d.tables],
           'header': [p.text for p in d.sections[0].header.paragraphs],
           'footer': [p.text for p in d.sections[0].footer.paragraphs]}
elif mode == 'deep':
    # Read with expat, which keeps no tree: the depth, the w:customXml elements and every w:t's text, in order.
    import xml.parsers.expat
    with zipfile.ZipFile(sys.argv[2]) as z:
        data = z.read('word/document.xml')
    st = {'depth': 0, 'maxDepth': 0, 'customXml': 0, 'texts': [], 'inText': False}
    def start(name, attrs):
        st['depth'] += 1
        st['maxDepth'] = max(st['maxDepth'], st['depth'])
        if name == 'w:customXml':
            st['customXml'] += 1
        if name == 'w:t':
            st['inText'] = True
            st['texts'].append('')
    def end(name):
        st['depth'] -= 1
        if name == 'w:t':
            st['inText'] = False
    def chars(text):
        if st['inText']:
            st['texts'][-1] += text
    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = chars
    parser.Parse(data, True)
    del st['depth'], st['inText']
    res = st
elif mode == 'entries':
    with zipfile.ZipFile(sys.argv[2]) as z:
        res = {'bad': z.testzip(),
               'entries': [{'name': i.filename, 'sha': hashlib.sha256(z.read(i)).hexdigest(),
                            'method': i.compress_type} for i in z.infolist()]}
print(json.dumps(res, ensure_ascii=False))
)PY";

// Waits up to 60 seconds. A timeout, crash or non-zero exit aborts the whole run through qFatal
// with the helper's stderr rather than failing one check.
QByteArray runHelper(const QStringList &args)
{
    QProcess p;
    // The script goes in through -c, so no script file is written. sys.argv[1] is then the first
    // element of args.
    p.start(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(kHelper)} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("python helper failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// Parses one helper result as a JSON value of any kind.
QJsonValue readJson(const QString &mode, const QString &path)
{
    const QByteArray out = runHelper({mode, path});
    // QJsonDocument holds only an object or an array, so the bare output, which may be an array or
    // null, is wrapped as the value of key r and taken back out.
    return QJsonDocument::fromJson("{\"r\":" + out + "}").object()["r"];
}

using Parts = QList<QPair<QString, QByteArray>>;

// Zips the parts in the given order (PNG stored, the rest deflated).
void makeZip(const QString &path, const Parts &parts)
{
    // The folder and the files copied into it are deleted when makeZip returns, after the helper
    // has finished reading them.
    QTemporaryDir src;
    QStringList names;
    for (const auto &[name, data] : parts) {
        // Creates subfolders such as word/_rels. For a top-level name like [Content_Types].xml the
        // path is "." and nothing new is made.
        QDir(src.path()).mkpath(QFileInfo(name).path());
        QFile f(src.filePath(name));
        // Inside this void helper a failed QVERIFY records the failure and returns from makeZip
        // only.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        names << name;
    }
    // Names are passed in parts' order, so the zip entries keep that order, which
    // otherEntriesUnchanged compares entry by entry.
    runHelper(QStringList{QStringLiteral("zip"), path, src.path()} + names);
}

// Declares the w and r prefixes for every root element built below; r is needed for the r:id
// references in sectPr.
const char *const kNs = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// Replaces & first so the entities added for < and > are not escaped again; for example "a<b&c"
// becomes "a&lt;b&amp;c". Quotes are left as they are because the text only goes into element
// content.
QString esc(QString s)
{
    return s.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}
QString run(const QString &text, bool bold = false)
{
    // xml:space="preserve" keeps leading and trailing blanks such as " от " and blank-only runs,
    // which body paragraph 8 relies on. The rsid attribute mimics what Word writes on each run.
    return QStringLiteral(R"(<w:r w:rsidR="00A1B2C3">%1<w:t xml:space="preserve">%2</w:t></w:r>)")
        .arg(bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString(), esc(text));
}
// Wraps already built runs, tables' cell content or marks in a w:p with no properties.
QString para(const QString &content) { return QStringLiteral("<w:p>") + content + QStringLiteral("</w:p>"); }
// Proofing marks and an empty bookmark of the kind Word places between runs; templates put them
// inside tags to check that a tag is still read across them.
const QString kSpellStart = QStringLiteral(R"(<w:proofErr w:type="spellStart"/>)");
const QString kSpellEnd = QStringLiteral(R"(<w:proofErr w:type="spellEnd"/>)");
const QString kBookmark = QStringLiteral(R"(<w:bookmarkStart w:id="0" w:name="n"/><w:bookmarkEnd w:id="0"/>)");

// Builds a table in which every cell holds one paragraph with the given content. The grid gets one
// column per cell of the first row, so rows must not be empty.
QString table(const QList<QStringList> &rows)
{
    QString grid;
    for (int i = 0; i < rows.first().size(); ++i)
        grid += QStringLiteral(R"(<w:gridCol w:w="2000"/>)");
    QString xml = QStringLiteral(R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid>)") + grid +
                  QStringLiteral("</w:tblGrid>");
    for (const QStringList &cells : rows) {
        xml += QStringLiteral("<w:tr>");
        for (const QString &c : cells)
            xml += QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>)") + para(c) +
                   QStringLiteral("</w:tc>");
        xml += QStringLiteral("</w:tr>");
    }
    return xml + QStringLiteral("</w:tbl>");
}

QByteArray documentXml(const QString &body)
{
    // After the body comes a sectPr whose rIdH and rIdF resolve through document.xml.rels to
    // header1.xml and footer1.xml. This is how python-docx's sections[0] header and footer reach
    // those parts.
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<w:document " + kNs +
            "><w:body>" + body +
            R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>)"
            R"(<w:footerReference w:type="default" r:id="rIdF"/></w:sectPr></w:body></w:document>)")
        .toUtf8();
}
// root is "hdr" or "ftr"; body is the part's paragraphs, placed directly under the root.
QByteArray headerXml(const char *root, const QString &body)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<w:" + root + " " +
            kNs + ">" + body + "</w:" + root + ">")
        .toUtf8();
}

QByteArray pngBytes()
{
    // A 3 by 2 image is the only binary part. The zip helper stores it uncompressed, which lets
    // otherEntriesUnchanged check that the stored method survives filling.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A complete small template: a body, a header, a footer, styles and an image, with the given body, header and
// footer paragraphs.
Parts templateParts(const QString &body, const QString &header = para(run(QStringLiteral("Шапка"))),
                    const QString &footer = para(run(QStringLiteral("Подвал"))))
{
    // The XML declaration is repeated before every generated part.
    const QString xmlDecl = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n";
    const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    const auto override = [&](const char *part, const char *type) {
        return QStringLiteral(R"(<Override PartName="/word/%1" ContentType="%2%3+xml"/>)").arg(part, wml, type);
    };
    // Declares the content type of each XML part by override and of .png and .rels by extension.
    const QByteArray types =
        (xmlDecl + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)" +
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)" +
         R"(<Default Extension="xml" ContentType="application/xml"/>)" +
         R"(<Default Extension="png" ContentType="image/png"/>)" + override("document.xml", "document.main") +
         override("styles.xml", "styles") + override("header1.xml", "header") + override("footer1.xml", "footer") +
         override("footer2.xml", "footer") + "</Types>")
            .toUtf8();
    const auto relationships = [&](const QList<QStringList> &rels) {
        QString xml = xmlDecl + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (const QStringList &r : rels)
            xml += QStringLiteral(R"(<Relationship Id="%1" Type="%2%3" Target="%4"/>)")
                       .arg(r[0], "http://schemas.openxmlformats.org/officeDocument/2006/relationships/", r[1], r[2]);
        return (xml + "</Relationships>").toUtf8();
    };
    // The package relationship points at word/document.xml as the main document.
    const QByteArray rels = relationships({{"rId1", "officeDocument", "word/document.xml"}});
    // Relationship IDs must match the r:id values written by documentXml.
    const QByteArray docRels = relationships({{"rIdS", "styles", "styles.xml"},
                                              {"rIdH", "header", "header1.xml"},
                                              {"rIdF", "footer", "footer1.xml"},
                                              {"rIdI", "image", "media/image1.png"}});
    // Minimal styles part; python-docx opens a document through its styles.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                              "\n<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:docDefaults/></w:styles>";
    // This list order is the zip's entry order.
    return {{QStringLiteral("[Content_Types].xml"), types},
            {QStringLiteral("_rels/.rels"), rels},
            {QStringLiteral("word/document.xml"), documentXml(body)},
            {QStringLiteral("word/_rels/document.xml.rels"), docRels},
            {QStringLiteral("word/styles.xml"), styles},
            {QStringLiteral("word/header1.xml"), headerXml("hdr", header)},
            {QStringLiteral("word/footer1.xml"), headerXml("ftr", footer)},
            // A footer without tags: copied as it is.
            {QStringLiteral("word/footer2.xml"), headerXml("ftr", para(run(QStringLiteral("Другой подвал"))))},
            {QStringLiteral("word/media/image1.png"), pngBytes()}};
}

// Turns a JSON array into strings; a non-array gives an empty list and non-string elements give
// empty strings.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

QStringList listDir(const QString &dir)
{
    // Hidden entries are listed too, so a leftover hidden temporary file also makes a comparison
    // with the expected listing fail.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestWordReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bodyParagraphs_data();
    void bodyParagraphs();
    void runsKeepFormatting();
    void repeatedRows();
    void headerAndFooter();
    void tagsFound();
    void otherEntriesUnchanged();
    void refillOverwrites();
    void errors_data();
    void errors();
    void unwritableOutput_data();
    void unwritableOutput();
    void records();
    void templateRowMarksIgnored();
    void deeplyNested();
    void safeFileName_data();
    void safeFileName();

private:
    void fillReport(WordReport &r) const;

    // Holds the shared template and its output for the whole run and is removed with the test
    // object.
    QTemporaryDir m_dir;
    QString m_template;
    QString m_output;
    // The python-docx reading of m_output; the plain slots compare against it instead of
    // refilling.
    QJsonObject m_result;
    // Captured right after the shared fill, in the order WordReport reports them.
    QStringList m_tags;
    QStringList m_unresolved;
};

// Gives the shared report its values and data sets; refillOverwrites reuses it to fill the same
// way again.
void TestWordReport::fillReport(WordReport &r) const
{
    r.setValue(QStringLiteral("Number"), QStringLiteral("17"));
    r.setValue(QStringLiteral("Data"), QStringLiteral("01.02.2024"));
    // Set as City while the template says <#city>, which checks that names match regardless of
    // case.
    r.setValue(QStringLiteral("City"), QStringLiteral("Москва"));
    // Holds &, quotes, angle brackets and text that looks like a tag. Body paragraph 1 expects all
    // of it as written, so it must be escaped and must not be expanded again.
    r.setValue(QStringLiteral("ClientName"), QStringLiteral(R"(ООО "Рога & Копыта" <Север> <#Number>)"));
    // A newline becomes a line break, which python-docx reads back as \n.
    r.setValue(QStringLiteral("Kadres"), QStringLiteral("ул. Ленина, 1\nкв. 5"));
    // CR LF, a lone CR and a vertical tab each turn into one line break and the tab stays a tab,
    // so paragraph 3 reads "a\nb\nc\nd\te".
    r.setValue(QStringLiteral("Lines"), QStringLiteral("a\r\nb\rc\vd\te"));
    // Control characters 0x01, 0x1F and 0x7F are dropped, leaving "abc" in paragraph 7.
    r.setValue(QStringLiteral("Ctrl"), QStringLiteral("a\x01" "b\x1f" "c\x7f"));
    // SumNumToFull(1500) supplies the amount in words that body paragraph 9 expects, "одна тысяча
    // пятьсот рублей 00 копеек".
    r.setValue(QStringLiteral("Sum"), QStringLiteral("1500 (") + SumNumToFull(1500) + QStringLiteral(")"));
    r.setValue(QStringLiteral("FullName"), QStringLiteral("ООО «Вельмора»"));
    r.setValue(QStringLiteral("Tel"), QStringLiteral("+7 (495) 000-00-00"));
    r.setValue(QStringLiteral("rentalsumcount"), QStringLiteral("6"));
    r.setValue(QStringLiteral("sumrentalprice"), QStringLiteral("4500"));
    r.setValue(QStringLiteral("sumitogo"), QStringLiteral("0"));

    // Lists give values in this field order; the data set name is used as the prefix of table
    // tags.
    r.addDataSet(QStringLiteral("RENTAL"), {"num", "name", "count", "period", "rentalprice"});
    const QString period = QStringLiteral("с: 01.02.2024 10:00\vпо: 03.02.2024 10:00");
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"1", "Платье «Весна»", "1 шт.", period, "1500"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"2", "Смокинг & бабочка", "2 шт.", period, "2000"});
    // The set name in lower case and the map key NUM both match regardless of case. The missing
    // count field is not used by the template table.
    r.addRecord(QStringLiteral("rental"), QVariantMap{{"NUM", "3"}, {"name", "Фата"}, {"period", period},
                                                      {"rentalprice", "1000"}});
    // Declared but given no records: its repeated row disappears and its field outside a table
    // becomes empty rather than unresolved.
    r.addDataSet(QStringLiteral("USLUGI"), {"name", "count", "price", "sumprice", "sale", "sum"});
}

void TestWordReport::initTestCase()
{
    QProcess probe;
    // Importing docx in the system interpreter proves both the interpreter and python-docx are
    // there.
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import docx")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("/usr/bin/python3 with python-docx (Debian package python3-docx) is needed to build and read .docx "
              "files");
    QVERIFY(m_dir.isValid());

    // Ten body paragraphs (indices 0 to 9, matched by bodyParagraphs_data) followed by two tables:
    // rentals with three records and services with none.
    const QString body =
        // 0: a tag over three runs with spelling marks and a bookmark between them; two tags in one run.
        para(run(QStringLiteral("Договор № ")) + run(QStringLiteral("<#Nu"), true) + kSpellStart +
             run(QStringLiteral("mb"), true) + kSpellEnd + kBookmark + run(QStringLiteral("er>"), true) +
             run(QStringLiteral(" от ")) + run(QStringLiteral("<#Data> г., <#city>"))) +
        para(run(QStringLiteral("Клиент: <#ClientName>"))) +           // 1
        para(run(QStringLiteral("Адрес: ")) + run(QStringLiteral("<#Kadres>"))) + // 2
        para(run(QStringLiteral("<#Lines>"))) +                          // 3
        para(run(QStringLiteral("Нет значения: <#Nothing>"))) +          // 4
        para(run(QStringLiteral("Первая позиция: <#RENTAL.name>"))) +    // 5
        para(run(QStringLiteral("Услуга: [<#USLUGI.name>]"))) +          // 6
        para(run(QStringLiteral("Управляющие: <#Ctrl>"))) +              // 7
        para(run(QStringLiteral("до")) + run(QStringLiteral(" ")) + run(QStringLiteral("<#Number>")) +
             run(QStringLiteral(" после"))) + // 8
        para(run(QStringLiteral("Сумма: <")) + run(QStringLiteral("#Sum>")) + run(QStringLiteral(" руб."))) + // 9
        table({{run("№"), run("Наименование"), run("Период"), run("Цена")},
               {run("<#RENTAL.num>"), run("<#RENTAL.") + kSpellStart + run("name>") + kSpellEnd,
                run("<#RENTAL.period>"), run("<#rental.RentalPrice>")},
               {run("Итого"), run("<#rentalsumcount>"), QString(), run("<#sumrentalprice>")}}) +
        table({{run("Услуга"), run("Сумма")},
               {run("<#USLUGI.name>"), run("<#USLUGI.sum>")},
               {run("Итого"), run("<#sumitogo>")}});
    // The header tag is split by a spelling mark; the footer tag sits in one run.
    const QString header = para(run(QStringLiteral("<#Full")) + kSpellStart + run(QStringLiteral("Name>")));
    const QString footer = para(run(QStringLiteral("Тел.: <#Tel>")));

    // File names with Cyrillic letters and a space check paths that are not plain ASCII.
    m_template = m_dir.filePath(QStringLiteral("Договор.docx"));
    makeZip(m_template, templateParts(body, header, footer));
    m_output = m_dir.filePath(QStringLiteral("Договор 17.docx"));

    WordReport r;
    fillReport(r);
    // Filled outside a try; a DocError here ends initTestCase with an uncaught exception.
    r.fill(m_template, m_output);
    m_tags = r.tags();
    m_unresolved = r.unresolvedTags();
    m_result = readJson(QStringLiteral("read"), m_output).toObject();
    QVERIFY(!m_result.isEmpty());
}

// python-docx's d.paragraphs lists only body-level paragraphs, not those inside tables, so indices
// 0 to 9 are the ten body paragraphs.
void TestWordReport::bodyParagraphs_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    QTest::newRow("tag over three runs; two tags in one run; name in other case")
        << 0 << "Договор № 17 от 01.02.2024 г., Москва";
    QTest::newRow("escaped characters; a tag in a value stays text")
        << 1 << R"(Клиент: ООО "Рога & Копыта" <Север> <#Number>)";
    QTest::newRow("line break") << 2 << "Адрес: ул. Ленина, 1\nкв. 5";
    QTest::newRow("CR LF, CR, vertical tab, tab") << 3 << "a\nb\nc\nd\te";
    QTest::newRow("unknown tag left as written") << 4 << "Нет значения: <#Nothing>";
    QTest::newRow("data set field outside a row: first record") << 5 << "Первая позиция: Платье «Весна»";
    QTest::newRow("data set without records outside a row: empty") << 6 << "Услуга: []";
    QTest::newRow("control characters dropped") << 7 << "Управляющие: abc";
    QTest::newRow("blank-only runs kept") << 8 << "до 17 после";
    // "<" ends one run and "#Sum>" starts the next.
    QTest::newRow("tag starting at the end of a run") << 9 << "Сумма: 1500 (одна тысяча пятьсот рублей 00 копеек) руб.";
}

void TestWordReport::bodyParagraphs()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    const QJsonArray paragraphs = m_result["paragraphs"].toArray();
    // Guards the index so a short result fails cleanly instead of reading past the array.
    QVERIFY(index < paragraphs.size());
    QCOMPARE(paragraphs[index].toObject()["text"].toString(), text);
}

void TestWordReport::runsKeepFormatting()
{
    // The value takes the bold run that held "<#"; the runs left empty by the tag are gone.
    const QJsonArray runs = m_result["paragraphs"].toArray()[0].toObject()["runs"].toArray();
    // Four runs remain: the bold run that held "<#Nu" now holds "17", and the runs holding "mb"
    // and "er>" are gone along with their text.
    const QJsonArray expected{QJsonArray{"Договор № ", false}, QJsonArray{"17", true}, QJsonArray{" от ", false},
                              QJsonArray{"01.02.2024 г., Москва", false}};
    QCOMPARE(runs, expected);
}

void TestWordReport::repeatedRows()
{
    const QJsonArray tables = m_result["tables"].toArray();
    QCOMPARE(tables.size(), 2);
    // The period's vertical tab comes back as a line break, \n.
    const QString period = QStringLiteral("с: 01.02.2024 10:00\nпо: 03.02.2024 10:00");
    // The template row is repeated once per record in record order. The third record's price comes
    // through <#rental.RentalPrice>, written in another case. The total row keeps its empty third
    // cell.
    const QJsonArray rental{QJsonArray{"№", "Наименование", "Период", "Цена"},
                            QJsonArray{"1", "Платье «Весна»", period, "1500"},
                            QJsonArray{"2", "Смокинг & бабочка", period, "2000"},
                            QJsonArray{"3", "Фата", period, "1000"}, QJsonArray{"Итого", "6", "", "4500"}};
    QCOMPARE(tables[0].toArray(), rental);
    // No services: the repeated row is gone, header and total stay.
    const QJsonArray uslugi{QJsonArray{"Услуга", "Сумма"}, QJsonArray{"Итого", "0"}};
    QCOMPARE(tables[1].toArray(), uslugi);
}

void TestWordReport::headerAndFooter()
{
    // header1.xml and footer1.xml are filled like the body.
    QCOMPARE(strings(m_result["header"]), QStringList{"ООО «Вельмора»"});
    QCOMPARE(strings(m_result["footer"]), QStringList{"Тел.: +7 (495) 000-00-00"});
}

void TestWordReport::tagsFound()
{
    // Each tag is listed once, in order of first appearance through body, then header, then
    // footer, spelled as the template writes it (city, rental.RentalPrice). Number, RENTAL.name
    // and USLUGI.name appear more than once in the template but only once here.
    const QStringList expected{"Number",        "Data",           "city",         "ClientName",   "Kadres",
                               "Lines",         "Nothing",        "RENTAL.name",  "USLUGI.name",  "Ctrl",
                               "Sum",           "RENTAL.num",     "RENTAL.period", "rental.RentalPrice",
                               "rentalsumcount", "sumrentalprice", "USLUGI.sum",   "sumitogo",     "FullName",
                               "Tel"};
    QCOMPARE(m_tags, expected);
    // Only Nothing has no value. USLUGI.name and USLUGI.sum belong to a declared set, so they are
    // not unresolved even with no records.
    QCOMPARE(m_unresolved, QStringList{"Nothing"});
}

void TestWordReport::otherEntriesUnchanged()
{
    const QJsonObject before = readJson(QStringLiteral("entries"), m_template).toObject();
    const QJsonObject after = readJson(QStringLiteral("entries"), m_output).toObject();
    // testzip returns null only when no entry fails its CRC check.
    QVERIFY(after["bad"].isNull()); // every CRC matches
    const QJsonArray a = before["entries"].toArray();
    const QJsonArray b = after["entries"].toArray();
    QCOMPARE(b.size(), a.size());
    // The parts that carry tags must change; footer2.xml has none and must stay byte for byte the
    // same.
    const QStringList filled{"word/document.xml", "word/header1.xml", "word/footer1.xml"};
    for (int i = 0; i < a.size(); ++i) {
        const QJsonObject x = a[i].toObject();
        const QJsonObject y = b[i].toObject();
        // Entry order must match the template's.
        QCOMPARE(y["name"].toString(), x["name"].toString()); // same order
        const QString name = x["name"].toString();
        if (filled.contains(name)) {
            QVERIFY2(y["sha"] != x["sha"], qPrintable(name));
            continue;
        }
        QVERIFY2(y["sha"] == x["sha"], qPrintable(name));
        QVERIFY2(y["method"] == x["method"], qPrintable(name)); // the stored image stays stored
    }
}

void TestWordReport::refillOverwrites()
{
    const QString out = m_dir.filePath(QStringLiteral("refill.docx"));
    WordReport r;
    // The same report object fills twice, so the first output already exists when the second fill
    // writes.
    fillReport(r);
    r.fill(m_template, out);
    // Setting number in lower case replaces the value stored under Number, and paragraph 0 then
    // reads 18.
    r.setValue(QStringLiteral("number"), QStringLiteral("18"));
    // Emptying the rental set leaves only the header and total rows of the first table.
    r.clearRecords(QStringLiteral("RENTAL"));
    r.fill(m_template, out);
    const QJsonObject result = readJson(QStringLiteral("read"), out).toObject();
    QCOMPARE(result["paragraphs"].toArray()[0].toObject()["text"].toString(),
             QStringLiteral("Договор № 18 от 01.02.2024 г., Москва"));
    QCOMPARE(result["tables"].toArray()[0].toArray().size(), 2); // header and total only
    // The pattern matches names that start with refill.docx and have at least one more character,
    // so any file written beside the output and left behind would fail this.
    QVERIFY(!QDir(m_dir.path()).entryList({QStringLiteral("refill.docx?*")}, QDir::Files | QDir::Hidden).size());
}

void TestWordReport::errors_data()
{
    QTest::addColumn<QString>("kind");
    // Only the docx kind uses body; the other kinds ignore it.
    QTest::addColumn<QString>("body");   // document body, for kind "docx"
    QTest::addColumn<QString>("header"); // header paragraphs, for kind "docx"
    // errors() fills %1 with the full template path and %2 with its file name.
    QTest::addColumn<QString>("message"); // %1 = template path, %2 = template file name

    const QString fine = para(run(QStringLiteral("Шапка")));
    QTest::newRow("missing") << "missing" << QString() << fine << "Шаблон не найден: %1";
    // Text and empty files both fail as not being a .docx.
    QTest::newRow("not a zip") << "text" << QString() << fine << "Файл %1 не является документом .docx";
    QTest::newRow("empty file") << "empty" << QString() << fine << "Файл %1 не является документом .docx";
    QTest::newRow("zip without word/document.xml")
        << "nodocument" << QString() << fine << "Файл %1 не является документом .docx";
    // The XML is cut off, with w:t and the outer elements never closed.
    QTest::newRow("XML error") << "badxml" << QString() << fine
                               << "Шаблон %1 повреждён: ошибка XML в word/document.xml";
    // With no ">" the message quotes the tag from "<#" to the end of the paragraph's text.
    QTest::newRow("tag without >") << "docx" << para(run(QStringLiteral("№ <#Number от"))) << fine
                                   << "В шаблоне %2 незакрытый тег «<#Number от»";
    // The quote joins text across runs and the proofing mark, giving "<#Number".
    QTest::newRow("tag without > over runs")
        << "docx" << para(run(QStringLiteral("№ <#Num")) + kSpellStart + run(QStringLiteral("ber"))) << fine
        << "В шаблоне %2 незакрытый тег «<#Number»";
    // A line break ends the tag's text, so only "<#Num" is quoted.
    QTest::newRow("tag cut by a line break")
        << "docx" << para(run(QStringLiteral("<#Num")) + QStringLiteral("<w:r><w:br/></w:r>") + run("ber>"))
        << fine << "В шаблоне %2 незакрытый тег «<#Num»";
    // A second "<#" before any ">" ends the first tag, so "<#Na" is quoted.
    QTest::newRow("tag inside a tag") << "docx" << para(run(QStringLiteral("<#Na<#me>"))) << fine
                                      << "В шаблоне %2 незакрытый тег «<#Na»";
    QTest::newRow("tag without > in a table row")
        << "docx" << table({{run(QStringLiteral("<#RENTAL.name"))}}) << fine
        << "В шаблоне %2 незакрытый тег «<#RENTAL.name»";
    // The size is MaxPartBytes + 1 and the limit is shown in whole mebibytes, since shifting right
    // by 20 divides by 1,048,576.
    QTest::newRow("part over the size limit")
        << "bigpart" << QString() << fine
        << QString("Шаблон %1 не обработан: часть word/header1.xml (%3 байт) больше допустимых %4 МБ")
               .replace("%3", QString::number(WordReport::MaxPartBytes + 1))
               .replace("%4", QString::number(WordReport::MaxPartBytes >> 20));
    // The body tag is fine, so the error must come from header1.xml.
    QTest::newRow("tag without > in the header")
        << "docx" << para(run(QStringLiteral("<#Number>"))) << para(run(QStringLiteral("<#FullName")))
        << "В шаблоне %2 незакрытый тег «<#FullName»";
}

void TestWordReport::errors()
{
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(QString, header);
    QFETCH(QString, message);

    QTemporaryDir work;
    const QString tpl = work.filePath(QStringLiteral("broken.docx"));
    // For "empty" the file is only created, leaving it zero bytes long.
    if (kind == "text" || kind == "empty") {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "text")
            f.write("Это не документ, а просто текст.\n");
    } else if (kind == "nodocument") {
        Parts parts = templateParts(QString());
        // Every other part, including the content types entry that still names it, stays in the
        // zip.
        parts.removeIf([](const auto &p) { return p.first == "word/document.xml"; });
        makeZip(tpl, parts);
    } else if (kind == "badxml") {
        Parts parts = templateParts(QString());
        for (auto &p : parts)
            if (p.first == "word/document.xml")
                p.second = "<w:document " + QByteArray(kNs) + "><w:body><w:p><w:r><w:t>текст</w:r></w:p>";
        makeZip(tpl, parts);
    } else if (kind == "docx") {
        makeZip(tpl, templateParts(body, header));
    } else if (kind == "bigpart") {
        // A well-formed header one byte over the limit (blanks after its root element).
        Parts parts = templateParts(para(run(QStringLiteral("<#Number>"))), header);
        // The length is counted on the uncompressed part, before the zip helper deflates it.
        for (auto &p : parts)
            if (p.first == "word/header1.xml")
                p.second.append(QByteArray(WordReport::MaxPartBytes + 1 - p.second.size(), ' '));
        makeZip(tpl, parts);
    }

    QTemporaryDir outDir;
    const QString out = outDir.filePath(QStringLiteral("out.docx"));
    // A value and a record are supplied so that each case fails because of its template and not
    // because data is missing.
    WordReport r;
    r.setValue(QStringLiteral("Number"), QStringLiteral("17"));
    r.addDataSet(QStringLiteral("RENTAL"), {"name"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"Платье"});
    const QString expected =
        QString(message).replace(QLatin1String("%1"), tpl).replace(QLatin1String("%2"), QLatin1String("broken.docx"));

    // Without an earlier output nothing appears; an earlier output stays as it was.
    for (bool existing : {false, true}) {
        if (existing) {
            QFile f(out);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        try {
            r.fill(tpl, out);
            QFAIL("no error");
        } catch (const DocError &e) {
            // startsWith lets the message carry more detail after the expected text.
            QVERIFY2(e.text().startsWith(expected), qPrintable(e.text()));
        }
        if (existing) {
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
            // Only out.docx is there, so no temporary file was left beside it.
            QCOMPARE(listDir(outDir.path()), QStringList{"out.docx"});
        } else {
            // Nothing, not even a hidden file, was created.
            QCOMPARE(listDir(outDir.path()), QStringList());
        }
    }
}

void TestWordReport::unwritableOutput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder missing") << "missing";
    QTest::newRow("parent is a file") << "file";
    QTest::newRow("read-only folder") << "readonly";
}

void TestWordReport::unwritableOutput()
{
    QFETCH(QString, kind);
    QTemporaryDir work;
    QString dir = work.filePath(QStringLiteral("out"));
    // A file named out stands where the output folder should be.
    if (kind == "file") {
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "readonly") {
        QVERIFY(QDir().mkdir(dir));
        // Owner read and execute only, so the folder cannot take new files.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
        // Root writes past permissions; /proc takes no new files from anyone.
        if (::access(QFile::encodeName(dir).constData(), W_OK) == 0)
            dir = QStringLiteral("/proc");
    }
    const QString out = dir + QStringLiteral("/velmora-out.docx");

    WordReport r;
    try {
        // The shared template is valid and the report has no values, so the only cause of failure
        // is the output path.
        r.fill(m_template, out);
        QFAIL("no error");
    } catch (const DocError &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("Не удалось записать документ ") + out), qPrintable(e.text()));
    }
    // No partial output is left at the target path.
    QVERIFY(!QFileInfo::exists(out));
    if (kind == "readonly") {
        if (dir != QLatin1String("/proc")) // whose listing changes with every process
            QCOMPARE(listDir(dir), QStringList());
        // Gives write permission back so QTemporaryDir can delete the folder.
        QFile::setPermissions(work.filePath(QStringLiteral("out")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestWordReport::records()
{
    WordReport r;
    r.addDataSet(QStringLiteral("USLUGI"), {"name", "sum"});
    // Adding to an undeclared set throws.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, r.addRecord(QStringLiteral("NONE"), QStringList{"x"}));
    // Three values for a set of two fields throws.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, r.addRecord(QStringLiteral("USLUGI"), QStringList{"a", "b", "c"}));
    // A map key that names no field of the set throws.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             r.addRecord(QStringLiteral("USLUGI"), QVariantMap{{"price", "1"}}));
    // Each rejected add leaves the set with no records.
    QCOMPARE(r.recordCount(QStringLiteral("USLUGI")), 0);
    // Fewer values than fields are accepted, and the set name matches regardless of case.
    r.addRecord(QStringLiteral("uslugi"), QStringList{"Чистка"});
    QCOMPARE(r.recordCount(QStringLiteral("USLUGI")), 1);
    // Declaring the set again starts it afresh.
    r.addDataSet(QStringLiteral("Uslugi"), {"name"});
    QCOMPARE(r.recordCount(QStringLiteral("USLUGI")), 0);
}

// A template that carries the attributes the engine marks repeated rows with (a record far out of range, a
// negative one) gets the values of the records the rows really stand for.
void TestWordReport::templateRowMarksIgnored()
{
    // The table carries the set and record attributes with a negative record.
    const QString marked = table({{run(QStringLiteral("<#RENTAL.name>"))}})
                               .replace(QStringLiteral("<w:tbl>"),
                                        QStringLiteral(R"(<w:tbl velmora-set="rental" velmora-record="-3">)"));
    // The row carries a record number far beyond the two records given.
    const QString markedRow = table({{run(QStringLiteral("<#RENTAL.num>"))}})
                                  .replace(QStringLiteral("<w:tr>"),
                                           QStringLiteral(R"(<w:tr velmora-set="rental" velmora-record="99">)"));
    QTemporaryDir work;
    const QString tpl = work.filePath(QStringLiteral("marked.docx"));
    const QString out = work.filePath(QStringLiteral("marked out.docx"));
    makeZip(tpl, templateParts(marked + markedRow));
    WordReport r;
    r.addDataSet(QStringLiteral("RENTAL"), {"num", "name"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"1", "Платье"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"2", "Фата"});
    r.fill(tpl, out);
    const QJsonArray tables = readJson(QStringLiteral("read"), out)["tables"].toArray();
    // Each table's row is repeated once per record in order, with values from records 1 and 2, as
    // if the attributes were absent.
    QCOMPARE(tables, (QJsonArray{QJsonArray{QJsonArray{"Платье"}, QJsonArray{"Фата"}},
                                 QJsonArray{QJsonArray{"1"}, QJsonArray{"2"}}}));
}

// Elements nested 200,000 deep inside a paragraph, around a paragraph, in a repeated table row and in the
// formatting of a run that is removed: the template is filled on a thread with a 1 MB stack, which any walk that
// recurses once per level would overflow (pugixml's own removal of a subtree included).
void TestWordReport::deeplyNested()
{
    constexpr int depth = 200000;
    const QString open = QStringLiteral("<w:customXml>").repeated(depth);
    const QString close = QStringLiteral("</w:customXml>").repeated(depth);
    // The nesting is placed around runs inside a paragraph, around a whole paragraph, and inside a
    // table cell.
    const QString body =
        para(open + run(QStringLiteral("Номер <#Number>")) + close) + open + para(run(QStringLiteral("<#City>"))) +
        close + table({{open + run(QStringLiteral("<#RENTAL.name>")) + close}}) +
        // The tag's second half is in a run whose deep formatting goes with it.
        para(run(QStringLiteral("<#Nu")) + QStringLiteral("<w:r><w:rPr>") + open + close +
             QStringLiteral(R"(</w:rPr><w:t xml:space="preserve">mber></w:t></w:r>)"));
    QTemporaryDir work;
    const QString tpl = work.filePath(QStringLiteral("deep.docx"));
    const QString out = work.filePath(QStringLiteral("deep 17.docx"));
    makeZip(tpl, templateParts(body));

    WordReport r;
    r.setValue(QStringLiteral("Number"), QStringLiteral("17"));
    r.setValue(QStringLiteral("City"), QStringLiteral("Москва"));
    r.addDataSet(QStringLiteral("RENTAL"), {"name"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"Платье"});
    r.addRecord(QStringLiteral("RENTAL"), QStringList{"Фата"});
    QString error;
    // fill runs on its own thread, so the DocError is caught inside the lambda and passed back
    // through error. An exception escaping the thread function would not reach this test.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            r.fill(tpl, out);
        } catch (const DocError &e) {
            error = e.text();
        }
    }));
    // The stack size must be set before start.
    worker->setStackSize(1 << 20);
    worker->start();
    // wait has no timeout, so error and out are read only after fill has returned.
    worker->wait();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(r.unresolvedTags(), QStringList());

    const QJsonObject result = readJson(QStringLiteral("deep"), out).toObject();
    // Expected texts in order: paragraph 1, paragraph 2, two rows for the two records, then the
    // split tag's "17".
    QCOMPARE(strings(result["texts"]), (QStringList{"Номер 17", "Москва", "Платье", "Фата", "17"}));
    // Every level is kept; the repeated row's levels once per record; the removed run's levels are gone.
    QCOMPARE(result["customXml"].toInt(), 4 * depth);
    QVERIFY(result["maxDepth"].toInt() > depth);
}

void TestWordReport::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");

    QTest::newRow("ordinary") << "Товарный чек_Платье_000123.docx" << "Товарный чек_Платье_000123.docx";
    QTest::newRow("separators") << "Платье 50/52\\синее.docx" << "Платье 50_52_синее.docx";
    // Slashes become underscores, runs of dots shrink to one, and the leading dot goes, giving
    // "_._etc_passwd".
    QTest::newRow("climbing out") << "../../etc/passwd" << "_._etc_passwd";
    QTest::newRow("only dots") << ".." << "_";
    QTest::newRow("runs of dots") << "a...b....docx" << "a.b.docx";
    QTest::newRow("leading dot, trailing dot and blanks") << "  .скрытый. " << "скрытый";
    // Each of < > : " | ? * becomes an underscore.
    QTest::newRow("characters Windows refuses") << "a<b>c:d\"e|f?g*h" << "a_b_c_d_e_f_g_h";
    QTest::newRow("line breaks and tabs") << "Платье\nсинее\tновое" << "Платье синее новое";
    // The control characters and the right-to-left override U+202E are dropped, not replaced.
    QTest::newRow("control and direction characters")
        << QStringLiteral("чек\x01\x7f_\u202Excod.docx") << "чек_xcod.docx";
    // A name equal to a device name gets an underscore in front; console only contains one, so it
    // stays as written.
    QTest::newRow("device name") << "con.docx" << "_con.docx";
    QTest::newRow("device name in a longer word") << "console.docx" << "console.docx";
    // An empty name becomes a single underscore.
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("only separators") << "///" << "___";
    const QString longName = QString(150, QChar(u'ж'));
    // Each ж is 2 bytes in UTF-8, so 150 of them plus ".docx" is 305 bytes. 97 of them plus 5
    // bytes of extension is 199 bytes, while 98 would be 201, over the 200-byte limit.
    QTest::newRow("long Cyrillic name cut to 200 bytes, extension kept")
        << longName + QStringLiteral(".docx") << QString(97, QChar(u'ж')) + QStringLiteral(".docx");
    QTest::newRow("emoji not split")
        << QString(99, QChar(u'a')) + QString(30, QChar(u'b')).replace(u'b', QStringLiteral("😀"))
        << QString(99, QChar(u'a')) + QString(25, QChar(u'b')).replace(u'b', QStringLiteral("😀"));
}

void TestWordReport::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(SafeFileName(name), safe);
    // Whatever the row, the result must fit in 200 UTF-8 bytes.
    QVERIFY(SafeFileName(name).toUtf8().size() <= 200);
}

// Runs the tests under QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestWordReport)
#include "tst_wordreport.moc"
