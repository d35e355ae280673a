// velmora-bench-export [ROWS] [--layer | --straight]: the orders list export, ROWS x 12 columns of order-list
// texts (numbers, dates, moments, names, phones, money, deposit texts), written to .xlsx
//   - through the sheet layer (reports::WriteList, the writing of ExportList without opening), and
//   - straight with libxlsxwriter: the same cells and formats, each column's type known in advance.
// Both write in libxlsxwriter's constant-memory mode (rows go to a temporary file beside the workbook as they come).
// Without a flag: 3 runs of each (interleaved), min and median, the ratio of the medians; then each writer once
// more in a process of its own for its peak memory (VmHWM). --layer / --straight: that one run alone.
// The rows are generated in memory before any timing; the files go to a temporary folder and are removed.
#include "core/codes.h"
#include "core/numbers.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU time of the process: the work itself, without waiting for the disk or for other processes on the machine.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

const QStringList Headings = {"№",       "Дата",  "Клиент",     "Телефон", "Аренда с",   "Аренда по",
                              "Сумма",   "Долг",  "Ден. залог", "Взято",   "Вещ. залог", "Заложен"};

// The orders list as the main window exports it, newest first; a fixed sequence, the same every run.
std::vector<QStringList> makeRows(int count)
{
    static const char16_t *surnames[] = {u"Иванова", u"Петров", u"Сидоренко", u"Кузнецова", u"Смирнов",
                                         u"Волков",  u"Фёдорова", u"Морозов", u"Лебедева", u"Соколов"};
    static const char16_t *names[] = {u"Мария", u"Пётр", u"Анна", u"Сергей", u"Екатерина", u"Дмитрий", u"Ольга"};
    static const char16_t *patronymics[] = {u"Петровна", u"Иванович", u"Сергеевна", u"Алексеевич", u""};
    // A fixed day instead of the current date, so every run of the bench makes the same dates.
    const QDate today(2024, 6, 30);
    std::vector<QStringList> rows;
    rows.reserve(count);
    std::uint32_t seed = 12345;
    // A linear congruential step: the seed wraps modulo 2^32 as a uint32, the low 8 bits are
    // dropped, and the rest modulo n gives 0..n-1. Rows depend on the order of calls, so adding or
    // moving one next() call changes every later row.
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < count; ++i) {
        // Forty orders per day going back: rows 0–39 get today and rows 40–79 get the day before,
        // so 100000 rows span 2500 days.
        const QDate dat = today.addDays(-i / 40);
        // The rental starts 0–2 days after the order date, at an hour from 9 to 18, on a quarter
        // hour (minute 0, 15, 30 or 45).
        const QDateTime from(dat.addDays(int(next(3))), QTime(9 + int(next(10)), int(next(4)) * 15));
        const QDateTime to = from.addDays(1 + int(next(6)));
        // Totals range from 250 to 250 + 39999/4 = 10249.75, in steps of 0.25.
        const double total = 250 + next(40000) / 4.0;
        // One order in five owes half its total; the rest owe 0.
        const double owing = next(5) == 0 ? total / 2 : 0;
        const bool money = next(3) == 0, document = next(4) == 0;
        QString name = QString::fromUtf16(surnames[next(10)]) + u' ' + QString::fromUtf16(names[next(7)]);
        // An empty patronymic (one pick in five) leaves the name with two parts.
        if (const char16_t *p = patronymics[next(5)]; *p)
            name += u' ' + QString::fromUtf16(p);
        // Three clients in four get a phone; when next(4) returns 0 the cell stays empty.
        const QString phone =
            next(4) ? QStringLiteral("+7 9%1 %2-%3-%4")
                          .arg(next(100), 2, 10, QLatin1Char('0'))
                          .arg(next(1000), 3, 10, QLatin1Char('0'))
                          .arg(next(100), 2, 10, QLatin1Char('0'))
                          .arg(next(100), 2, 10, QLatin1Char('0'))
                    : QString();
        // A braced list evaluates its elements left to right, so the next() calls for the last
        // column always come after those above. The numbers count down from count + 1000: with
        // 100000 rows they run from 101000 to 1001, newest first.
        rows.push_back({QString::number(count + 1000 - i), dat.toString(QStringLiteral("dd.MM.yyyy")), name, phone,
                        from.toString(QStringLiteral("dd.MM.yy hh:mm")), to.toString(QStringLiteral("dd.MM.yy hh:mm")),
                        numbers::formatMoney(total), numbers::formatMoney(owing), codes::zalSost(money ? 1 : 0),
                        numbers::formatMoney(money ? 3000 : 0), codes::zalSost(document ? 1 : 0),
                        document ? QStringLiteral("паспорт, серия %1 № %2").arg(6500 + next(10)).arg(next(1000000))
                                 : QString()});
    }
    return rows;
}

