// velmora-bench-orders: the orders list on a large database (see velmora-gen-shop).
//   (a) the list's one query, fetched to the end through the QIBASE driver, reading every value: the database's
//       own cost (the select of DM.Zakaz, and other formulations of the same rows for comparison);
//   (b) the whole list read into the dataset DM.Zakaz: SetZakazFilter with the default filter, then Zakaz.open
//       (the main window no longer holds the list: see velmora-bench-orderslist);
//   (c) sorting the loaded list in memory by a number column and a text column;
//   (d) the per-row lookups of the old design on the first rows of the list: the client's name and phone and
//       the two colouring counts, each a statement of its own; (d2) the same inside one transaction.
// Each measurement runs once to warm up and then several times; the table shows min and median.
// --only-load does (b) once in a fresh process and prints the memory it takes.
#include "core/config.h"
#include "data/dm.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <ibase.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of this thread in ms. The embedded engine runs a statement in the calling thread, so this is the work
// of the measurement without the time spent waiting for the disk or for other processes on the machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Result {
    QString name;
    long rows = 0;
    std::vector<double> ms, cpu;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const { return medianOf(ms); }
    double cpuMedian() const { return medianOf(cpu); }
};

// Progress on stderr: every run's wall-clock time, in order.
void printRuns(const Result &r)
{
    QStringList runs;
    for (double ms : r.ms)
        runs << QString::number(ms, 'f', 1);
    std::fprintf(stderr, "  %-52s %7ld rows, runs (ms): %s\n", qPrintable(r.name), r.rows, qPrintable(runs.join(' ')));
}

// One warm-up run, then `repeats` timed runs. fn returns the number of rows it handled.
Result measure(const QString &name, int repeats, const std::function<long()> &fn)
{
    Result r;
    r.name = name;
    r.rows = fn();
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        const long rows = fn();
        r.ms.push_back(msSince(t0));
        r.cpu.push_back(threadCpuMs() - c0);
        if (rows != r.rows)
            std::fprintf(stderr, "warning: %s gave %ld rows, first run %ld\n", qPrintable(name), rows, r.rows);
    }
    printRuns(r);
    return r;
}

// Two measurements taken in turns (one warm-up of each, then a, b, a, b ...).
std::pair<Result, Result> measurePair(const QString &nameA, const std::function<long()> &fa, const QString &nameB,
                                      const std::function<long()> &fb, int repeats)
{
    Result a, b;
    a.name = nameA;
    b.name = nameB;
    a.rows = fa();
    b.rows = fb();
    for (int i = 0; i < repeats; ++i)
        for (Result *r : {&a, &b}) {
            const auto &fn = r == &a ? fa : fb;
            const auto t0 = Clock::now();
            const double c0 = threadCpuMs();
            const long rows = fn();
            r->ms.push_back(msSince(t0));
            r->cpu.push_back(threadCpuMs() - c0);
            if (rows != r->rows)
                std::fprintf(stderr, "warning: %s gave %ld rows, first run %ld\n", qPrintable(r->name), rows, r->rows);
        }
    printRuns(a);
    printRuns(b);
    return {a, b};
}

// The default filter as bound parameters of the orders list's select.
QVariantMap defaultParams()
{
    const TDM::ZakazFilter f;
    return {{"NUM1", f.num1}, {"NUM2", f.num2}, {"STRIHKOD", f.strihkod}, {"NAZV", f.nazv},
            {"KARTA", f.karta},  {"NAME", f.name}, {"ARCH1", f.arch1},     {"ARCH2", f.arch2}};
}

