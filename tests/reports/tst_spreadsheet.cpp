/*
 * Tests the reports spreadsheet layer: the cell address helpers, the Sheet that types, formats,
 * merges and sizes cells and saves an .xlsx file, the list export WriteList with ui::ExportList on
 * top of it, and the streamed mode that writes rows while the sheet is open. Saved workbooks are
 * read back by one python3 process running openpyxl. initTestCase starts it and read() feeds it
 * one path per line; saved() builds a sheet from a SheetOps callback, saves it to one fixed file
 * in the test folder and reads it back. Tests that need the reader skip when it did not answer
 * "ready". cleanup puts back the default locale, the desktop handler and TMPDIR, which tests
 * change.
 */
#include "recorder.h"
#include "data/dberror.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "reports/sheet.h"
#include "ui/desktop.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <functional>

using SheetOps = std::function<void(reports::Sheet &)>;
// Registered so data tables can carry sheet-building callbacks as a column.
Q_DECLARE_METATYPE(SheetOps)

namespace {

// Debian's interpreter: the one that has python3-openpyxl.
const QString Python = QStringLiteral("/usr/bin/python3");

// The sheet as openpyxl reads it: per cell its value, type ("n", "s", "d"), font, alignment, borders
// (top/bottom/left/right) and number format; the merged ranges; the column widths and row heights set.
// One interpreter serves the whole run: a path per line in, a JSON line out.
const char *const ReadBack = R"PY(
import datetime, json, sys
import openpyxl
from openpyxl.cell.cell import MergedCell

def dump(path):
    ws = openpyxl.load_workbook(path).active
    out = {"sheet": ws.title, "cells": {}, "widths": {}, "heights": {},
           "merged": sorted(str(r) for r in ws.merged_cells.ranges)}
    for row in ws.iter_rows():
        for c in row:
            if isinstance(c, MergedCell) or (c.value is None and not c.has_style):
                continue
            v = c.value
            if isinstance(v, datetime.datetime):
                v = (v + datetime.timedelta(milliseconds=500)).replace(microsecond=0).isoformat()
            b = c.border
            out["cells"][c.coordinate] = {
                "value": v, "type": c.data_type if c.value is not None else "",
                "bold": bool(c.font.b), "size": c.font.sz, "align": c.alignment.horizontal or "",
                "borders": "/".join(s.style or "none" for s in (b.top, b.bottom, b.left, b.right)),
                "format": c.number_format}
    for k, d in ws.column_dimensions.items():
        if d.customWidth:
            out["widths"][k] = d.width
    for k, d in ws.row_dimensions.items():
        if d.customHeight:
            out["heights"][str(k)] = d.ht
    ps = ws.page_setup
    fit = ws.sheet_properties.pageSetUpPr
    out["page"] = {"orientation": ps.orientation or "", "paper": str(ps.paperSize or ""),
                   "fitToPage": bool(fit and fit.fitToPage),
                   # absent attributes have the file format's default, 1 page
                   "fitToWidth": 1 if ps.fitToWidth is None else int(ps.fitToWidth),
                   "fitToHeight": 1 if ps.fitToHeight is None else int(ps.fitToHeight),
                   "titleRows": str(ws.print_title_rows or ""),
                   "footer": ws.oddFooter.center.text or ""}
    return out

print("ready", flush=True)
for line in sys.stdin:
    try:
        print(json.dumps(dump(line.rstrip("\n"))), flush=True)
    except Exception as e:
        print(json.dumps({"error": repr(e)}), flush=True)
)PY";

// The JSON that the script prints for one workbook. A missing key gives an empty object, an empty
// string, false or 0, so absent cells compare as empty.
struct Book {
    QJsonObject json;
    QJsonObject cell(const QString &address) const { return json["cells"].toObject()[address].toObject(); }
    // A cell is in the JSON only if it has a value or a style; the script skips the rest.
    bool has(const QString &address) const { return json["cells"].toObject().contains(address); }
    QStringList merged() const
    {
        QStringList m;
        for (const auto &v : json["merged"].toArray())
            m << v.toString();
        return m;
    }
    // 0 when the column keeps the default width.
    double width(const QString &column) const { return json["widths"].toObject()[column].toDouble(); }
    // Row heights are keyed by the row number as text, the way the script writes them.
    double height(int row) const { return json["heights"].toObject()[QString::number(row)].toDouble(); }
    QJsonObject page() const { return json["page"].toObject(); }
};

// "n" 12, "s" text, "d" 2024-01-31T00:00:00: the value the way a case table writes it.
QString shown(const QJsonObject &cell)
{
    // Numbers are printed shortest, so a stored 12.0 reads "12" and 1500.5 "1500.5"; dates come as
    // ISO text and a missing value gives "".
    const QJsonValue v = cell["value"];
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void columnLetters_data();
    void columnLetters();
    void areas_data();
    void areas();

    void typedInput_data();
    void typedInput();
    void sharedBorders_data();
    void sharedBorders();
    void mergedCells();
    void columnWidths();
    void saveFailures_data();
    void saveFailures();

    void layout_data();
    void layout();
    void layoutVariants_data();
    void layoutVariants();
    void pageSetup_data();
    void pageSetup();

    void exportList_data();
    void exportList();

    void streamedLikeHeld_data();
    void streamedLikeHeld();
    void streamedRowsFixed_data();
    void streamedRowsFixed();
    void streamFailsMidway();

private:
    // True only when the reader printed "ready", which it does after openpyxl imported without
    // error.
    bool m_python = false;
    // One interpreter for the whole run; each read writes a path and waits for one JSON line.
    QProcess m_reader;
    // Holds every file the tests write; it is removed with the test object.
    QTemporaryDir m_dir;
    // TMPDIR as it was at start, restored by cleanup after exportList points it elsewhere.
    QByteArray m_tmpdir;
    // Built by the first layout row and reused by the rest, so the export is written and read
    // once.
    std::optional<Book> m_orders; // the orders list export that layout() checks

    Book read(const QString &path);
    Book saved(const SheetOps &ops);
};

void TestSpreadsheet::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tmpdir = qgetenv("TMPDIR");
    // The script is passed with -c; it reads paths from standard input until that is closed.
    m_reader.start(Python, {QStringLiteral("-c"), QString::fromUtf8(ReadBack)});
    m_reader.waitForStarted(60000);
    // Waits for the first full line; if python3 or openpyxl is missing the process ends and the
    // loop stops without a line.
    while (m_reader.state() == QProcess::Running && !m_reader.canReadLine())
        m_reader.waitForReadyRead(60000);
    m_python = m_reader.canReadLine() && m_reader.readLine().trimmed() == "ready";
}

void TestSpreadsheet::cleanupTestCase()
{
    // Closing standard input ends the script's loop, so the process exits by itself.
    m_reader.closeWriteChannel();
    m_reader.waitForFinished(10000);
}

