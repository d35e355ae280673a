#pragma once
#include <QString>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The sheet layer: the cell and range operations of an export, recorded in memory and written as one .xlsx.
// A sheet too long to hold is written as its rows come (Open, WriteRows, Close): only the rows not yet written
// stay in memory.
//
// A text given to Cells() is read as typed input, the way a spreadsheet reads what the operator types:
//   - "'" first: the rest is kept as text ("'12" is the text "12");
//   - a cell already formatted "@" keeps the text as it is;
//   - a number: an optional "-", digits, and optionally the workstation's decimal separator (QLocale(), the one
//     numbers::formatMoney writes) followed by digits: "12", "-3", "12,5" under ru_RU, "12.5" under C. Only
//     texts that read back the same are numbers; these stay text: a leading zero ("000123", "05" — barcodes
//     and card numbers keep their zeros; "0" and "0,5" are numbers), a leading "+" (phones), more than 15
//     digits (a spreadsheet would lose the rest), blanks, thousands separators, exponents, the other separator;
//   - "dd.MM.yyyy" a date shown "dd.mm.yyyy"; "dd.MM.yyyy hh:mm" and "dd.MM.yy hh:mm" a moment shown the same
//     way (two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999, as a spreadsheet reads them). Invalid
//     days ("31.02.2024") and years before 1900 stay text;
//   - anything else is text; an empty text clears the cell's value.
// Values are read when they are written. NumberFormat("@") afterwards does not turn numbers into text (as in a
// spreadsheet: the export writes its data before it sets "@", and money stays numeric); a date keeps its date
// format under "@", so it still shows as a date rather than as its serial number.
namespace reports {

// Column letters of A1 notation: 1 "A", 26 "Z", 27 "AA", 702 "ZZ", 703 "AAA". Empty for a column below 1.
QString ColumnLetter(int column);

// A block of cells, 1-based, corners included.
struct Area {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool contains(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
    bool intersects(const Area &o) const
    {
        return top <= o.bottom && o.top <= bottom && left <= o.right && o.left <= right;
    }
    bool operator==(const Area &) const = default;
};
// "A4:H12" (letters in either case, corners in any order) or a single cell "B3". Nothing for any other text or
// for an address outside the sheet.
std::optional<Area> ParseArea(QStringView address);

class Sheet {
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    // The formatting operations on a range; each applies to the cells as they are now, in call order.
    class RangeRef {
    public:
        // One merged cell; it keeps the top-left value (the others are cleared). A single cell is left alone.
        RangeRef &Merge();
        RangeRef &Bold();
        RangeRef &FontSize(int points);
        RangeRef &Center(); // horizontal
        // Continuous lines on the outer edges and the inner grid: weight 1 hairline, 2 thin, 3 medium, 4 thick;
        // 0 removes them. A line shared with a bordered cell outside the range takes the new weight too, so
        // a shared edge never has two weights.
        RangeRef &Borders(int weight);
        // "@" text, "General", or any spreadsheet number format code.
        RangeRef &NumberFormat(const QString &format);
        // Fits the widths of the range's columns to the values of the range's rows now (merged cells left out).
        // libxlsxwriter measures no text: a width is the characters shown (the longest line; a date its format)
        // scaled by the font size and bold, within 2 to 80. A column with nothing to fit keeps its width.
        RangeRef &AutoFit();
        // As AutoFit, but a column only grows: fitting a table row by row as it is written gives the widths
        // AutoFit gives the whole table.
        RangeRef &Widen();

    private:
        friend class Sheet;
        RangeRef(Sheet *sheet, std::optional<Area> area) : m_sheet(sheet), m_area(area) {}
        Sheet *m_sheet;
        std::optional<Area> m_area;
    };

    Sheet();
    ~Sheet();
    Sheet(const Sheet &) = delete;
    Sheet &operator=(const Sheet &) = delete;

    // 1-based row and column.
    void Cells(int row, int col, const QString &text);
    // A1 notation; an invalid address is remembered as an error and its operations do nothing.
    RangeRef Range(const QString &address);
    RangeRef Range(const Area &area);

    // Printing. Every sheet is set up for A4, fitted to one page wide (as many pages tall as it needs), with the
    // page number in the footer; it is printed landscape when its columns are wider than a portrait page can
    // hold (landscape() says which). RepeatRows names the heading rows printed again at the top of every page;
    // rows above them (the title) print on the first page only. Rows outside the sheet are an error.
    void RepeatRows(int first, int last);
    bool landscape() const;
    // The columns' width in pixels as a spreadsheet shows them (default width where none was set).
    double printedWidth() const;