// Runs a select to the end, forward only, reading every value of every row. Returns the rows; `sink` keeps the
// reads from being optimised away.
long fetchAll(const QString &sql, const QVariantMap &params, long long *sink)
{
    QSqlQuery q(DM->DB());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(DbErrorText(q.lastError()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        if (sql.contains(QLatin1Char(':') + it.key()))
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw DbError(DbErrorText(q.lastError()));
    const int cols = q.record().count();
    long rows = 0;
    while (q.next()) {
        for (int i = 0; i < cols; ++i) {
            const QVariant v = q.value(i);
            *sink += v.isNull() ? 0 : 1;
        }
        ++rows;
    }
    if (q.lastError().isValid())
        throw DbError(DbErrorText(q.lastError()));
    return rows;
}

// The access plan Firebird chose for a statement (prepared only).
QString planOf(const QString &sql)
{
    QSqlQuery q(DM->DB());
    if (!q.prepare(sql))
        return DbErrorText(q.lastError());
    const QVariant h = q.result()->handle();
    if (!h.isValid() || h.metaType().sizeOf() != static_cast<int>(sizeof(isc_stmt_handle)))
        return QStringLiteral("(no statement handle)");
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(h.constData());
    const char items[] = {isc_info_sql_explain_plan};
    std::vector<char> buf(65536);
    ISC_STATUS_ARRAY status{};
    if (isc_dsql_sql_info(status, &stmt, sizeof items, items, static_cast<short>(buf.size() - 1), buf.data()))
        return QStringLiteral("(no plan)");
    if (buf[0] != isc_info_sql_explain_plan)
        return QStringLiteral("(no plan)");
    const int len = isc_vax_integer(buf.data() + 1, 2);
    return QString::fromUtf8(buf.data() + 3, len).trimmed();
}

// The same rows as DM.Zakaz's select with the flags from one aggregate over the goods lines per order, joined
// once instead of three correlated subqueries per order.
const char *const kGroupedSql =
    "select z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, z.ZALPRIM, "
    "z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.NAME as KLNTNAME, k.MOBTEL as KLNTTEL, "
    "f.DUETODAY, f.OVERDUE "
    "from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD "
    "join (select zt.KODZAK, "
    "max(iif(zt.TIP<3 and zt.PERDO>=CURRENT_DATE and zt.PERDO<CURRENT_DATE+1, 1, 0)) as DUETODAY, "
    "max(iif(zt.TIP<3 and zt.PERDO<CURRENT_TIMESTAMP, 1, 0)) as OVERDUE, "
    "max(iif(lower(coalesce(t.STRIHKOD,'')) like lower(cast(:STRIHKOD as varchar(120))) "
    "and lower(t.NAZV) like lower(cast(:NAZV as varchar(120))), 1, 0)) as HIT "
    "from ZAKTOV zt join TOV t on t.KOD=zt.KODTOV group by zt.KODZAK) f on f.KODZAK=z.KOD and f.HIT=1 "
    "where z.NUM>=:NUM1 and z.NUM<=:NUM2 and z.ARCH>=:ARCH1 and z.ARCH<=:ARCH2 "
    "and lower(coalesce(k.KARTA,'')) like lower(cast(:KARTA as varchar(120))) "
    "and lower(k.NAME) like lower(cast(:NAME as varchar(120))) "
    "order by z.DAT desc";

// DM.Zakaz's select with the index on ZAKTOV.PERDO kept out of the two flag subqueries ("PERDO+0" is the same
// moment but no index key): the goods lines of one order are found by KODZAK alone. Empty when the select no
// longer has the expected shape.
QString zakazSqlWithoutPerdoIndex(const QString &sql)
{
    QString s = sql;
    s.replace(QLatin1String("d.PERDO"), QLatin1String("(d.PERDO+0)"));
    s.replace(QLatin1String("o.PERDO"), QLatin1String("(o.PERDO+0)"));
    return s == sql ? QString() : s;
}

// The same rows with one subquery per order instead of three: one pass over the order's goods lines (joined to
// the goods for the filter) gives a bit set - 1 due today, 2 overdue, 4 a line matches the goods filter - which a
// derived table splits into the two flags and the filter.
const char *const kOneSubquerySql =
    "select x.KOD, x.NUM, x.TIP, x.ARCH, x.DAT, x.PEROT, x.PERDO, x.PERCH, x.PERDN, x.KLKOD, x.ZAL, x.ZALPRIM, "
    "x.ZALSUM, x.ZALDENSOST, x.ZALDOCSOST, x.SUMITOG, x.SUMOST, x.KLNTNAME, x.KLNTTEL, "
    "bin_and(x.F, 1) as DUETODAY, bin_and(x.F, 2) / 2 as OVERDUE from ("
    "select z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, z.ZALPRIM, "
    "z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.NAME as KLNTNAME, k.MOBTEL as KLNTTEL, "
    "(select max(iif(zt.TIP<3 and zt.PERDO+0>=CURRENT_DATE and zt.PERDO+0<CURRENT_DATE+1, 1, 0)) "
    "+ 2 * max(iif(zt.TIP<3 and zt.PERDO+0<CURRENT_TIMESTAMP, 1, 0)) "
    "+ 4 * max(iif(lower(coalesce(t.STRIHKOD,'')) like lower(cast(:STRIHKOD as varchar(120))) "
    "and lower(t.NAZV) like lower(cast(:NAZV as varchar(120))), 1, 0)) "
    "from ZAKTOV zt join TOV t on t.KOD=zt.KODTOV where zt.KODZAK=z.KOD) as F "
    "from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD "
    "where z.NUM>=:NUM1 and z.NUM<=:NUM2 and z.ARCH>=:ARCH1 and z.ARCH<=:ARCH2 "
    "and lower(coalesce(k.KARTA,'')) like lower(cast(:KARTA as varchar(120))) "
    "and lower(k.NAME) like lower(cast(:NAME as varchar(120)))) x "
    "where bin_and(x.F, 4) = 4 "
    "order by x.DAT desc";

// The list's columns alone: what reading the orders and their clients costs without the per-order subqueries.
const char *const kBareSql =
    "select z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, z.ZALPRIM, "
    "z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.NAME as KLNTNAME, k.MOBTEL as KLNTTEL "
    "from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD "
    "where z.NUM>=:NUM1 and z.NUM<=:NUM2 and z.ARCH>=:ARCH1 and z.ARCH<=:ARCH2 "
    "and lower(coalesce(k.KARTA,'')) like lower(cast(:KARTA as varchar(120))) "
    "and lower(k.NAME) like lower(cast(:NAME as varchar(120))) "
    "order by z.DAT desc";

// The per-row statements of the old design, one QSqlQuery each, prepared, run and read per row. The key is bound
// (the old design appended it to the text; the statement is prepared anew for every row either way).
long perRowLookups(int orders, long long *sink)
{
    const DataSet &ds = DM->Zakaz;
    const int n = std::min(orders, ds.rowCount());
    const int fKod = ds.fieldIndex("KOD"), fKl = ds.fieldIndex("KLKOD");
    const auto one = [sink](const char *sql, const QVariant &key) {
        QSqlQuery q(DM->DB());
        q.setForwardOnly(true);
        if (!q.prepare(QString::fromLatin1(sql)))
            throw DbError(DbErrorText(q.lastError()));
        q.bindValue(0, key);
        if (!q.exec())
            throw DbError(DbErrorText(q.lastError()));
        const int cols = q.record().count();
        while (q.next())
            for (int i = 0; i < cols; ++i)
                *sink += q.value(i).isNull() ? 0 : 1;
    };
    for (int r = 0; r < n; ++r) {
        const QVariant kod = ds.value(r, fKod), kl = ds.value(r, fKl);
        one("Select  NAME, MOBTEL from KLIENT where KOD=?", kl);
        one("Select  count(*) as CNT from ZAKTOV where PERDO>=CURRENT_DATE and PERDO<CURRENT_DATE+1 and TIP<3 and "
            "KODZAK=?",
            kod);
        one("Select  count(*) as CNT from ZAKTOV where PERDO<CURRENT_TIMESTAMP and TIP<3 and KODZAK=?", kod);
    }
    return n;
}

// (b) with its memory, in this process before anything else has been loaded.
void onlyLoad()
{
    const long rss0 = timing::procStatusKb("VmRSS");
    // The engine's page cache is part of this process (embedded engine): warm it with the query alone first, so
    // the difference after the load is the rows held in memory.
    long long sink = 0;
    const auto t0 = Clock::now();
    const long qRows = fetchAll(DM->Zakaz.SelectSQL, defaultParams(), &sink);
    const double qMs = msSince(t0);
    const long rss1 = timing::procStatusKb("VmRSS");
    const auto t1 = Clock::now();
    DM->SetZakazFilter(TDM::ZakazFilter{});
    DM->Zakaz.open();
    const double lMs = msSince(t1);
    const long rss2 = timing::procStatusKb("VmRSS");
    std::printf("memory of the orders list (one process, nothing else loaded):\n"
                "  VmRSS after connecting                      %8ld kB\n"
                "  VmRSS after the query alone (a), %6ld rows %8ld kB  (+%ld kB, engine page cache)  %.0f ms\n"
                "  VmRSS after Zakaz.open (b), %6d rows       %8ld kB  (+%ld kB for the list, %.0f bytes/row)  %.0f ms\n"
                "  increase of VmRSS caused by (b) from connection  %ld kB\n"
                "  VmHWM (peak)                                %8ld kB\n",
                rss0, qRows, rss1, rss1 - rss0, qMs, DM->Zakaz.rowCount(), rss2, rss2 - rss1,
                DM->Zakaz.rowCount() ? (rss2 - rss1) * 1024.0 / DM->Zakaz.rowCount() : 0.0, lMs, rss2 - rss0,
                timing::procStatusKb("VmHWM"));
}

int usage()
{
    std::fputs("usage: velmora-bench-orders [--repeat N] [--lookups N] [--only a,a2,a3,a4,a0,b,b1,c,d,d2] [--plans] PATH\n"
               "       velmora-bench-orders --only-load PATH    (b) alone, with its memory\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    QString path;
    int repeats = 5, lookups = 2000;
    bool only = false, plans = false;
    QStringList onlyTags;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--repeat" && i + 1 < args.size())
            repeats = std::max(1, args[++i].toInt());
        else if (a == "--lookups" && i + 1 < args.size())
            lookups = std::max(1, args[++i].toInt());
        else if (a == "--only-load")
            only = true;
        else if (a == "--only" && i + 1 < args.size())
            onlyTags = args[++i].split(',');
        else if (a == "--plans")
            plans = true;
        else if (a.startsWith("--") || !path.isEmpty())
            return usage();
        else
            path = a;
    }
    if (path.isEmpty())
        return usage();
    const bool remote = path.contains(':') && !path.startsWith('/');
    if (!remote) {
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "velmora-bench-orders: %s does not exist (make it with velmora-gen-shop)\n",
                         qPrintable(path));
            return 1;
        }
        path = QFileInfo(path).absoluteFilePath();
    }

    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';
    const config::AppSettings settings = config::AppSettings::load(dir);
    try {
        TDM dm;
        DM = &dm;
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        if (only) {
            onlyLoad();
            DM = nullptr;
            return 0;
        }

        const long rss0 = timing::procStatusKb("VmRSS");
        std::printf("database %s (%.1f MB): %d orders, %d goods lines, %d clients\n", qPrintable(path),
                    remote ? 0.0 : QFileInfo(path).size() / 1048576.0, dm.scalar("select count(*) from ZAKAZ").toInt(),
                    dm.scalar("select count(*) from ZAKTOV").toInt(), dm.scalar("select count(*) from KLIENT").toInt());
        if (plans) {
            const QString noPerdoPlan = zakazSqlWithoutPerdoIndex(dm.Zakaz.SelectSQL);
            std::printf("\nplan of DM.Zakaz's select:\n%s\n", qPrintable(planOf(dm.Zakaz.SelectSQL)));
            if (!noPerdoPlan.isEmpty())
                std::printf("\nplan of DM.Zakaz's select with PERDO+0 in the flag subqueries:\n%s\n",
                            qPrintable(planOf(noPerdoPlan)));
            std::printf("\nplan of the one-subquery formulation:\n%s\n",
                        qPrintable(planOf(QString::fromLatin1(kOneSubquerySql))));
            std::printf("\nplan of the grouped formulation:\n%s\n", qPrintable(planOf(QString::fromLatin1(kGroupedSql))));
        }
        std::fflush(stdout);
        std::fprintf(stderr, "measuring (1 warm-up + %d runs each):\n", repeats);

        std::vector<Result> results;
        long long sink = 0;
        // --only a,b,...: run just those measurements (for profiling one of them).
        const auto wanted = [&](const char *tag) { return onlyTags.isEmpty() || onlyTags.contains(QLatin1String(tag)); };
        const QVariantMap params = defaultParams();
        // (a) and (b) run in turns, so that a change in the machine's load falls on both alike.
        const auto queryA = [&] { return fetchAll(dm.Zakaz.SelectSQL, params, &sink); };
        const auto loadB = [&] {
            dm.SetZakazFilter(TDM::ZakazFilter{});
            dm.Zakaz.open();
            return long(dm.Zakaz.rowCount());
        };
        if (wanted("a") && wanted("b")) {
            auto [ra, rb] = measurePair("(a) query of DM.Zakaz, fetched", queryA, "(b) SetZakazFilter + Zakaz.open",
                                        loadB, repeats);
            results.push_back(ra);
            results.push_back(rb);
        } else if (wanted("a"))
            results.push_back(measure("(a) query of DM.Zakaz, fetched", repeats, queryA));
        else if (wanted("b"))
            results.push_back(measure("(b) SetZakazFilter + Zakaz.open", repeats, loadB));
        if (wanted("a2"))
            results.push_back(measure("(a2) grouped flags formulation, fetched", repeats,
                                  [&] { return fetchAll(QString::fromLatin1(kGroupedSql), params, &sink); }));
        const QString noPerdo = zakazSqlWithoutPerdoIndex(dm.Zakaz.SelectSQL);
        if (wanted("a3") && !noPerdo.isEmpty())
            results.push_back(measure("(a3) DM.Zakaz's query, PERDO index unused, fetched", repeats,
                                      [&] { return fetchAll(noPerdo, params, &sink); }));
        if (wanted("a4"))
            results.push_back(measure("(a4) one subquery per order (bit set), fetched", repeats,
                                      [&] { return fetchAll(QString::fromLatin1(kOneSubquerySql), params, &sink); }));
        if (wanted("a0"))
            results.push_back(measure("(a0) orders + clients only, no flags/goods filter", repeats,
                                  [&] { return fetchAll(QString::fromLatin1(kBareSql), params, &sink); }));

        const long rssLoaded = timing::procStatusKb("VmRSS");
        // Its two parts.
        if (wanted("b1"))
            results.push_back(measure("  (b1) Zakaz.open", repeats, [&] {
            dm.SetZakazFilter(TDM::ZakazFilter{});
            dm.Zakaz.open();
            return long(dm.Zakaz.rowCount());
        }));
        if (!dm.Zakaz.active() && (wanted("c") || wanted("d") || wanted("d2"))) {
            dm.SetZakazFilter(TDM::ZakazFilter{});
            dm.Zakaz.open();
        }
        // Each call toggles the direction; both directions are timed alike.
        if (wanted("c"))
            results.push_back(measure("(c) sort Zakaz by SUMITOG", repeats, [&] {
            TDM::SortCustomClientDataSet(dm.Zakaz, "SUMITOG");
            return long(dm.Zakaz.rowCount());
        }));
        if (wanted("c"))
            results.push_back(measure("(c) sort Zakaz by KLNTNAME", repeats, [&] {
            TDM::SortCustomClientDataSet(dm.Zakaz, "KLNTNAME");
            return long(dm.Zakaz.rowCount());
        }));

        // The list's own order again (Zakaz keeps the select's order) for the per-row lookups.
        if (wanted("d"))
            results.push_back(measure(QStringLiteral("(d) per-row lookups, 3 statements x %1 orders").arg(lookups), repeats,
                                  [&] { return perRowLookups(lookups, &sink); }));

        // The same statements inside one transaction: without the start and commit of a transaction for every
        // statement, which the driver does outside an explicit transaction.
        if (wanted("d2"))
            results.push_back(measure(QStringLiteral("(d2) the same in one transaction"), repeats, [&] {
                auto tr = dm.transaction();
                const long n = perRowLookups(lookups, &sink);
                tr.commit();
                return n;
            }));

        std::printf("\n%-52s %7s %9s %9s %8s %9s %8s\n", "measurement", "rows", "min ms", "median ms",
                    "us/row", "cpu ms", "cpu us/row");
        for (const Result &r : results)
            std::printf("%-52s %7ld %9.1f %9.1f %8.2f %9.1f %8.2f\n", qPrintable(r.name), r.rows, r.min(), r.median(),
                        r.rows ? r.median() * 1000.0 / r.rows : 0.0, r.cpuMedian(),
                        r.rows ? r.cpuMedian() * 1000.0 / r.rows : 0.0);
        std::printf("(wall-clock min and median of %d runs after one warm-up; cpu: median CPU time of this thread)\n",
                    repeats);

        const auto find = [&](const char *prefix) -> const Result * {
            for (const Result &r : results)
                if (r.name.startsWith(QLatin1String(prefix)))
                    return &r;
            return nullptr;
        };
        const Result *a = find("(a)"), *b = find("(b)"), *d = find("(d)");
        if (a && b)
            std::printf("\n(b)/(a): median %.2f, min %.2f, cpu %.2f   target <= 1.5: %s\n", b->median() / a->median(),
                        b->min() / a->min(), b->cpuMedian() / a->cpuMedian(),
                        b->median() / a->median() <= 1.5 ? "met" : "MISSED");
        const Result *d2 = find("(d2)");
        for (const Result *dd : {d, d2})
            if (b && dd && b->rows && dd->rows) {
                const double perRowB = b->median() / b->rows, perRowD = dd->median() / dd->rows;
                const double cpuB = b->cpuMedian() / b->rows, cpuD = dd->cpuMedian() / dd->rows;
                std::printf("per row %s/(b): median %.1f, cpu %.1f   target >= 20: %s\n",
                            dd == d ? "(d)" : "(d2)", perRowD / perRowB, cpuD / cpuB,
                            perRowD / perRowB >= 20 ? "met" : "MISSED");
            }
        std::printf("memory: VmRSS %ld kB at start, %ld kB after (b); VmHWM %ld kB (run --only-load for (b) alone)\n",
                    rss0, rssLoaded, timing::procStatusKb("VmHWM"));
        std::fprintf(stderr, "(checksum %lld)\n", sink);
        DM = nullptr;
        return 0;
    } catch (const DbError &e) {
        std::fprintf(stderr, "velmora-bench-orders: %s\n", qPrintable(e.text()));
        DM = nullptr;
        return 1;
    }
}