// The title and headings shared by both writers; writeStraight reads its title from here too.
reports::ExportLayout layout()
{
    reports::ExportLayout s;
    s.title = QStringLiteral("Заказы (с 01.06.2024 по 30.06.2024)");
    s.headings = Headings;
    return s;
}

// i is captured by reference. The callback fills row with the next generated row and returns false
// once all rows are given, which ends WriteList's pulling.
bool writeLayer(const std::vector<QStringList> &rows, const QString &path, QString *error)
{
    size_t i = 0;
    return reports::WriteList(
        layout(),
        [&](QStringList &row) {
            if (i == rows.size())
                return false;
            row = rows[i++];
            return true;
        },
        path, error);
}

// ---- the same workbook written by hand

int two(QStringView s, int p) { return (s[p].unicode() - u'0') * 10 + (s[p + 1].unicode() - u'0'); }

// Spreadsheet serial time: whole days since 1899-12-30 plus the fraction of the day. For example,
// 30.06.2024 10:15 gives 45473 + 615/1440 ≈ 45473.427.
double serialOf(int y, int m, int d, int h = 0, int mi = 0)
{
    return QDate(1899, 12, 30).daysTo(QDate(y, m, d)) + (h * 60 + mi) / 1440.0;
}

// The cheapest conversions: no allocation per cell.
struct Converter {
    // The encoder and buffer are reused across cells, so the buffer only grows.
    QStringEncoder utf8{QStringEncoder::Utf8};
    std::vector<char> buffer;
    const char *text(QStringView s)
    {
        // requiredSpace is an upper bound for the UTF-8 bytes, and the extra byte holds the
        // terminating zero that the C API needs. The returned pointer is overwritten by the next
        // call.
        buffer.resize(utf8.requiredSpace(s.size()) + 1);
        *utf8.appendToBuffer(buffer.data(), s) = '\0';
        return buffer.data();
    }
    // Money text from formatMoney uses a decimal comma under the Russian default locale, so each
    // comma becomes a dot: "5250,75" becomes "5250.75", which reads as 5250.75. At most 40
    // characters are copied, and from_chars leaves v at 0 when it can read no number.
    double number(QStringView s)
    {
        char b[40];
        const qsizetype n = std::min<qsizetype>(s.size(), sizeof b);
        for (qsizetype i = 0; i < n; ++i)
            b[i] = s[i] == u',' ? '.' : char(s[i].unicode());
        double v = 0;
        std::from_chars(b, b + n, v);
        return v;
    }
};