void TestSpreadsheet::cleanup()
{
    QLocale::setDefault(QLocale::c());
    Desktop::setHandler(nullptr);
    // A null value means TMPDIR was unset at start, so it is unset again rather than set empty.
    if (m_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
}

// Skips the current test or data row when the reader is not available.
#define NEED_OPENPYXL()                                                                                            \
    do {                                                                                                           \
        if (!m_python)                                                                                             \
            QSKIP("/usr/bin/python3 cannot import openpyxl (install python3-openpyxl) to read workbooks back");   \
    } while (0)

Book TestSpreadsheet::read(const QString &path)
{
    // The path is one line; a newline inside a path would break the exchange.
    m_reader.write(path.toUtf8() + '\n');
    while (m_reader.state() == QProcess::Running && !m_reader.canReadLine())
        m_reader.waitForReadyRead(60000);
    // If the reader died, no line comes and the empty JSON gives an empty Book, which the tests
    // check for.
    const QJsonObject json = QJsonDocument::fromJson(m_reader.readLine()).object();
    // The script turns any exception into {"error": ...}; it is logged and an empty Book returned.
    if (json.contains(QLatin1String("error"))) {
        qWarning("%s", qUtf8Printable(json["error"].toString()));
        return {};
    }
    return {json};
}

Book TestSpreadsheet::saved(const SheetOps &ops)
{
    reports::Sheet sheet;
    ops(sheet);
    // Every call saves over the same file.
    const QString path = m_dir.filePath(QStringLiteral("sheet.xlsx"));
    QString error;
    // A failed save is logged and gives an empty Book, which the callers' checks catch.
    if (!sheet.Save(path, &error)) {
        qWarning("%s", qUtf8Printable(error));
        return {};
    }
    return read(path);
}

// ---- addresses

void TestSpreadsheet::columnLetters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");

    // Columns are 1-based: 1 is "A".
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("last of a report") << 12 << "L";
    QTest::newRow("last single letter") << 26 << "Z";
    QTest::newRow("first double") << 27 << "AA";
    // 53 = 2 x 26 + 1, so the first letter is B and the second A.
    QTest::newRow("carry into the second letter") << 53 << "BA";
    // 702 = 26 x 26 + 26, the last two-letter column ZZ; 703 starts the three-letter ones.
    QTest::newRow("last double") << 702 << "ZZ";
    QTest::newRow("first triple") << 703 << "AAA";
    // 16384 is the last column of a sheet.
    QTest::newRow("last of the sheet") << 16384 << "XFD";
    // Zero and negative columns give an empty string.
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestSpreadsheet::columnLetters()
{
    QFETCH(int, column);
    QFETCH(QString, letters);

    QCOMPARE(reports::ColumnLetter(column), letters);
    // Valid letters are also parsed back with an arbitrary row, to check that ColumnLetter and
    // ParseArea agree.
    if (column > 0) {
        const auto area = reports::ParseArea(letters + QStringLiteral("7"));
        QVERIFY(area);
        QCOMPARE(area->left, column);
    }
}

void TestSpreadsheet::areas_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("right");

    // Rows and columns are 1-based; H is column 8.
    QTest::newRow("range") << "A4:H12" << true << 4 << 1 << 12 << 8;
    // Lower-case letters are accepted.
    QTest::newRow("small letters") << "a4:h12" << true << 4 << 1 << 12 << 8;
    // Corners given in either order come out as top-left and bottom-right.
    QTest::newRow("corners swapped") << "H12:A4" << true << 4 << 1 << 12 << 8;
    QTest::newRow("one cell") << "B3" << true << 3 << 2 << 3 << 2;
    QTest::newRow("double letters") << "A5:AB100000" << true << 5 << 1 << 100000 << 28;
    // The largest cell: column 16384, row 1048576; one past either limit is refused.
    QTest::newRow("sheet corner") << "XFD1048576" << true << 1048576 << 16384 << 1048576 << 16384;
    QTest::newRow("column past the sheet") << "XFE1" << false << 0 << 0 << 0 << 0;
    QTest::newRow("row past the sheet") << "A1048577" << false << 0 << 0 << 0 << 0;
    QTest::newRow("row zero") << "A0" << false << 0 << 0 << 0 << 0;
    QTest::newRow("no second corner") << "A4:" << false << 0 << 0 << 0 << 0;
    QTest::newRow("no row") << "A:B" << false << 0 << 0 << 0 << 0;
    QTest::newRow("digits first") << "4A" << false << 0 << 0 << 0 << 0;
    // A Cyrillic letter that looks like Latin A is refused.
    QTest::newRow("Cyrillic letter") << QStringLiteral("А4") << false << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
}

void TestSpreadsheet::areas()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);

    const auto area = reports::ParseArea(address);
    QCOMPARE(bool(area), valid);
    if (!valid)
        return;
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(int, bottom);
    QFETCH(int, right);
    // The parentheses keep the commas of the braced Area out of the macro's arguments.
    QCOMPARE(*area, (reports::Area{top, left, bottom, right}));
}

// ---- the sheet layer, read back by openpyxl

enum class TextFormat { None, Before, After };
Q_DECLARE_METATYPE(TextFormat)