    // Writes the workbook (one sheet). False with the reason when a recorded operation was invalid or the file
    // cannot be written; a partly written file is removed.
    bool Save(const QString &path, QString *error = nullptr);

    // Writing as the rows come. Open starts the workbook for path (false with the reason in error()); WriteRows
    // writes the rows up to last, which then leave memory: an operation that reaches a written row is an error,
    // so a row is written once nothing more changes it (a border of the row below shares its bottom edge). A
    // merged range must lie in one row (one over several rows is an error when its top row is written). Close writes
    // the rest and the widths and page setup; false with the reason, and the file removed, as Save. A sheet
    // destroyed open leaves no file.
    bool Open(const QString &path);
    void WriteRows(int last);
    bool Close(QString *error = nullptr);

    // The first invalid operation, empty while there was none.
    const QString &error() const { return m_error; }

private:
    enum Kind : std::uint8_t { Empty, Text, Number, Date };
    enum Side { Top, Bottom, Left, Right };
    enum NumFmt : std::uint16_t { General, TextFmt, DateFmt, DateTimeShortFmt, DateTimeFmt, FirstCustomFmt };

    struct Style {
        std::uint8_t bold = 0;
        std::uint8_t center = 0;
        std::uint8_t border[4] = {0, 0, 0, 0}; // top, bottom, left, right; libxlsxwriter border styles
        std::uint16_t fontSize = 0;            // 0: the default 11
        std::uint16_t numFmt = General;
        bool operator==(const Style &) const = default;
    };

    struct Cell {
        union {
            double number; // Number, Date (the serial day number)
            struct {
                std::uint32_t offset; // into m_text, NUL-terminated UTF-8
                std::uint32_t length;
            } text;
        };
        std::uint32_t style = 0;
        std::uint16_t width = 0; // characters shown (the longest line)
        Kind kind = Empty;
        Cell() : number(0) {}
    };

    struct Writer; // the open workbook

    Cell *cellAt(int row, int col);             // nullptr when never touched (or written)
    const Cell *cellAt(int row, int col) const;
    std::vector<Cell> &rowAt(int row) { return m_rows[size_t(row - 1 - m_written)]; }
    int lastRow() const { return m_written + int(m_rows.size()); }
    void addRows(int last);                     // rows up to last exist
    Cell &touch(int row, int col);              // creates it
    bool checkArea(const std::optional<Area> &area);
    bool writable(int row);                     // fails for a row already written
    void fail(const QString &reason);

    std::uint32_t styleId(const Style &s);
    // Applies change(Style &, bool isDate) to every cell of the area (created when missing); a change depends
    // only on the style and on whether the cell holds a date, so each distinct pair is worked out once.
    template <class Change> void restyle(const Area &area, Change change, bool createCells = true);
    void setText(Cell &cell, QStringView text);
    std::uint16_t numFmtId(const QString &format);

    void merge(const Area &area);
    void bold(const Area &area);
    void fontSize(const Area &area, int points);
    void center(const Area &area);
    void borders(const Area &area, int weight);
    void numberFormat(const Area &area, const QString &format);
    void autoFit(const Area &area, bool widenOnly);
    double shownWidth(const Cell &cell) const;

    bool openWorkbook(const QString &path, bool constantMemory);
    void writeRow(int row);
    void writeMerge(const Area &merge);
    void dropText();
    bool finish(QString *error);

    std::deque<std::vector<Cell>> m_rows;  // rowAt(row)[col - 1], the rows after the written ones
    int m_written = 0;                     // rows 1..m_written are in the file and out of memory
    int m_columns = 0;                     // the widest row ever touched
    std::string m_text;                    // every text value kept, UTF-8, each followed by a NUL
    size_t m_textLimit = 1 << 20;          // m_text is rebuilt from the kept rows when it grows past this
    std::vector<Style> m_styles;           // m_styles[0] is the default style
    std::vector<QString> m_numFormats;     // indexed by NumFmt and the custom ids after them
    std::vector<Area> m_merges;
    std::vector<double> m_widths;          // per column, < 0: the default width
    int m_repeatFirst = 0, m_repeatLast = 0; // 0: no repeated rows
    QChar m_decimal;
    QString m_error;
    std::unique_ptr<Writer> m_writer;
};

} // namespace reports