bool writeStraight(const std::vector<QStringList> &rows, const QString &path, QString *error)
{
    Converter convert;
    enum Type { Num, Date, Moment, Text };
    // One entry per heading, in the same order: card number, date, name, phone, two moments, three
    // money columns, and the deposit texts.
    const Type types[12] = {Num, Date, Text, Text, Moment, Moment, Num, Num, Text, Num, Text, Text};
    const QByteArray file = QFile::encodeName(path);
    // The temporary row file goes beside the workbook. options.tmpdir points into this QByteArray,
    // which must outlive workbook_close.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options options = {};
    // In constant-memory mode, rows must be written top to bottom. That is why the title, headings
    // and data below are written in row order.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист1");

    lxw_format *title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 16);
    format_set_align(title, LXW_ALIGN_CENTER);
    lxw_format *subtitle = workbook_add_format(wb);
    format_set_align(subtitle, LXW_ALIGN_CENTER);
    lxw_format *heading = workbook_add_format(wb);
    format_set_align(heading, LXW_ALIGN_CENTER);
    format_set_border(heading, LXW_BORDER_MEDIUM);
    format_set_num_format(heading, "@");
    // Data formats by type; the first data row shares the headings' medium line.
    lxw_format *data[2][4];
    const char *numFormats[4] = {"@", "dd.mm.yyyy", "dd.mm.yy hh:mm", "@"};
    // data[1][t] is the same format as data[0][t] plus a medium top line, used only for the first
    // data row.
    for (int first = 0; first < 2; ++first)
        for (int t = 0; t < 4; ++t) {
            lxw_format *f = data[first][t] = workbook_add_format(wb);
            format_set_border(f, LXW_BORDER_THIN);
            if (first)
                format_set_top(f, LXW_BORDER_MEDIUM);
            format_set_num_format(f, numFormats[t]);
        }

    const QByteArray titleText = layout().title.toUtf8();
    // Row 0 stays empty. Row 1 holds the title merged over all 12 columns, and row 2 holds an
    // empty merged subtitle.
    worksheet_merge_range(ws, 1, 0, 1, 11, titleText.constData(), title);
    worksheet_set_row(ws, 1, 21.75, nullptr);
    worksheet_merge_range(ws, 2, 0, 2, 11, "", subtitle);
    std::vector<int> widths(12, 0);
    for (int c = 0; c < 12; ++c) {
        // The temporary QByteArray lives until the end of the full expression, so the pointer
        // stays valid for the call.
        worksheet_write_string(ws, 3, c, Headings[c].toUtf8().constData(), heading);
        widths[c] = int(Headings[c].size());
    }
    lxw_row_t r = 4;
    lxw_error failed = LXW_NO_ERROR;
    for (const QStringList &row : rows) {
        for (int c = 0; c < 12; ++c) {
            const QString &s = row[c];
            // r == 4 selects the format with the medium top line for the first data row only.
            lxw_format *f = data[r == 4][types[c]];
            lxw_error e = LXW_NO_ERROR;
            // Empty cells still get a blank with their format, so the borders are drawn.
            if (s.isEmpty()) {
                e = worksheet_write_blank(ws, r, c, f);
            } else if (types[c] == Num) {
                e = worksheet_write_number(ws, r, c, convert.number(s), f);
            } else if (types[c] == Date) {
                // The text is "dd.MM.yyyy", so the year is read as two pairs: "30.06.2024" gives
                // 20*100 + 24 = 2024, month 6, day 30.
                e = worksheet_write_number(ws, r, c, serialOf(two(s, 6) * 100 + two(s, 8), two(s, 3), two(s, 0)), f);
            } else if (types[c] == Moment) {
                // The text is "dd.MM.yy hh:mm": "01.07.24 09:45" gives 2024-07-01 at 9:45 (the
                // century is fixed at 2000).
                e = worksheet_write_number(
                    ws, r, c, serialOf(2000 + two(s, 6), two(s, 3), two(s, 0), two(s, 9), two(s, 12)), f);
            } else {
                e = worksheet_write_string(ws, r, c, convert.text(s), f);
            }
            // Only the first error is kept, and writing goes on to the end.
            if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR)
                failed = e;
            // Widths count the characters of the source text, starting from the heading's length.
            widths[c] = std::max(widths[c], int(s.size()));
        }
        ++r;
    }
    for (int c = 0; c < 12; ++c)
        worksheet_set_column(ws, c, c, widths[c] * 1.1 + 1, nullptr);
    // Closing writes the file. Its error is reported only when no cell write failed.
    const lxw_error closed = workbook_close(wb);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR && error)
        *error = QString::fromUtf8(lxw_strerror(failed));
    return failed == LXW_NO_ERROR;
}

// One writer run: wall seconds, CPU seconds and the size of the written file.
struct Run {
    double seconds = 0;
    double cpu = 0;
    qint64 bytes = 0;
};