void TestSpreadsheet::typedInput_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextFormat>("textFormat"); // "@" set on the cell before or after the text is written
    QTest::addColumn<QString>("type");          // "" when the cell holds no value
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");

    const auto none = TextFormat::None;
    // In the C locale the point is the decimal sign and a comma makes the text no number.
    QTest::newRow("integer") << "C" << "12" << none << "n" << "12" << "General";
    QTest::newRow("C: decimal point") << "C" << "-3.5" << none << "n" << "-3.5" << "General";
    QTest::newRow("C: a comma is text") << "C" << "12,5" << none << "s" << "12,5" << "General";
    // In the Russian locale the comma is the decimal sign and the number is stored with a point.
    QTest::newRow("ru: decimal comma") << "ru_RU" << "12,5" << none << "n" << "12.5" << "General";
    QTest::newRow("ru: money") << "ru_RU" << "-1234,56" << none << "n" << "-1234.56" << "General";
    QTest::newRow("ru: a point is text") << "ru_RU" << "12.5" << none << "s" << "12.5" << "General";
    QTest::newRow("zero") << "C" << "0" << none << "n" << "0" << "General";
    QTest::newRow("zero and a fraction") << "ru_RU" << "0,25" << none << "n" << "0.25" << "General";
    // Up to 15 digits become a number; 16 digits stay text.
    QTest::newRow("15 digits") << "C" << "123456789012345" << none << "n" << "123456789012345" << "General";
    QTest::newRow("16 digits stay text") << "C" << "1234567890123456" << none << "s" << "1234567890123456"
                                         << "General";
    // Leading zeros, a leading plus, digit groups, exponents, a trailing point or a blank keep the
    // text as text.
    QTest::newRow("barcode keeps its zeros") << "C" << "000123" << none << "s" << "000123" << "General";
    QTest::newRow("leading zero") << "C" << "05" << none << "s" << "05" << "General";
    QTest::newRow("phone keeps its plus") << "C" << "+79123456789" << none << "s" << "+79123456789" << "General";
    QTest::newRow("grouped") << "ru_RU" << "1 234" << none << "s" << "1 234" << "General";
    QTest::newRow("exponent") << "C" << "1e5" << none << "s" << "1e5" << "General";
    QTest::newRow("no digits after the point") << "C" << "12." << none << "s" << "12." << "General";
    QTest::newRow("blank around") << "C" << " 12" << none << "s" << " 12" << "General";
    // A leading apostrophe forces text and is dropped; only the first one is dropped.
    QTest::newRow("apostrophe") << "C" << "'12" << none << "s" << "12" << "General";
    QTest::newRow("apostrophe keeps zeros") << "C" << "'000123" << none << "s" << "000123" << "General";
    QTest::newRow("apostrophe and a date") << "C" << "'31.01.2024" << none << "s" << "31.01.2024" << "General";
    QTest::newRow("second apostrophe stays") << "C" << "''x" << none << "s" << "'x" << "General";
    // An apostrophe alone or an empty text leaves no cell at all.
    QTest::newRow("apostrophe alone") << "C" << "'" << none << "" << "" << "";
    QTest::newRow("empty") << "C" << "" << none << "" << "" << "";
    // dd.mm.yyyy becomes a date in either locale with its date format; days that do not exist, and
    // days before 1900, stay text.
    QTest::newRow("date") << "ru_RU" << "31.01.2024" << none << "d" << "2024-01-31T00:00:00" << "dd.mm.yyyy";
    QTest::newRow("leap day") << "C" << "29.02.2024" << none << "d" << "2024-02-29T00:00:00" << "dd.mm.yyyy";
    QTest::newRow("no leap day") << "C" << "29.02.2023" << none << "s" << "29.02.2023" << "General";
    QTest::newRow("no such day") << "C" << "31.04.2024" << none << "s" << "31.04.2024" << "General";
    QTest::newRow("before 1900") << "C" << "31.12.1899" << none << "s" << "31.12.1899" << "General";
    QTest::newRow("early 1900") << "C" << "15.01.1900" << none << "d" << "1900-01-15T00:00:00" << "dd.mm.yyyy";
    // A two-digit year up to 29 falls in the 2000s and from 30 in the 1900s; with a time the
    // format gains hh:mm.
    QTest::newRow("moment, short year") << "C" << "05.03.24 14:30" << none << "d" << "2024-03-05T14:30:00"
                                        << "dd.mm.yy hh:mm";
    QTest::newRow("short year 29") << "C" << "05.03.29 00:00" << none << "d" << "2029-03-05T00:00:00"
                                   << "dd.mm.yy hh:mm";
    QTest::newRow("short year 30") << "C" << "05.03.30 23:59" << none << "d" << "1930-03-05T23:59:00"
                                   << "dd.mm.yy hh:mm";
    QTest::newRow("moment, long year") << "C" << "05.03.2024 09:05" << none << "d" << "2024-03-05T09:05:00"
                                       << "dd.mm.yyyy hh:mm";
    // Hour 24, one-digit days and ISO order are not read as dates.
    QTest::newRow("hour 24") << "C" << "05.03.2024 24:00" << none << "s" << "05.03.2024 24:00" << "General";
    QTest::newRow("one-digit day") << "C" << "5.3.2024" << none << "s" << "5.3.2024" << "General";
    QTest::newRow("ISO date") << "C" << "2024-03-05" << none << "s" << "2024-03-05" << "General";
    QTest::newRow("Cyrillic") << "ru_RU" << QStringLiteral("Иванова Мария Петровна") << none << "s"
                              << QStringLiteral("Иванова Мария Петровна") << "General";
    QTest::newRow("outside the BMP") << "C" << QStringLiteral("Торт 🎂 и ё") << none << "s"
                                     << QStringLiteral("Торт 🎂 и ё") << "General";
    QTest::newRow("two lines") << "C" << "паспорт\nсерия 6501" << none << "s" << "паспорт\nсерия 6501"
                               << "General";

    // "@" set first makes later input stay text with format "@".
    QTest::newRow("@ before: number stays text") << "ru_RU" << "12,5" << TextFormat::Before << "s" << "12,5"
                                                 << "@";
    QTest::newRow("@ before: date stays text") << "C" << "31.01.2024" << TextFormat::Before << "s"
                                               << "31.01.2024" << "@";
    // "@" set afterwards does not change an already typed value; on a date the date format stays.
    QTest::newRow("@ after: number stays a number") << "ru_RU" << "12,5" << TextFormat::After << "n" << "12.5"
                                                    << "@";
    QTest::newRow("@ after: date stays a date") << "C" << "31.01.2024" << TextFormat::After << "d"
                                                << "2024-01-31T00:00:00" << "dd.mm.yyyy";
    QTest::newRow("@ after: zeros stay") << "C" << "000123" << TextFormat::After << "s" << "000123" << "@";
}

void TestSpreadsheet::typedInput()
{
    NEED_OPENPYXL();
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(TextFormat, textFormat);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, format);

    // The locale decides how the text is read; cleanup returns it to C.
    QLocale::setDefault(QLocale(locale));
    const Book book = saved([&](reports::Sheet &s) {
        s.Cells(1, 2, QStringLiteral("x")); // the workbook is never empty
        if (textFormat == TextFormat::Before)
            s.Range(QStringLiteral("A1")).NumberFormat(QStringLiteral("@"));
        s.Cells(1, 1, text);
        if (textFormat == TextFormat::After)
            s.Range(QStringLiteral("A1")).NumberFormat(QStringLiteral("@"));
    });
    QVERIFY(!book.json.isEmpty());
    // Rows with no type and no format expect A1 not to be stored.
    if (type.isEmpty() && format.isEmpty()) {
        QVERIFY(!book.has(QStringLiteral("A1")));
        return;
    }
    const QJsonObject a1 = book.cell(QStringLiteral("A1"));
    QCOMPARE(a1["type"].toString(), type);
    QCOMPARE(shown(a1), value);
    QCOMPARE(a1["format"].toString(), format);
}

void TestSpreadsheet::sharedBorders_data()
{
    QTest::addColumn<SheetOps>("ops");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("borders"); // top/bottom/left/right

    // A1:C3 in thin lines, then B2 alone in medium; D2 has a text and no lines.
    const SheetOps medium = [](reports::Sheet &s) {
        s.Cells(2, 4, QStringLiteral("x"));
        s.Range(QStringLiteral("A1:C3")).Borders(2);
        s.Range(QStringLiteral("B2")).Borders(3);
    };
    QTest::newRow("the medium cell") << medium << "B2" << "medium/medium/medium/medium";
    QTest::newRow("above: its bottom") << medium << "B1" << "thin/medium/thin/thin";
    QTest::newRow("below: its top") << medium << "B3" << "medium/thin/thin/thin";
    QTest::newRow("left: its right") << medium << "A2" << "thin/thin/thin/medium";
    QTest::newRow("right: its left") << medium << "C2" << "thin/thin/medium/thin";
    QTest::newRow("corner untouched") << medium << "A1" << "thin/thin/thin/thin";
    QTest::newRow("unbordered neighbour stays so") << medium << "D2" << "none/none/none/none";

    // A1:C3 in thin lines, then C1:C3 without lines: the edge C shares with B goes too.
    const SheetOps removed = [](reports::Sheet &s) {
        s.Cells(1, 1, QStringLiteral("x"));
        s.Range(QStringLiteral("A1:C3")).Borders(2);
        s.Range(QStringLiteral("C1:C3")).Borders(0);
    };
    QTest::newRow("lines removed") << removed << "C2" << "none/none/none/none";
    QTest::newRow("shared edge removed") << removed << "B2" << "thin/thin/thin/none";
    QTest::newRow("other edges kept") << removed << "A2" << "thin/thin/thin/thin";
}

