// velmora-bench-reports [--first] PATH [RUNS] [NAME]: the report windows (those whose name holds NAME) on a large database (see velmora-gen-shop).
// For each report, with the filters its menu opener sets and with a five-year period:
//   (a) the report's select with the same parameters fetched to the end through the QIBASE driver, every value
//       read: the database's own cost;
//   (b) "Сформировать" of the window: the dataset read in the background to its end, its calculated fields, the
//       grid showing the rows;
//   (f) the first rows of (b) on screen (the rest streams in after them), beside
//   (e) the engine's cost for its first row: (a)'s statement executed and its first row fetched.
// The summary: (b) its "Сформировать" against (a) the cheapest query set giving its figures, its own single
// statement run bare, and the 34 statements of one figure each.
// One warm-up, then RUNS runs (default 5); min and median. Target: (b) <= 1.5 x (a).
// --first: only (f) and (e), each read given up after its first rows (a window of its own per run, closed
// mid-read): for a shop too large to read every report to its end.
#include "core/clock.h"
#include "core/config.h"
#include "data/dm.h"
#include "reportwindows/otchdolg.h"
#include "reportwindows/otchdr.h"
#include "reportwindows/otchdvig.h"
#include "reportwindows/otchitog.h"
#include "reportwindows/otchozid.h"
#include "reportwindows/otchpt.h"
#include "reportwindows/otchpu.h"
#include "reportwindows/otchusl.h"
#include "reportwindows/otchzal.h"

#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
using Steady = std::chrono::steady_clock;

struct Figures {
    double min = 0, median = 0;
    long rows = 0;
};

int g_runs = 5;

// "Сформировать" to the end of the read: false when the report was not read.
bool form(TReportWindow &w)
{
    if (!w.find())
        return false;
    w.waitForRows();
    return !w.readFailed();
}

// "Сформировать" until its first rows are on screen (or the read has ended); ms. The read then runs to its end
// unless toEnd is false.
double firstRows(TReportWindow &w, bool toEnd = true)
{
    QEventLoop loop;
    QObject::connect(&w, &TReportWindow::firstRowsShown, &loop, &QEventLoop::quit);
    QObject::connect(&w, &TReportWindow::rowsRead, &loop, &QEventLoop::quit);
    const auto t0 = Steady::now();
    if (!w.find())
        throw DbError(QStringLiteral("the report was not read"));
    if (w.reading())
        loop.exec();
    const double ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    if (toEnd)
        w.waitForRows();
    return ms;
}

// Runs the measurements in turns (one run of each, then the next round), so a machine busy with other work slows
// them alike; one warm-up round first.
using Runs = std::vector<std::function<long()>>;
std::vector<Figures> measure(const Runs &runs)
{
    for (const auto &run : runs)
        run(); // warm-up: pages in the cache
    std::vector<std::vector<double>> ms(runs.size());
    std::vector<Figures> out(runs.size());
    for (int i = 0; i < g_runs; ++i)
        for (size_t k = 0; k < runs.size(); ++k) {
            const auto t0 = Steady::now();
            out[k].rows = runs[k]();
            ms[k].push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
        }
    for (size_t k = 0; k < runs.size(); ++k) {
        std::sort(ms[k].begin(), ms[k].end());
        out[k].min = ms[k].front();
        out[k].median = ms[k][ms[k].size() / 2];
    }
    return out;
}

long fetchAll(TDM &dm, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = dm.prepare(sql);
    q.setForwardOnly(true);
    dm.bindAll(q, params);
    dm.execPrepared(q, "bare");
    const int n = q.record().count();
    long rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            (void)q.value(i);
        ++rows;
    }
    return rows;
}

// The statement executed and its first row fetched: what the engine must do before any row can be shown.
long fetchFirst(TDM &dm, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = dm.prepare(sql);
    q.setForwardOnly(true);
    dm.bindAll(q, params);
    dm.execPrepared(q, "bare");
    return q.next() ? 1 : 0;
}

// The parameters the window bound for its last read.
QVariantMap boundParams(const DataSet &ds)
{
    QVariantMap p;
    for (const char *n : {"D1", "D2", "D3", "D4", "SK", "NAZV", "NAME", "ART", "T1", "T2", "T3", "T4", "Z1", "Z2",
                          "ZAL", "ZALPRIM", "M"})
        if (ds.param(QLatin1String(n)).isValid())
            p.insert(QLatin1String(n), ds.param(QLatin1String(n)));
    return p;
}

struct Report {
    const char *name;
    std::function<TReportWindow *()> make;
    // Sets the five-year period on the window; null when the report has no period.
    std::function<void(TReportWindow *, QDate from, QDate to)> fiveYears;
};