Run runOnce(bool straight, const std::vector<QStringList> &rows, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(straight ? QStringLiteral("straight.xlsx") : QStringLiteral("layer.xlsx"));
    QString error;
    const auto t0 = Clock::now();
    const double cpu0 = cpuSeconds();
    const bool ok = straight ? writeStraight(rows, path, &error) : writeLayer(rows, path, &error);
    // The time covers the whole write including closing. The size is read before the file is
    // removed.
    Run run{secondsSince(t0), cpuSeconds() - cpu0, QFileInfo(path).size()};
    QFile::remove(path);
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", straight ? "straight" : "layer", qUtf8Printable(error));
        // Any failed write ends the bench with code 1.
        std::exit(1);
    }
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count, the two middle values are averaged: {1, 2, 3, 4} gives 2.5. v is taken by
    // value, so sorting leaves the caller's vector in order.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); // money with a decimal comma
    int count = 100000;
    enum { Both, LayerOnly, StraightOnly } mode = Both;
    // Arguments may come in any order; a later flag or row count replaces an earlier one.
    for (const QString &a : app.arguments().mid(1)) {
        bool ok = false;
        if (a == QLatin1String("--layer"))
            mode = LayerOnly;
        else if (a == QLatin1String("--straight"))
            mode = StraightOnly;
        else if (const int n = a.toInt(&ok); ok && n >= 0 && n <= reports::Sheet::MaxRows - 4)
            count = n;
        else {
            std::fprintf(stderr, "usage: velmora-bench-export [ROWS] [--layer | --straight]\n");
            return 2;
        }
    }
    // The folder and anything left in it are removed when dir is destroyed.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }

    // Rows are generated once and shared by every run, so no timing includes their making.
    const std::vector<QStringList> rows = makeRows(count);
    if (mode != Both) {
        // One run in this process: its time and the memory it took on top of the generated rows.
        const long before = timing::procStatusKb("VmRSS");
        const Run run = runOnce(mode == StraightOnly, rows, dir);
        const long peak = timing::procStatusKb("VmHWM");
        std::printf("%-9s %.3f s (cpu %.3f s), VmRSS before %ld kB, VmHWM %ld kB (+%ld kB)\n",
                    mode == StraightOnly ? "straight:" : "layer:", run.seconds, run.cpu, before, peak, peak - before);
        return 0;
    }

    std::printf("velmora-bench-export: %d rows x 12 columns\n", count);
    std::vector<double> layer, straight, layerCpu, straightCpu;
    qint64 layerBytes = 0, straightBytes = 0;
    // Layer and straight runs alternate, so a slowdown of the machine during the loop affects both
    // writers alike.
    for (int i = 0; i < 3; ++i) {
        const Run l = runOnce(false, rows, dir);
        const Run s = runOnce(true, rows, dir);
        layer.push_back(l.seconds);
        straight.push_back(s.seconds);
        layerCpu.push_back(l.cpu);
        straightCpu.push_back(s.cpu);
        // Every run writes the same rows, so the size of the last run stands for all of them.
        layerBytes = l.bytes;
        straightBytes = s.bytes;
        std::fprintf(stderr, "  run %d: layer %.3f s, straight %.3f s\n", i + 1, l.seconds, s.seconds);
    }
    auto least = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("%-10s %8s %10s %10s %14s %12s\n", "writer", "min s", "median s", "cpu min s", "cpu median s",
                "file bytes");
    std::printf("%-10s %8.3f %10.3f %10.3f %14.3f %12lld\n", "layer", least(layer), median(layer), least(layerCpu),
                median(layerCpu), static_cast<long long>(layerBytes));
    std::printf("%-10s %8.3f %10.3f %10.3f %14.3f %12lld\n", "straight", least(straight), median(straight),
                least(straightCpu), median(straightCpu), static_cast<long long>(straightBytes));
    std::printf("ratio layer/straight: %.2f (median), %.2f (min), %.2f (cpu median); target <= 1.5\n",
                median(layer) / median(straight), least(layer) / least(straight),
                median(layerCpu) / median(straightCpu));

    // Peak memory: each writer alone in a fresh process.
    std::printf("peak memory, one run per process:\n");
    // Flushing first keeps the heading ahead of anything the children write to the forwarded
    // stderr.
    std::fflush(stdout);
    for (const char *flag : {"--layer", "--straight"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A fresh copy of this executable with the same row count and one flag, so its VmHWM holds
        // only that writer's peak.
        p.start(QCoreApplication::applicationFilePath(), {QString::number(count), QString::fromLatin1(flag)});
        // waitForFinished(-1) waits without a time limit.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "%s run failed\n", flag);
            return 1;
        }
        // The child's output is a single line ending in a newline, printed here indented.
        std::printf("  %s", p.readAllStandardOutput().constData());
    }
    return 0;
}