void TestSpreadsheet::sharedBorders()
{
    NEED_OPENPYXL();
    QFETCH(SheetOps, ops);
    QFETCH(QString, address);
    QFETCH(QString, borders);

    const Book book = saved(ops);
    QVERIFY(!book.json.isEmpty());
    // A cell left without any format is not stored at all.
    QCOMPARE(book.has(address) ? book.cell(address)["borders"].toString() : QStringLiteral("none/none/none/none"),
             borders);
}

void TestSpreadsheet::mergedCells()
{
    NEED_OPENPYXL();
    const Book book = saved([](reports::Sheet &s) {
        s.Cells(1, 1, QStringLiteral("42"));
        s.Cells(1, 2, QStringLiteral("пропадёт"));
        // Only the top-left value of a merge survives; the B1 text is dropped.
        s.Range(QStringLiteral("A1:C2")).Merge().Bold().Center().Borders(3);
        s.Cells(3, 1, QStringLiteral("Итого"));
        // A one-cell merge is not recorded.
        s.Range(QStringLiteral("A3")).Merge(); // one cell: nothing to merge
    });
    QVERIFY(!book.json.isEmpty());
    QCOMPARE(book.merged(), QStringList{QStringLiteral("A1:C2")});
    const QJsonObject a1 = book.cell(QStringLiteral("A1"));
    QCOMPARE(a1["type"].toString(), QStringLiteral("n"));
    QCOMPARE(a1["value"].toDouble(), 42.0);
    QVERIFY(a1["bold"].toBool());
    QCOMPARE(a1["align"].toString(), QStringLiteral("center"));
    QCOMPARE(a1["borders"].toString(), QStringLiteral("medium/medium/medium/medium"));
    QCOMPARE(book.cell(QStringLiteral("A3"))["value"].toString(), QStringLiteral("Итого"));
    // A new sheet gets the name "Лист1".
    QCOMPARE(book.json["sheet"].toString(), QStringLiteral("Лист1"));
}

void TestSpreadsheet::columnWidths()
{
    NEED_OPENPYXL();
    const Book book = saved([](reports::Sheet &s) {
        s.Cells(2, 1, QStringLiteral("короткий"));
        s.Cells(2, 2, QStringLiteral("гораздо более длинный текст"));
        s.Cells(1, 4, QStringLiteral("длинный заголовок над объединёнными ячейками"));
        s.Range(QStringLiteral("D1:E1")).Merge();
        s.Cells(2, 4, QStringLiteral("ab"));
        s.Cells(2, 6, QStringLiteral("x"));
        s.Cells(4, 6, QStringLiteral("строка ниже подбираемого диапазона"));
        s.Cells(2, 7, QStringLiteral("текст"));
        s.Range(QStringLiteral("G2")).Bold();
        s.Cells(2, 8, QStringLiteral("текст"));
        s.Cells(2, 9, QStringLiteral("текст"));
        s.Range(QStringLiteral("I2")).FontSize(16);
        s.Cells(2, 10, QStringLiteral("31.01.2024"));
        s.Cells(2, 11, QStringLiteral("31.01.24 10:00"));
        s.Cells(2, 12, QString(500, u'ж'));
        // AutoFit measures only rows 1 to 3 of columns A to L.
        s.Range(QStringLiteral("A1:L3")).AutoFit();
    });
    QVERIFY(!book.json.isEmpty());
    auto w = [&](const char *column) { return book.width(QLatin1String(column)); };
    QVERIFY2(w("B") > w("A"), "longer text, wider column");
    QVERIFY2(w("D") > 0 && w("D") < w("A"), "the merged title does not widen its column");
    // A column with nothing in it keeps the default width and is reported as 0.
    QCOMPARE(w("C"), 0.0); // nothing in it: the default width
    // The long text in row 4 lies outside the fitted range.
    QVERIFY2(w("F") < w("A"), "rows outside the range do not count");
    QVERIFY2(w("G") > w("H"), "bold is wider");
    QVERIFY2(w("I") > w("H"), "a larger font is wider");
    QVERIFY2(w("K") > w("J"), "a moment shows more than a date");
    // 500 characters are held under 256, the xlsx column width limit.
    QVERIFY2(w("L") < 256 && w("L") > w("B"), "a very long text is bounded");
}

void TestSpreadsheet::saveFailures_data()
{
    QTest::addColumn<SheetOps>("ops");
    QTest::addColumn<QString>("file"); // under the test folder
    QTest::addColumn<QString>("reason");

    // A valid sheet, so the only failure is the missing folder, whose path the message names.
    const SheetOps fine = [](reports::Sheet &s) { s.Cells(1, 1, QStringLiteral("x")); };
    QTest::newRow("folder missing") << fine << "missing/list.xlsx" << "missing/list.xlsx";
    QTest::newRow("text too long") << SheetOps([](reports::Sheet &s) {
        s.Cells(1, 1, QStringLiteral("x"));
        // 32768 characters is one over the xlsx cell limit; the message names the cell.
        s.Cells(3, 2, QString(32768, u'ж'));
    }) << "long.xlsx" << "B3";
    QTest::newRow("row zero") << SheetOps([](reports::Sheet &s) { s.Cells(0, 1, QStringLiteral("x")); })
                              << "row.xlsx" << "outside the sheet";
    QTest::newRow("column past the sheet")
        << SheetOps([](reports::Sheet &s) { s.Cells(1, reports::Sheet::MaxColumns + 1, QStringLiteral("x")); })
        << "col.xlsx" << "outside the sheet";
    QTest::newRow("bad address") << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A4:")).Bold(); })
                                 << "address.xlsx" << "A4:";
    QTest::newRow("merges overlap") << SheetOps([](reports::Sheet &s) {
        s.Range(QStringLiteral("A1:C1")).Merge();
        s.Range(QStringLiteral("B1:D1")).Merge();
    }) << "merge.xlsx" << "overlap";
    // A border weight of 7 is refused.
    QTest::newRow("border weight") << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A1")).Borders(7); })
                                   << "border.xlsx" << "weight";
    // A range covering the whole sheet is refused as too large.
    QTest::newRow("range too large")
        << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A1:XFD1048576")).Bold(); }) << "large.xlsx"
        << "too large";
    QTest::newRow("repeated rows outside the sheet")
        << SheetOps([](reports::Sheet &s) {
               s.Cells(1, 1, QStringLiteral("x"));
               // Repeated rows from row 0 fall outside the sheet.
               s.RepeatRows(0, 1);
           })
        << "repeat.xlsx" << "outside the sheet";
}

void TestSpreadsheet::saveFailures()
{
    QFETCH(SheetOps, ops);
    QFETCH(QString, file);
    QFETCH(QString, reason);

    reports::Sheet sheet;
    ops(sheet);
    const QString path = m_dir.filePath(file);
    QString error;
    // The error is collected while building and reported only by Save.
    QVERIFY(!sheet.Save(path, &error));
    QVERIFY2(error.contains(reason), qUtf8Printable(error));
    // A failed save leaves no file behind.
    QVERIFY(!QFile::exists(path));
}

