/*
 * Builds one worksheet in memory and writes it to an .xlsx through libxlsxwriter. Cells reads each
 * typed text as a number, a date or text; ranges then change styles, merges, borders, number
 * formats and column widths. Rows reach the file either row by row (Open, WriteRows, Close in
 * constant-memory mode) or all together at the end (Save). Only the rows after m_written are held
 * in m_rows, its front being row m_written+1; a written row is dropped and can no longer change.
 * Styles are value records interned in m_styles, texts are UTF-8 in one arena m_text addressed by
 * offset, and the first failure goes to m_error, after which calls do nothing and finish removes
 * the file and reports the failure.
 */
#include "reports/sheet.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace reports {

// Letters as a base-26 count without a zero digit: 28 gives (27 % 26) = 'B', then 27 / 26 = 1
// gives 'A', so "AB". Zero or a negative column gives an empty string.
QString ColumnLetter(int column)
{
    QString s;
    while (column > 0) {
        s.prepend(QChar(u'A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return s;
}

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "B12" -> row 12, column 2.
bool parseCell(QStringView s, int &row, int &col)
{
    qsizetype i = 0;
    long long c = 0;
    for (; i < s.size(); ++i) {
        const char16_t ch = s[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch - u'A' + 1);
        if (c > Sheet::MaxColumns)
            return false;
    }
    const qsizetype digits = i;
    long long r = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        r = r * 10 + (s[i].unicode() - u'0');
        if (r > Sheet::MaxRows)
            return false;
    }
    // i == digits means no row digit followed the letters, since digits holds the letter count; r
    // < 1 refuses row 0.
    if (digits == 0 || i == digits || i != s.size() || r < 1)
        return false;
    row = int(r);
    col = int(c);
    return true;
}

// A number as typed: see the rules in sheet.h.
std::optional<double> readNumber(QStringView s, QChar decimal)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    char buf[40];
    int len = 0;
    if (i < n && s[i] == u'-') {
        buf[len++] = '-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < n && isDigit(s[i]))
        ++i;
    const qsizetype intLen = i - intStart;
    if (intLen == 0 || (intLen > 1 && s[intStart] == u'0'))
        return std::nullopt;
    qsizetype fracLen = 0;
    if (i < n && s[i] == decimal) {
        const qsizetype fracStart = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        fracLen = i - fracStart;
        if (fracLen == 0)
            return std::nullopt;
    }
    // At most 15 digits, which a double holds exactly, so the number shows as typed; this also
    // keeps the minus, the digits and the point well inside buf.
    if (i != n || intLen + fracLen > 15)
        return std::nullopt;
    for (qsizetype k = intStart; k < n; ++k)
        buf[len++] = s[k] == decimal ? '.' : char(s[k].unicode());
    double v = 0;
    if (std::from_chars(buf, buf + len, v).ec != std::errc())
        return std::nullopt;
    return v == 0 ? 0.0 : v; // no "-0"
}

// width is the text's length and serves as the cell's shown width for autoFit.
struct TypedDate {
    double serial;
    std::uint16_t format; // Sheet's date number format ids
    std::uint16_t width;
};

// Two digits at p..p+1 (or four with count 4).
bool digitsAt(QStringView s, qsizetype p, int count, int &out)
{
    out = 0;
    for (int k = 0; k < count; ++k) {
        if (!isDigit(s[p + k]))
            return false;
        out = out * 10 + (s[p + k].unicode() - u'0');
    }
    return true;
}

// "dd.MM.yyyy", "dd.MM.yyyy hh:mm", "dd.MM.yy hh:mm" as the spreadsheet's serial day number.
std::optional<TypedDate> readDate(QStringView s, std::uint16_t dateFmt, std::uint16_t shortFmt, std::uint16_t longFmt)
{
    const qsizetype n = s.size();
    if (n != 10 && n != 14 && n != 16)
        return std::nullopt;
    int d, m, y, h = 0, mi = 0;
    if (s[2] != u'.' || s[5] != u'.' || !digitsAt(s, 0, 2, d) || !digitsAt(s, 3, 2, m))
        return std::nullopt;
    const int yearDigits = n == 14 ? 2 : 4;
    if (!digitsAt(s, 6, yearDigits, y))
        return std::nullopt;
    if (n != 10) {
        const qsizetype t = 6 + yearDigits; // the blank before the time
        if (s[t] != u' ' || s[t + 3] != u':' || !digitsAt(s, t + 1, 2, h) || !digitsAt(s, t + 4, 2, mi) || h > 23
            || mi > 59)
            return std::nullopt;
    }
    if (yearDigits == 2)
        y += y < 30 ? 2000 : 1900;
    if (y < 1900 || !QDate::isValid(y, m, d))
        return std::nullopt;
    const QDate date(y, m, d);
    double serial = double(QDate(1899, 12, 30).daysTo(date));
    if (date < QDate(1900, 3, 1))
        serial -= 1; // the spreadsheet counts a 29 February 1900 that never was
    // The time is the fraction of a day: 12:00 adds 720 / 1440 = 0.5.
    serial += (h * 60 + mi) / 1440.0;
    const std::uint16_t fmt = n == 10 ? dateFmt : n == 14 ? shortFmt : longFmt;
    return TypedDate{serial, fmt, std::uint16_t(n)};
}

// Weights 0 to 4 from light to heavy; borders() refuses any other weight before reaching this.
std::uint8_t borderStyle(int weight)
{
    switch (weight) {
    case 0: return LXW_BORDER_NONE;
    case 1: return LXW_BORDER_HAIR;
    case 2: return LXW_BORDER_THIN;
    case 3: return LXW_BORDER_MEDIUM;
    default: return LXW_BORDER_THICK;
    }
}

constexpr int DefaultFontSize = 11;
constexpr qint64 MaxRangeCells = 50'000'000;

} // namespace

// The corners are put in order, so "C5:A1" and "A1:C5" both give rows 1 to 5 and columns 1 to 3; a
// single cell gives a one-cell area.
std::optional<Area> ParseArea(QStringView address)
{
    const QStringView a = address.trimmed();
    const qsizetype colon = a.indexOf(u':');
    int r1, c1, r2, c2;
    if (colon < 0) {
        if (!parseCell(a, r1, c1))
            return std::nullopt;
        return Area{r1, c1, r1, c1};
    }
    if (!parseCell(a.left(colon), r1, c1) || !parseCell(a.mid(colon + 1), r2, c2))
        return std::nullopt;
    return Area{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

// ---- recording


void Sheet::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
}

// Null for rows already written, rows not yet created, and columns beyond the cells the row holds.
Sheet::Cell *Sheet::cellAt(int row, int col)
{
    if (row <= m_written || col < 1 || row > lastRow())
        return nullptr;
    auto &r = rowAt(row);
    return size_t(col) <= r.size() ? &r[col - 1] : nullptr;
}

const Sheet::Cell *Sheet::cellAt(int row, int col) const { return const_cast<Sheet *>(this)->cellAt(row, col); }

// Only grows m_rows, which holds rows m_written+1 up to last.
void Sheet::addRows(int last)
{
    if (last > lastRow())
        m_rows.resize(size_t(last - m_written));
}

// Creates the row and the cell on demand; m_columns keeps the widest row for printedWidth.
Sheet::Cell &Sheet::touch(int row, int col)
{
    addRows(row);
    auto &r = rowAt(row);
    if (r.size() < size_t(col)) {
        r.resize(col);
        m_columns = std::max(m_columns, col);
    }
    return r[col - 1];
}

bool Sheet::writable(int row)
{
    if (row > m_written)
        return true;
    fail(QStringLiteral("row %1 is already written to the file").arg(row));
    return false;
}

// Cells hold indices into m_styles, and index 0 is the plain style the constructor creates; equal
// records share one index.
std::uint32_t Sheet::styleId(const Style &s)
{
    // Exports use a handful of styles: a plain search is all it takes.
    for (size_t i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == s)
            return std::uint32_t(i);
    m_styles.push_back(s);
    return std::uint32_t(m_styles.size() - 1);
}

void Sheet::setText(Cell &cell, QStringView s)
{
    // UTF-8 into the arena, counting the characters of the longest line on the way.
    const size_t start = m_text.size();
    // Each UTF-16 unit takes at most 3 bytes (a surrogate pair takes 4 bytes for 2 units), plus
    // the terminator. Checking the upper bound keeps every offset inside 32 bits.
    if (start + size_t(s.size()) * 3 + 1 > std::numeric_limits<std::uint32_t>::max()) {
        fail(QStringLiteral("too much text for one sheet"));
        return;
    }
    m_text.resize(start + size_t(s.size()) * 3 + 1);
    char *out = m_text.data() + start;
    char *const begin = out;
    int line = 0, longest = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t u = s[i].unicode();
        if (u == 0)
            continue; // would end the string early
        // The width counts characters per line, with a pair counted once because its low half is
        // consumed below; the longest line sets the cell's width.
        if (u == u'\n')
            line = 0;
        else
            longest = std::max(longest, ++line);
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
            u = QChar::surrogateToUcs4(char16_t(u), s[++i].unicode());
        } else if (QChar::isSurrogate(u)) {
            u = 0xFFFD;
        }
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    *out++ = '\0';
    m_text.resize(start + size_t(out - begin));
    cell.kind = Text;
    cell.text.offset = std::uint32_t(start);
    // The length leaves out the terminator; dropText copies length + 1 bytes to keep it.
    cell.text.length = std::uint32_t(out - begin - 1);
    cell.width = std::uint16_t(std::min(longest, 0xFFFF));
}

// Range checks, then a leading apostrophe forces text and is dropped. A cell whose style already
// has the text format is never parsed, so NumberFormat("@") applied before Cells keeps input as
// text. Otherwise a number, then a date (which takes a style with its date format) is tried, and
// what is left is stored as text. A lone apostrophe leaves the cell empty.
void Sheet::Cells(int row, int col, const QString &text)
{
    if (row < 1 || row > MaxRows || col < 1 || col > MaxColumns) {
        fail(QStringLiteral("cell (%1, %2) is outside the sheet").arg(row).arg(col));
        return;
    }
    if (!writable(row))
        return;
    Cell &cell = touch(row, col);
    QStringView s(text);
    if (!s.isEmpty() && s.front() == u'\'')
        s = s.mid(1);
    else if (!s.isEmpty() && m_styles[cell.style].numFmt != TextFmt) {
        if (const auto v = readNumber(s, m_decimal)) {
            cell.kind = Number;
            cell.number = *v;
            cell.width = std::uint16_t(s.size());
            return;
        }
        if (const auto d = readDate(s, DateFmt, DateTimeShortFmt, DateTimeFmt)) {
            cell.kind = Date;
            cell.number = d->serial;
            cell.width = d->width;
            Style st = m_styles[cell.style];
            st.numFmt = d->format;
            cell.style = styleId(st);
            return;
        }
    }
    if (s.isEmpty()) {
        cell.kind = Empty;
        cell.width = 0;
        return;
    }
    setText(cell, s);
}

// Refuses a missing area, any earlier failure, and a range starting on a written row. The cell
// count is taken in 64 bits because full-sheet bounds multiplied overflow int.
bool Sheet::checkArea(const std::optional<Area> &area)
{
    if (!area || !m_error.isEmpty() || !writable(area->top))
        return false;
    const qint64 cells = qint64(area->bottom - area->top + 1) * (area->right - area->left + 1);
    if (cells > MaxRangeCells) {
        fail(QStringLiteral("range %1%2:%3%4 is too large")
                 .arg(ColumnLetter(area->left))
                 .arg(area->top)
                 .arg(ColumnLetter(area->right))
                 .arg(area->bottom));
        return false;
    }
    return true;
}

// A bad address records the failure and still returns a RangeRef, whose area is empty so the
// chained calls do nothing.
Sheet::RangeRef Sheet::Range(const QString &address)
{
    auto area = ParseArea(address);
    if (!area)
        fail(QStringLiteral("invalid range address \"%1\"").arg(address));
    return RangeRef(this, area);
}

Sheet::RangeRef Sheet::Range(const Area &area)
{
    const bool inside = area.top >= 1 && area.left >= 1 && area.top <= area.bottom && area.left <= area.right
                        && area.bottom <= MaxRows && area.right <= MaxColumns;
    if (!inside)
        fail(QStringLiteral("range (%1, %2)-(%3, %4) is outside the sheet")
                 .arg(area.top)
                 .arg(area.left)
                 .arg(area.bottom)
                 .arg(area.right));
    return RangeRef(this, inside ? std::optional<Area>(area) : std::nullopt);
}

// memo maps (style, holds a date) to the new style, so a range of thousands of equally styled
// cells runs change and styleId once. With createCells the rows and cells of the range are
// created, so empty cells take the style too (written later as blanks); otherwise only existing
// cells change. Written rows are skipped.
template <class Change> void Sheet::restyle(const Area &a, Change change, bool createCells)
{
    constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> memo; // (style, holds a date) -> new style
    if (createCells)
        addRows(a.bottom);
    const int last = std::min(a.bottom, lastRow());
    for (int r = std::max(a.top, m_written + 1); r <= last; ++r) {
        auto &row = rowAt(r);
        if (createCells && row.size() < size_t(a.right)) {
            row.resize(a.right);
            m_columns = std::max(m_columns, a.right);
        }
        const int lastCol = std::min<int>(a.right, int(row.size()));
        for (int c = a.left; c <= lastCol; ++c) {
            Cell &cell = row[c - 1];
            const bool isDate = cell.kind == Date;
            const size_t key = size_t(cell.style) * 2 + isDate;
            if (key >= memo.size())
                memo.resize(key + 1, unknown);
            if (memo[key] == unknown) {
                Style s = m_styles[cell.style];
                change(s, isDate);
                memo[key] = styleId(s);
            }
            cell.style = memo[key];
        }
    }
}

// The same merge repeated is ignored; any other overlap fails. The first cell is created so
// writeMerge finds it, and the other cells are emptied because only the first one's value shows.
void Sheet::merge(const Area &a)
{
    if (a.top == a.bottom && a.left == a.right)
        return; // one cell: nothing to merge
    for (const Area &m : m_merges) {
        if (m == a)
            return;
        if (m.intersects(a)) {
            fail(QStringLiteral("merged ranges overlap at %1%2").arg(ColumnLetter(a.left)).arg(a.top));
            return;
        }
    }
    touch(a.top, a.left);
    const int last = std::min(a.bottom, lastRow());
    for (int r = a.top; r <= last; ++r) {
        auto &row = rowAt(r);
        const int lastCol = std::min<int>(a.right, int(row.size()));
        for (int c = a.left; c <= lastCol; ++c)
            if (r != a.top || c != a.left) {
                row[c - 1].kind = Empty;
                row[c - 1].width = 0;
            }
    }
    m_merges.push_back(a);
}

void Sheet::bold(const Area &a)
{
    restyle(a, [](Style &s, bool) { s.bold = 1; });
}

void Sheet::fontSize(const Area &a, int points)
{
    // The default size is stored as 0, so a range set to it keeps the plain style and no size is
    // written.
    if (points < 1 || points > 409) {
        fail(QStringLiteral("font size %1 is out of range").arg(points));
        return;
    }
    const std::uint16_t size = points == DefaultFontSize ? 0 : std::uint16_t(points);
    restyle(a, [size](Style &s, bool) { s.fontSize = size; });
}

void Sheet::center(const Area &a)
{
    restyle(a, [](Style &s, bool) { s.center = 1; });
}

void Sheet::borders(const Area &a, int weight)
{
    if (weight < 0 || weight > 4) {
        fail(QStringLiteral("border weight %1 is out of range").arg(weight));
        return;
    }
    // Changing this range's top edge would also change the row above's bottom edge, which is
    // already in the file.
    if (a.top > 1 && !writable(a.top - 1))
        return; // its bottom edge is shared
    const std::uint8_t b = borderStyle(weight);
    restyle(a, [b](Style &s, bool) { s.border[Top] = s.border[Bottom] = s.border[Left] = s.border[Right] = b; });
    // The lines the range shares with bordered cells around it.
    auto shared = [this, b](const Area &around, Side side) {
        restyle(
            around,
            [b, side](Style &s, bool) {
                if (s.border[side])
                    s.border[side] = b;
            },
            false);
    };
    if (a.top > 1)
        shared({a.top - 1, a.left, a.top - 1, a.right}, Bottom);
    if (a.bottom < MaxRows)
        shared({a.bottom + 1, a.left, a.bottom + 1, a.right}, Top);
    if (a.left > 1)
        shared({a.top, a.left - 1, a.bottom, a.left - 1}, Right);
    if (a.right < MaxColumns)
        shared({a.top, a.right + 1, a.bottom, a.right + 1}, Left);
}

// Ids are positions in m_numFormats; "General" or an empty format is always id 0, and the search
// starts after it.
std::uint16_t Sheet::numFmtId(const QString &format)
{
    if (format.isEmpty() || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return General;
    for (size_t i = 1; i < m_numFormats.size(); ++i)
        if (m_numFormats[i] == format)
            return std::uint16_t(i);
    if (m_numFormats.size() >= 0xFFFF) {
        fail(QStringLiteral("too many number formats"));
        return General;
    }
    m_numFormats.push_back(format);
    return std::uint16_t(m_numFormats.size() - 1);
}

void Sheet::numberFormat(const Area &a, const QString &format)
{
    const std::uint16_t id = numFmtId(format);
    restyle(a, [id](Style &s, bool isDate) {
        if (isDate && id == TextFmt)
            return; // a date keeps showing as a date
        s.numFmt = id;
    });
}

// A 10-character text in the default font gives 10 × 1.1 + 1 = 12; bold at 16 points gives 10 ×
// 1.1 × 16/11 × 1.1 + 1 ≈ 18.6.
double Sheet::shownWidth(const Cell &cell) const
{
    // Column widths count the widths of a "0" in the default font: our texts average a little wider.
    const Style &s = m_styles[cell.style];
    const double scale = (s.fontSize ? s.fontSize : DefaultFontSize) / double(DefaultFontSize);
    return cell.width * 1.1 * scale * (s.bold ? 1.1 : 1.0) + 1.0;
}

// Cells inside merges are left out because their text spreads over several columns; columns with
// no content keep their width. The result is clamped to 2 to 80 characters, and widenOnly never
// narrows a column. In m_widths, -1 means the default width.
void Sheet::autoFit(const Area &a, bool widenOnly)
{
    constexpr double MinWidth = 2.0, MaxWidth = 80.0;
    std::vector<Area> merges;
    for (const Area &m : m_merges)
        if (m.intersects(a))
            merges.push_back(m);
    std::vector<double> best(size_t(a.right - a.left + 1), -1.0);
    const int last = std::min(a.bottom, lastRow());
    for (int r = a.top; r <= last; ++r) {
        const auto &row = rowAt(r);
        const int lastCol = std::min<int>(a.right, int(row.size()));
        for (int c = a.left; c <= lastCol; ++c) {
            const Cell &cell = row[c - 1];
            if (cell.kind == Empty)
                continue;
            if (!merges.empty()
                && std::any_of(merges.begin(), merges.end(), [&](const Area &m) { return m.contains(r, c); }))
                continue;
            double &b = best[c - a.left];
            b = std::max(b, shownWidth(cell));
        }
    }
    if (m_widths.size() < size_t(a.right))
        m_widths.resize(a.right, -1.0);
    for (int c = a.left; c <= a.right; ++c) {
        if (best[c - a.left] < 0)
            continue;
        const double fitted = std::clamp(best[c - a.left], MinWidth, MaxWidth);
        m_widths[c - 1] = widenOnly ? std::max(m_widths[c - 1], fitted) : fitted;
    }
}

// Each range call first goes through checkArea, so after any failure the rest of a chain does
// nothing.
Sheet::RangeRef &Sheet::RangeRef::Merge()
{
    if (m_sheet->checkArea(m_area))
        m_sheet->merge(*m_area);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::Bold()
{
    if (m_sheet->checkArea(m_area))
        m_sheet->bold(*m_area);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::FontSize(int points)
{
    if (m_sheet->checkArea(m_area))
        m_sheet->fontSize(*m_area, points);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::Center()
{
    if (m_sheet->checkArea(m_area))
        m_sheet->center(*m_area);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::Borders(int weight)
{
    if (m_sheet->checkArea(m_area))
        m_sheet->borders(*m_area, weight);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::NumberFormat(const QString &format)
{
    if (m_sheet->checkArea(m_area))
        m_sheet->numberFormat(*m_area, format);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::AutoFit()
{
    if (m_sheet->checkArea(m_area))
        m_sheet->autoFit(*m_area, false);
    return *this;
}
Sheet::RangeRef &Sheet::RangeRef::Widen()
{
    if (m_sheet->checkArea(m_area))
        m_sheet->autoFit(*m_area, true);
    return *this;
}

// ---- writing

void Sheet::RepeatRows(int first, int last)
{
    // A reversed pair is accepted and put in order.
    if (first > last)
        std::swap(first, last);
    if (first < 1 || last > MaxRows) {
        fail(QStringLiteral("rows %1 to %2 to repeat are outside the sheet").arg(first).arg(last));
        return;
    }
    m_repeatFirst = first;
    m_repeatLast = last;
}

// The columns counted are the widest of set widths, created cells and merges. A width of 10 gives
// floor(75) = 75 px; the default 8.43 gives floor(64.01) = 64 px.
double Sheet::printedWidth() const
{
    int columns = std::max(int(m_widths.size()), m_columns);
    for (const Area &m : m_merges)
        columns = std::max(columns, m.right);
    // A spreadsheet shows a width of w characters (the default font's digit 7 px wide) as w * 7 + 5 pixels.
    constexpr double DefaultWidth = 8.43;
    double pixels = 0;
    for (int c = 0; c < columns; ++c) {
        const double w = c < int(m_widths.size()) && m_widths[c] >= 0 ? m_widths[c] : DefaultWidth;
        pixels += std::floor(w * 7 + 5);
    }
    return pixels;
}

// The limit is about 659.5 px: ten default columns (640 px) stay portrait, eleven (704 px) turn
// the page landscape.
bool Sheet::landscape() const
{
    // A4 portrait is 8.27 inches wide; less the default side margins of 0.7 inch each, at 96 pixels an inch.
    constexpr double PortraitPixels = (8.27 - 2 * 0.7) * 96;
    return printedWidth() > PortraitPixels;
}

// The workbook being written and the first error of its writing.
struct Sheet::Writer {
    QString path;
    QByteArray tmpdir;
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    bool constantMemory = false;
    std::vector<lxw_format *> formats; // per style, made when first used; libxlsxwriter owns them
    lxw_error firstError = LXW_NO_ERROR;
    QString where;

    // Keeps the first library error and the cell it came from, for finish's message.
    void check(lxw_error e, int row, int col)
    {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR) {
            firstError = e;
            where = ColumnLetter(col) + QString::number(row);
        }
    }

    // Style 0 uses the library's default format, passed as null. The vector is resized whenever an
    // id lies past its end, since styles can still be added between rows; each format is made once
    // per style.
    lxw_format *format(const Sheet &sheet, std::uint32_t id)
    {
        if (id == 0)
            return nullptr;
        if (formats.size() <= id)
            formats.resize(sheet.m_styles.size(), nullptr);
        if (!formats[id]) {
            const Style &s = sheet.m_styles[id];
            lxw_format *f = workbook_add_format(wb);
            if (s.bold)
                format_set_bold(f);
            if (s.fontSize)
                format_set_font_size(f, s.fontSize);
            if (s.center)
                format_set_align(f, LXW_ALIGN_CENTER);
            if (s.border[Top])
                format_set_top(f, s.border[Top]);
            if (s.border[Bottom])
                format_set_bottom(f, s.border[Bottom]);
            if (s.border[Left])
                format_set_left(f, s.border[Left]);
            if (s.border[Right])
                format_set_right(f, s.border[Right]);
            if (s.numFmt != General)
                format_set_num_format(f, sheet.m_numFormats[s.numFmt].toUtf8().constData());
            formats[id] = f;
        }
        return formats[id];
    }

    void write(const Sheet &sheet, int row, int col, const Cell &cell, lxw_format *f)
    {
        switch (cell.kind) {
        case Number:
        case Date:
            check(worksheet_write_number(ws, row - 1, col - 1, cell.number, f), row, col);
            break;
        case Text:
            check(worksheet_write_string(ws, row - 1, col - 1, sheet.m_text.data() + cell.text.offset, f), row, col);
            break;
        // An empty cell is written only when it has a format, so borders and fills of empty cells
        // reach the file.
        case Empty:
            if (f)
                check(worksheet_write_blank(ws, row - 1, col - 1, f), row, col);
            break;
        }
    }

    // Closes the workbook without keeping it.
    void discard()
    {
        workbook_close(wb);
        QFile::remove(path);
    }
};

// The format ids Cells, numberFormat and finish use are positions in this list. The decimal
// separator comes from the system locale, so typed numbers read as the operator writes them.
Sheet::Sheet()
    : m_styles(1),
      m_numFormats{QStringLiteral("General"), QStringLiteral("@"), QStringLiteral("dd.mm.yyyy"),
                   QStringLiteral("dd.mm.yy hh:mm"), QStringLiteral("dd.mm.yyyy hh:mm")},
      m_decimal(QLocale().decimalPoint().at(0))
{
}

// A sheet destroyed while still open removes its partly written file.
Sheet::~Sheet()
{
    if (m_writer)
        m_writer->discard();
}

bool Sheet::openWorkbook(const QString &path, bool constantMemory)
{
    if (m_writer) {
        fail(QStringLiteral("the sheet is already being written"));
        return false;
    }
    auto w = std::make_unique<Writer>();
    w->path = path;
    w->constantMemory = constantMemory;
    lxw_workbook_options options = {};
    // In constant-memory mode the library writes rows strictly in order and cannot go back to one,
    // which is why written rows are dropped here and refused later.
    if (constantMemory) {
        // The rows wait in a temporary file beside the workbook rather than in the system's (often memory-backed)
        // temporary folder.
        options.constant_memory = LXW_TRUE;
        w->tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
        options.tmpdir = w->tmpdir.data();
    }
    const QByteArray file = QFile::encodeName(path);
    w->wb = workbook_new_opt(file.constData(), &options);
    if (!w->wb) {
        fail(QStringLiteral("cannot create a workbook"));
        return false;
    }
    w->ws = workbook_add_worksheet(w->wb, "Лист1");
    if (!w->ws) {
        w->discard();
        fail(QStringLiteral("cannot add a worksheet"));
        return false;
    }
    m_writer = std::move(w);
    return true;
}

// Refuses to open after an earlier failure, leaving that failure as the reason.
bool Sheet::Open(const QString &path) { return m_error.isEmpty() && openWorkbook(path, true); }

// Cells covered by a merge are skipped and written by writeMerge when the merge's top row comes.
// The row height follows the largest font, rounded to quarter points: 16 points gives round(16 ×
// 15 / 11 / 0.75) × 0.75 = 29 × 0.75 = 21.75.
void Sheet::writeRow(int r)
{
    Writer &w = *m_writer;
    const auto &row = rowAt(r);
    std::vector<const Area *> merges; // the merged ranges across this row
    for (const Area &m : m_merges)
        if (m.top <= r && r <= m.bottom)
            merges.push_back(&m);
    int largestFont = 0;
    for (int c = 1; c <= int(row.size()); ++c) {
        const Cell &cell = row[c - 1];
        largestFont = std::max<int>(largestFont, m_styles[cell.style].fontSize);
        if (std::any_of(merges.begin(), merges.end(), [&](const Area *m) { return m->contains(r, c); }))
            continue; // written with its merged range
        w.write(*this, r, c, cell, w.format(*this, cell.style));
    }
    if (largestFont > DefaultFontSize) // the row grows with its largest font, as a spreadsheet shows it
        w.check(worksheet_set_row(w.ws, r - 1, std::round(largestFont * 15.0 / DefaultFontSize / 0.75) * 0.75,
                                  nullptr),
                r, 1);
    for (const Area *m : merges)
        if (m->top == r)
            writeMerge(*m);
}

void Sheet::writeMerge(const Area &m)
{
    // merge_range writes a text into the first cell and blanks with the same format into the others; a number
    // goes over the first cell afterwards, and cells styled apart from the first keep their style.
    Writer &w = *m_writer;
    // A default cell stands in when the first cell was never created.
    const Cell *first = cellAt(m.top, m.left);
    const Cell none;
    if (!first)
        first = &none;
    lxw_format *f = w.format(*this, first->style);
    const char *text = first->kind == Text ? m_text.data() + first->text.offset : "";
    w.check(worksheet_merge_range(w.ws, m.top - 1, m.left - 1, m.bottom - 1, m.right - 1, text, f), m.top, m.left);
    if (first->kind == Number || first->kind == Date)
        w.write(*this, m.top, m.left, *first, f);
    for (int r = m.top; r <= m.bottom; ++r)
        for (int c = m.left; c <= m.right; ++c) {
            const Cell *cell = cellAt(r, c);
            // merge_range blanked these cells with the first cell's format; a cell styled on its
            // own, other than plain, is written again as a blank in its own style.
            if ((r != m.top || c != m.left) && cell && cell->style != first->style && cell->style != 0)
                w.check(worksheet_write_blank(w.ws, r - 1, c - 1, w.format(*this, cell->style)), r, c);
        }
}

// The arena is compacted only after it reaches m_textLimit, and the limit becomes at least twice
// what is kept, so compaction stays rare as rows stream through.
void Sheet::dropText()
{
    // The texts of written rows are no longer needed: once the store has grown, keep only the rows' still here.
    if (m_text.size() < m_textLimit)
        return;
    std::string kept;
    for (auto &row : m_rows)
        for (Cell &cell : row)
            if (cell.kind == Text) {
                const size_t offset = kept.size();
                kept.append(m_text, cell.text.offset, size_t(cell.text.length) + 1);
                cell.text.offset = std::uint32_t(offset);
            }
    m_text.swap(kept);
    m_textLimit = std::max<size_t>(m_textLimit, m_text.size() * 2);
}

// Only a sheet opened with Open may write rows as they come.
void Sheet::WriteRows(int last)
{
    if (!m_writer || !m_writer->constantMemory) {
        fail(QStringLiteral("the sheet is not open for writing row by row"));
        return;
    }
    if (!m_error.isEmpty())
        return;
    // Rows beyond those created are not written; asking for more is harmless.
    last = std::min(last, lastRow());
    // A merged range fills the rows below its top as it is written, and rows go to the file only in order.
    for (const Area &m : m_merges)
        if (m.top > m_written && m.top <= last && m.bottom > m.top) {
            fail(QStringLiteral("merged range at %1%2 spans several rows, which cannot be written as the rows come")
                     .arg(ColumnLetter(m.left))
                     .arg(m.top));
            return;
        }
    // Popping the front after each row keeps m_rows starting at row m_written+1.
    while (m_written < last) {
        writeRow(m_written + 1);
        m_rows.pop_front();
        ++m_written;
    }
    dropText();
}

// Opens in the ordinary mode, where the whole sheet stays in memory until Close. After an earlier
// failure nothing is opened, and Close reports that failure.
bool Sheet::Save(const QString &path, QString *error)
{
    if (m_error.isEmpty())
        openWorkbook(path, false);
    return Close(error);
}

bool Sheet::Close(QString *error)
{
    // Closing without an open writer records a failure, which finish then returns.
    if (!m_writer)
        fail(QStringLiteral("the sheet is not open for writing"));
    if (m_writer && m_writer->constantMemory)
        WriteRows(lastRow());
    else if (m_writer) // a held sheet stays as it is: it can be saved again
        for (int r = m_written + 1; r <= lastRow(); ++r)
            writeRow(r);
    return finish(error);
}

bool Sheet::finish(QString *error)
{
    auto failed = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Taking the writer out means the sheet counts as closed whatever happens below. When m_writer
    // was null, Close has already recorded a failure, so w is used past this check only when it
    // exists.
    const std::unique_ptr<Writer> w = std::move(m_writer);
    if (!m_error.isEmpty()) {
        if (w)
            w->discard();
        return failed(m_error);
    }
    lxw_worksheet *ws = w->ws;
    for (int c = 1; c <= int(m_widths.size()); ++c)
        if (m_widths[c - 1] >= 0)
            w->check(worksheet_set_column(ws, c - 1, c - 1, m_widths[c - 1], nullptr), 1, c);

    // Page setup: A4, one page wide, the headings on every page, page numbers at the foot.
    worksheet_set_paper(ws, 9);
    if (landscape())
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    // One page wide and as many pages tall as the rows need.
    worksheet_fit_to_pages(ws, 1, 0);
    if (m_repeatFirst > 0)
        w->check(worksheet_repeat_rows(ws, m_repeatFirst - 1, m_repeatLast - 1), m_repeatFirst, 1);
    w->check(worksheet_set_footer(ws, "&CСтраница &P из &N"), 1, 1);

    // Either kind of error removes the file; a cell's error is reported first, with its address,
    // since the close error usually follows from it.
    const lxw_error closed = workbook_close(w->wb);
    if (w->firstError != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        QFile::remove(w->path);
        if (w->firstError != LXW_NO_ERROR)
            return failed(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lxw_strerror(w->firstError)), w->where));
        return failed(QStringLiteral("%1: %2").arg(QString::fromUtf8(lxw_strerror(closed)), w->path));
    }
    return true;
}

} // namespace reports