template <class W>
std::function<void(TReportWindow *, QDate, QDate)> period()
{
    return [](TReportWindow *w, QDate from, QDate to) {
        auto *r = static_cast<W *>(w);
        r->periodFrom->setDate(from);
        r->periodTo->setDate(to);
    };
}
// (f) and (e) alone, each window closed after its first rows.
void firstRowsOnly(const Report &r, QDate fiveFrom, QDate fiveTo, TDM &dm)
{
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1 && !r.fiveYears)
            continue;
        std::vector<double> first, engine;
        for (int i = 0; i <= g_runs; ++i) { // the first round warms up
            std::unique_ptr<TReportWindow> w(r.make());
            w->resetFilters();
            if (variant == 1)
                r.fiveYears(w.get(), fiveFrom, fiveTo);
            const double f = firstRows(*w, false);
            if (w->readFailed() || w->data().rowCount() == 0)
                throw DbError(QStringLiteral("the report showed no rows"));
            const QString sql = w->data().SelectSQL;
            const QVariantMap params = boundParams(w->data());
            w.reset(); // closed mid-read: the read is given up
            const auto t0 = Steady::now();
            fetchFirst(dm, sql, params);
            const double e = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
            if (i > 0) {
                first.push_back(f);
                engine.push_back(e);
            }
        }
        std::sort(first.begin(), first.end());
        std::sort(engine.begin(), engine.end());
        std::printf("%s %-9s first rows %.1f / %.1f ms, engine's first row %.1f / %.1f ms (min / median)\n",
                    QString::fromUtf8(r.name).leftJustified(44).toLocal8Bit().constData(),
                    variant ? "5 years" : "default", first.front(), first[first.size() / 2], engine.front(),
                    engine[engine.size() / 2]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool firstOnly = argc > 1 && QLatin1String(argv[1]) == QLatin1String("--first");
    if (firstOnly) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-reports PATH [RUNS] [NAME]\n");
        return 2;
    }
    if (argc > 2)
        g_runs = std::max(1, std::atoi(argv[2]));
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    const QDate today = Clock::today();
    const QDate fiveFrom = today.addYears(-5), fiveTo = today;
    const std::vector<Report> reports = {
        {"Отчёт о задолженности", [] { return new TOtchDolg; }, {}},
        {"Отчёт об ожидаемых возвратах", [] { return new TOtchOzid; }, period<TOtchOzid>()},
        {"Отчёт о движении товаров", [] { return new TOtchDvig; }, period<TOtchDvig>()},
        {"Отчёт о выполненных услугах", [] { return new TOtchUsl; }, period<TOtchUsl>()},
        {"Отчёт о мат. залоге", [] { return new TOtchZal; }, {}},
        {"Отчёт о днях рождения", [] { return new TOtchDr; }, {}},
        {"Отчёт о популярности товаров", [] { return new TOtchPt; }, period<TOtchPt>()},
        {"Отчёт о популярности услуг", [] { return new TOtchPu; }, period<TOtchPu>()},
    };
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        if (!firstOnly)
            std::printf("%-44s %-9s %8s %10s %10s %7s %10s %10s\n", "report", "filters", "rows", "bare ms", "window ms",
                    "ratio", "first ms", "bare 1st");
        bool met = true;
        double slowest = 0;
        QString slowestName;
        for (const Report &r : reports) {
            if (!QString::fromUtf8(r.name).contains(only, Qt::CaseInsensitive))
                continue;
            if (firstOnly) {
                firstRowsOnly(r, fiveFrom, fiveTo, dm);
                continue;
            }
            std::unique_ptr<TReportWindow> w(r.make());
            for (int variant = 0; variant < 2; ++variant) {
                w->resetFilters();
                if (variant == 1) {
                    if (!r.fiveYears)
                        continue;
                    r.fiveYears(w.get(), fiveFrom, fiveTo);
                }
                // The window once, for the statement and parameters it binds; then both in turns.
                if (!form(*w))
                    throw DbError(QStringLiteral("the report was not read"));
                const QString sql = w->data().SelectSQL;
                const QVariantMap params = boundParams(w->data());
                std::vector<double> first;
                const auto figures = measure(Runs{[&] {
                                                      if (!form(*w))
                                                          throw DbError(QStringLiteral("the report was not read"));
                                                      return long(w->data().rowCount());
                                                  },
                                                  [&] { return fetchAll(dm, sql, params); },
                                                  [&] {
                                                      first.push_back(firstRows(*w));
                                                      return long(w->data().rowCount());
                                                  },
                                                  [&] { return fetchFirst(dm, sql, params); }});
                const Figures &window = figures[0], &bare = figures[1], &bareFirst = figures[3];
                std::sort(first.begin(), first.end());
                const double firstMedian = first[first.size() / 2];
                const double ratio = window.median / bare.median;
                met = met && ratio <= 1.5;
                if (window.median > slowest) {
                    slowest = window.median;
                    slowestName = QString::fromUtf8(r.name) + (variant ? " (5 лет)" : " (по умолчанию)");
                }
                std::printf("%s %-9s %8ld %10.1f %10.1f %7.2f %10.1f %10.1f\n",
                            QString::fromUtf8(r.name).leftJustified(44).toLocal8Bit().constData(),
                            variant ? "5 years" : "default", window.rows, bare.median, window.median, ratio,
                            firstMedian, bareFirst.median);
            }
        }

        // The summary.
        TOtchItog itog;
        if (firstOnly || !QStringLiteral("Итоговый отчёт").contains(only, Qt::CaseInsensitive))
            return met ? 0 : 1;
        std::printf("\n%-44s %-9s %10s %10s %10s %10s %7s\n", "summary", "period", "4 queries", "1 query", "34 queries",
                    "window ms", "ratio");
        for (int variant = 0; variant < 2; ++variant) {
            itog.resetFilters();
            if (variant == 1) {
                itog.periodFrom->setDate(fiveFrom);
                itog.periodTo->setDate(fiveTo);
            }
            const reportwindows::Period p{itog.periodFrom->date(), itog.periodTo->date()};
            const QVariantMap bounds{{"D1", p.D1()}, {"D2", p.D2()}};
            // The cheapest set: one grouped aggregate per table, each as small as its figures allow.
            const QStringList cheapest = {
                "select count(*), sum(SUMITOG) from ZAKAZ where DAT>=:D1 and DAT<:D2",
                "select zt.TIP, count(*), sum(zt.SUMITOG) from ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK "
                "where z.DAT>=:D1 and z.DAT<:D2 group by zt.TIP",
                "select count(*), sum(zt.SUMITOG) from ZAKUSL zt join ZAKAZ z on z.KOD=zt.KODZAK "
                "where z.DAT>=:D1 and z.DAT<:D2",
                "select PR, TIP, NAL, count(*), sum(SUMMA) from KASSA where DAT>=:D1 and DAT<:D2 group by PR, TIP, NAL"};
            // One statement per figure, the way the figures were first gathered.
            const QStringList conditions = {"ZAKAZ z where 1=1", "ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK where zt.TIP<>4",
                                            "ZAKUSL zt join ZAKAZ z on z.KOD=zt.KODZAK where 1=1",
                                            "ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK where zt.TIP=4",
                                            "ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK where zt.TIP in (1,2)",
                                            "ZAKTOV zt join ZAKAZ z on z.KOD=zt.KODZAK where zt.TIP=3"};
            const QStringList cash = {"1=1",          "PR=1",         "PR=1 and TIP=1", "PR=1 and TIP=2",
                                      "PR=1 and NAL=1", "PR=1 and NAL=0", "PR=0",       "PR=0 and TIP=1",
                                      "PR=0 and TIP=0", "PR=0 and NAL=1", "PR=0 and NAL=0"};
            const auto figures = measure(Runs{
                [&] {
                    long n = 0;
                    for (const QString &sql : cheapest)
                        n += fetchAll(dm, sql, bounds);
                    return n;
                },
                [&] { return fetchAll(dm, TOtchItog::ComputeSQL(), TOtchItog::ComputeParams(p)); },
                [&] {
                    long n = 0;
                    for (const QString &c : conditions)
                        for (const QString &what : {QStringLiteral("count(*)"), QStringLiteral("sum(z.SUMITOG)")}) {
                            const QString sum = c.startsWith("ZAKAZ") ? what : QString(what).replace("z.", "zt.");
                            n += fetchAll(dm, "select " + sum + " from " + c + " and z.DAT>=:D1 and z.DAT<:D2",
                                          bounds);
                        }
                    for (const QString &c : cash)
                        for (const char *what : {"count(*)", "sum(SUMMA)"})
                            n += fetchAll(dm,
                                          QString("select %1 from KASSA where %2 and DAT>=:D1 and DAT<:D2").arg(what, c),
                                          bounds);
                    return n;
                },
                [&] {
                    if (!itog.find())
                        throw DbError(QStringLiteral("the summary was not formed"));
                    return 17L;
                }});
            const Figures &four = figures[0], &one = figures[1], &each = figures[2], &window = figures[3];
            const double base = std::min({four.median, one.median, each.median});
            const double ratio = window.median / base;
            met = met && ratio <= 1.5;
            std::printf("%-44s %-9s %10.1f %10.1f %10.1f %10.1f %7.2f\n", "Итоговый отчёт",
                        variant ? "5 years" : "default", four.median, one.median, each.median, window.median, ratio);
        }
        std::printf("\nslowest report: %s, %.1f ms (median)\n", qUtf8Printable(slowestName), slowest);
        std::printf("window <= 1.5 x bare for every report: %s\n", met ? "met" : "MISSED");
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