// ---- the export layout

namespace {

const QStringList OrderHeadings = {
    QStringLiteral("№"),        QStringLiteral("Дата"),  QStringLiteral("Клиент"),     QStringLiteral("Телефон"),
    QStringLiteral("Аренда с"), QStringLiteral("Аренда по"), QStringLiteral("Сумма"),  QStringLiteral("Долг"),
    QStringLiteral("Ден. залог"), QStringLiteral("Взято"), QStringLiteral("Вещ. залог"), QStringLiteral("Заложен")};

// Written under the Russian locale: "1500,5" becomes a number, "000123" stays text and empty
// values stay empty.
const QList<QStringList> OrderRows = {
    {"1003", "31.01.2024", QStringLiteral("Иванова Мария Петровна"), "+7 912 345-67-89", "31.01.24 10:00",
     "02.02.24 10:00", "1500,5", "0", QStringLiteral("Взят"), "3000", QStringLiteral("Нет"), ""},
    {"1002", "30.01.2024", QStringLiteral("Петров Пётр"), "", "30.01.24 18:30", "31.01.24 18:30", "700", "-200",
     QStringLiteral("Нет"), "0", QStringLiteral("Взят"), QStringLiteral("паспорт, серия 6501")},
    {"1001", "29.01.2024", QStringLiteral("Сидоров"), "000123", "29.01.24 09:00", "29.01.24 21:00", "250,75",
     "250,75", QStringLiteral("Нет"), "0", QStringLiteral("Нет"), ""},
};

// Hands the rows out one by one, replacing row each time, and returns false after the last.
reports::RowSource rowsOf(const QList<QStringList> &rows)
{
    return [rows, i = 0](QStringList &row) mutable {
        if (i == rows.size())
            return false;
        row = rows[i++];
        return true;
    };
}

} // namespace

void TestSpreadsheet::layout_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("borders"); // top/bottom/left/right
    QTest::addColumn<QString>("format");

    const QString none = QStringLiteral("none/none/none/none");
    const QString title = QStringLiteral("Заказы (с 01.01.2024 по 31.01.2024)");
    // The title sits in row 2, the subtitle in row 3, the headings in row 4 and the rows from row
    // 5.
    QTest::newRow("title") << "A2" << "s" << title << true << 16.0 << "center" << none << "General";
    // With no subtitle, A3 still exists, empty but centred.
    QTest::newRow("empty subtitle row") << "A3" << "" << "" << false << 11.0 << "center" << none << "General";
    QTest::newRow("first heading") << "A4" << "s" << QStringLiteral("№") << false << 11.0 << "center"
                                   << "medium/medium/medium/medium" << "@";
    QTest::newRow("last heading") << "L4" << "s" << QStringLiteral("Заложен") << false << 11.0 << "center"
                                  << "medium/medium/medium/medium" << "@";
    // The first data row's top edge is medium because it is the headings' bottom; the table has
    // format "@" but numbers stay numbers.
    QTest::newRow("number under the headings") << "A5" << "n" << "1003" << false << 11.0 << ""
                                               << "medium/thin/thin/thin" << "@";
    // Dates and moments keep their date formats in place of "@".
    QTest::newRow("date") << "B5" << "d" << "2024-01-31T00:00:00" << false << 11.0 << ""
                          << "medium/thin/thin/thin" << "dd.mm.yyyy";
    QTest::newRow("client") << "C6" << "s" << QStringLiteral("Петров Пётр") << false << 11.0 << ""
                            << "thin/thin/thin/thin" << "@";
    // An empty value keeps its lines and format.
    QTest::newRow("empty value keeps its lines") << "D6" << "" << "" << false << 11.0 << ""
                                                 << "thin/thin/thin/thin" << "@";
    QTest::newRow("phone as text") << "D5" << "s" << "+7 912 345-67-89" << false << 11.0 << ""
                                   << "medium/thin/thin/thin" << "@";
    QTest::newRow("card number keeps zeros") << "D7" << "s" << "000123" << false << 11.0 << ""
                                             << "thin/thin/thin/thin" << "@";
    QTest::newRow("moment") << "E6" << "d" << "2024-01-30T18:30:00" << false << 11.0 << "" << "thin/thin/thin/thin"
                            << "dd.mm.yy hh:mm";
    QTest::newRow("money") << "G5" << "n" << "1500.5" << false << 11.0 << "" << "medium/thin/thin/thin" << "@";
    QTest::newRow("negative money") << "H6" << "n" << "-200" << false << 11.0 << "" << "thin/thin/thin/thin"
                                    << "@";
    // L7 is the last cell of the three-row table.
    QTest::newRow("last cell") << "L7" << "" << "" << false << 11.0 << "" << "thin/thin/thin/thin" << "@";
    QTest::newRow("deposit text") << "L6" << "s" << QStringLiteral("паспорт, серия 6501") << false << 11.0 << ""
                                  << "thin/thin/thin/thin" << "@";
}

void TestSpreadsheet::layout()
{
    NEED_OPENPYXL();
    QFETCH(QString, address);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, bold);
    QFETCH(double, size);
    QFETCH(QString, align);
    QFETCH(QString, borders);
    QFETCH(QString, format);

    // Built once under the Russian locale; the later rows use the same book.
    if (!m_orders) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        reports::ExportLayout layout;
        layout.title = QStringLiteral("Заказы (с 01.01.2024 по 31.01.2024)");
        layout.headings = OrderHeadings;
        const QString path = m_dir.filePath(QStringLiteral("orders.xlsx"));
        QString error;
        QVERIFY2(reports::WriteList(layout, rowsOf(OrderRows), path, &error), qUtf8Printable(error));
        m_orders = read(path);
        QVERIFY(!m_orders->json.isEmpty());
        // Title and subtitle rows are merged across the twelve columns A to L.
        QCOMPARE(m_orders->merged(), (QStringList{QStringLiteral("A2:L2"), QStringLiteral("A3:L3")}));
        QVERIFY2(m_orders->height(2) > 15, "the title row grows with its font");
        // Nothing past the last row 7 or the last column L.
        QVERIFY(!m_orders->has(QStringLiteral("A8")));
        QVERIFY(!m_orders->has(QStringLiteral("M5")));
        // Columns fitted to the list: the long title does not count, the client names do.
        QVERIFY(m_orders->width(QStringLiteral("C")) > m_orders->width(QStringLiteral("A")));
        // The merged title is left out of the fit, so column A stays narrower than the title is
        // long.
        QVERIFY(m_orders->width(QStringLiteral("A")) < layout.title.size());
    }
    const QJsonObject cell = m_orders->cell(address);
    QVERIFY2(m_orders->has(address), qUtf8Printable(address));
    QCOMPARE(cell["type"].toString(), type);
    QCOMPARE(shown(cell), value);
    QCOMPARE(cell["bold"].toBool(), bold);
    QCOMPARE(cell["size"].toDouble(), size);
    QCOMPARE(cell["align"].toString(), align);
    QCOMPARE(cell["borders"].toString(), borders);
    QCOMPARE(cell["format"].toString(), format);
}

void TestSpreadsheet::layoutVariants_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("titleSize");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");

    QTest::newRow("empty list") << "" << 16 << 0 << 6;
    QTest::newRow("subtitle") << QStringLiteral("Клиент: Иванова") << 16 << 2 << 6;
    QTest::newRow("font 14") << "" << 14 << 1 << 3;
    QTest::newRow("one column") << "" << 16 << 2 << 1;
    QTest::newRow("past Z") << "" << 16 << 1 << 28;
}

void TestSpreadsheet::layoutVariants()
{
    NEED_OPENPYXL();
    QFETCH(QString, subtitle);
    QFETCH(int, titleSize);
    QFETCH(int, rows);
    QFETCH(int, columns);

    reports::ExportLayout layout;
    layout.title = QStringLiteral("Кассовые операции (с 01.01.2024 по 31.01.2024)");
    layout.subtitle = subtitle;
    layout.titleFontSize = titleSize;
    QList<QStringList> data(rows);
    for (int c = 1; c <= columns; ++c) {
        layout.headings << QStringLiteral("Колонка %1").arg(c);
        for (int r = 0; r < rows; ++r)
            data[r] << QStringLiteral("з%1-%2").arg(r).arg(c);
    }
    const QString path = m_dir.filePath(QStringLiteral("variant.xlsx"));
    QString error;
    QVERIFY2(reports::WriteList(layout, rowsOf(data), path, &error), qUtf8Printable(error));
    const Book book = read(path);
    QVERIFY(!book.json.isEmpty());

    const QString last = reports::ColumnLetter(columns);
    // Headings are row 4, so with 2 rows the last row is 6.
    const int lastRow = 4 + rows;
    // With one column there is nothing to merge.
    if (columns > 1)
        QCOMPARE(book.merged(), (QStringList{"A2:" + last + "2", "A3:" + last + "3"}));
    else
        QVERIFY(book.merged().isEmpty()); // a single cell is not merged
    QCOMPARE(book.cell(QStringLiteral("A2"))["size"].toDouble(), double(titleSize));
    QCOMPARE(book.cell(QStringLiteral("A3"))["value"].toString(), subtitle);
    QCOMPARE(book.cell(QStringLiteral("A3"))["align"].toString(), QStringLiteral("center"));
    QCOMPARE(book.cell(last + QStringLiteral("4"))["value"].toString(), layout.headings.last());
    const QString bottomRight = book.cell(last + QString::number(lastRow))["borders"].toString();
    // Parts 1 and 3 are bottom and right; with no rows the bottom-right cell is a heading and
    // keeps its medium lines.
    QCOMPARE(bottomRight.section(u'/', 1, 1), rows ? QStringLiteral("thin") : QStringLiteral("medium"));
    QCOMPARE(bottomRight.section(u'/', 3, 3), rows ? QStringLiteral("thin") : QStringLiteral("medium"));
    QVERIFY(!book.has(QStringLiteral("A") + QString::number(lastRow + 1)));
    QVERIFY(!book.has(reports::ColumnLetter(columns + 1) + QStringLiteral("4")));
    if (rows)
        QCOMPARE(book.cell(last + QString::number(lastRow))["value"].toString(),
                 data.last().last());
}

// ---- printing: orientation, one page wide, headings on every page

void TestSpreadsheet::pageSetup_data()
{
    QTest::addColumn<int>("columns");     // > 0: a list export with this many columns; 0: a bare sheet
    QTest::addColumn<int>("chars");       // characters of each value
    QTest::addColumn<SheetOps>("sheetOps"); // the bare sheet
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QString>("titleRows");

    const SheetOps none;
    // Forty rows of values of the given length decide whether the list fits upright.
    QTest::newRow("three narrow columns") << 3 << 8 << none << "portrait" << "$4:$4";
    QTest::newRow("seven client columns") << 7 << 18 << none << "landscape" << "$4:$4";
    QTest::newRow("twelve columns") << 12 << 8 << none << "landscape" << "$4:$4";
    QTest::newRow("seven short columns fit upright") << 7 << 3 << none << "portrait" << "$4:$4";
    // Ten columns of default width fit a portrait page; eleven need landscape.
    QTest::newRow("bare sheet, default widths") << 0 << 0 << SheetOps([](reports::Sheet &s) {
        for (int c = 1; c <= 10; ++c)
            s.Cells(1, c, QStringLiteral("x"));
    }) << "portrait" << "";
    QTest::newRow("bare sheet past a portrait page") << 0 << 0 << SheetOps([](reports::Sheet &s) {
        for (int c = 1; c <= 11; ++c)
            s.Cells(1, c, QStringLiteral("x"));
    }) << "landscape" << "";
    // RepeatRows(3, 2) comes out as rows 2 to 3.
    QTest::newRow("bare sheet, two heading rows") << 0 << 0 << SheetOps([](reports::Sheet &s) {
        s.Cells(1, 1, QStringLiteral("Итоговый отчёт"));
        s.Cells(5, 3, QStringLiteral("x"));
        s.RepeatRows(3, 2);
    }) << "portrait" << "$2:$3";
}

void TestSpreadsheet::pageSetup()
{
    NEED_OPENPYXL();
    QFETCH(int, columns);
    QFETCH(int, chars);
    QFETCH(SheetOps, sheetOps);
    QFETCH(QString, orientation);
    QFETCH(QString, titleRows);

    const QString path = m_dir.filePath(QStringLiteral("print.xlsx"));
    QString error;
    if (columns > 0) {
        reports::ExportLayout layout;
        layout.title = QStringLiteral("Клиенты");
        QList<QStringList> data(40);
        for (int c = 1; c <= columns; ++c) {
            layout.headings << QStringLiteral("К%1").arg(c);
            for (int r = 0; r < data.size(); ++r)
                data[r] << QString(chars, QChar(u'а' + c));
        }
        QVERIFY2(reports::WriteList(layout, rowsOf(data), path, &error), qUtf8Printable(error));
    } else {
        reports::Sheet sheet;
        sheetOps(sheet);
        // The Sheet chooses the orientation before it saves.
        QCOMPARE(sheet.landscape(), orientation == QLatin1String("landscape"));
        QVERIFY2(sheet.Save(path, &error), qUtf8Printable(error));
    }
    const Book book = read(path);
    QVERIFY(!book.json.isEmpty());
    const QJsonObject page = book.page();
    QCOMPARE(page["orientation"].toString(), orientation);
    QCOMPARE(page["paper"].toString(), QStringLiteral("9")); // A4
    QVERIFY(page["fitToPage"].toBool());
    QCOMPARE(page["fitToWidth"].toInt(), 1);
    QCOMPARE(page["fitToHeight"].toInt(), 0); // as many pages tall as needed
    QCOMPARE(page["titleRows"].toString(), titleRows);
    // &P and &N are the page number and page count codes.
    QCOMPARE(page["footer"].toString(), QStringLiteral("Страница &P из &N"));
}

// ---- ExportList: the file, the desktop and the messages

enum class Source { Rows, TooLong, Throws };
Q_DECLARE_METATYPE(Source)

void TestSpreadsheet::exportList_data()
{
    QTest::addColumn<bool>("tempExists");
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("opens");      // what the desktop answers
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("opened");     // the desktop was asked
    QTest::addColumn<bool>("fileStays");
    QTest::addColumn<QString>("message"); // the start of the one message shown, empty for none

    const QString failed = QStringLiteral("Ошибка создания отчёта!");
    // Each row sets TMPDIR to a fresh folder or a missing one, and the desktop answer.
    QTest::newRow("opened") << true << Source::Rows << true << true << true << true << "";
    QTest::newRow("nothing opens .xlsx") << true << Source::Rows << false << false << true << true
                                         << QStringLiteral("Не найдено приложение, которое может открыть таблицу "
                                                           ".xlsx");
    // A missing temporary folder, a refused value or failing data give the failure message, no
    // desktop call and no file.
    QTest::newRow("temporary folder missing") << false << Source::Rows << true << false << false << false << failed;
    QTest::newRow("a value the sheet refuses") << true << Source::TooLong << true << false << false << false
                                               << failed;
    QTest::newRow("the data fails") << true << Source::Throws << true << false << false << false << failed;
}

void TestSpreadsheet::exportList()
{
    QFETCH(bool, tempExists);
    QFETCH(Source, source);
    QFETCH(bool, opens);
    QFETCH(bool, result);
    QFETCH(bool, opened);
    QFETCH(bool, fileStays);
    QFETCH(QString, message);

    // Made inside the test folder, so it goes with it.
    QTemporaryDir temp(m_dir.filePath(QStringLiteral("tmp-XXXXXX")));
    QVERIFY(temp.isValid());
    const QString tempPath = tempExists ? temp.path() : temp.filePath(QStringLiteral("missing"));
    // ExportList writes into the folder named by TMPDIR; cleanup restores the old value.
    qputenv("TMPDIR", QFile::encodeName(tempPath));

    QList<QUrl> urls;
    // Records every URL that ExportList asks the desktop to open and gives the row's answer.
    Desktop::setHandler([&](const QUrl &url) {
        urls << url;
        return opens;
    });
    MessageRecorder messages;

    reports::ExportLayout layout;
    layout.title = QStringLiteral("Кассовые операции (с 01.01.2024 по 31.01.2024)");
    layout.headings = QStringList{QStringLiteral("Дата"), QStringLiteral("Статья"), QStringLiteral("Сумма")};
    int calls = 0;
    // Two rows at most; Throws fails on the second call, TooLong gives a value over the cell
    // limit.
    const reports::RowSource rows = [&](QStringList &row) {
        if (++calls > 2)
            return false;
        if (source == Source::Throws && calls == 2)
            throw DbError(QStringLiteral("соединение потеряно"));
        row << QStringLiteral("31.01.2024") << QStringLiteral("Оплата заказа")
            << (source == Source::TooLong ? QString(40000, u'ж') : QStringLiteral("1500"));
        return true;
    };
    QString path;
    QCOMPARE(ui::ExportList(layout, rows, &path), result);

    // The desktop is asked at most once.
    QCOMPARE(urls.size(), opened ? 1 : 0);
    const QStringList files = QDir(tempPath).entryList(QDir::Files);
    if (!fileStays) {
        QVERIFY2(files.isEmpty(), qUtf8Printable(files.join(u' ')));
    } else {
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^velmora-export-\\w{6}\\.xlsx$")).match(files[0]).hasMatch());
        // The path given back is the file that was left in the folder.
        QCOMPARE(path, QDir(tempPath).filePath(files[0]));
        if (opened)
            QCOMPARE(urls[0].toLocalFile(), path);
    }
    if (message.isEmpty()) {
        QVERIFY2(messages.entries.isEmpty(), qUtf8Printable(messages.texts().join(u'\n')));
    } else {
        QCOMPARE(messages.entries.size(), 1);
        QVERIFY2(messages.last().startsWith(message), qUtf8Printable(messages.last()));
        // When the file stays, the message names it; otherwise it is the failure text alone.
        if (fileStays)
            QVERIFY2(messages.last().contains(path), "the message tells where the file is");
        else
            QCOMPARE(messages.last(), message);
    }
    // Read back only when the reader is available; C6 is the amount of the second data row, stored
    // as a number.
    if (fileStays && m_python) {
        const Book book = read(path);
        QCOMPARE(book.cell(QStringLiteral("A2"))["value"].toString(), layout.title);
        QCOMPARE(book.cell(QStringLiteral("C6"))["value"].toDouble(), 1500.0);
    }
}

// ---- written as the rows come

namespace {

// The list layout recorded whole and saved at once, the way a held sheet writes it: the streamed export must
// give the same workbook.
bool writeHeld(const reports::ExportLayout &layout, const QList<QStringList> &rows, const QString &path,
               QString *error)
{
    // The steps follow the list layout: values first, formats after them, so dates keep their
    // formats under "@".
    reports::Sheet sheet;
    const int columns = int(layout.headings.size());
    const QString last = reports::ColumnLetter(columns);
    sheet.Cells(2, 1, layout.title);
    if (!layout.subtitle.isEmpty())
        sheet.Cells(3, 1, layout.subtitle);
    sheet.Range("A2:" + last + "2").Merge().Bold().FontSize(layout.titleFontSize).Center();
    sheet.Range("A3:" + last + "3").Merge().Center();
    for (int c = 0; c < columns; ++c)
        sheet.Cells(4, c + 1, layout.headings[c]);
    const QString headings = "A4:" + last + "4";
    sheet.Range(headings).Center();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < std::min(columns, int(rows[r].size())); ++c)
            sheet.Cells(5 + r, c + 1, rows[r][c]);
    const QString table = "A4:" + last + QString::number(4 + rows.size());
    // Thin lines and "@" on the whole table, then medium on the headings, so their shared edge
    // with row 5 becomes medium.
    sheet.Range(table).Borders(2).NumberFormat(QStringLiteral("@"));
    sheet.Range(headings).Borders(3);
    sheet.Range(table).AutoFit();
    // Row 4 repeats at the top of every printed page.
    sheet.RepeatRows(4, 4);
    return sheet.Save(path, error);
}

// Orders-like rows: numbers, dates, moments, money, phones, texts with a leading apostrophe or zeros, empty
// values, rows shorter than the headings and rows with values past them; a long note makes the rows' texts
// outgrow what the streamed sheet keeps before it drops the written ones.
QList<QStringList> variedRows(int count, int noteLength)
{
    QList<QStringList> rows;
    for (int i = 0; i < count; ++i) {
        QStringList row{QString::number(100000 - i),
                        QDate(2024, 1, 1).addDays(i % 400).toString(QStringLiteral("dd.MM.yyyy")),
                        QStringLiteral("Клиент %1").arg(i % 97),
                        i % 5 ? QStringLiteral("+7 912 %1").arg(i, 7, 10, QLatin1Char('0')) : QString(),
                        QStringLiteral("%1.02.24 1%2:30").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 10),
                        i % 3 ? QStringLiteral("%1,%2").arg(i % 5000).arg(i % 10 + 1) : QStringLiteral("-200"),
                        i % 7 ? QStringLiteral("'%1").arg(i) : QStringLiteral("000%1").arg(i),
                        QString(noteLength + i % 13, QChar(u'а' + i % 32))};
        // Every 11th row is cut to 3 values and every 17th gets a value past the headings.
        if (i % 11 == 0)
            row = row.mid(0, 3);
        if (i % 17 == 0)
            row << QStringLiteral("за краем");
        rows << row;
    }
    return rows;
}

// The first place two read-back workbooks differ, empty when they are the same.
QString firstDifference(const QJsonObject &a, const QJsonObject &b, const QString &where = {})
{
    // Both key sets are walked, so a key on one side only counts as a difference.
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        const QJsonValue x = a.value(key), y = b.value(key);
        if (x.isObject() && y.isObject()) {
            // Nested objects are compared in depth, with the path built as /cells/A5/value.
            if (const QString d = firstDifference(x.toObject(), y.toObject(), where + u'/' + key); !d.isEmpty())
                return d;
        } else if (x != y) {
            // Each value is wrapped in an array because QJsonDocument needs an object or array to
            // print.
            return QStringLiteral("%1/%2: %3 against %4")
                .arg(where, key, QString::fromUtf8(QJsonDocument(QJsonArray{x}).toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(QJsonDocument(QJsonArray{y}).toJson(QJsonDocument::Compact)));
        }
    }
    return {};
}

} // namespace

void TestSpreadsheet::streamedLikeHeld_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("titleSize");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("noteLength");

    QTest::newRow("no rows") << "" << 16 << 8 << 0 << 0;
    QTest::newRow("one row, one column") << "" << 16 << 1 << 1 << 4;
    QTest::newRow("subtitle, font 14") << QStringLiteral("Клиент: Иванова") << 14 << 8 << 40 << 10;
    QTest::newRow("many rows past the kept text") << "" << 16 << 8 << 4000 << 150;
    QTest::newRow("notes wider than a column may be") << "" << 16 << 8 << 30 << 200;
}

void TestSpreadsheet::streamedLikeHeld()
{
    NEED_OPENPYXL();
    QFETCH(QString, subtitle);
    QFETCH(int, titleSize);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, noteLength);

    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Заказы (с 01.01.2024 по 31.12.2024)");
    layout.subtitle = subtitle;
    layout.titleFontSize = titleSize;
    const QStringList headings = {QStringLiteral("№"),     QStringLiteral("Дата"),  QStringLiteral("Клиент"),
                                  QStringLiteral("Телефон"), QStringLiteral("Аренда с"), QStringLiteral("Сумма"),
                                  QStringLiteral("Карта"), QStringLiteral("Примечание")};
    layout.headings = headings.mid(0, columns);
    const QList<QStringList> data = variedRows(rows, noteLength);

    const QString streamedPath = m_dir.filePath(QStringLiteral("streamed.xlsx"));
    const QString heldPath = m_dir.filePath(QStringLiteral("held.xlsx"));
    QString error;
    QVERIFY2(reports::WriteList(layout, rowsOf(data), streamedPath, &error), qUtf8Printable(error));
    QVERIFY2(writeHeld(layout, data, heldPath, &error), qUtf8Printable(error));
    const Book streamed = read(streamedPath), held = read(heldPath);
    QVERIFY(!held.json.isEmpty());
    // Every cell of the table and the title and subtitle cells were read back.
    QCOMPARE(held.json["cells"].toObject().size(), 2 + (rows + 1) * columns);
    const QString difference = firstDifference(streamed.json, held.json);
    QVERIFY2(difference.isEmpty(), qUtf8Printable(difference));
}

// What a streamed sheet can no longer change once a row is in the file.
void TestSpreadsheet::streamedRowsFixed_data()
{
    // Each change touches rows already written or splits a merge across them, and Close must
    // refuse it naming the row.
    QTest::addColumn<SheetOps>("ops"); // after rows 1 to 3 are filled and rows 1 and 2 written
    QTest::addColumn<QString>("reason");

    QTest::newRow("a value in a written row")
        << SheetOps([](reports::Sheet &s) { s.Cells(2, 1, QStringLiteral("поздно")); }) << "row 2";
    QTest::newRow("a format reaching a written row")
        << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A2:B3")).Bold(); }) << "row 2";
    QTest::newRow("lines sharing an edge with a written row")
        << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A3:B3")).Borders(2); }) << "row 2";
    QTest::newRow("a merge from a written row")
        << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A1:B3")).Merge(); }) << "row 1";
    QTest::newRow("a merge over several rows below the written ones")
        << SheetOps([](reports::Sheet &s) {
               s.Range(QStringLiteral("B3:C4")).Merge();
               s.Cells(4, 1, QStringLiteral("4"));
               // The merge over rows 3 and 4 is refused with a message about several rows.
               s.WriteRows(4);
           })
        << "several rows";
    QTest::newRow("widths of written rows")
        << SheetOps([](reports::Sheet &s) { s.Range(QStringLiteral("A1:B3")).AutoFit(); }) << "row 1";
}

void TestSpreadsheet::streamedRowsFixed()
{
    QFETCH(SheetOps, ops);
    QFETCH(QString, reason);

    const QString path = m_dir.filePath(QStringLiteral("fixed.xlsx"));
    reports::Sheet sheet;
    // Open starts a streamed sheet on the path; WriteRows(2) puts rows 1 and 2 in the file.
    QVERIFY(sheet.Open(path));
    for (int r = 1; r <= 3; ++r)
        sheet.Cells(r, 1, QString::number(r));
    sheet.WriteRows(2);
    // Errors are collected in error() and reported by Close, so each step is checked to be clean
    // before ops runs.
    QVERIFY(sheet.error().isEmpty());
    sheet.Cells(4, 1, QStringLiteral("ещё можно")); // rows below are still open
    QVERIFY(sheet.error().isEmpty());
    ops(sheet);
    QString error;
    // A refused change fails Close and leaves no file.
    QVERIFY(!sheet.Close(&error));
    QVERIFY2(error.contains(reason), qUtf8Printable(error));
    QVERIFY(!QFile::exists(path));
}

void TestSpreadsheet::streamFailsMidway()
{
    // Thousands of rows are in the file when the data fails: nothing is left in the folder, not even the rows'
    // temporary file.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("midway-XXXXXX")));
    QVERIFY(folder.isValid());
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Заказы");
    layout.headings = QStringList{QStringLiteral("№"), QStringLiteral("Клиент")};
    int calls = 0;
    const reports::RowSource rows = [&](QStringList &row) {
        // The source fails on its 5000th call, after thousands of rows were written.
        if (++calls == 5000)
            throw DbError(QStringLiteral("соединение потеряно"));
        row << QString::number(calls) << QStringLiteral("Клиент %1").arg(calls);
        return true;
    };
    QString error;
    QVERIFY(!reports::WriteList(layout, rows, folder.filePath(QStringLiteral("list.xlsx")), &error));
    // The message of the thrown DbError reaches the error text.
    QVERIFY2(error.contains(QStringLiteral("соединение потеряно")), qUtf8Printable(error));
    // Hidden and system files are listed too, so a left temporary file would show.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY2(left.isEmpty(), qUtf8Printable(left.join(u' ')));
}

QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
